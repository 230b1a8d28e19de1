// The sample package in an engine instance with the host's plug-ins: the
// pages drawn through the default frame handler onto a 240 x 400 display,
// the part queries the extension module makes, and the script side the
// host starts with the start-up handler.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/plugin.h"
#include "plugins/font_engine.h"
#include "plugins/image_decoder.h"
#include "plugins/script_engine.h"
#include "runtime.h"
#include "sample_fixture.h"
#include "support/status_names.h"

namespace {

namespace sample = host::sample;

// The layout holds 32-bit colours and the display holds RGB565, so expected colours pass through
// here before they are compared with at().
uint16_t rgb565(uint32_t argb) {
    return argb_to_rgb565(argb);
}

// The parsed package given to an engine the way a load gives it: the root
// to the player, the roots behind it as well-known tables 1 to 6.
class SampleEngine : public sampletest::SamplePackage {
protected:
    // The engine handle is the address of this pointer, so engine_create fills it through
    // handle(). It stays null when SetUp stops before that call, which TearDown tests for.
    EngineInstance *slot = nullptr;
    // The plug-in objects are members so that they outlive the engine that was given their
    // records: TearDown destroys the engine before members are destroyed.
    host::ImageDecoder decoder;
    host::ScriptEngine script;
    std::unique_ptr<host::FontEngine> fonts;
    // The display draws straight into this vector through the pointer taken in SetUp, so it must
    // not be resized or reassigned while the engine exists.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(sample::kScreenWidth * sample::kScreenHeight, 0);

    EngineHandle handle() { return &slot; }
    PlayerRec *player() { return &slot->player; }
    ImageRec &display() { return slot->gfx.surface; }

    void SetUp() override {
        SamplePackage::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this test
        // the code below would go on with a null root and null tables.
        if (HasFatalFailure()) {
            return;
        }
        std::string error;
        fonts = host::FontEngine::open(host::find_default_faces(), 14, &error);
        ASSERT_NE(fonts, nullptr) << error;
        ASSERT_STATUS(engine_create(handle(), allocator), STATUS_OK);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, decoder.plugin()), STATUS_OK);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_FONT_ENGINE, fonts->plugin()), STATUS_OK);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_SCRIPT_ENGINE, script.plugin()), STATUS_OK);
        ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
        ASSERT_STATUS(player_set_root(player(), root), STATUS_OK);
        TableNode **well_known[] = {&slot->table_1, &slot->table_2, &slot->table_3,
                                    &slot->table_4, &slot->table_5, &slot->table_6};
        // tables[0] is unused, so table k goes to array entry k - 1. The pointers are stored by
        // hand, so a reference is added for the slot beside the one the fixture's object array
        // holds.
        for (uint32_t k = 1; k <= sampletest::kTableCount; ++k) {
            node_addref(&tables[k]->header);
            *well_known[k - 1] = tables[k];
        }
        player()->flags |= PLAYER_PLAYING | PLAYER_CONTENT_V104;
        image_set_format(&display(), PF_RGB565);
        // The row stride equals the width, so rows lie end to end with no padding. at() depends on
        // this.
        image_set_pixels(&display(), sample::kScreenWidth, sample::kScreenHeight, sample::kScreenWidth, pixels.data());
        image_set_clip(&display(), 0, 0, sample::kScreenWidth, sample::kScreenHeight);
    }
    void TearDown() override {
        // The engine goes before the base releases the content, because its player and table slots
        // still point into it. EXPECT is used so that a failed unload does not skip engine_destroy
        // or the base TearDown.
        if (slot != nullptr) {
            EXPECT_STATUS(engine_unload(handle()), STATUS_OK);
            engine_destroy(handle());
        }
        SamplePackage::TearDown();
    }

    // One idle frame of page p scrolled to the origin.
    void draw(size_t p, int32_t origin_x = 0, int32_t origin_y = 0) {
        // Page and origin are set before the step, since the step is what draws the frame. A
        // failed ASSERT here leaves draw() but not the calling test.
        ASSERT_STATUS(player_set_page(player(), static_cast<int32_t>(p)), STATUS_OK);
        image_set_origin(&display(), origin_x, origin_y);
        ASSERT_STATUS(player_step(player()), STATUS_OK);
    }
    // Takes display coordinates without a range check: x must be 0 to 239 and y 0 to 399. For
    // example, at(100, 262) reads element 262 * 240 + 100 = 62980.
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * sample::kScreenWidth + x]; }
    int32_t variable(const std::string &name) {
        return engine_get_variable(handle(), static_cast<uint32_t>(name.size()), name.c_str());
    }
};

