/*
 * Exercises the frame handler, the plugin that turns page elements into nodes of the player's
 * display list. Elements go through the handler's operation table, their resources are prepared by
 * a recording double, and the tests then read back the returned status, the listed nodes and the
 * shared journal of calls. A graphics context, a part rectangle and a frame mode form the state
 * that each build depends on, so they are set before an element is built. Separate tests cover the
 * default table, page begin, part selection, resource registration and a page build under failing
 * allocations.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/node_internal.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/font_double.h"
#include "support/frame_walk.h"
#include "support/oom_sweep.h"
#include "support/plugin_doubles.h"
#include "support/prepare_double.h"
#include "support/registry_double.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

using testkit::Attr;
using testkit::Entry;
using testkit::Journal;
using testkit::TrackingAllocator;
using testkit::word;

namespace {

using AnyPlugin = testkit::PluginDouble<16>;

using testkit::listed;
using testkit::walk_page;

// Gives each test a player with its own frame handler, an attached graphics context, and a prepare
// double that writes to the journal. The allocator, the content and the graphics context belong to
// the fixture, so they outlive the doubles a test creates as locals.
class FrameHandlerTest : public ::testing::Test {
protected:
    FrameHandlerTest() : content(allocator) {}

    // The order matters. The handler comes from the player, and selecting a part is refused with
    // STATUS_BAD_ARGUMENT while the player has no graphics context, so the context is attached
    // before the closing set_part call. That call uses no item, which selects the whole plane, so
    // tests can build elements without describing a part first.
    void SetUp() override {
        player = player_rec_create(nullptr, allocator);
        ASSERT_NE(player, nullptr);
        handler = rt::player_own_frame_handler(player);
        ASSERT_NE(gfx_context_create(&gfx, allocator), nullptr);
        ASSERT_EQ(player_set_gfx(player, &gfx), STATUS_OK);
        prepare = std::make_unique<testkit::PrepareDouble>(handler, journal);
        set_part(nullptr, 0);
    }
    // Undoes SetUp from the dependent end. The double was made for a handler that the player owns,
    // so it goes before the player, and the player holds a pointer to gfx, so the context goes
    // last.
    void TearDown() override {
        prepare.reset();
        player_rec_destroy(player);
        gfx_context_destroy(&gfx);
    }

    PluginHead *head() { return player->frame_handler; }
    // A failed ASSERT inside a helper returns from the helper only. The calling test records the
    // failure but carries on, so later mismatches in the same test may be consequences of this
    // one.
    void set_mode(uint32_t mode) { ASSERT_EQ(frame_handler_set_mode(head(), mode, 0, 0), STATUS_OK); }
    void set_part(ItemNode *item, uint32_t index) {
        ASSERT_EQ(frame_handler_set_part(head(), player, item, index, nullptr), STATUS_OK);
    }
    // Goes through the operation table instead of calling the builder by name, so a replaced or
    // missing table entry affects the test just as it affects a real caller.
    rt_status build(ElementNode *element) {
        return rt::plugin_fn<rt::op::FrameDrawNode>(head())(head(), player, nullptr, element);
    }
    // Counts the prepare calls since the journal was last cleared. The comparison yields 0 or 1,
    // which is added directly. Calls that answered with a failure are counted as well, as the
    // count looks at names alone.
    size_t prepared() const {
        size_t n = 0;
        for (const Entry &e : journal.entries()) {
            n += e.what == "FrameHandler.prepare_resource";
        }
        return n;
    }
    // Picks out the font engine calls in the order they were made. rfind with position 0 can match
    // only at the start of the string, so it works as a prefix test.
    std::vector<Entry> font_calls() const {
        std::vector<Entry> out;
        for (const Entry &e : journal.entries()) {
            if (e.what.rfind("FontEngine.", 0) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }
    // Empties the node pool and the journal together, so that listed nodes and recorded calls both
    // belong to the builds that follow. The handler's mode, the player's flags and the selected
    // part are left as they were, and a test that varies them has to set them itself.
    void new_frame() {
        ASSERT_EQ(display_list_reset_pool(player), STATUS_OK);
        journal.clear();
    }

    // Declaration order carries meaning here: content is constructed from the allocator, and the
    // prepare double writes to the journal. Members are destroyed in reverse, so each of these
    // outlives what was built on it.
    TrackingAllocator allocator;
    testkit::ContentBuilder content;
    Journal journal;
    GfxContext gfx;
    PlayerRec *player = nullptr;
    FrameHandler *handler = nullptr;
    std::unique_ptr<testkit::PrepareDouble> prepare;
};

}  // namespace

// Works on a bare handler without a player, so that the table, the part rectangle and the id array
// can be checked straight after init and again after release.
TEST(FrameHandlerInit, FillsTheDefaultTableAndOwnsTwoRegisteredIds) {
    TrackingAllocator allocator;
    FrameHandler handler{};
    EXPECT_EQ(frame_handler_init(nullptr, allocator), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(frame_handler_init(&handler, nullptr), STATUS_BAD_ARGUMENT);
    ASSERT_EQ(frame_handler_init(&handler, allocator), STATUS_OK);
    // The table pointer and the part rectangle pointer both lead back into the handler object
    // itself. A handler therefore can't be copied or moved byte by byte, since the copy would
    // still point into the original.
    EXPECT_EQ(handler.head.ops, handler.default_ops);
    EXPECT_EQ(handler.part_rect, &handler.part_rect_store);
    ASSERT_NE(handler.registered_ids, nullptr);
    EXPECT_EQ(handler.registered_ids[0], 0);
    EXPECT_EQ(handler.registered_ids[1], 0);
    // Slots expected to be empty are listed beside the filled ones, so an operation appearing in
    // slot 1 or 9 fails the test just as a missing one would. The casts bring functions of
    // different signatures to one pointer type, and only their addresses are compared.
    const struct {
        uint32_t slot;
        PluginFn fn;
    } defaults[] = {
        {0, reinterpret_cast<PluginFn>(frame_handler_prepare_resource)},
        {1, nullptr},
        {2, reinterpret_cast<PluginFn>(frame_handler_render)},
        {3, nullptr},
        {4, reinterpret_cast<PluginFn>(frame_handler_begin_page)},
        {5, nullptr},
        {6, reinterpret_cast<PluginFn>(frame_handler_set_part)},
        {7, reinterpret_cast<PluginFn>(frame_handler_build_element)},
        {8, reinterpret_cast<PluginFn>(frame_handler_set_mode)},
        {9, nullptr},
        {10, nullptr},
        {11, reinterpret_cast<PluginFn>(frame_handler_set_image_decoder)},
        {12, reinterpret_cast<PluginFn>(frame_handler_get_image_decoder)},
    };
    for (const auto &d : defaults) {
        EXPECT_EQ(handler.default_ops[d.slot], d.fn) << "slot " << d.slot;
    }
    // Release clears the pointers it gives up, so a later use meets null instead of stale memory.
    // A null handler is accepted and ignored.
    frame_handler_release(&handler);
    EXPECT_EQ(handler.head.ops, nullptr);
    EXPECT_EQ(handler.registered_ids, nullptr);
    EXPECT_EQ(handler.part_rect, nullptr);
    frame_handler_release(nullptr);

    // With its allocation refused, init reports STATUS_NO_MEMORY. Release is still called
    // afterwards, because cleanup code may run it without knowing how far init got.
    allocator.fail_at(1);
    EXPECT_EQ(frame_handler_init(&handler, allocator), STATUS_NO_MEMORY);
    frame_handler_release(&handler);
}

// Uses the handler just as player creation leaves it, with no double installed, so the default
// prepare and end-frame operations are the ones that run.
TEST(FrameHandlerInit, PrepareAndEndFrameRunOnAFreshPlayer) {
    TrackingAllocator allocator;
    PlayerRec *player = player_rec_create(nullptr, allocator);
    PluginHead *h = player->frame_handler;
    ResourceNode resource;
    resource_node_create(&resource, allocator);
    resource_node_set_kind(&resource, RES_KIND_RGB565);
    // The resource has a kind but no bytes. Preparing it still succeeds and attaches an image
    // object whose pixels are null, so code that reads the image has to check the pixels as well
    // as the pointer.
    EXPECT_STATUS(rt::plugin_fn<rt::op::FramePrepareResource>(h)(h, &resource), STATUS_OK);
    ASSERT_NE(resource.image, nullptr) << "an empty image for a resource without bytes";
    EXPECT_EQ(resource.image->pixels, nullptr);
    // End-frame needs a graphics context. The same call is made before and after attaching one,
    // which shows that the context alone decides between STATUS_BAD_ARGUMENT and STATUS_OK.
    EXPECT_STATUS(rt::plugin_fn<rt::op::FrameEndFrame>(h)(h, player), STATUS_BAD_ARGUMENT) << "no graphics context";
    GfxContext gfx;
    gfx_context_create(&gfx, allocator);
    player_set_gfx(player, &gfx);
    EXPECT_STATUS(rt::plugin_fn<rt::op::FrameEndFrame>(h)(h, player), STATUS_OK);
    resource_node_destroy(&resource);
    player_rec_destroy(player);
    gfx_context_destroy(&gfx);
}

TEST_F(FrameHandlerTest, ModeDecoderAndNullHandlers) {
    // A value with extra bits is accepted, but 0x1F03 is stored as 3: the bits of 0x1F00 are
    // dropped and do not cause an error.
    EXPECT_EQ(frame_handler_set_mode(head(), 0x1F03, 0, 0), STATUS_OK);
    EXPECT_EQ(handler->mode, 3u);
    EXPECT_EQ(frame_handler_set_mode(nullptr, 1, 0, 0), STATUS_BAD_ARGUMENT);
    AnyPlugin decoder(journal);
    frame_handler_set_image_decoder(head(), decoder.record());
    EXPECT_EQ(frame_handler_get_image_decoder(head()), decoder.record());
    // The setter returns nothing, so a null handler can only be ignored. The getter answers null
    // for it, which callers cannot tell apart from a handler that has no decoder.
    frame_handler_set_image_decoder(nullptr, decoder.record());
    EXPECT_EQ(frame_handler_get_image_decoder(nullptr), nullptr);
    EXPECT_EQ(frame_handler_begin_page(nullptr, player, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(frame_handler_begin_page(head(), nullptr, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(frame_handler_build_element(head(), nullptr, nullptr, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(frame_handler_set_part(head(), nullptr, nullptr, 0, nullptr), STATUS_BAD_ARGUMENT);
    // Only the player's pointer is cleared. The context is a member of the fixture, and TearDown
    // still destroys it through that member.
    player->gfx = nullptr;
    EXPECT_EQ(frame_handler_set_part(head(), player, nullptr, 0, nullptr), STATUS_BAD_ARGUMENT);
}

// Begin-page is where settings made on the player and its graphics context reach the handler. The
// handler keeps its own copies of the pointers and of the depth bias, so a later change on the
// player shows up at the next page begin.
TEST_F(FrameHandlerTest, BeginPageCopiesThePlayersHandlersAndEmptiesTheListUnlessDeferred) {
    AnyPlugin decoder(journal), c0(journal), k44(journal), k08(journal);
    ASSERT_EQ(player_set_image_decoder(player, decoder.record()), STATUS_OK);
    ASSERT_EQ(player_set_kind_c0_handler(player, c0.record()), STATUS_OK);
    ASSERT_EQ(player_set_kind44_handler(player, k44.record()), STATUS_OK);
    ASSERT_EQ(player_set_kind08_handler(player, k08.record()), STATUS_OK);
    gfx_set_depth_bias(&gfx, -7);
    // An image element with no resource but an opaque second colour becomes a fill. That puts one
    // node in the list without any image data, which is enough to see whether begin-page empties
    // it.
    ElementNode *fill = content.element(ELEM_KIND_IMAGE, Attr().colours(0, 0xFF00FF00u).bytes());

    for (bool defer : {true, false}) {
        SCOPED_TRACE(defer ? "deferred" : "not deferred");
        new_frame();
        ASSERT_EQ(build(fill), STATUS_OK);
        // The flag is set after the node was built and before the page begins. With
        // PLAYER_DEFER_DRAW the count stays at 1, as the waiting nodes have yet to be drawn;
        // without it the count falls to 0.
        player->flags = defer ? PLAYER_DEFER_DRAW : 0;
        ASSERT_EQ(frame_handler_begin_page(head(), player, nullptr), STATUS_OK);
        EXPECT_EQ(player->node_count, defer ? 1u : 0u);
        EXPECT_EQ(handler->image_decoder, decoder.record());
        EXPECT_EQ(handler->kind_c0_handler, c0.record());
        EXPECT_EQ(handler->kind44_handler, k44.record());
        EXPECT_EQ(handler->kind08_handler, k08.record());
        EXPECT_EQ(handler->depth_bias, -7);
    }
    // The doubles go before the player does.
    player_set_image_decoder(player, nullptr);
    player_set_kind_c0_handler(player, nullptr);
    player_set_kind44_handler(player, nullptr);
    player_set_kind08_handler(player, nullptr);
}

TEST_F(FrameHandlerTest, SetPartOffsetsByTheDisplayOriginAndRaisesZByTheDepthBias) {
    ItemNode *item = content.add_item(content.add_layer(content.add_page()));
    content.add_part(item, testkit::spec_rect(1, 2, 3, 4, 50, 60, 5));
    content.add_part(item);
    image_set_origin(&gfx.surface, -20, 30);
    gfx_set_depth_bias(&gfx, 100);
    // The depth bias reaches the handler when a page begins, so this has to come before the part
    // is selected.
    ASSERT_EQ(frame_handler_begin_page(head(), player, nullptr), STATUS_OK);
    set_part(item, 0);
    // The reference stays usable over the next set_part call, because the handler refreshes one
    // rectangle in place. The later checks through r therefore see the second part's values.
    const PartRect &r = *handler->part_rect;
    // The display origin (-20, 30) is added to the part's origin and to its box separately: -20 +
    // 1 = -19 and 30 + 2 = 32 for the origin, -20 + 3 = -17 and 30 + 4 = 34 for the box. The part
    // origin is not added to the box. The size stays 50, and z becomes 100 + 5 = 105.
    EXPECT_EQ(r.origin_x, -19);
    EXPECT_EQ(r.origin_y, 32);
    EXPECT_EQ(r.x, -17);
    EXPECT_EQ(r.y, 34);
    EXPECT_EQ(r.width, 50);
    EXPECT_EQ(r.z, 105);
    // This part was added without a rectangle. Its origin is just the display origin, its box is
    // the whole plane, and its z is 0 plus the bias of 100.
    set_part(item, 1);
    EXPECT_EQ(r.origin_x, -20);
    EXPECT_EQ(r.x, -0x4000) << "the whole plane is not moved by the origin";
    EXPECT_EQ(r.z, 100);
}

namespace {

// One element kind built in one frame mode. The prepared field is the number of prepare calls
// expected from that single build, which shows whether the builder was entered even where no node
// results.
struct DispatchCase {
    const char *name;
    uint16_t kind;
    uint32_t mode;
    int16_t node_type;  // 0: no node
    size_t prepared;
};

}  // namespace

TEST_F(FrameHandlerTest, ElementKindAndFrameModeChooseTheBuilder) {
    // The decoded image is attached up front, so the resulting node does not depend on what the
    // doubled preparation does with the raw bytes.
    auto image = [&] { return content.prepared(content.raw_image(1, 1, {1}), content.image(PF_RGB565, 1, 1, {1, 0})); };
    auto elements = [&](uint16_t kind) -> ElementNode * {
        // The second colour is opaque on purpose. An image builder that failed to find its
        // resource would list a DN_FILL node, and the type check would catch it.
        const testkit::Bytes attr = Attr().colours(0xFF000000u, 0xFF0000FFu).bytes();
        switch (kind) {
            case ELEM_KIND_IMAGE:
                return content.element(kind, attr, {image()});
            case ELEM_KIND_MASKED_IMAGE:
                return content.element(kind, attr, {image(), content.raw_mask(1, 1, 8, {255})});
            case ELEM_KIND_TEXT:
                return content.element(kind, attr, {content.text_line("hi")});
            case ELEM_KIND_REGISTERED:
            case ELEM_KIND_44:
                return content.element(kind, attr, {content.kind_data(0x4401, {1, 2})});
            case ELEM_KIND_C0:
                return content.element(kind, attr, {content.kind_data(0xC001, {1})});
            case ELEM_KIND_08_SINGLE:
            case ELEM_KIND_08:
                return content.element(kind, attr, {content.kind_data(0x0801, {1}), content.kind_data(0x0802, {2})});
            // A kind without a builder still gets a usable image child, so the expected empty
            // result comes from the kind and not from a lack of content.
            default:
                return content.element(kind, attr, {image()});
        }
    };
    // Prepare-only frames split the kinds into three groups. Images and masked images are prepared
    // but not listed, text, registered and 08 elements do nothing, and kinds 44 and C0 disregard
    // the mode and are listed as usual. Skip-draw frames still list image and text nodes. A masked
    // image counts 2 because picture and mask are prepared separately.
    const DispatchCase cases[] = {
        {"image", ELEM_KIND_IMAGE, 0, DN_IMAGE, 1},
        {"image, prepare only", ELEM_KIND_IMAGE, FRAME_PREPARE_ONLY, 0, 1},
        {"image, skip draw", ELEM_KIND_IMAGE, FRAME_SKIP_DRAW, DN_IMAGE, 1},
        {"masked image", ELEM_KIND_MASKED_IMAGE, 0, DN_IMAGE, 2},
        {"masked image, prepare only", ELEM_KIND_MASKED_IMAGE, FRAME_PREPARE_ONLY, 0, 2},
        {"text", ELEM_KIND_TEXT, 0, DN_TEXT_LINE, 1},
        {"text, prepare only", ELEM_KIND_TEXT, FRAME_PREPARE_ONLY, 0, 0},
        {"text, skip draw", ELEM_KIND_TEXT, FRAME_SKIP_DRAW, DN_TEXT_LINE, 1},
        {"registered", ELEM_KIND_REGISTERED, 0, 0, 1},
        {"registered, prepare only", ELEM_KIND_REGISTERED, FRAME_PREPARE_ONLY, 0, 0},
        {"kind 44", ELEM_KIND_44, 0, DN_KIND_44, 1},
        {"kind 44, prepare only", ELEM_KIND_44, FRAME_PREPARE_ONLY, DN_KIND_44, 1},
        {"kind C0", ELEM_KIND_C0, 0, DN_KIND_C0, 1},
        {"kind C0, prepare only", ELEM_KIND_C0, FRAME_PREPARE_ONLY, DN_KIND_C0, 1},
        {"kind 08 single", ELEM_KIND_08_SINGLE, 0, DN_KIND_08, 1},
        {"kind 08 single, prepare only", ELEM_KIND_08_SINGLE, FRAME_PREPARE_ONLY, 0, 0},
        {"kind 08", ELEM_KIND_08, 0, DN_KIND_08, 2},
        {"kind 08, prepare only", ELEM_KIND_08, FRAME_PREPARE_ONLY, 0, 0},
        {"another kind", 5, 0, 0, 0},
    };
    for (const DispatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        ElementNode *element = elements(c.kind);
        new_frame();
        // The mode stays in the handler from one case to the next, so it is set every time, also
        // when it is 0.
        set_mode(c.mode);
        EXPECT_EQ(build(element), STATUS_OK);
        EXPECT_EQ(prepared(), c.prepared);
        std::vector<DisplayNode *> nodes = listed(player);
        ASSERT_EQ(nodes.size(), c.node_type != 0 ? 1u : 0u);
        if (c.node_type != 0) {
            EXPECT_EQ(nodes[0]->type, c.node_type);
        }
    }
}

// Builds one element whose image is decoded and one whose resource has no image yet, both with the
// same right and bottom anchoring.
TEST_F(FrameHandlerTest, ImageNodesCarryTheDecodedImageAnchoredByItsSize) {
    ImageRec *pixels = content.image(PF_RGB565, 31, 9, testkit::Bytes(31 * 9 * 2, 0));
    ResourceNode *decoded = content.prepared(content.raw_image(31, 9, std::vector<uint16_t>(31 * 9)), pixels);
    ResourceNode *undecoded = content.resource(RES_KIND_BMP, {1, 2, 3});
    const Attr attr = Attr().at(100, 50).flags(ANCHOR_RIGHT | ANCHOR_BOTTOM).colours(0xFF123456u, 0xFF000000u);
    // The text child comes first, so the builder has to pass over it to find the image resource.
    ElementNode *shown = content.element(ELEM_KIND_IMAGE, attr.bytes(), {content.text_box("x"), decoded});
    ASSERT_EQ(build(shown), STATUS_OK);
    // A resource that is present but has no image gives an image node with null data, not a fill.
    // The fill is kept for elements with no image resource among their children.
    ElementNode *missing = content.element(ELEM_KIND_IMAGE, attr.bytes(), {undecoded});
    ASSERT_EQ(build(missing), STATUS_OK);
    std::vector<DisplayNode *> nodes = listed(player);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->data, pixels);
    EXPECT_EQ(nodes[0]->aux, nullptr);
    // Anchoring right and bottom subtracts the full image size from the position: 100 - 31 = 69
    // and 50 - 9 = 41.
    EXPECT_EQ(nodes[0]->x, 69);
    EXPECT_EQ(nodes[0]->y, 41);
    EXPECT_EQ(nodes[0]->clip_x, -0x4000 + 100) << "anchoring leaves the clip";
    EXPECT_EQ(nodes[0]->flags, uint32_t(ANCHOR_RIGHT | ANCHOR_BOTTOM));
    EXPECT_EQ(nodes[0]->colour1, 0xFF123456u);
    EXPECT_EQ(nodes[1]->data, nullptr);
    EXPECT_EQ(nodes[1]->x, 100) << "no image, no anchoring";
}

// Both elements have a child, but not one that serves as the picture: a text line in the first,
// and a mask alone in the second.
TEST_F(FrameHandlerTest, ImageElementsWithoutAnImageGetAFillOrNothing) {
    for (uint32_t colour2 : {0xFF00FF00u, 0x0000FF00u}) {
        SCOPED_TRACE(colour2);
        new_frame();
        const testkit::Bytes attr = Attr().at(4, 4).clip(0, 0, 10, 10).colours(0xFF000000u, colour2).bytes();
        ASSERT_EQ(build(content.element(ELEM_KIND_IMAGE, attr, {content.text_line("not an image")})), STATUS_OK);
        ASSERT_EQ(build(content.element(ELEM_KIND_MASKED_IMAGE, attr, {content.raw_mask(1, 1, 8, {1})})), STATUS_OK);
        std::vector<DisplayNode *> nodes = listed(player);
        // The top byte of colour 2 is its alpha. At 0x0000FF00 it is zero, so a fill would be
        // invisible and no node is listed; at 0xFF00FF00 each element gives one.
        if ((colour2 >> 24) == 0) {
            EXPECT_TRUE(nodes.empty());
            continue;
        }
        ASSERT_EQ(nodes.size(), 2u);
        for (DisplayNode *n : nodes) {
            EXPECT_EQ(n->type, DN_FILL);
            EXPECT_EQ(n->colour2, colour2);
            // Centring over the 10 wide clip would have given 4 - 10 / 2 = -1, so the value 4
            // shows that the position is used unchanged.
            EXPECT_EQ(n->x, 4) << "fills are not anchored";
            EXPECT_EQ(n->clip_w, 10u);
            EXPECT_EQ(n->data, nullptr);
        }
    }
}

TEST_F(FrameHandlerTest, AnEmptyClipBuildsNothingNotEvenTheFill) {
    // The width alone is zero, and that already makes the clip empty. Colour 2 is opaque, so the
    // missing fill can only be due to the clip. An empty clip counts as success, not as an error.
    const testkit::Bytes attr = Attr().clip(0, 0, 0, 10).colours(0xFF000000u, 0xFFFFFFFFu).bytes();
    EXPECT_EQ(build(content.element(ELEM_KIND_IMAGE, attr, {content.text_line("x")})), STATUS_OK);
    EXPECT_EQ(build(content.element(ELEM_KIND_C0, attr, {content.kind_data(0xC001, {1})})), STATUS_OK);
    EXPECT_EQ(player->node_count, 0u);
}

// A builder hands the status of a failed preparation back unchanged and lists no node. The second
// half takes the prepare operation away, first from the slot and then together with the whole
// table.
TEST_F(FrameHandlerTest, PreparationFailuresAndAMissingPreparationStopTheBuilder) {
    ResourceNode *res = content.raw_image(1, 1, {1});
    ElementNode *element = content.element(ELEM_KIND_IMAGE, Attr().bytes(), {res});
    prepare->answers[res] = STATUS_BAD_DATA;
    EXPECT_EQ(build(element), STATUS_BAD_DATA);
    // The failing resource is the second child, so the first has already been prepared when the
    // builder stops. The node count must still be 0, because a node is listed only after its
    // children are ready.
    ResourceNode *k = content.kind_data(0xC002, {1});
    prepare->answers[k] = STATUS_NO_MEMORY;
    ElementNode *kinds = content.element(ELEM_KIND_C0, Attr().bytes(), {content.kind_data(0xC001, {1}), k});
    EXPECT_EQ(build(kinds), STATUS_NO_MEMORY);
    EXPECT_EQ(player->node_count, 0u);

    // The double is removed before the slot is emptied, so that the lookup really meets a null
    // entry and not the double's function.
    prepare.reset();
    handler->default_ops[FRAME_HANDLER_PREPARE_RESOURCE] = nullptr;
    EXPECT_EQ(build(element), STATUS_NO_PREPARE);
    // Pins the number itself, so that renumbering the status constants does not go unnoticed.
    EXPECT_EQ(STATUS_NO_PREPARE, 0x0122);
    // The third argument is the decoded attribute block, and leaving it null is refused before the
    // missing preparation could matter.
    EXPECT_EQ(display_list_build_kind_44_node(player, handler->part_rect, nullptr, kinds), STATUS_BAD_ARGUMENT);
    PartRect whole;
    frame_handler_read_part_rect(nullptr, 0, &whole, 0, 0);
    ElementAttrInfo attr;
    element_attr_decode(element, &attr);
    Journal other;
    AnyPlugin foreign(other);
    foreign.drop_table();
    player->frame_handler = foreign.record();  // a handler with no table at all
    // The builder is called directly because build() would have to look up its own entry in the
    // same missing table. That is why the whole-plane rectangle and the attributes are worked out
    // by hand above.
    EXPECT_EQ(display_list_build_image_node(player, &whole, &attr, element, 0), STATUS_NO_PREPARE);
    // The foreign record is a local that ends with this test, while TearDown still has to destroy
    // the player, so the player gets its own handler back first.
    player->frame_handler = &handler->head;
}

// A PNG can carry its alpha as a separate image in the resource's data. When the element is built,
// that alpha becomes the mask child's image, and the four cases vary what the data holds.
TEST_F(FrameHandlerTest, MaskedImagesLendAPngsAlphaToTheMaskChild) {
    enum Alpha { kNone, kSelf, kNotAMask, kMask };
    const struct {
        const char *name;
        Alpha alpha;
        rt_status status;
        bool node;
    } cases[] = {
        {"no alpha image", kNone, STATUS_OK, true},
        {"data is the image node", kSelf, STATUS_OK, true},
        {"alpha of another format", kNotAMask, STATUS_NULL_NODE, false},
        {"alpha mask", kMask, STATUS_OK, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        new_frame();
        ImageRec *colour = content.image(PF_RGB565, 2, 2, testkit::Bytes(8, 0));
        ImageRec *old_mask = content.image(PF_ALPHA8, 2, 2, testkit::Bytes(4, 9));
        // Eight bytes are enough for either format: 2 by 2 pixels need 8 bytes in RGB565 and 4 in
        // 8-bit alpha.
        ImageRec *alpha = content.image(c.alpha == kNotAMask ? PF_RGB565 : PF_ALPHA8, 2, 2, testkit::Bytes(8, 7));
        ResourceNode *png = content.prepared(content.png_alpha(2, 2, {1, 2, 3, 4}), colour);
        ResourceNode *mask = content.prepared(content.raw_mask(2, 2, 8, {1, 2, 3, 4}), old_mask);
        if (c.alpha == kSelf) {
            png->data = png;
        } else if (c.alpha != kNone) {
            image_addref(alpha);  // the reference the resource's data holds
            resource_node_set_data(png, alpha);
        }
        // The mask stands before the picture here, while other tests put the picture first. The
        // builder tells them apart by what they are, not by position.
        ElementNode *element = content.element(ELEM_KIND_MASKED_IMAGE, Attr().bytes(), {mask, png});
        EXPECT_EQ(build(element), c.status);
        EXPECT_EQ(prepared(), 1u) << "the mask is not prepared itself";
        // Without alpha the mask keeps its old image, and with a proper alpha it takes that over.
        // When the data is the node itself there is nothing to lend, and the mask ends up with no
        // image, so the node's aux is null and the picture is shown unmasked.
        ImageRec *expected_mask = c.alpha == kNone ? old_mask : c.alpha == kMask ? alpha : nullptr;
        if (c.alpha != kNotAMask) {
            EXPECT_EQ(mask->image, expected_mask);
        } else {
            EXPECT_EQ(png->data, nullptr) << "the unusable alpha is released";
        }
        std::vector<DisplayNode *> nodes = listed(player);
        ASSERT_EQ(nodes.size(), c.node ? 1u : 0u);
        if (c.node) {
            EXPECT_EQ(nodes[0]->data, colour);
            EXPECT_EQ(nodes[0]->aux, expected_mask);
        }
        if (c.alpha == kSelf) {
            png->data = nullptr;  // not an image: never hand it back as one
        }
    }
}

// With a raw picture there is no alpha to lend, so the mask must be prepared like any other
// resource. The element has two masks, and only the first one is used.
TEST_F(FrameHandlerTest, MasksOfOtherImagesArePreparedThemselves) {
    ResourceNode *mask = content.raw_mask(2, 2, 1, {1, 0, 0, 1});
    ResourceNode *colour = content.raw_image(2, 2, {1, 2, 3, 4});
    ElementNode *element =
        content.element(ELEM_KIND_MASKED_IMAGE, Attr().bytes(), {mask, content.raw_mask(1, 1, 8, {0}), colour});
    // Plays the part of the decoder by attaching an image during preparation. The builder must
    // read the mask's image after preparing it, or the node's aux would be null.
    prepare->on_prepare = [&](ResourceNode *r) {
        if (r == mask) {
            resource_node_set_image(mask, content.image(PF_MASK8, 2, 2, {1, 0, 0, 1}));
        }
    };
    ASSERT_EQ(build(element), STATUS_OK);
    // Compares the whole journal, which fixes two things at once: the picture is prepared before
    // the mask, and the second mask is not prepared at all.
    EXPECT_EQ(journal.entries(), (std::vector<Entry>{{"FrameHandler.prepare_resource", {word(colour)}},
                                                     {"FrameHandler.prepare_resource", {word(mask)}}}));
    ASSERT_EQ(player->node_count, 1u);
    EXPECT_EQ(player->list_head->aux, mask->image);
    // The picture still prepares, and then the mask fails. The count stays at 1, the node of the
    // first build: the failed element adds nothing and removes nothing.
    prepare->answers[mask] = STATUS_BAD_DATA;
    EXPECT_EQ(build(element), STATUS_BAD_DATA);
    EXPECT_EQ(player->node_count, 1u);
}

// One mask resource shared by an element whose picture is its own and by a
// PNG whose alpha is lent to it. Nodes hold no references: lending the
// alpha within the frame that listed the mask's own image would free that
// image under the earlier node.
TEST_F(FrameHandlerTest, AMaskSharedWithAPngKeepsTheImageAnEarlierNodeShows) {
    ImageRec *own = content.image(PF_ALPHA8, 2, 2, testkit::Bytes(4, 9));
    ImageRec *alpha = content.image(PF_ALPHA8, 2, 2, testkit::Bytes(4, 7));
    ResourceNode *mask = content.prepared(content.raw_mask(2, 2, 8, {1, 2, 3, 4}), own);
    ResourceNode *colour =
        content.prepared(content.raw_image(2, 2, {1, 2, 3, 4}), content.image(PF_RGB565, 2, 2, testkit::Bytes(8, 1)));
    ResourceNode *png =
        content.prepared(content.png_alpha(2, 2, {1, 2, 3, 4}), content.image(PF_RGB565, 2, 2, testkit::Bytes(8, 2)));
    image_addref(alpha);  // the reference the resource's data holds
    resource_node_set_data(png, alpha);
    ElementNode *plain = content.element(ELEM_KIND_MASKED_IMAGE, Attr().bytes(), {mask, colour});
    ElementNode *lending = content.element(ELEM_KIND_MASKED_IMAGE, Attr().bytes(), {mask, png});

    new_frame();
    ASSERT_EQ(build(plain), STATUS_OK);
    ASSERT_EQ(build(lending), STATUS_OK);
    std::vector<DisplayNode *> nodes = listed(player);
    ASSERT_EQ(nodes.size(), 2u);
    // Both nodes have the same depth, so the test recognises them by their picture and does not
    // rely on their order in the list.
    const DisplayNode *first = nodes[0]->data == colour->image ? nodes[0] : nodes[1];
    const DisplayNode *second = first == nodes[0] ? nodes[1] : nodes[0];
    EXPECT_EQ(first->aux, own);
    EXPECT_EQ(second->data, png->image);
    EXPECT_EQ(second->aux, alpha) << "the node gets the alpha all the same";
    EXPECT_EQ(mask->image, own) << "the image a listed node shows stays the mask's";

    new_frame();  // a frame that lists the mask's image nowhere yet
    ASSERT_EQ(build(lending), STATUS_OK);
    EXPECT_EQ(mask->image, alpha) << "lent as usual";
    // Now the lending element came first, so the mask already holds the alpha when the plain
    // element is built. Both nodes show the alpha, and no node in this frame refers to the mask's
    // own image.
    ASSERT_EQ(build(plain), STATUS_OK);
    for (const DisplayNode *node : listed(player)) {
        EXPECT_EQ(node->aux, alpha);
    }
}

namespace {

// One text element with the font engine's scripted answers and the expected outcome. The two
// answers feed the recording engine, while width and height are the size the position must have
// been worked out from, whether measured or taken from the clip.
struct TextCase {
    const char *name;
    uint16_t kind;
    Attr attr;
    bool layout;
    rt_status select_answer;
    int32_t box_answer;
    uint32_t mode;
    rt_status status;
    bool node;
    uint32_t width, height;    // the size the node is anchored by (centre: halves)
    std::vector<Entry> calls;  // font engine calls, bytes words left out
};

}  // namespace

// Follows text from font selection through measuring to the node's position. The engine writes to
// the same journal as the prepare double, so font_calls() is needed to separate the two.
TEST_F(FrameHandlerTest, TextNodesAreMeasuredThroughTheFontEngine) {
    testkit::RecordingFontEngine font(journal);
    ASSERT_EQ(player_set_font_engine(player, font.record()), STATUS_OK);
    // No anchor flags are set, which means centring on (200, 100). The 80 by 30 clip is the size
    // used whenever nothing is measured.
    const Attr base = Attr().at(200, 100).clip(0, 0, 80, 30);
    // The font id comes from the flags, where 0x00070000 gives 7, unless the type is 3, when the
    // second extra value is used as it stands. STATUS_UNSUPPORTED from the selection is tolerated
    // and leaves the clip size in place, while another failure ends the build. A box takes its
    // width and alignment from its layout if it has one, otherwise from the clip and flags, where
    // 0x3000 gives 3. A measured box height of -1 means the box could not be laid out.
    const TextCase cases[] = {
        {"line, font id from flags",
         RES_KIND_TEXT_LINE,
         Attr(base).flags(0x00070000u),
         false,
         0,
         0,
         0,
         0,
         true,
         30,
         12,
         {{"FontEngine.select_font", {7}}, {"FontEngine.measure_line", {5}}}},
        {"line, font id from extra 2",
         RES_KIND_TEXT_LINE,
         Attr(base).type(3).flags(0x00070000u).extra(0, 0x10005),
         false,
         0,
         0,
         0,
         0,
         true,
         30,
         12,
         {{"FontEngine.select_font", {0x10005}}, {"FontEngine.measure_line", {5}}}},
        {"line, selection declined",
         RES_KIND_TEXT_LINE,
         base,
         false,
         STATUS_UNSUPPORTED,
         0,
         0,
         0,
         true,
         80,
         30,
         {{"FontEngine.select_font", {0}}}},
        {"line, selection failed",
         RES_KIND_TEXT_LINE,
         base,
         false,
         STATUS_BAD_DATA,
         0,
         0,
         STATUS_BAD_DATA,
         false,
         0,
         0,
         {{"FontEngine.select_font", {0}}}},
        {"line, not measured in skip-draw frames",
         RES_KIND_TEXT_LINE,
         base,
         false,
         0,
         0,
         FRAME_SKIP_DRAW,
         0,
         true,
         80,
         30,
         {}},
        {"box from the clip",
         RES_KIND_TEXT_BOX,
         Attr(base).flags(0x3000u),
         false,
         0,
         44,
         0,
         0,
         true,
         80,
         44,
         {{"FontEngine.select_font", {0}}, {"FontEngine.measure_box", {5, 80, 30, 3}}}},
        {"box from its layout, height 0 measured as 1024",
         RES_KIND_TEXT_BOX,
         base,
         true,
         0,
         44,
         0,
         0,
         true,
         50,
         44,
         {{"FontEngine.select_font", {0}}, {"FontEngine.measure_box", {5, 50, 1024, 2}}}},
        {"box that cannot be laid out",
         RES_KIND_TEXT_BOX,
         base,
         false,
         0,
         -1,
         0,
         STATUS_NULL_NODE,
         false,
         0,
         0,
         {{"FontEngine.select_font", {0}}, {"FontEngine.measure_box", {5, 80, 30, 0}}}},
        {"another text kind", 0x2300, base, false, 0, 0, 0, 0, false, 0, 0, {}},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceNode *text = content.resource(c.kind, {'h', 'e', 'l', 'l', 'o'});
        TextLayout *layout = nullptr;
        if (c.layout) {
            // The layout is handed to the resource and nothing here frees it, so it comes from the
            // allocator that the content uses and not from the stack.
            layout = static_cast<TextLayout *>(allocator.get()->ops->alloc(allocator, sizeof(TextLayout)));
            *layout = TextLayout{50, 0, 2};
            resource_node_set_data(text, layout);
        }
        font.select_answer = c.select_answer;
        font.box_height = c.box_answer;
        new_frame();
        set_mode(c.mode);
        EXPECT_EQ(build(content.element(ELEM_KIND_TEXT, c.attr.bytes(), {text})), c.status);
        std::vector<Entry> calls;
        // Works on a copy and removes the words that vary from run to run, such as the address of
        // the text. A line keeps just its length; a box loses its second word and keeps length,
        // width, height and alignment.
        for (Entry e : font_calls()) {
            if (e.what == "FontEngine.measure_line") {
                e.words.resize(1);
            } else if (e.what == "FontEngine.measure_box") {
                e.words.erase(e.words.begin() + 1);
            }
            calls.push_back(e);
        }
        EXPECT_EQ(calls, c.calls);
        std::vector<DisplayNode *> nodes = listed(player);
        ASSERT_EQ(nodes.size(), c.node ? 1u : 0u);
        if (!c.node) {
            continue;
        }
        const DisplayNode &n = *nodes[0];
        EXPECT_EQ(n.type, c.kind == RES_KIND_TEXT_LINE ? DN_TEXT_LINE : DN_TEXT_BOX);
        // Half the size is subtracted in each direction. A measured line of 30 by 12 lands at 200
        // - 15 = 185 and 100 - 6 = 94; a box of 50 by 44 lands at 175 and 78.
        EXPECT_EQ(n.x, static_cast<int16_t>(200 - c.width / 2));
        EXPECT_EQ(n.y, static_cast<int16_t>(100 - c.height / 2));
        EXPECT_EQ(n.count, 5u);
        // The node points at the resource's own bytes and layout and holds no copy, so the
        // resource must stay unchanged for as long as the node is listed.
        EXPECT_EQ(n.data, text->raw_bytes);
        EXPECT_EQ(n.aux, layout);
    }
    set_mode(0);
    // The engine is a local of this test and the player outlives it, so it has to be detached in
    // any case. The same step sets up the last check, where the clip width of 80 gives 200 - 40 =
    // 160.
    ASSERT_EQ(player_set_font_engine(player, nullptr), STATUS_OK);
    new_frame();
    ASSERT_EQ(build(content.element(ELEM_KIND_TEXT, base.bytes(), {content.text_line("hello")})), STATUS_OK);
    EXPECT_TRUE(font_calls().empty()) << "no font engine, no measuring";
    EXPECT_EQ(player->list_head->x, 200 - 40);
}

// Kind nodes do not pick out a resource. They take the element's child array as it is, and only
// the preparation looks at what each child is.
TEST_F(FrameHandlerTest, KindNodesCarryTheChildArrayAnchoredByTheirClip) {
    const testkit::Bytes attr = Attr().at(10, 10).clip(0, 0, 20, 8).bytes();
    ResourceNode *a = content.kind_data(0xC001, {1});
    ResourceNode *b = content.kind_data(0xC008, {2});
    ElementNode *c0 = content.element(ELEM_KIND_C0, attr, {a, nullptr, b});
    LayerNode *stray = layer_node_create(nullptr, allocator);
    ASSERT_EQ(element_node_set_child(c0, 1, &stray->header), STATUS_OK);  // not a resource: passed over
    ASSERT_EQ(build(c0), STATUS_OK);
    EXPECT_EQ(journal.entries(), (std::vector<Entry>{{"FrameHandler.prepare_resource", {word(a)}},
                                                     {"FrameHandler.prepare_resource", {word(b)}}}));
    ASSERT_EQ(player->node_count, 1u);
    const DisplayNode &n = *player->list_head;
    EXPECT_EQ(n.type, DN_KIND_C0);
    // Count is the number of slots, including the one whose child is not a resource, although only
    // two resources were prepared. The data is the element's own array, so whoever reads the node
    // must check each entry.
    EXPECT_EQ(n.count, 3u);
    EXPECT_EQ(n.data, c0->children.slots);
    EXPECT_EQ(n.aux, nullptr);
    // Kind nodes have no image to measure, so they are centred by the clip: 10 - 20 / 2 = 0 and 10
    // - 8 / 2 = 6.
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 6);
}

// Data can be either a resource or a slot array, and count tells them apart: it is 0 when data is
// a single resource or null, and the number of slots when data is the array.
TEST_F(FrameHandlerTest, KindZeroEightNodesCarryOneOrAllResources) {
    const testkit::Bytes attr = Attr().bytes();
    ResourceNode *r1 = content.kind_data(0x0801, {1});
    ResourceNode *r2 = content.kind_data(0x0803, {2});
    // The third case is the odd one. If a single element has slots but they are empty, there is no
    // resource to point at, and the node carries the array with its count of 2 instead.
    const struct {
        const char *name;
        uint16_t kind;
        std::vector<ResourceNode *> children;
        uint16_t count;
        bool data_is_array;
        ResourceNode *single;
        size_t prepared;
    } cases[] = {
        {"single: the first non-null child", ELEM_KIND_08_SINGLE, {nullptr, r1, r2}, 0, false, r1, 1},
        {"single without children", ELEM_KIND_08_SINGLE, {}, 0, false, nullptr, 0},
        {"single with only empty slots", ELEM_KIND_08_SINGLE, {nullptr, nullptr}, 2, true, nullptr, 0},
        {"all", ELEM_KIND_08, {r1, nullptr, r2}, 3, true, nullptr, 2},
        {"all without children", ELEM_KIND_08, {}, 0, false, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        new_frame();
        ElementNode *element = content.element(c.kind, attr);
        // The slots are sized first and filled afterwards, so the null entries remain as real gaps
        // in the array and are counted.
        ASSERT_EQ(element_node_set_child_count(element, static_cast<uint32_t>(c.children.size())), STATUS_OK);
        for (size_t i = 0; i < c.children.size(); ++i) {
            NodeHeader *child = c.children[i] != nullptr ? &c.children[i]->header : nullptr;
            ASSERT_EQ(element_node_set_child(element, static_cast<uint32_t>(i), child), STATUS_OK);
        }
        ASSERT_EQ(build(element), STATUS_OK);
        EXPECT_EQ(prepared(), c.prepared);
        ASSERT_EQ(player->node_count, 1u);
        const DisplayNode &n = *player->list_head;
        EXPECT_EQ(n.type, DN_KIND_08);
        EXPECT_EQ(n.count, c.count);
        // The cast gives both branches a common type, since a slot array and a resource pointer
        // have none of their own.
        EXPECT_EQ(n.data, c.data_is_array ? static_cast<void *>(element->children.slots) : c.single);
    }
}

// A registered element lists no node; building it has the registry issue an id. The id is
// remembered in two places: on the resource, to avoid registering it twice, and in the handler, to
// release it later.
TEST_F(FrameHandlerTest, RegisteredResourcesKeepAtMostTwoIds) {
    testkit::RecordingRegistry registry(journal);
    // The registry hands these out one per register call, in this order. The final 0 stands for a
    // registration that gave no id.
    registry.ids = {5, 6, 7, 0};
    ASSERT_EQ(player_set_resource_registry(player, registry.record()), STATUS_OK);
    ResourceNode *a = content.kind_data(0x4401, {1});
    ResourceNode *b = content.resource(0x0100, {2});
    ResourceNode *c = content.kind_data(0x4402, {3});
    ResourceNode *d = content.kind_data(0x4404, {4});
    // The image child comes first and must be passed over, so the registration is shown to pick
    // its resource by kind and not by position.
    auto element = [&](ResourceNode *r) {
        return content.element(ELEM_KIND_REGISTERED, Attr().bytes(), {content.raw_image(1, 1, {0}), r});
    };
    ElementNode *ea = element(a);
    // The steps build on each other. The journal is not cleared between them, so the call counts
    // are running totals, and the handler's ids carry over. With both places taken, the third
    // resource still gets its id 7, but the handler's pair stays 5 and 6.
    const struct {
        ElementNode *element;
        int16_t ids[2];
        size_t registered;  // register calls so far
    } steps[] = {
        {ea, {5, 0}, 1},
        {ea, {5, 0}, 1},  // the cached id: no second registration
        {element(b), {5, 6}, 2},
        {element(c), {5, 6}, 3},  // a third id is not remembered
        {element(d), {5, 6}, 4},  // the registry answers 0: nothing cached or kept
        {content.element(ELEM_KIND_REGISTERED, Attr().bytes(), {content.text_box("x")}), {5, 6}, 4},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(build(s.element), STATUS_OK);
        EXPECT_EQ(handler->registered_ids[0], s.ids[0]);
        EXPECT_EQ(handler->registered_ids[1], s.ids[1]);
        size_t registered = 0;
        for (const Entry &e : journal.entries()) {
            registered += e.what == "ResourceRegistry.register";
        }
        EXPECT_EQ(registered, s.registered);
    }
    EXPECT_EQ(a->registered_id, 5);
    EXPECT_EQ(c->registered_id, 7);
    EXPECT_EQ(d->registered_id, 0);
    EXPECT_EQ(player->node_count, 0u);

    journal.clear();
    // Gives back the handler's own pair in the order it was stored and sets the entries to 0, so
    // that a repeated release finds nothing to do.
    frame_handler_release_registered(handler, registry.record());
    EXPECT_EQ(journal.entries(),
              (std::vector<Entry>{{"ResourceRegistry.release", {5}}, {"ResourceRegistry.release", {6}}}));
    EXPECT_EQ(handler->registered_ids[0], 0);
    // A made-up id in the second place, with the first one empty, shows that an id which could not
    // be released is kept and not forgotten.
    handler->registered_ids[1] = 9;
    registry.withdraw(RESOURCE_REGISTRY_RELEASE);
    frame_handler_release_registered(handler, registry.record());
    EXPECT_EQ(handler->registered_ids[1], 9) << "without a release operation the id stays";
    frame_handler_release_registered(handler, nullptr);
    frame_handler_release_registered(nullptr, registry.record());
    // Nobody issued the id 9, so it is wiped before the handler is torn down. The registry is a
    // local of this test and is detached because the player outlives it.
    handler->registered_ids[1] = 0;
    ASSERT_EQ(player_set_resource_registry(player, nullptr), STATUS_OK);
}

namespace {

// A page of three items whose parts overlap in depth; every element is a
// fill whose colour 2 names it.
struct TestPage {
    PageNode *page;
    std::vector<uint32_t> expected;  // colour 2 of the nodes, head first

    // Depth is the part's z plus the element's layer: A1 is 5 + 0 = 5, A2 is 5 - 3 = 2, B1 is 2 +
    // 3 = 5 and B2 is 2 + 0 = 2. The list runs from low to high depth, and equal depths keep the
    // order they were built in, which gives A2, B2, A1, B1.
    explicit TestPage(testkit::ContentBuilder &c) {
        page = c.add_page();
        LayerNode *back = c.add_layer(page);
        LayerNode *front = c.add_layer(page);
        // The name needs 0xFF in its top byte, because a fill with a transparent second colour
        // would not be listed.
        auto fill = [&](uint32_t name, int32_t layer) {
            return c.element(ELEM_KIND_IMAGE, Attr().at(1, 1).clip(0, 0, 4, 4).layer(layer).colours(0, name).bytes());
        };
        StateNode *a = c.add_part(c.add_item(back), testkit::spec_rect(10, 10, 0, 0, 100, 100, 5));
        c.show(a, fill(0xFF0000A1u, 0));
        c.show(a, fill(0xFF0000A2u, -3));
        StateNode *b = c.add_part(c.add_item(front), testkit::spec_rect(20, 20, 0, 0, 100, 100, 2));
        c.show(b, fill(0xFF0000B1u, 3));  // depth 5, after A1
        c.show(b, fill(0xFF0000B2u, 0));
        // The part's box covers 200 to 210 in both directions, while the element occupies 1 to 5.
        // Nothing of it is visible, so it must be missing from the expected list.
        StateNode *hidden = c.add_part(c.add_item(front), testkit::spec_rect(0, 0, 200, 200, 10, 10, 0));
        c.show(hidden, fill(0xFF0000C1u, 0));  // outside its part's box
        expected = {0xFF0000A2u, 0xFF0000B2u, 0xFF0000A1u, 0xFF0000B1u};
    }
};

}  // namespace

TEST_F(FrameHandlerTest, APageWalkBuildsTheDepthSortedList) {
    TestPage page(content);
    image_set_origin(&gfx.surface, 3, 4);
    ASSERT_EQ(walk_page(player, page.page, 0), STATUS_OK);
    std::vector<uint32_t> names;
    for (DisplayNode *n : listed(player)) {
        names.push_back(n->colour2);
    }
    EXPECT_EQ(names, page.expected);
    // The vector is a temporary, but the node lives in the player's pool, so the reference holds
    // until the next frame reuses it. Index 2 is A1 in the expected order.
    const DisplayNode &a1 = *listed(player)[2];
    // Display origin, part origin and element position add up: 3 + 10 + 1 = 14 across, and 4 + 10
    // + 1 = 15 down for the clip.
    EXPECT_EQ(a1.x, 3 + 10 + 1);
    EXPECT_EQ(a1.clip_y, 4 + 10 + 1);
    EXPECT_EQ(a1.depth, 5);

    // The next frame starts from an empty list and allocates nothing.
    allocator.reset_counters();
    ASSERT_EQ(walk_page(player, page.page, 0), STATUS_OK);
    EXPECT_EQ(player->node_count, 4u);
    // The first walk filled the pool, and the second one reuses those nodes, so a steady page
    // costs no memory per frame.
    EXPECT_EQ(allocator.allocations(), 0u);
}

// Repeats player creation and the page walk, with a different allocation failing each time, until
// a run gets through without a failure. Every run must end with no block left over.
TEST(FrameHandlerPage, BuildingAPageUnderFailingAllocations) {
    // The page and the graphics context use an allocator of their own. The sweep then fails and
    // counts only what the player allocates.
    TrackingAllocator content_allocator;
    testkit::ContentBuilder content(content_allocator);
    TestPage page(content);
    uint64_t runs = testkit::oom_sweep([&](TrackingAllocator &allocator) {
        PlayerRec *player = player_rec_create(nullptr, allocator);
        GfxContext gfx;
        gfx_context_create(&gfx, content_allocator);
        // An early failure leaves no player at all. The walk is skipped in that case, but the
        // cleanup below still runs and has to accept null.
        if (player != nullptr) {
            player_set_gfx(player, &gfx);
            // Fixes the pool at 100 nodes before the first walk creates it, which makes the number
            // of runs predictable.
            player->cell_count = 100;
            rt_status status = walk_page(player, page.page, 0);
            // An injected failure must come out of the walk as STATUS_NO_MEMORY. It may not be
            // swallowed, and it may not turn into another status.
            EXPECT_EQ(status, allocator.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK);
            if (allocator.failures_injected() == 0) {
                EXPECT_EQ(player->node_count, 4u);
            }
            // After a failed walk the list may be short, but what is on it must be complete. Each
            // fill of the page has a nonzero second colour, so a zero would reveal a node that was
            // listed before it was filled in.
            for (DisplayNode *n : listed(player)) {
                EXPECT_NE(n->colour2, 0u);
            }
        }
        player_rec_destroy(player);
        gfx_context_destroy(&gfx);
        // Checked after the player is gone, so whatever the failed run had already allocated must
        // have been released. The context does not disturb the count, as it came from the other
        // allocator.
        EXPECT_EQ(allocator.live_blocks(), 0u);
    });
    // Three failures in creating the player, one for the pool array, one for each of the 100 nodes
    // and the clean run make 105. A new allocation on this path changes the sum and has to be
    // accounted for here.
    EXPECT_EQ(runs, 3u + 1u + 100u + 1u) << "the player, the pool array and its nodes, then a clean run";
}
