// The smaller operations of engine rendering: the clipped draw's clip
// arithmetic around the idle tick, the flush of a deferred display list,
// page geometry from the page values, and forwarding to the extra plug-in.
#include <gtest/gtest.h>

#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/extra_double.h"
#include "support/frame_handler_double.h"
#include "support/name_blocks.h"
#include "support/render_rig.h"

using testkit::clip_of;
using testkit::Display;
using testkit::word;

namespace {

using Box = std::vector<int32_t>;
// A box is x, y, width, height. An empty overlap is expected as four zeros, not as a zero-sized
// box that keeps its position.
const Box kEmpty = {0, 0, 0, 0};

// A playing engine with one empty page whose frame handler notes the display
// clip each idle tick's frame begins under, and can make that frame fail.
class EngineDrawClipped : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        display.install(instance());
        content.add_page();
        TableNode *table = testkit::element_table(allocator, {{}});
        testkit::play_content(handle(), content.root(), 0, table);
        node_release(&table->header);
        ASSERT_STATUS(player_set_frame_handler(player(), frames.record()), STATUS_OK);
        // The callback runs while the tick is under way, so it sees the narrowed clip that is gone
        // again once the call returns. It also notes a begin_frame that is set to fail, which the
        // status test relies on.
        frames.react = [this](uint32_t slot) {
            if (slot == FRAME_HANDLER_BEGIN_FRAME) {
                seen.push_back(clip_of(surface()));
            }
        };
    }
    ImageRec &surface() { return instance()->gfx_ref->surface; }
    // Arms a failure for the next begin_frame. The call number is absolute, counted from the calls
    // made so far, so each further failing tick needs a new call to this.
    void fail_ticks(rt_status status) {
        frames.fail_slot = FRAME_HANDLER_BEGIN_FRAME;
        frames.fail_on_call = frames.calls[FRAME_HANDLER_BEGIN_FRAME] + 1;
        frames.fail_status = status;
    }

    Display display{100, 80};
    testkit::ContentBuilder content{allocator};
    testkit::RecordingFrameHandler frames{journal};
    std::vector<Box> seen;
};