TEST_F(SampleEngine, EveryPictureIsPreparedAndNoneIsDropped) {
    // Pictures are prepared as frames are drawn, so all pages are drawn once before any node is
    // looked at.
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        draw(p);
    }
    for (size_t i = 0; i < sample::pictures().size(); ++i) {
        SCOPED_TRACE(sample::pictures()[i].entry);
        // Picture ids in table 2 start at 1, so the picture at index i has id i + 1.
        auto *node = rt::node_cast<ResourceNode>(table_node_find_resource(tables[2], 0, static_cast<uint32_t>(i + 1)));
        ASSERT_NE(node, nullptr);
        EXPECT_NE(resource_node_kind(node), 0) << "a picture the frame handler could not take is dropped";
        ASSERT_NE(node->image, nullptr);
        EXPECT_EQ(node->image->width, static_cast<uint32_t>(sample::pictures()[i].width));
    }
}

TEST_F(SampleEngine, TheFirstScreenOfHomeShowsWhatTheLayoutPlaces) {
    draw(0);
    const sample::Page &home = sample::pages()[0];
    const sample::Widget &a = home.widgets[0];
    // With the origin at 0, 0 the page coordinates of the layout are also display coordinates. The
    // badge's corner colour 0xFF285AA0 is (40, 90, 160), the picture's own top-left pixel. The
    // ball's corner expects the page background because pixels in the colour key are left undrawn,
    // while 12 pixels further in both ways the ball itself shows.
    struct Spot {
        const char *what;
        int x, y;
        uint16_t expected;
    } spots[] = {
        {"the header band", 4, 4, rgb565(home.header)},
        {"the background", 230, 262, rgb565(home.background)},
        {"a grid line", 100, 262, rgb565(0xFFD8D2C4)},
        {"the badge's corner", 16, 48, rgb565(0xFF285AA0)},
        {"the ball's keyed corner", 16, 236, rgb565(home.background)},
        {"the ball", 28, 248, rgb565(0xFFFA8C1E)},
        {"Check A, unfocused", a.box.x + 2, a.box.y + 2, rgb565(sample::widget_looks()[0].fill)},
    };
    for (const Spot &s : spots) {
        EXPECT_EQ(at(s.x, s.y), s.expected) << s.what;
    }
    // The row is set directly, with no focus event, so this checks drawing alone: row 1 of Check A
    // must paint the second look over the pixel just read.
    ASSERT_STATUS(state_node_set_current_row(part(0, 1), 1), STATUS_OK);
    draw(0);
    EXPECT_EQ(at(a.box.x + 2, a.box.y + 2), rgb565(sample::widget_looks()[1].fill)) << "Check A, focused";
}

