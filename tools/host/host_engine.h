// The engine instance the host plays: made with the host's counting
// allocator and plug-ins (images over libpng and libjpeg, text over
// FreeType, the script engine that holds the content variables, files, and
// the key source of the select key), drawing into a 240 x 400 RGB565
// display, in the embedder's call order: create, plug-ins, apply, render
// target, load, start, steps and frames, stop, unload, destroy.
#ifndef HOST_HOST_ENGINE_H
#define HOST_HOST_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_allocator.h"
#include "plugins/font_engine.h"
#include "plugins/image_decoder.h"
#include "plugins/key_source.h"
#include "plugins/resource_reader.h"
#include "plugins/script_engine.h"
#include "runtime.h"

namespace host {

constexpr int32_t kScreenWidth = 240;
constexpr int32_t kScreenHeight = 400;
// The start-up handler of a package: the data item of this id in table 1,
// run once after the load so that the content's variables hold their first
// values before play.
constexpr uint32_t kStartupDataId = 1;
// Text drawn without a size of its own.
constexpr int32_t kDefaultFontSize = 14;

// A runtime status as its names, "STATUS_BAD_DATA | STATUS_NOT_FOUND".
std::string status_text(rt_status status);

class HostEngine {
public:
    HostEngine();
    HostEngine(const HostEngine &) = delete;
    HostEngine &operator=(const HostEngine &) = delete;
    ~HostEngine() { destroy(); }

    // The instance with its plug-ins and display. False with a reason; a
    // failed create leaves nothing made.
    bool create(std::string *error);
    // The package: a file read whole through the ResourceReader, or a
    // folder holding the package's entries as files.
    bool load(const std::string &package, std::string *error);
    // Runs the start-up handler when the package has one; true without one.
    bool run_startup(bool *found, std::string *error);
    rt_status start() { return engine_start(handle()); }
    // One step of the player by the tick's length.
    rt_status advance(int32_t amount) { return engine_advance(handle(), amount); }
    // One frame into the display; `whole` draws every frame whole.
    //
    // Otherwise only what changed is redrawn, as far as the engine's change
    // tracking sees it: it follows the page's collected elements and the
    // part boxes marked dirty, but not a scroll (which moves every pixel),
    // nor the start of a page, nor the widget rows a focus change or a key
    // switches. After any of those since the last frame, the frame is drawn
    // whole; so is every frame of a page whose elements cannot be tracked.
    rt_status render(bool whole = false);
    // The handset's select key, pressed and released, as the host's
    // emulator window answers the module's "SELECT".
    void post_select();
    void stop() { engine_stop(handle()); }
    // Unloads and destroys the instance; nothing to do when there is none.
    void destroy();

    EngineHandle handle() { return &slot_; }
    bool exists() const { return slot_ != nullptr; }
    // The display image's descriptor (its pixels stay the host's).
    ImageRec display();
    int32_t current_page() { return engine_current_page(handle()); }
    int32_t focused_part() { return engine_focused_part(handle(), -1, 0); }
    const Variables &variables() const { return script_.variables(); }
    const CountingAllocator &allocator() const { return allocator_; }

private:
    CountingAllocator allocator_;
    ImageDecoder decoder_;
    ScriptEngine script_;
    ResourceReader reader_;
    KeySource keys_;
    std::unique_ptr<FontEngine> fonts_;
    std::vector<uint16_t> pixels_;
    EngineInstance *slot_ = nullptr;
    // What the last frame showed, to tell when the next must be whole.
    struct FrameView {
        int32_t page;
        int32_t focus;
        int32_t origin_x;
        int32_t origin_y;
        bool operator==(const FrameView &o) const {
            return page == o.page && focus == o.focus && origin_x == o.origin_x && origin_y == o.origin_y;
        }
    };
    bool drawn_ = false;
    FrameView drawn_view_{};
    bool key_posted_ = false;
};

}  // namespace host

#endif
