/*
 * Queues display-list nodes on a player, runs the frame handler over them and compares the pixels,
 * statuses, journal entries and plug-in descriptors that come out. The fixture wires a player to a
 * small canvas, an abort poll, a recording font engine and three kind handlers; a render hook is
 * attached by the tests that need one. A test appends nodes, fills in their fields through the
 * returned pointers and then renders. A completed frame empties the list, so the looping tests can
 * reuse one player, while an aborted or deferred frame keeps its nodes. The last two suites call
 * the list helpers directly, without a player.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/abort_counter.h"
#include "support/canvas.h"
#include "support/content_builder.h"
#include "support/font_double.h"
#include "support/frame_walk.h"
#include "support/kind_handler_double.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

using testkit::Attr;
using testkit::Bytes;
using testkit::DescriptorKindHandler;
using testkit::Journal;
using testkit::TrackingAllocator;
using testkit::word;

namespace {

// A node's default clip is exactly this surface, so a test that gives no placement has nothing cut
// off.
constexpr uint32_t kWidth = 32, kHeight = 24;
// Differs from the colours the tests draw, so a pixel that still holds it was not touched.
constexpr uint16_t kBackground = 0x1111;

// Position and clip rectangle are separate, because descriptors and text carry both. Origins are
// signed and may lie off the surface; sizes are unsigned.
struct Placement {
    int16_t x, y, clip_x, clip_y;
    uint16_t clip_w, clip_h;
};

class DisplayDrawTest : public ::testing::Test {
protected:
    // A kind handler double is told the size of its own descriptor type, which lets it keep a byte
    // copy of a whole descriptor for the tests to decode later.
    DisplayDrawTest()
        : font(journal),
          hook(journal),
          c0(journal, allocator, sizeof(KindC0Descriptor)),
          k44(journal, allocator, sizeof(Kind44Descriptor)),
          k08(journal, allocator, sizeof(Kind08Descriptor)),
          content(allocator),
          canvas(kWidth, kHeight, kBackground) {}

    void SetUp() override {
        player = player_rec_create(nullptr, allocator);
        ASSERT_NE(player, nullptr);
        ASSERT_STATUS(player_set_gfx(player, &canvas.context), STATUS_OK);
        // Without this flag a frame still empties the list, but it neither polls for an abort nor
        // draws.
        player->flags |= PLAYER_PLAYING;
        rt::player_set_owner(player, instance.get());
        // The poll function is static, so the counter it works on travels as a plain word beside
        // it.
        instance->abort_fn = &testkit::AbortCounter::poll;
        instance->abort_context = word(&abort);
        font.offer_drawing();
        ASSERT_STATUS(player_set_font_engine(player, font.record()), STATUS_OK);
        ASSERT_STATUS(player_set_kind_c0_handler(player, c0.record()), STATUS_OK);
        ASSERT_STATUS(player_set_kind44_handler(player, k44.record()), STATUS_OK);
        ASSERT_STATUS(player_set_kind08_handler(player, k08.record()), STATUS_OK);
    }
    // Runs before the fixture's members are destroyed, so the canvas, the plug-in doubles and the
    // allocator still exist while the player is taken down.
    void TearDown() override { player_rec_destroy(player); }

    // A listed node of the type at the placement, opaque colour 1 and no
    // background unless the test says otherwise.
    DisplayNode *node(int16_t type, Placement p = {0, 0, 0, 0, kWidth, kHeight}) {
        DisplayNode *n = display_list_alloc_node(player);
        EXPECT_NE(n, nullptr);
        // Zeroing gives the fields a test leaves alone a known meaning: no scale, no mask, no
        // extra words and a count of 0.
        std::memset(n, 0, sizeof(*n));
        n->type = type;
        n->x = p.x;
        n->y = p.y;
        n->clip_x = p.clip_x;
        n->clip_y = p.clip_y;
        n->clip_w = p.clip_w;
        n->clip_h = p.clip_h;
        // An alpha of 0 here would make an image node draw nothing but its fill, so the default
        // has to be opaque.
        n->colour1 = 0xFF000000u;
        // The node is listed before the test has finished with it. That works because the list
        // holds this very node, so later writes through the returned pointer are seen by the
        // frame.
        EXPECT_STATUS(display_list_append(player, n), STATUS_OK);
        return n;
    }
    // The visible colour is colour2; colour1 keeps the opaque black that node() gave it.
    DisplayNode *fill(uint32_t colour2, Placement p = {0, 0, 0, 0, kWidth, kHeight}) {
        DisplayNode *n = node(DN_FILL, p);
        n->colour2 = colour2;
        return n;
    }
    // A kind node over resources (kept alive by the test's vector).
    DisplayNode *kind_node(int16_t type, std::vector<NodeHeader *> &resources) {
        // All six values differ, so swapped descriptor fields show up. The negative clip x also
        // checks sign extension: -3 must arrive as 0xFFFD in a 16-bit field and as 0xFFFFFFFD in a
        // 32-bit one.
        DisplayNode *n = node(type, {5, 6, -3, 4, 20, 10});
        n->count = static_cast<uint16_t>(resources.size());
        // Points into the vector's own storage, so the vector must not grow or go away before the
        // frame is rendered.
        n->data = resources.data();
        return n;
    }
    // The raw bytes are what a handler's load is given; the block from the handler stands for the
    // decoded form, and its address is what the descriptors are expected to carry.
    ResourceNode *decoded(uint16_t kind, DescriptorKindHandler &h, const Bytes &raw = {}) {
        ResourceNode *r = content.kind_data(kind, raw);
        resource_node_set_data(r, h.make_block());
        return r;
    }
    rt_status render() { return frame_handler_render(player->frame_handler, player); }
    void set_mode(uint32_t mode) { frame_handler_set_mode(player->frame_handler, mode, 0, 0); }
    uint32_t pixel(uint32_t x, uint32_t y) const { return canvas.surface.get(x, y); }
    // Matches the call's name alone and ignores its arguments; tests that care about arguments use
    // the journal's find instead.
    size_t count(const std::string &what) const {
        size_t n = 0;
        for (const auto &e : journal.entries()) {
            n += e.what == what;
        }
        return n;
    }

    // The allocator and the journal come first because constructors further down take them.
    // Members are destroyed in reverse, so these two also outlive everything that uses them.
    TrackingAllocator allocator;
    Journal journal;
    testkit::RecordingFontEngine font;
    testkit::RecordingRenderHook hook;
    DescriptorKindHandler c0, k44, k08;
    testkit::ContentBuilder content;  // after the handlers its data goes back to
    testkit::Canvas canvas;
    std::unique_ptr<EngineInstance> instance = std::make_unique<EngineInstance>();
    // stop_at is the number of the poll that asks for a stop, counted from 1; 0 lets the frame run
    // through.
    testkit::AbortCounter abort;
    PlayerRec *player = nullptr;
};

// ---- Descriptor checks: every listed field by name in every build, and on
// the real platform the whole record against bytes built by hand at the
// offsets the descriptors' table gives (unlisted bytes 0).
struct Field {
    const char *name;
    size_t offset;  // on the real platform
    // In bytes, and used together with the offset just for the byte-by-byte comparison.
    size_t width;
    uint64_t expected;
    // Read through the struct member, so the comparison by name holds whatever pointer size or
    // padding the build has.
    uint64_t actual;
};

uint64_t ptr(const void *p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

template <class Descriptor>
Descriptor as(const std::vector<uint8_t> &bytes) {
    // Copying into a real object avoids reading the byte buffer through a pointer of another type,
    // which alignment and aliasing rules forbid.
    Descriptor d;
    EXPECT_EQ(bytes.size(), sizeof(d));
    std::memcpy(&d, bytes.data(), sizeof(d));
    return d;
}

// The check by name runs in any build. The check by offset needs 4-byte pointers, because wider
// ones would move the fields behind them.
void expect_descriptor(const std::vector<uint8_t> &bytes, const std::vector<Field> &fields) {
    for (const Field &f : fields) {
        EXPECT_EQ(f.actual, f.expected) << f.name;
    }
#if UINTPTR_MAX == 0xFFFFFFFFu
    // Starting from zeros means a descriptor byte that no field accounts for must be 0, so a value
    // written to an unlisted place fails the test too.
    std::vector<uint8_t> expected(bytes.size(), 0);
    for (const Field &f : fields) {
        for (size_t i = 0; i < f.width; ++i) {
            // Least significant byte first: 0x1234 with width 2 at offset 182 puts 0x34 at 182 and
            // 0x12 at 183.
            expected[f.offset + i] = static_cast<uint8_t>(f.expected >> (8 * i));
        }
    }
    EXPECT_EQ(bytes, expected);
#else
    (void)bytes;
#endif
}

}  // namespace

// ---- The end-of-frame walk. ------------------------------------------------

TEST_F(DisplayDrawTest, AnAbortLeavesTheNodeFirstAndTheKeyAsItWas) {
    canvas.context.color_key = 0x0100ABCDu;
    // The product stays below 24 bits for the five nodes (the last gives 0xA0F140), so it never
    // disturbs the opaque alpha.
    auto colour = [](uint32_t i) { return 0xFF000000u | (0x203040u * (i + 1)); };
    std::vector<DisplayNode *> nodes;
    for (uint32_t i = 0; i < 5; ++i) {
        // Node i covers just the pixel (i, 0), so that pixel tells whether node i was drawn.
        nodes.push_back(fill(colour(i), {0, 0, static_cast<int16_t>(i), 0, 1, 1}));
    }
    ImageRec *image = content.image(PF_RGB565, 1, 1, Bytes{0x34, 0x12});
    nodes[1]->type = DN_IMAGE;  // its drawer switches the key on
    nodes[1]->data = image;
    // Equal RGB in both colours is what makes the drawer set a colour key, which the frame then
    // has to undo even though it is aborted.
    nodes[1]->colour1 = nodes[1]->colour2 = 0xFF123456u;
    // Polls 1 and 2 let nodes 0 and 1 through and poll 3 stops ahead of node 2. Two of five nodes
    // are gone, which leaves node 2 at the head and a count of 3.
    abort.stop_at = 3;
    EXPECT_STATUS(render(), STATUS_ABORTED);
    EXPECT_EQ(player->list_head, nodes[2]);
    EXPECT_EQ(player->node_count, 3u);
    EXPECT_EQ(player->list_tail, nodes[4]);
    EXPECT_EQ(canvas.context.color_key, 0x0100ABCDu);
    EXPECT_EQ(pixel(2, 0), kBackground) << "the stopped node is not drawn";

    abort.stop_at = 0;
    EXPECT_STATUS(render(), STATUS_OK);
    // The second frame resumes with the three nodes left over and polls once for each, on top of
    // the three polls of the first frame.
    EXPECT_EQ(abort.polls, 3u + 3u);
    EXPECT_EQ(player->list_head, nullptr);
    EXPECT_EQ(player->list_tail, nullptr);
    EXPECT_EQ(player->node_count, 0u);
    for (uint32_t i = 2; i < 5; ++i) {
        EXPECT_EQ(pixel(i, 0), argb_to_rgb565(colour(i))) << i;
    }
}

TEST_F(DisplayDrawTest, ASkipDrawFrameEmptiesTheListWithoutAnyPlugInCall) {
    gfx_set_render_hook(&canvas.context, hook.record());
    // A lambda without captures converts to the plain function pointer the slot needs, so the
    // journal has to be reached through the plug-in head.
    hook.offer<rt::op::HookNodeBegin>([](PluginHead *h, uint32_t, int32_t) -> rt_status {
        testkit::PluginDouble<RENDER_HOOK_SLOT_COUNT>::self<testkit::RecordingRenderHook>(h).journal->add(
            "RenderHook.node_begin", {});
        return STATUS_OK;
    });
    // One resource serves both kind nodes. Its class does not matter to the first frame, because
    // that frame must not call a handler at all.
    std::vector<NodeHeader *> resources = {&decoded(0x0801, k08)->header};
    fill(0xFF00FF00u);
    kind_node(DN_KIND_08, resources);
    kind_node(DN_KIND_C0, resources);
    DisplayNode *text = node(DN_TEXT_LINE);
    text->data = const_cast<char *>("hi");
    text->count = 2;
    // Drops whatever the setup above recorded, so that an empty journal afterwards speaks for the
    // frame alone.
    journal.clear();
    set_mode(FRAME_SKIP_DRAW);
    EXPECT_STATUS(render(), STATUS_OK);
    EXPECT_EQ(player->node_count, 0u);
    EXPECT_EQ(player->list_head, nullptr);
    // The streamed part is evaluated only if the check fails, so front() is not called on an empty
    // journal.
    EXPECT_TRUE(journal.entries().empty()) << journal.entries().front();
    EXPECT_EQ(abort.polls, 0u);
    EXPECT_EQ(pixel(0, 0), kBackground);

    // Not playing: notices still go out, nothing is polled or drawn.
    set_mode(0);
    player->flags &= ~PLAYER_PLAYING;
    fill(0xFF00FF00u);
    kind_node(DN_KIND_08, resources);
    EXPECT_STATUS(render(), STATUS_OK);
    EXPECT_EQ(player->node_count, 0u);
    // One for the fill and one for the kind node; the hook is told about nodes even though they
    // are not drawn.
    EXPECT_EQ(count("RenderHook.node_begin"), 2u);
    EXPECT_EQ(count("Kind08Handler.node_notice"), 1u);
    EXPECT_EQ(count("KindHandler.draw"), 0u);
    EXPECT_EQ(abort.polls, 0u);
    EXPECT_EQ(pixel(0, 0), kBackground);
}

TEST_F(DisplayDrawTest, DeferredDrawingAndBadArguments) {
    DisplayNode *n = fill(0xFF00FF00u);
    // A deferred frame reports success and keeps its nodes, which is why the same node can serve
    // the checks that follow.
    player->flags |= PLAYER_DEFER_DRAW;
    EXPECT_STATUS(render(), STATUS_OK);
    EXPECT_EQ(player->list_head, n);
    EXPECT_EQ(pixel(0, 0), kBackground);
    player->flags &= ~PLAYER_DEFER_DRAW;
    EXPECT_STATUS(frame_handler_render(player->frame_handler, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(frame_handler_render(nullptr, player), STATUS_BAD_ARGUMENT);
    // Kept aside and put back, so the player has its context again before it is torn down.
    GfxContext *gfx = player->gfx;
    player->gfx = nullptr;
    EXPECT_STATUS(render(), STATUS_BAD_ARGUMENT);
    player->gfx = gfx;
    // Refused calls consume nothing: the node queued at the top is still the head.
    EXPECT_EQ(player->list_head, n);
}

TEST_F(DisplayDrawTest, APrepareFrameOnlyLoadsKindNodes) {
    std::vector<NodeHeader *> resources = {&decoded(0xC001, c0)->header};
    DisplayNode *k = kind_node(DN_KIND_C0, resources);
    k->colour2 = 0xFF00FF00u;  // not filled while preparing
    ImageRec *image = content.image(PF_RGB565, 1, 1, Bytes{0, 0});
    node(DN_IMAGE)->data = image;
    set_mode(FRAME_PREPARE_ONLY);
    EXPECT_STATUS(render(), STATUS_OK);
    // Preparing reaches the handler as a single load with no bytes and is not followed by a draw.
    ASSERT_EQ(c0.calls.size(), 1u);
    EXPECT_FALSE(c0.calls[0].draw);
    EXPECT_EQ(c0.calls[0].count, 0u);
    EXPECT_TRUE(c0.calls[0].data.empty());
    EXPECT_EQ(pixel(0, 0), kBackground);
    EXPECT_EQ(image->clip_w, 1) << "the image drawer did nothing";
}

TEST_F(DisplayDrawTest, DrawerStatusesAreOredAndDrawingGoesOn) {
    std::vector<NodeHeader *> c0_resources = {&decoded(0xC001, c0)->header};
    std::vector<NodeHeader *> k44_resources = {&decoded(0x4401, k44)->header};
    // The two answers are different bits and come from different handlers, so the frame's status
    // can match only if both were kept.
    c0.draw_answer = STATUS_BAD_DATA;
    k44.draw_answer = STATUS_RANGE;
    kind_node(DN_KIND_C0, c0_resources);
    kind_node(DN_KIND_44, k44_resources);
    // Listed last, so its pixel proves that the walk went on after two failures. The kind nodes
    // cannot have coloured it, since their clip starts at y 4.
    fill(0xFF00FF00u, {0, 0, 0, 0, 1, 1});
    EXPECT_STATUS(render(), STATUS_BAD_DATA | STATUS_RANGE);
    EXPECT_EQ(pixel(0, 0), argb_to_rgb565(0xFF00FF00u));
}

// ---- Images. ---------------------------------------------------------------

TEST_F(DisplayDrawTest, ImageColourKeys) {
    // Besides having no mask there are two ways for a mask to be unusable, and both must behave as
    // if none had been given, colour key included.
    enum Mask { kNoMask, kBinaryMask, kMaskWithoutPixels, kNotAMask };
    const struct {
        const char *name;
        uint32_t colour1, colour2;
        Mask mask;
        // With 0 the drawer picks the key itself. A key marked fixed wins over the node's colours,
        // so red 0xF800 drops out and the green that the colours share is drawn.
        uint32_t host_key;
        uint32_t left, right;  // the two pixels after drawing: 0x07E0 and 0xF800 in the image
    } cases[] = {
        {"shared RGB keys that colour out", 0xFF00FF00u, 0x0000FF00u, kNoMask, 0, kBackground, 0xF800},
        {"other RGB: no key", 0xFF00FF00u, 0x0000FF01u, kNoMask, 0, 0x07E0, 0xF800},
        {"a mask switches the key off", 0xFF00FF00u, 0x0000FF00u, kBinaryMask, 0, 0x07E0, 0xF800},
        {"a mask without pixels is dropped", 0xFF00FF00u, 0x0000FF00u, kMaskWithoutPixels, 0, kBackground, 0xF800},
        {"a mask of another format is dropped", 0xFF00FF00u, 0x0000FF00u, kNotAMask, 0, kBackground, 0xF800},
        {"the host's fixed key stays", 0xFF00FF00u, 0x0000FF00u, kNoMask, COLOR_KEY_FIXED | 0xF800u, 0x07E0,
         kBackground},
        {"colour 1 alpha 0 draws only the fill", 0x0000FF00u, 0xFF0000FFu, kNoMask, 0, 0x001F, 0x001F},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas lives across the cases, so both pixels are reset; otherwise a pixel left out
        // by the key would show the previous case's colour.
        canvas.surface.set(0, 0, kBackground);
        canvas.surface.set(1, 0, kBackground);
        canvas.context.color_key = c.host_key;
        // Low byte first: E0 07 is 0x07E0, which is what RGB 00FF00 becomes in RGB565, and 00 F8
        // is 0xF800. The shared colour 00FF00 therefore keys out the left pixel.
        ImageRec *image = content.image(PF_RGB565, 2, 1, Bytes{0xE0, 0x07, 0x00, 0xF8});
        ImageRec *mask = nullptr;
        if (c.mask == kBinaryMask) {
            mask = content.image(PF_MASK8, 2, 1, Bytes{1, 1});
        } else if (c.mask == kMaskWithoutPixels) {
            mask = content.image(PF_MASK8, 2, 1, {});
        } else if (c.mask == kNotAMask) {
            mask = content.image(PF_RGB565, 2, 1, Bytes{0, 0, 0, 0});
        }
        DisplayNode *n = node(DN_IMAGE, {0, 0, 0, 0, 2, 1});
        n->data = image;
        n->aux = mask;
        n->colour1 = c.colour1;
        n->colour2 = c.colour2;
        n->flags = 0x00050000u;  // high bits reach the record too
        ASSERT_STATUS(render(), STATUS_OK);
        EXPECT_EQ(pixel(0, 0), c.left);
        EXPECT_EQ(pixel(1, 0), c.right);
        EXPECT_EQ(canvas.context.color_key, c.host_key) << "restored after the frame";
        // With alpha 0 the image itself is not drawn, so there is nothing to check about its
        // record or the blend state.
        if ((c.colour1 >> 24) != 0) {
            EXPECT_EQ(image->flags, 0x00050000u);
            EXPECT_EQ(image->clip_w, 2);
            EXPECT_EQ(canvas.context.global_alpha, 0xFFu);
            // Per-pixel alpha goes on for a usable mask and stays off for the two kinds of mask
            // that are dropped.
            EXPECT_EQ((canvas.context.flags & GFX_PIXEL_ALPHA) != 0, c.mask == kBinaryMask);
        }
    }
}

TEST_F(DisplayDrawTest, ADeclinedTransformIsDrawnPlainly) {
    gfx_set_render_hook(&canvas.context, hook.record());
    // Mixes in a second bit on purpose: the fallback must test for the unsupported bit, not
    // compare the whole status with it. The other bit is then dropped and the frame reports
    // success.
    hook.draw_transformed_answer = STATUS_UNSUPPORTED | STATUS_RANGE;  // anything with bit 0x80
    ImageRec *image = content.image(PF_RGB565, 2, 1, Bytes{0x00, 0xF8, 0x00, 0xF8});
    DisplayNode *n = node(DN_IMAGE);
    n->data = image;
    n->scale_x = n->scale_y = 8192;
    n->flags = ANCHOR_LEFT | ANCHOR_TOP;
    EXPECT_STATUS(render(), STATUS_OK);
    EXPECT_EQ(count("RenderHook.draw_transformed"), 1u);
    // The image went out once more through the plain path, at its own size of 2 x 1, which the
    // pixels below confirm.
    EXPECT_EQ(count("RenderHook.draw_image"), 1u);
    EXPECT_EQ(pixel(1, 0), 0xF800u);
    EXPECT_EQ(pixel(2, 0), kBackground) << "not scaled";
    EXPECT_EQ(pixel(0, 1), kBackground);

    // An answer without that bit is the node's status.
    hook.draw_transformed_answer = STATUS_RANGE;
    node(DN_IMAGE)->data = image;
    // The previous frame emptied the list, so the head is the node just added. Setting one scale
    // is enough to send it to the transform.
    player->list_head->scale_x = 8192;
    EXPECT_STATUS(render(), STATUS_RANGE);
    // Still the one call from the first frame: a real failure is reported and does not fall back
    // to plain drawing.
    EXPECT_EQ(count("RenderHook.draw_image"), 1u);
}

// ---- Text. -----------------------------------------------------------------

TEST_F(DisplayDrawTest, TextIsDrawnOnABoundedCopyOfTheSurface) {
    image_set_clip(&canvas.context.surface, -10, -10, 1000, 1000);  // stored unchecked by some setter
    const struct {
        const char *name;
        Placement place;
        int32_t clip_x, clip_y, clip_w, clip_h;
    } cases[] = {
        {"inside", {4, 2, 4, 2, 10, 5}, 4, 2, 10, 5},
        {"over the top-left corner", {-3, -3, -3, -3, 10, 10}, 0, 0, 7, 7},
        {"over the bottom-right corner", {28, 20, 28, 20, 10, 10}, 28, 20, 4, 4},
    };
    // The expected clip is the node's clip cut to the real 32 x 24 pixels, not to the oversized
    // stored one. From -3 with width 10, 7 columns remain starting at 0; from 28, 4 columns remain
    // up to 32.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        font.draws.clear();
        DisplayNode *n = node(DN_TEXT_LINE, c.place);
        n->data = const_cast<char *>("abc");
        n->count = 3;
        n->colour1 = 0xFF102030u;
        n->colour2 = 0x80405060u;
        // The high half, 7, names the font because extra2 is 0, yet the engine is still handed the
        // whole word.
        n->flags = 0x00070123u;
        ASSERT_STATUS(render(), STATUS_OK);
        ASSERT_EQ(font.draws.size(), 1u);
        const auto &d = font.draws[0];
        EXPECT_EQ(d.text, "abc");
        // Clipping does not move the text: its origin stays at -3 even where the clip starts at 0.
        EXPECT_EQ(d.x, c.place.x);
        EXPECT_EQ(d.y, c.place.y);
        EXPECT_EQ(d.font_id, 7u) << "flags >> 16 without extra2";
        EXPECT_EQ(d.clip_x, c.clip_x);
        EXPECT_EQ(d.clip_y, c.clip_y);
        EXPECT_EQ(d.clip_w, c.clip_w);
        EXPECT_EQ(d.clip_h, c.clip_h);
        EXPECT_EQ(d.palette_count, 2u);
        EXPECT_EQ(d.colours[0], 0xFF102030u);
        EXPECT_EQ(d.colours[1], 0x80405060u);
        EXPECT_EQ(d.flags, 0x00070123u);
        // The copy has its own clip but shares the pixels, so what the engine draws lands on the
        // real surface.
        EXPECT_EQ(d.pixels, canvas.context.surface.pixels);
        EXPECT_EQ(d.ref_count, 0);
        EXPECT_EQ(d.allocator, nullptr) << "nothing of the stack reaches the font engine";
    }
    EXPECT_EQ(canvas.context.surface.clip_x, -10) << "the surface itself is left alone";
}

TEST_F(DisplayDrawTest, TextAnswersAndMissingPieces) {
    const struct {
        const char *name;
        rt_status select_answer, draw_answer;
        rt_status status;
        size_t draws;
    } cases[] = {
        {"drawn", STATUS_OK, STATUS_OK, STATUS_OK, 1},
        {"select declined in part", STATUS_UNSUPPORTED | STATUS_NO_MEMORY, STATUS_OK, STATUS_OK, 1},
        {"select failed", STATUS_BAD_DATA, STATUS_OK, STATUS_BAD_DATA, 0},
        {"draw declined", STATUS_OK, STATUS_UNSUPPORTED | STATUS_RANGE, STATUS_OK, 1},
        {"draw failed", STATUS_OK, STATUS_RANGE, STATUS_RANGE, 1},
    };
    // An answer with the unsupported bit counts as declined, not failed, whatever other bits it
    // has. A declined select still leads to a draw; a failed one prevents it and becomes the
    // status.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        font.draws.clear();
        font.select_answer = c.select_answer;
        font.draw_line_answer = c.draw_answer;
        DisplayNode *n = node(DN_TEXT_LINE);
        n->data = const_cast<char *>("x");
        n->count = 1;
        // Wider than 16 bits and not 0, so it must win over the font number in the flags and
        // arrive without being cut.
        n->extra2 = 0x10042;
        EXPECT_STATUS(render(), c.status);
        EXPECT_EQ(font.draws.size(), c.draws);
        EXPECT_EQ(font.selected_font, 0x10042u);
    }
    font.select_answer = STATUS_OK;
    font.draws.clear();
    // The clip starts at 40, 40 on a 32 x 24 surface, so nothing is left to draw on and the engine
    // is not asked.
    node(DN_TEXT_LINE, {0, 0, 40, 40, 5, 5})->data = const_cast<char *>("x");  // outside the surface
    player->list_tail->count = 1;
    node(DN_TEXT_LINE);  // no bytes
    EXPECT_STATUS(render(), STATUS_OK);
    EXPECT_TRUE(font.draws.empty());
    // An engine that offers no line drawing is not an error: the node is passed over and the frame
    // succeeds.
    font.withdraw(FONT_ENGINE_DRAW_LINE);
    node(DN_TEXT_LINE)->data = const_cast<char *>("x");
    player->list_tail->count = 1;
    EXPECT_STATUS(render(), STATUS_OK);
    EXPECT_TRUE(font.draws.empty());
}

// Measured with height 1024 when its layout says 0, drawn with 0, and the
// layout then holds what the font engine answered.
TEST_F(DisplayDrawTest, TextBoxesLayOutIntoTheirLayoutRecord) {
    font.box_height = 33;
    // Differs from the measured height of 33, so the final check can tell which of the two answers
    // ended up in the layout.
    font.draw_box_answer = 27;
    ResourceNode *text = content.text_box("boxed");
    // The values set next are width 50, height 0 and alignment 5. The test does not free the
    // record itself, because it is handed to the resource as its data.
    auto *layout = static_cast<TextLayout *>(allocator.get()->ops->alloc(allocator, sizeof(TextLayout)));
    *layout = {50, 0, 5};
    resource_node_set_data(text, layout);
    // Anchored at the left and top, so the box keeps the position 2, 3 that the draw call must
    // show.
    ElementNode *element =
        content.element(ELEM_KIND_TEXT, Attr().at(2, 3).flags(ANCHOR_LEFT | ANCHOR_TOP).bytes(), {text});
    PluginHead *h = player->frame_handler;
    frame_handler_set_part(h, player, nullptr, 0, nullptr);
    // This text node is queued by the frame handler's own drawing entry, not by the fixture's
    // helper, so the path from element to list is covered as well.
    ASSERT_STATUS(rt::plugin_fn<rt::op::FrameDrawNode>(h)(h, player, nullptr, element), STATUS_OK);
    ASSERT_STATUS(render(), STATUS_OK);
    // find gives a position in the journal, and a negative one if no entry has both the name and
    // these arguments. The leading 5 is the byte length of the text.
    ASSERT_GE(journal.find("FontEngine.measure_box", {5, word(text->raw_bytes), 50, 1024, 5}), 0);
    ASSERT_GE(journal.find("FontEngine.draw_box", {5, word(text->raw_bytes), 2, 3, 50, 0, 5}), 0);
    EXPECT_EQ(layout->height, 27);

    // Without a layout: the node's clip and the alignment of flags 12-15.
    font.draw_box_answer = -1;
    DisplayNode *n = node(DN_TEXT_BOX, {1, 2, 1, 2, 9, 8});
    n->data = const_cast<char *>("ab");
    n->count = 2;
    // Bits 12 to 15 of 0x6000 are 6, the last argument expected below. The box size 9, 8 is the
    // clip's.
    n->flags = 0x6000;
    EXPECT_STATUS(render(), STATUS_NULL_NODE);
    EXPECT_GE(journal.find("FontEngine.draw_box", {2, word(n->data), 1, 2, 9, 8, 6}), 0);
}

// ---- Kind descriptors. -----------------------------------------------------

TEST_F(DisplayDrawTest, KindC0DescriptorWithItemsAndTheLastModeMet) {
    std::vector<ResourceNode *> r;
    std::vector<NodeHeader *> list;
    // Keeps the resource and its header side by side: the node lists headers, while the
    // expectations need the resources' data pointers.
    auto add = [&](uint16_t kind) {
        r.push_back(decoded(kind, c0));
        list.push_back(&r.back()->header);
        return r.back();
    };
    ResourceNode *primary = add(0xC001);
    ResourceNode *c004 = add(0xC004);
    list.push_back(nullptr);  // empty slots are passed over
    std::vector<ResourceNode *> items;
    // Four more than the descriptor has room for. The first 16 must be kept in order and the rest
    // dropped, without running into the 0xC010 field right behind them.
    for (int i = 0; i < 20; ++i) {
        items.push_back(add(0xC008));
    }
    ResourceNode *c010 = add(0xC010);
    // The later primary kinds change the mode but not the primary pointer, which stays with the
    // first, 0xC001. The second 0xC004 likewise does not replace the first.
    add(0xC002);
    add(0xC004);
    add(0xC101);  // the last primary kind: mode 16
    add(0x4401);  // another class: ignored
    DisplayNode *n = kind_node(DN_KIND_C0, list);
    // The rate comes from these flags: shifted right by 12 they give 0x12345, and clearing the low
    // four bits leaves 0x12340. The high half is also stored unchanged as 0x1234.
    n->flags = 0x12345678u;
    n->extra1 = 0xE1E1E1E1u;
    n->extra2 = 0xE2E2E2E2u;
    n->colour1 = 0xFF000007u;
    n->colour2 = 0x00C0C0C0u;
    ASSERT_STATUS(render(), STATUS_OK);
    ASSERT_EQ(c0.calls.size(), 1u) << "no load: the mode is not 0";
    ASSERT_TRUE(c0.calls[0].draw);
    const auto d = as<KindC0Descriptor>(c0.calls[0].descriptor);
    std::vector<Field> fields = {
        {"primary", 0, 4, ptr(primary->data), ptr(d.primary)},
        {"0xC004", 4, 4, ptr(c004->data), ptr(d.data_c004)},
        {"0xC180", 8, 4, 0, ptr(d.data_c180)},
        {"mode", 12, 2, 16, d.mode},
        {"item count", 14, 2, 16, d.item_count},
        {"0xC010", 80, 4, ptr(c010->data), ptr(d.data_c010)},
        {"extra1", 84, 4, 0xE1E1E1E1u, d.extra1},
        {"rate", 88, 4, 0x12340, d.rate},
        {"rate again", 92, 4, 0x12340, d.rate_again},
        {"clip x", 100, 2, 0xFFFD, static_cast<uint16_t>(d.clip_x)},
        {"clip y", 102, 2, 4, static_cast<uint16_t>(d.clip_y)},
        {"clip w", 104, 2, 20, d.clip_w},
        {"clip h", 106, 2, 10, d.clip_h},
        {"fixed rate", 156, 2, 0, static_cast<uint16_t>(d.fixed_rate)},
        {"x", 166, 2, 5, static_cast<uint16_t>(d.x)},
        {"y", 168, 2, 6, static_cast<uint16_t>(d.y)},
        {"flags >> 16", 182, 2, 0x1234, d.flags_high},
        {"extra2", 184, 4, 0xE2E2E2E2u, d.extra2},
        {"colour2", 188, 4, 0x00C0C0C0u, d.colour2},
        {"colour1", 192, 4, 0xFF000007u, d.colour1},
    };
    // Sixteen 4-byte pointers from offset 16 end at 80, where the 0xC010 field begins.
    for (uint32_t i = 0; i < KIND_C0_ITEMS_MAX; ++i) {
        fields.push_back({"item", 16 + 4 * i, 4, ptr(items[i]->data), ptr(d.items[i])});
    }
    expect_descriptor(c0.calls[0].descriptor, fields);
}

TEST_F(DisplayDrawTest, KindC0ModeZeroLoadsTheFontWordThenTakesColourBits) {
    // A rate in the flags wins over the fixed rate, and that over the default. For 0x80001000 the
    // signed shift by 12 gives 0xFFF80001; the mask then clears the top bit and the low four,
    // leaving 0x7FF80000.
    const struct {
        const char *name;
        int16_t fixed_rate_from_plugin;
        uint32_t flags;
        uint32_t rate;
    } cases[] = {
        {"default rate", 0, 0, 4096},
        {"fixed rate set by a load", 1, 0, 1408},
        {"rate from the flags, sign kept", 1, 0x80001000u, 0x7FF80000u & 0x7FFFFFF0u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c0.calls.clear();
        // The handler writes this into the descriptor during a load, so the loads and the draw
        // have to work on the same descriptor for it to affect the rate.
        c0.fixed_rate_on_load = c.fixed_rate_from_plugin;
        ResourceNode *primary = decoded(0xC002, c0);
        ResourceNode *sound = decoded(0xC180, c0, {9, 8, 7});
        ResourceNode *second = decoded(0xC180, c0, {6});
        std::vector<NodeHeader *> list = {&primary->header, &sound->header, &second->header};
        DisplayNode *n = kind_node(DN_KIND_C0, list);
        n->flags = c.flags;
        n->extra2 = 0x11223344u;
        n->colour1 = 0xFF00000Du;
        ASSERT_STATUS(render(), STATUS_OK);
        // Two loads for the 0xC180 resources, one for the word in extra2, then the draw, in that
        // order.
        ASSERT_EQ(c0.calls.size(), 4u);
        EXPECT_EQ(c0.calls[0].data, (Bytes{9, 8, 7}));
        EXPECT_EQ(as<KindC0Descriptor>(c0.calls[0].descriptor).data_c180, nullptr) << "stored after its load";
        // During the second load the descriptor still points at the first resource, since a
        // pointer is stored after its own load.
        EXPECT_EQ(as<KindC0Descriptor>(c0.calls[1].descriptor).data_c180, sound->data);
        EXPECT_EQ(c0.calls[2].data, (Bytes{0x11, 0x22, 0x33, 0x44})) << "extra2, most significant byte first";
        EXPECT_EQ(as<KindC0Descriptor>(c0.calls[2].descriptor).data_c180, second->data) << "the last one";
        ASSERT_TRUE(c0.calls[3].draw);
        const auto d = as<KindC0Descriptor>(c0.calls[3].descriptor);
        // extra2 and the high half of the flags are left out although the node sets them. In this
        // mode they go into the load and the rate, so their usual places must stay 0. The mode
        // itself comes from colour1: 0x0D gives 5, so bit 3 is not part of it.
        expect_descriptor(c0.calls[3].descriptor,
                          {
                              {"primary", 0, 4, ptr(primary->data), ptr(d.primary)},
                              {"0xC180", 8, 4, ptr(second->data), ptr(d.data_c180)},
                              {"mode", 12, 2, 5, d.mode},
                              {"rate", 88, 4, c.rate, d.rate},
                              {"rate again", 92, 4, c.rate, d.rate_again},
                              {"clip x", 100, 2, 0xFFFD, static_cast<uint16_t>(d.clip_x)},
                              {"clip y", 102, 2, 4, static_cast<uint16_t>(d.clip_y)},
                              {"clip w", 104, 2, 20, d.clip_w},
                              {"clip h", 106, 2, 10, d.clip_h},
                              {"fixed rate", 156, 2, static_cast<uint16_t>(c.fixed_rate_from_plugin),
                               static_cast<uint16_t>(d.fixed_rate)},
                              {"x", 166, 2, 5, static_cast<uint16_t>(d.x)},
                              {"y", 168, 2, 6, static_cast<uint16_t>(d.y)},
                              {"colour1", 192, 4, 0xFF00000Du, d.colour1},
                          });
    }
}

TEST_F(DisplayDrawTest, KindC0WithoutPrimaryOrWithAFailingLoadDrawsNothing) {
    ResourceNode *sound = decoded(0xC180, c0, {1});
    // A resource to load but no primary kind: the frame succeeds and there is nothing to draw.
    std::vector<NodeHeader *> no_primary = {&sound->header};
    kind_node(DN_KIND_C0, no_primary);
    EXPECT_STATUS(render(), STATUS_OK);
    EXPECT_EQ(count("KindHandler.draw"), 0u);

    // A failed load ends the node before its draw, and its status becomes the frame's.
    c0.load_answer = STATUS_BAD_DATA;
    std::vector<NodeHeader *> failing = {&decoded(0xC001, c0)->header, &sound->header};
    kind_node(DN_KIND_C0, failing);
    EXPECT_STATUS(render(), STATUS_BAD_DATA);
    EXPECT_EQ(count("KindHandler.draw"), 0u);

    c0.load_answer = STATUS_OK;
    c0.withdraw(KIND_HANDLER_DRAW);
    kind_node(DN_KIND_C0, failing);
    // Loads from the two frames above are in the journal too, so it is emptied before counting.
    journal.clear();
    EXPECT_STATUS(render(), STATUS_OK);
    EXPECT_EQ(count("KindHandler.load"), 0u) << "nothing without both load and draw";
}

TEST_F(DisplayDrawTest, Kind44DescriptorCarriesThePrimaryKind) {
    // An extra resource stands on either side of the primary, to show that loads follow list order
    // and do not wait for a primary to be found.
    ResourceNode *first_extra = decoded(0x4480, k44, {1, 2});
    ResourceNode *primary = decoded(0x4402, k44);
    ResourceNode *later = decoded(0x4401, k44);
    ResourceNode *last_extra = decoded(0x4480, k44, {3});
    std::vector<NodeHeader *> list = {&first_extra->header, &primary->header, &later->header, &last_extra->header};
    DisplayNode *n = kind_node(DN_KIND_44, list);
    n->flags = 0xABCD1234u;
    n->extra1 = 0xE1u;
    n->extra2 = 0xE2u;
    n->colour1 = 0xFF010203u;
    n->colour2 = 0x04050607u;
    ASSERT_STATUS(render(), STATUS_OK);
    // Two loads for the 0x4480 resources and one draw; the primary kinds cause no load.
    ASSERT_EQ(k44.calls.size(), 3u);
    EXPECT_EQ(k44.calls[0].data, (Bytes{1, 2}));
    EXPECT_EQ(k44.calls[1].data, (Bytes{3}));
    const auto d = as<Kind44Descriptor>(k44.calls[2].descriptor);
    // The first primary wins along with its kind, so 0x4401 further down the list changes neither.
    // Of the two 0x4480 resources the last one stays.
    expect_descriptor(k44.calls[2].descriptor, {
                                                   {"primary", 0, 4, ptr(primary->data), ptr(d.primary)},
                                                   {"0x4480", 4, 4, ptr(last_extra->data), ptr(d.data_4480)},
                                                   {"extra1", 8, 4, 0xE1, d.extra1},
                                                   {"clip x", 12, 4, 0xFFFFFFFDu, static_cast<uint32_t>(d.clip_x)},
                                                   {"clip y", 16, 4, 4, static_cast<uint32_t>(d.clip_y)},
                                                   {"clip w", 20, 4, 20, d.clip_w},
                                                   {"clip h", 24, 4, 10, d.clip_h},
                                                   {"x", 28, 4, 5, static_cast<uint32_t>(d.x)},
                                                   {"y", 32, 4, 6, static_cast<uint32_t>(d.y)},
                                                   {"extra2", 36, 4, 0xE2, d.extra2},
                                                   {"flags >> 16", 40, 4, 0xABCD, d.flags_high},
                                                   {"flags & 0xFFFF", 44, 4, 0x1234, d.flags_low},
                                                   {"colour2", 48, 4, 0x04050607u, d.colour2},
                                                   {"colour1", 52, 4, 0xFF010203u, d.colour1},
                                                   {"kind", 56, 4, 0x4402, d.kind},
                                               });
}

TEST_F(DisplayDrawTest, Kind08DescriptorFromAListOrOneResource) {
    ResourceNode *a = decoded(0x0801, k08);
    ResourceNode *loaded = decoded(0x0803, k08, {5, 6});
    // One past the last kind that has a slot, so it must leave no trace in the descriptor.
    ResourceNode *outside = decoded(0x0809, k08);
    std::vector<NodeHeader *> list = {&a->header, &loaded->header, &outside->header};
    DisplayNode *n = kind_node(DN_KIND_08, list);
    // The reference id joins two high halves: 0xAAAA from here and 0x7777 from the flags give
    // 0xAAAA7777. The low halves are stored in fields of their own.
    n->extra1 = 0xAAAA5555u;
    n->flags = 0x77770042u;
    n->extra2 = 0xE2u;
    n->colour1 = 0xFF000001u;
    n->colour2 = 0x00000002u;
    n->tag = 9;
    ASSERT_STATUS(render(), STATUS_OK);
    EXPECT_GE(journal.find("Kind08Handler.node_notice", {1, 9}), 0);
    // Of the three resources just 0x0803 is loaded, and the draw follows it.
    ASSERT_EQ(k08.calls.size(), 2u);
    EXPECT_EQ(k08.calls[0].data, (Bytes{5, 6}));
    const auto d = as<Kind08Descriptor>(k08.calls[1].descriptor);
    // A kind's slot is its distance from 0x0801, at 4 bytes a slot: 0x0803 is slot 2, at offset 8.
    std::vector<Field> fields = {
        {"slot 0x0801", 0, 4, ptr(a->data), ptr(d.slots.slot[0])},
        {"slot 0x0803", 8, 4, ptr(loaded->data), ptr(d.slots.slot[2])},
        {"extra1 & 0xFFFF", 32, 4, 0x5555, d.extra1_low},
        {"clip x", 36, 4, 0xFFFFFFFDu, static_cast<uint32_t>(d.clip_x)},
        {"clip y", 40, 4, 4, static_cast<uint32_t>(d.clip_y)},
        {"clip w", 44, 4, 20, d.clip_w},
        {"clip h", 48, 4, 10, d.clip_h},
        {"x", 52, 4, 5, static_cast<uint32_t>(d.x)},
        {"y", 56, 4, 6, static_cast<uint32_t>(d.y)},
        {"extra2", 60, 4, 0xE2, d.extra2},
        {"reference id", 64, 4, 0xAAAA7777u, d.reference_id},
        {"flags & 0xFFFF", 68, 4, 0x0042, d.flags_low},
        {"colour2", 72, 4, 2, d.colour2},
        {"colour1", 76, 4, 0xFF000001u, d.colour1},
    };
    expect_descriptor(k08.calls[1].descriptor, fields);

    // Count 0: data is one resource, whose slot is filled without a load,
    // even for 0x0803.
    k08.calls.clear();
    DisplayNode *single = node(DN_KIND_08);
    single->data = &loaded->header;
    ASSERT_STATUS(render(), STATUS_OK);
    ASSERT_EQ(k08.calls.size(), 1u);
    ASSERT_TRUE(k08.calls[0].draw);
    EXPECT_EQ(as<Kind08Descriptor>(k08.calls[0].descriptor).slots.slot[2], loaded->data);
}

TEST(DisplayKind08Slots, EachKindHasItsSlot) {
    TrackingAllocator allocator;
    // Both ends of the range are tried with their neighbours: 0x0801 and 0x0808 get slots 0 and 7,
    // while 0x0800 and 0x0809 get none. 0x0803 fills its slot and is also returned, being the kind
    // whose bytes a list node loads.
    const struct {
        uint16_t kind;
        int slot;  // -1: none
        bool returned;
    } cases[] = {
        {0x0800, -1, false}, {0x0801, 0, false}, {0x0803, 2, true}, {0x0808, 7, false}, {0x0809, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        Kind08Slots slots{};
        ResourceNode r;
        resource_node_create(&r, allocator);
        resource_node_set_kind(&r, c.kind);
        int marker = 0;
        r.data = &marker;
        EXPECT_EQ(display_list_fill_kind08_slots(&slots, &r), c.returned ? &r : nullptr);
        // Looks at all eight slots, so a pointer written to a wrong one is caught as well as a
        // missing one.
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(slots.slot[k], k == c.slot ? &marker : nullptr);
        }
        // The data points at a local variable, so it is taken out before the resource is
        // destroyed, which could otherwise try to release it.
        r.data = nullptr;
        resource_node_destroy(&r);
    }
    Kind08Slots slots{};
    EXPECT_EQ(display_list_fill_kind08_slots(&slots, nullptr), nullptr);
}

TEST(DisplayClipToNode, OverlapNarrowsTheImagesClip) {
    // Answer 0 means the clip was narrowed; 1 means the rectangles are apart and the image's clip
    // stays as it was. A node from -5 with size 8 ends at 3, leaving 0, 0, 3, 3. One that starts
    // at 10, right on the edge, still counts as overlap with width 0, but 11 does not, nor does
    // one that ends at -1.
    const struct {
        int32_t ix, iy, iw, ih;
        int16_t nx, ny;
        uint16_t nw, nh;
        int answer;
        int32_t x, y, w, h;
    } cases[] = {
        {0, 0, 10, 10, 2, 3, 4, 5, 0, 2, 3, 4, 5},    {0, 0, 10, 10, -5, -5, 8, 8, 0, 0, 0, 3, 3},
        {0, 0, 10, 10, 10, 0, 5, 5, 0, 10, 0, 0, 5},  // touching: width 0
        {0, 0, 10, 10, 11, 0, 5, 5, 1, 0, 0, 10, 10}, {0, 0, 10, 10, 0, -6, 5, 5, 1, 0, 0, 10, 10},
    };
    for (const auto &c : cases) {
        ImageRec image{};
        image_set_clip(&image, c.ix, c.iy, c.iw, c.ih);
        DisplayNode node{};
        node.clip_x = c.nx;
        node.clip_y = c.ny;
        node.clip_w = c.nw;
        node.clip_h = c.nh;
        EXPECT_EQ(display_list_clip_to_node(&image, &node), c.answer);
        EXPECT_EQ(image.clip_x, c.x);
        EXPECT_EQ(image.clip_y, c.y);
        EXPECT_EQ(image.clip_w, c.w);
        EXPECT_EQ(image.clip_h, c.h);
    }
}