TEST_F(SampleEngine, TheModulesPartQueriesFindThePointerPartsAndTheWidgets) {
    ASSERT_STATUS(player_set_page(player(), 0), STATUS_OK);
    const sample::Widget &a = sample::pages()[0].widgets[0];
    const sample::Widget &c = sample::pages()[0].widgets[2];
    const int ax = a.box.x + a.box.w / 2, ay = a.box.y + a.box.h / 2;
    PartRect rect;
    for (const sample::PointerPart &pp : sample::pointer_parts()) {
        SCOPED_TRACE(pp.name);
        ASSERT_STATUS(engine_get_part_rect(handle(), -1, static_cast<int32_t>(pp.id), &rect), STATUS_OK);
        EXPECT_EQ(rect.origin_x, sample::kHiddenX);
        // Shown at Check A's centre, it still leaves the hover test to Check A.
        rect.x += ax - rect.origin_x;
        // The drawn position moves by the same distance as the origin, which keeps the part's
        // offset from its hot point. Both shifts must come before the origin is overwritten, as
        // they need its old value.
        rect.y += ay - rect.origin_y;
        rect.origin_x = ax;
        rect.origin_y = ay;
        ASSERT_STATUS(engine_set_part_rect(handle(), -1, static_cast<int32_t>(pp.id), &rect), STATUS_OK);
    }
    // The pointer parts now lie over this point too. The next two tests probe the margin above the
    // box: 2 pixels out still hits, 6 pixels out gives 0, the answer for no widget.
    EXPECT_EQ(engine_hit_test(handle(), -1, 5, ax, ay, 0), static_cast<int32_t>(a.id));
    EXPECT_EQ(engine_hit_test(handle(), -1, 5, ax, a.box.y - 2, 0), static_cast<int32_t>(a.id)) << "in the hit margin";
    EXPECT_EQ(engine_hit_test(handle(), -1, 5, ax, a.box.y - 6, 0), 0);
    // Scrolled right, Check C comes under a point of the screen.
    image_set_origin(&display(), -160, 0);
    // An origin of -160 shows page x at screen x - 160, so this screen point lies 10 pixels inside
    // Check C and the hit test has to undo the scroll.
    EXPECT_EQ(engine_hit_test(handle(), -1, 5, c.box.x - 160 + 10, c.box.y + 10, 0), static_cast<int32_t>(c.id));
    // The engine's own focus events move the rows through the page's rules.
    EXPECT_EQ(engine_focused_part(handle(), -1, 0), 0);
    for (const sample::Widget &w : {a, c}) {
        // Focusing queues events; the rows change when the content queue is processed, so the
        // focused part is read after that. Going on to Check C also takes the focus from Check A,
        // which the last check relies on.
        ASSERT_STATUS(engine_focus_part(handle(), -1, 0, static_cast<int32_t>(w.id)), STATUS_OK);
        ASSERT_STATUS(event_process_queue(player(), EVENT_QUEUE_CONTENT), STATUS_OK);
        EXPECT_EQ(engine_focused_part(handle(), -1, 0), static_cast<int32_t>(w.id));
    }
    EXPECT_EQ(state_node_current_row(part(0, 1)), 0) << "Check A lost the focus";
}

TEST_F(SampleEngine, TheStartUpHandlerGivesThePadItsVariablesAndSelectRunsThePagesHandler) {
    const std::string support = sample::page_variable("PD_SUP", 0);
    // A variable that has not been set reads as 0, so this shows that the values below come from
    // the handler and were not there before.
    EXPECT_EQ(variable(support), 0) << "nothing before the host runs the start-up handler";
    uint32_t length = 0;
    const uint8_t *code = engine_get_data(handle(), 0, sample::kStartupDataId, &length);
    ASSERT_NE(code, nullptr);
    PluginHead *engine = script.plugin();
    // Loading hands the code to the script engine, and the run on the next line is what sets the
    // variables.
    ASSERT_STATUS(rt::plugin_fn<rt::op::ScriptLoadHandler>(engine)(engine, length, code), STATUS_OK);
    ASSERT_STATUS(engine_script_run(handle(), 0, 0, 0, 0, 0), STATUS_OK);
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        for (const auto &[piece, value] : sample::pages()[p].variables) {
            EXPECT_EQ(variable(sample::page_variable(piece, p)), value) << piece << " " << p;
        }
    }
    for (size_t p = 0; p < sample::pages().size(); ++p) {
        ASSERT_STATUS(player_set_page(player(), static_cast<int32_t>(p)), STATUS_OK);
        // This call's result is not checked directly; a failure is looked for in the slot's
        // pending_status. The handler adds one to a shared counter and stores its page, so after
        // page index 2 the count is 3 and the page variable is 2. The pages must therefore be
        // visited in order, once each.
        engine_run_key_handler(handle(), sample::kSelectKey);
        EXPECT_STATUS(slot->pending_status, STATUS_OK);
        EXPECT_EQ(variable(sample::kSelectCountVariable), static_cast<int32_t>(p + 1));
        EXPECT_EQ(variable(sample::kSelectPageVariable), static_cast<int32_t>(p));
    }
}

}  // namespace
