/*
 * Brings one engine instance up, loads a package into it and draws its frames into a pixel buffer
 * the host owns. create must succeed before load, and load before run_startup, which reads its
 * item from the loaded package; all three report a failure as false with a text in *error. The
 * engine works through raw pointers to the plug-ins and pixels_, so these must outlast the
 * instance. render decides between a partial and a whole frame from state that post_select and
 * destroy also change.
 */
#include "host/host_engine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/plugin.h"
#include "loading/content_stream.h"
#include "plugins/font_files.h"
#include "status/status_text.h"

namespace host {

std::string status_text(rt_status status) {
    return rtstatus::status_parts(status);
}

// 240 x 400 gives 96,000 pixels of 16 bits. The buffer gets its size once, here, and must not be
// resized while an instance exists, because create hands its raw address to the engine.
HostEngine::HostEngine() : pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0) {}

bool HostEngine::create(std::string *error) {
    // A second create on the same object first takes the old instance down, so that slot_ is not
    // overwritten while it still owns an engine.
    destroy();
    fonts_ = FontEngine::open(find_default_faces(), kDefaultFontSize, error);
    if (fonts_ == nullptr) {
        *error = "cannot open the text font: " + *error;
        return false;
    }
    rt_status status = engine_create(handle(), allocator_.allocator());
    if (status != STATUS_OK) {
        *error = "cannot create the engine: " + status_text(status);
        return false;
    }
    const struct {
        uint32_t type;
        PluginHead *plugin;
    } plugins[] = {
        {PLUGIN_KEY_SOURCE, keys_.plugin()},       {PLUGIN_FONT_ENGINE, fonts_->plugin()},
        {PLUGIN_IMAGE_DECODER, decoder_.plugin()}, {PLUGIN_RESOURCE_READER, reader_.plugin()},
        {PLUGIN_SCRIPT_ENGINE, script_.plugin()},
    };
    for (const auto &p : plugins) {
        // The statuses are OR-ed together instead of stopping at the first failure, so the message
        // can name what went wrong with several plug-ins. This relies on success being zero.
        status = static_cast<rt_status>(status | engine_set_plugin(handle(), p.type, p.plugin));
    }
    status = static_cast<rt_status>(status | engine_apply_plugins(handle(), 0));
    if (status != STATUS_OK) {
        *error = "cannot give the engine its plug-ins: " + status_text(status);
        destroy();
        return false;
    }
    engine_set_render_target(handle(), PF_RGB565, kScreenWidth, kScreenHeight, kScreenWidth, pixels_.data());
    engine_set_clip(handle(), 0, 0, kScreenWidth, kScreenHeight);
    return true;
}

bool HostEngine::load(const std::string &package, std::string *error) {
    rt_status status = STATUS_OK;
    std::error_code failure;
    // With the error code overload a missing path answers false instead of throwing; it then takes
    // the file branch and fails there.
    const bool folder = std::filesystem::is_directory(package, failure);
    if (folder) {
        // A folder package is the byte 'D' and the folder's path. The path
        // is made absolute so that a folder whose name begins "KR" is not
        // taken for a wrapped archive's "DKRL".
        const std::string bytes = "D" + std::filesystem::absolute(package, failure).lexically_normal().string();
        MemoryStream memory;
        memory_stream_init(&memory, bytes.data(), static_cast<uint32_t>(bytes.size()));
        status =
            failure ? rt_status{STATUS_NOT_FOUND} : engine_load_stream(handle(), reinterpret_cast<Stream *>(&memory));
    } else {
        status = engine_load_file(handle(), static_cast<uint32_t>(package.size()), package.c_str());
    }
    if (status == STATUS_OK) {
        return true;
    }
    *error = "cannot load the package " + package + ": ";
    // Asked only after a failed load, and before the status is interpreted, so that a missing or
    // unreadable path is reported with the system's reason and not as a damaged package.
    if (access(package.c_str(), R_OK) != 0) {
        *error += std::string(std::strerror(errno)) + " (" + status_text(status) + ")";
    } else if (folder && status == STATUS_BAD_DATA) {
        *error += "the folder holds no readable " CONTENT_STREAM_ENTRY " (" + status_text(status) + ")";
    } else if (status == STATUS_BAD_DATA) {
        *error += "it is damaged or not a content package (" + status_text(status) + ")";
    } else {
        *error += status_text(status);
    }
    return false;
}

bool HostEngine::run_startup(bool *found, std::string *error) {
    uint32_t length = 0;
    const uint8_t *code = engine_get_data(handle(), 0, kStartupDataId, &length);
    *found = code != nullptr;
    // A package without the item is no failure: *found is false and the result true.
    if (code == nullptr) {
        return true;
    }
    PluginHead *engine = script_.plugin();
    // The handler's bytes go straight to the script plug-in; the engine runs them only if that
    // load succeeded.
    rt_status status = rt::plugin_fn<rt::op::ScriptLoadHandler>(engine)(engine, length, code);
    if (status == STATUS_OK) {
        status = engine_script_run(handle(), 0, 0, 0, 0, 0);
    }
    if (status != STATUS_OK) {
        *error = "the package's start-up handler failed: " + status_text(status);
        if (!script_.last_error().empty()) {
            *error += " (" + script_.last_error() + ")";
        }
        return false;
    }
    return true;
}

rt_status HostEngine::render(bool whole) {
    // This path leaves drawn_, drawn_view_ and key_posted_ as they are.
    if (whole) {
        return engine_idle(handle());
    }
    const ImageRec shown = display();
    const FrameView view{current_page(), focused_part(), shown.origin_x, shown.origin_y};
    // For example, if origin_y goes from 0 to 40 on the same page, the views differ and the
    // tracked frame below is followed by a whole one. key_posted_ is needed as well, since a key
    // can change the picture while page, focus and origin stay equal.
    const bool redraw_all = !drawn_ || key_posted_ || !(view == drawn_view_);
    drawn_ = true;
    drawn_view_ = view;
    key_posted_ = false;
    // The render frame keeps the engine's change tracking going even when
    // the picture must be drawn whole.
    rt_status status = engine_render_frame(handle(), nullptr);
    // These are exact comparisons, so a status combining several bits goes on below. The tracking
    // status is dropped here and the whole draw's status is returned instead.
    if (status == STATUS_NOT_FOUND || status == STATUS_BAD_ARGUMENT) {
        // Content with no elements on the page (or no element table) gives
        // the tracking nothing to follow: such a page is drawn whole.
        return engine_idle(handle());
    }
    if (redraw_all) {
        status = static_cast<rt_status>(status | engine_idle(handle()));
    }
    return status;
}

void HostEngine::post_select() {
    engine_post_key(handle(), kSelectKeyHigh, kSelectKeyLow, ENGINE_KEY_CLICK);
    key_posted_ = true;
}

void HostEngine::destroy() {
    // The engine goes before fonts_, because it was given a pointer to that plug-in. Clearing
    // drawn_ makes the first frame of a later instance a whole one. allocator_ is not reset, so
    // its counts can still be read afterwards.
    if (slot_ != nullptr) {
        engine_stop(handle());
        engine_unload(handle());
        engine_destroy(handle());
    }
    slot_ = nullptr;
    fonts_.reset();
    drawn_ = false;
    key_posted_ = false;
}

ImageRec HostEngine::display() {
    // Zeroed first, so that a field the engine does not fill in reads as 0.
    ImageRec image{};
    engine_get_display(handle(), &image);
    return image;
}

}  // namespace host