// The record is both input and output: it brings the wanted box and comes back holding its overlap
// with the display's clip. The tick runs under that overlap, and an empty overlap skips the tick
// but still answers STATUS_OK.
TEST_F(EngineDrawClipped, TheTickRunsUnderTheOverlapAndTheClipComesBack) {
    struct Case {
        const char *name;
        Box display_clip, rect, expected;
    };
    // Right and bottom edges are exclusive. A box at -5 with width 20 ends at 15, so 0 to 15
    // remains; one at 90 with width 20 is cut at 100, leaving 10. A clip at 10 with width 30 ends
    // at 40, so a box starting at 40 shares no pixel with it.
    const Case cases[] = {
        {"inside", {0, 0, 100, 80}, {10, 10, 20, 20}, {10, 10, 20, 20}},
        {"over the top-left corner", {0, 0, 100, 80}, {-5, -5, 20, 20}, {0, 0, 15, 15}},
        {"over the bottom-right corner", {0, 0, 100, 80}, {90, 70, 20, 20}, {90, 70, 10, 10}},
        {"cut by a narrower clip", {10, 10, 30, 30}, {0, 0, 20, 20}, {10, 10, 10, 10}},
        {"apart from the clip", {10, 10, 30, 30}, {50, 50, 5, 5}, kEmpty},
        {"touching the clip's right edge", {10, 10, 30, 30}, {40, 10, 5, 5}, kEmpty},
        {"right of the display", {0, 0, 100, 80}, {120, 0, 10, 10}, kEmpty},
        {"no area", {0, 0, 100, 80}, {10, 10, 0, 10}, kEmpty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one engine and one list, so boxes noted by the case before must go
        // first.
        seen.clear();
        const Box &d = c.display_clip;
        image_set_clip(&surface(), d[0], d[1], d[2], d[3]);
        ImageRec rect;
        image_clear(&rect);
        image_set_clip(&rect, c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        EXPECT_STATUS(engine_draw_clipped(handle(), &rect), STATUS_OK);
        EXPECT_EQ(clip_of(rect), c.expected);
        // One box means exactly one frame began; an empty list means that no tick ran.
        EXPECT_EQ(seen, c.expected == kEmpty ? std::vector<Box>{} : std::vector<Box>{c.expected});
        EXPECT_EQ(clip_of(surface()), d);
    }
}

TEST_F(EngineDrawClipped, TheTicksStatusIsAnsweredAfterTheClipIsRestored) {
    fail_ticks(STATUS_ABORTED);
    ImageRec rect;
    image_clear(&rect);
    image_set_clip(&rect, 1, 2, 3, 4);
    EXPECT_STATUS(engine_draw_clipped(handle(), &rect), STATUS_ABORTED);
    EXPECT_EQ(clip_of(surface()), (Box{0, 0, 100, 80}));
    // The first failure was tied to a call number already used up, so the plain tick needs its
    // own.
    fail_ticks(STATUS_ABORTED);
    EXPECT_STATUS(engine_draw_clipped(handle(), nullptr), STATUS_ABORTED) << "no record: a plain tick";
    // The narrowed tick saw the record's box. The plain one saw the whole display, which also
    // shows that the failed draw left no narrowed clip behind.
    EXPECT_EQ(seen, (std::vector<Box>{{1, 2, 3, 4}, {0, 0, 100, 80}}));
}

TEST_F(EngineDrawClipped, WithoutInstanceOrDisplayNothingRuns) {
    EXPECT_STATUS(engine_draw_clipped(nullptr, nullptr), STATUS_BAD_ARGUMENT);
    GfxContext *gfx = instance()->gfx_ref;
    // The display is detached by hand to reach the second refusal, and put back afterwards so that
    // the fixture ends with the instance it set up.
    instance()->gfx_ref = nullptr;
    EXPECT_STATUS(engine_draw_clipped(handle(), nullptr), STATUS_BAD_ARGUMENT);
    instance()->gfx_ref = gfx;
    EXPECT_TRUE(seen.empty());
}

// On a stopped engine the idle tick draws no frame: nothing is drawn and
// the clip is back afterwards.
using EngineStoppedDraw = testkit::EngineFixture;

TEST_F(EngineStoppedDraw, NothingIsDrawnAndTheClipComesBack) {
    Display display(16, 16, 0x5555);
    display.install(instance());
    testkit::ContentBuilder content(allocator);
    // The element covers all 16 x 16 pixels in a colour other than the 0x5555 fill, so a frame
    // that did draw would show in the comparison below.
    content.show(content.add_part(content.add_item(content.add_layer(content.add_page())),
                                  testkit::spec_rect(0, 0, 0, 0, 16, 16, 0)),
                 content.element(ELEM_KIND_IMAGE, testkit::Attr().colours(0xFF000000u, 0xFFFFFFFFu).bytes()));
    player_set_root(player(), content.root());
    ImageRec rect;
    image_clear(&rect);
    image_set_clip(&rect, 0, 0, 16, 16);
    EXPECT_STATUS(engine_draw_clipped(handle(), &rect), STATUS_OK);
    EXPECT_EQ(display.pixels, std::vector<uint16_t>(256, 0x5555));
    EXPECT_EQ(clip_of(instance()->gfx_ref->surface), (Box{0, 0, 16, 16}));
}

class EngineFlush : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_STATUS(player_set_frame_handler(player(), frames.record()), STATUS_OK);
    }
    testkit::RecordingFrameHandler frames{journal};
};

// The flush takes the flag away even when end_frame fails, so a failed list is not tried again:
// the second flush finds no flag, answers STATUS_OK and adds no second end_frame to the walk.
TEST_F(EngineFlush, ADeferredListIsDrawnOnce) {
    frames.fail_slot = FRAME_HANDLER_END_FRAME;
    frames.fail_status = STATUS_ABORTED;
    player()->flags |= PLAYER_DEFER_DRAW;
    EXPECT_STATUS(engine_flush_draw(handle()), STATUS_ABORTED) << "end_frame's answer";
    EXPECT_EQ(player()->flags & PLAYER_DEFER_DRAW, 0u);
    EXPECT_STATUS(engine_flush_draw(handle()), STATUS_OK);
    EXPECT_EQ(frames.walk(), (std::vector<std::string>{"end_frame"}));
}

TEST_F(EngineFlush, WithoutPlayerOrEndFrame) {
    player()->flags |= PLAYER_DEFER_DRAW;
    // With the slot empty there is nobody to hand the list to, yet the flag must still go, or the
    // list would stay pending.
    frames.withdraw(FRAME_HANDLER_END_FRAME);
    EXPECT_STATUS(engine_flush_draw(handle()), STATUS_OK);
    EXPECT_EQ(player()->flags & PLAYER_DEFER_DRAW, 0u);
    PlayerRec *held = instance()->player_ref;
    instance()->player_ref = nullptr;
    // An instance without a player is told apart from a null handle, which answers
    // STATUS_BAD_ARGUMENT.
    EXPECT_STATUS(engine_flush_draw(handle()), STATUS_BAD_DATA);
    instance()->player_ref = held;
    EXPECT_STATUS(engine_flush_draw(nullptr), STATUS_BAD_ARGUMENT);
}

