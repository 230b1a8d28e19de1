// An engine instance playing in-memory content made for the touch pad: two
// pages, each with layer 0 holding item 0, whose parts are the six pointer
// parts (one row each, a 16 x 16 box at origin (0, 0)) followed by the
// widgets a test adds. A script engine keeps the content variables and
// records every write; a name table is present (or the variables would
// refuse), and the display is a 240 x 400 RGB565 image. Page 0 is current
// once started.
//
// Used by the controller's tests, on the static runtime, and by the test
// host, on the shared runtime the module links too.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/journal.h"
#include "support/scripting_engine_double.h"

namespace padtest {

constexpr int32_t kScreenW = 240;
constexpr int32_t kScreenH = 400;
constexpr int kPages = 2;

// The pointer parts' ids, set 0, in the order the controller hides them.
constexpr int32_t kPointerParts[] = {3501, 3511, 3531, 3541, 3551, 3561};
constexpr int32_t kPointerPartSize = 16;

// A page variable's full name: "menu.pdta_" + piece + "_" + page.
inline std::string var(const std::string &piece, int page = 0) {
    return "menu.pdta_" + piece + "_" + std::to_string(page);
}

// The script engine: variables as in the double, and each write in order.
struct PadScript : testkit::ScriptingEngine {
    explicit PadScript(testkit::Journal &journal);

    std::vector<std::pair<std::string, int32_t>> writes;

    // The value a name reads as (0 when unset).
    int32_t value(const std::string &name) const;
    // The values written to the name since writes was last cleared.
    std::vector<int32_t> written(const std::string &name) const;

    static rt_status record_write(PluginHead *engine, uint32_t length, const char *name, int32_t value);
};

class PadEngine {
public:
    explicit PadEngine(Allocator *allocator);
    ~PadEngine();
    PadEngine(const PadEngine &) = delete;
    PadEngine &operator=(const PadEngine &) = delete;

    // Creates the instance, gives it the content, the name table and the
    // display, and starts play on page 0.
    void start();

    EngineHandle handle() { return &slot_; }
    EngineInstance *instance() { return slot_; }

    // A widget on page p: a part with the rows (row `row` current) and the
    // spec (testkit::spec_rect or spec_rect_hit).
    StateNode *widget(int p, int32_t id, uint32_t rows, int32_t row, const testkit::Bytes &spec);
    // Moves the focus to the widget (row 1 of 5 rows is focused) and away
    // from the others of its page, as the content's rules would.
    void focus(int p, int32_t id);

    // The part's rectangle on page p (0-based), read back through the engine.
    PartRect rect(int p, int32_t id);
    // The display origin.
    std::pair<int32_t, int32_t> origin();
    // The content queue of page p's layer 0, where focus requests go.
    std::vector<EventId> focus_queue(int p);

    testkit::Journal journal;
    PadScript script{journal};
    testkit::ContentBuilder content;
    ItemNode *items[kPages] = {};
    LayerNode *layers[kPages] = {};

private:
    EngineInstance *slot_ = nullptr;
    std::vector<uint16_t> pixels_;
    std::vector<std::pair<int, StateNode *>> widgets_;
};

}  // namespace padtest
