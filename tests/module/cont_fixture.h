// The controller on an engine playing the pad content. Its page size can be
// set through its own page-size slots, which the controller's scroll clamps
// call through its dispatch table, so that pages larger or smaller than the
// screen need no page geometry.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "module/rvkrl_cont.h"
#include "pad_content.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace padtest {

class SizedCont : public CRVKRLCont {
public:
    int32_t page_w = 0;  // 0: the controller's own answer
    int32_t page_h = 0;
    int32_t GetPageWidth() override { return page_w != 0 ? page_w : CRVKRLCont::GetPageWidth(); }
    int32_t GetPageHeight() override { return page_h != 0 ? page_h : CRVKRLCont::GetPageHeight(); }
};

class ContTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene.start();
        cont.Attach(scene.handle(), kScreenW, kScreenH);
    }

    // The start of play on page 0 with the page's scroll (the origin is set
    // there), pad support on, and the writes of it forgotten.
    void begin(int32_t scroll_x = 0, int32_t scroll_y = 0) {
        scene.script.variables[var("PD_SUP")] = 1;
        scene.script.variables[var("SCR_X")] = scroll_x;
        scene.script.variables[var("SCR_Y")] = scroll_y;
        ASSERT_STATUS(cont.InitVariables(), STATUS_OK);
        scene.script.writes.clear();
    }

    // Where the part's origin is on page p.
    std::pair<int32_t, int32_t> at(int32_t id, int p = 0) {
        const PartRect rect = scene.rect(p, id);
        return {rect.origin_x, rect.origin_y};
    }
    bool hidden(int32_t id, int p = 0) { return scene.rect(p, id).origin_x == PART_HIDDEN_X; }

    testkit::TrackingAllocator allocator;
    PadEngine scene{allocator};
    SizedCont cont;
};

}  // namespace padtest