class EnginePageGeometry : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        content.add_page();
        content.add_page();
        ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
        // Page 1: origin (3, 4), 240 x 400, left 5, top 10, right 230,
        // bottom 390. Page 2 holds only four values.
        using testkit::page_value_block;
        // The block's order is origin x, origin y, width, height, top, right, left, bottom; left
        // comes after right. A block of four values therefore gives origin and size but no edges.
        instance()->table_5 = testkit::make_table(
            allocator, testkit::value_table_shape(
                           {page_value_block({3, 4, 240, 400, 10, 230, 5, 390}), page_value_block({7, 8, 120, 160})}));
    }
    // Sentinels in every field the call writes, and in two it must not.
    static PageGeometry marked() {
        PageGeometry g;
        image_clear(&g);
        g.width = g.height = 99;
        g.origin_x = g.origin_y = g.clip_x = g.clip_y = g.clip_w = g.clip_h = 99;
        g.format = 0x77;
        g.pitch = -5;
        return g;
    }
    // Puts the fields in one list of a common type, so that a single comparison covers those
    // written and the two that must keep their marks.
    static std::vector<int64_t> fields(const PageGeometry &g) {
        return {g.width, g.height, g.origin_x, g.origin_y, g.clip_x, g.clip_y, g.clip_w, g.clip_h, g.format, g.pitch};
    }
    testkit::ContentBuilder content{allocator};
};

TEST_F(EnginePageGeometry, FromThePageValues) {
    struct Case {
        const char *name;
        int32_t page;
        rt_status status;
        std::vector<int64_t> expected;
    };
    // The clip's size comes from the edges: 230 - 5 = 225 wide and 390 - 10 = 380 high.
    const std::vector<int64_t> first = {240, 400, 3, 4, 5, 10, 225, 380, 0x77, -5};
    const std::vector<int64_t> untouched = {99, 99, 99, 99, 99, 99, 99, 99, 0x77, -5};
    // Pages count from 1 here, and -1 names the current one. The results show three stages: a page
    // out of range leaves the record alone, a page without values leaves the eight fields at zero,
    // and a short block keeps the origin and size it could read, with a zero clip, although the
    // call answers STATUS_INDEX.
    const Case cases[] = {
        {"a full block", 1, STATUS_OK, first},
        {"the current page", -1, STATUS_OK, first},
        {"four values", 2, STATUS_INDEX, {120, 160, 7, 8, 0, 0, 0, 0, 0x77, -5}},
        {"a page without values", 3, STATUS_MISSING, {0, 0, 0, 0, 0, 0, 0, 0, 0x77, -5}},
        {"page 0", 0, STATUS_RANGE, untouched},
        {"below -1", -2, STATUS_RANGE, untouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageGeometry g = marked();
        EXPECT_STATUS(engine_get_page_geometry(handle(), c.page, &g), c.status);
        EXPECT_EQ(fields(g), c.expected);
    }
}

TEST_F(EnginePageGeometry, RefusedWithoutRecordPageOrTable) {
    PageGeometry g = marked();
    EXPECT_STATUS(engine_get_page_geometry(handle(), 1, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_get_page_geometry(nullptr, 1, &g), STATUS_BAD_ARGUMENT);
    player()->page = 9;  // no such page: no current page
    EXPECT_STATUS(engine_get_page_geometry(handle(), -1, &g), STATUS_RANGE);
    node_release(&instance()->table_5->header);
    // The pointer is cleared along with the release, so that the instance does not go on naming a
    // table it has given up.
    instance()->table_5 = nullptr;
    EXPECT_STATUS(engine_get_page_geometry(handle(), 1, &g), STATUS_UNSUPPORTED);
}

class EngineExtra : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        content.add_page();
        content.add_page();
        ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
        // The player counts pages from 0, so its page 1 is the 2 that a request for page -1 must
        // pass on.
        ASSERT_STATUS(player_set_page(player(), 1), STATUS_OK);
    }
    testkit::ExtraDouble extra{journal};
    testkit::ContentBuilder content{allocator};
};

// The double gives each slot its own answer, 10 to 14, so a result tells which slot was reached.
// The numbers cross over: the two-argument call lands in slot 3 and the three-argument call in
// slot 2. A zero argument answers 0 without reaching the plug-in.
TEST_F(EngineExtra, CallsGoToTheirSlotsOnlyWithEveryArgument) {
    engine_set_extra_value(handle(), 0xABC);
    engine_set_extra_plugin(handle(), &extra.record);
    EXPECT_EQ(engine_extra_plugin(handle()), &extra.record);
    EXPECT_EQ(engine_extra_value(handle()), 0xABCu);
    EXPECT_STATUS(engine_extra_poll(handle()), 10);
    EXPECT_EQ(engine_extra_call1(handle(), 5), 11);
    EXPECT_EQ(engine_extra_call1(handle(), 0), 0);
    EXPECT_EQ(engine_extra_call2(handle(), 6, 7), 13);
    EXPECT_EQ(engine_extra_call2(handle(), 6, 0), 0);
    EXPECT_EQ(engine_extra_call3(handle(), 1, 2, 3), 12);
    EXPECT_EQ(engine_extra_call3(handle(), 1, 0, 3), 0);
    EXPECT_STATUS(engine_extra_page_call(handle(), -1, 9), 14);
    // The content has two pages, yet page 4 is passed on: the range check has no upper limit.
    EXPECT_STATUS(engine_extra_page_call(handle(), 4, 9), 14);
    const std::vector<testkit::Entry> expected = {
        {"Extra.poll", {}},
        {"Extra.1", {5}},
        {"Extra.3", {6, 7}},
        {"Extra.2", {1, 2, 3}},
        {"Extra.4", {word(handle()), 0xABC, 2, 9}},
        {"Extra.4", {word(handle()), 0xABC, 4, 9}},
    };
    EXPECT_EQ(journal.entries(), expected);
}

// The plug-in is taken apart step by step: first one slot, then the whole operation table, then
// the record itself. Each missing piece counts as nothing to do, answering STATUS_OK or 0, while a
// bad page is refused before any slot is called.
TEST_F(EngineExtra, PagesOutOfRangeAndMissingPlugIns) {
    engine_set_extra_plugin(handle(), &extra.record);
    EXPECT_STATUS(engine_extra_page_call(handle(), 0, 1), STATUS_RANGE);
    EXPECT_STATUS(engine_extra_page_call(handle(), -2, 1), STATUS_RANGE);
    player()->page = 9;
    EXPECT_STATUS(engine_extra_page_call(handle(), -1, 1), STATUS_RANGE) << "no current page";
    extra.table[EXTRA_PAGE_CALL] = nullptr;
    EXPECT_STATUS(engine_extra_page_call(handle(), 1, 1), STATUS_OK);
    extra.record.ops = nullptr;
    EXPECT_STATUS(engine_extra_poll(handle()), STATUS_OK);
    EXPECT_EQ(engine_extra_call1(handle(), 1), 0);
    engine_set_extra_plugin(handle(), nullptr);
    EXPECT_STATUS(engine_extra_poll(handle()), STATUS_OK);
    EXPECT_EQ(engine_extra_call3(handle(), 1, 2, 3), 0);
    // Covers the whole sequence above: neither the refused pages nor the missing pieces led to a
    // call.
    EXPECT_TRUE(journal.entries().empty());

    // Without a handle the calls that return a status report a bad argument; those that return a
    // value have no status to give and answer 0 or null.
    EXPECT_STATUS(engine_extra_poll(nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_extra_page_call(nullptr, 1, 1), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(engine_extra_call2(nullptr, 1, 2), 0);
    EXPECT_EQ(engine_extra_value(nullptr), 0u);
    EXPECT_EQ(engine_extra_plugin(nullptr), nullptr);
}

// Serves as a recognisable address for the test below, which compares the stored pointer and does
// not call it.
rt_status no_resolver(rt_word, const char *, uint32_t *, uint8_t **, uint32_t *) {
    return STATUS_NOT_FOUND;
}

TEST_F(EngineExtra, TheResolverIsStoredWithItsContext) {
    engine_set_resolver(handle(), 42, no_resolver);
    EXPECT_EQ(instance()->resolver, &no_resolver);
    EXPECT_EQ(instance()->resolver_context, 42u);
    // Returns nothing to check; the test passes if the call comes back without touching an
    // instance.
    engine_set_resolver(nullptr, 1, nullptr);
}

}  // namespace
