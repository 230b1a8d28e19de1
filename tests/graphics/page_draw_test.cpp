// A whole page through the default frame handler: resources of every kind
// prepared on first use, the page walked into the display list, the list
// drawn, and the picture compared bit for bit with the plain reference model
// of the drawing rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphics/reference_raster.h"
#include "runtime.h"
#include "support/abort_counter.h"
#include "support/content_builder.h"
#include "support/decoder_double.h"
#include "support/font_double.h"
#include "support/frame_walk.h"
#include "support/image_compare.h"
#include "support/kind_handler_double.h"
#include "support/status_names.h"
#include "support/surfaces.h"
#include "support/tracking_allocator.h"

using testkit::Attr;
using testkit::Bytes;
using testkit::TrackingAllocator;
using testkit::word;

namespace {

// The page's background fill covers the whole 64 x 48 surface with opaque colour, so a pixel that
// still holds kBackground after a frame was reached by no node.
constexpr uint32_t kWidth = 64, kHeight = 48;
constexpr uint16_t kBackground = 0x0841;

// The product wraps modulo 2^32 and the cast keeps its bits 7 to 22, so the values look scattered
// but are the same on each run. For seed 3 the first one is 3 * 2654435761 mod 2^32 = 3668339987,
// shifted to 28658906, cut to 0x4CDA.
std::vector<uint16_t> ramp(uint32_t n, uint16_t seed) {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint16_t>(seed * (i + 1) * 2654435761u >> 7));
    }
    return out;
}

// Everything a frame needs, made from one allocator: the plug-ins, the
// content, a player playing inside an engine instance, and the display.
struct PageRig {
    // Members are built in the order of their declarations, not of this list: the journal must
    // stand before the doubles that take it, and rng before the surface that draws from it.
    explicit PageRig(TrackingAllocator &a)
        : allocator(a),
          font(journal),
          decoder(journal),
          c0(journal, a, sizeof(KindC0Descriptor)),
          k44(journal, a, sizeof(Kind44Descriptor)),
          k08(journal, a, sizeof(Kind08Descriptor)),
          content(a),
          surface(PF_RGB565, kWidth, kHeight, rng) {
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                surface.set(x, y, kBackground);
            }
        }
        font.offer_drawing();
        build_page();
    }
    // The body runs before the members are destroyed, so the player and the context go while the
    // plug-ins, the content and the engine instance they were given still exist. It also runs
    // after a start() that returned false.
    ~PageRig() {
        player_rec_destroy(player);
        gfx_context_destroy(&gfx);
    }

    // False when the player or the context could not be made.
    bool start() {
        player = player_rec_create(nullptr, allocator);
        if (player == nullptr || gfx_context_create(&gfx, allocator) == nullptr) {
            return false;
        }
        // The context gets a copy of the descriptor, not of the pixels: the runtime draws straight
        // into the buffer that the tests compare.
        image_copy_desc(&gfx.surface, &surface.image());
        // The chain stops at the first setter that fails. The lines below still run, and the
        // caller learns of the failure from the returned value.
        bool ok = player_set_gfx(player, &gfx) == STATUS_OK && player_set_font_engine(player, font.record()) == 0 &&
                  player_set_image_decoder(player, decoder.record()) == 0 &&
                  player_set_kind_c0_handler(player, c0.record()) == 0 &&
                  player_set_kind44_handler(player, k44.record()) == 0 &&
                  player_set_kind08_handler(player, k08.record()) == 0;
        player->flags |= PLAYER_PLAYING;
        rt::player_set_owner(player, instance.get());
        // poll is a plain function pointer and finds its counter through the context word, which
        // holds the address of this rig's member. The rig must therefore stay where it is once
        // started.
        instance->abort_fn = &testkit::AbortCounter::poll;
        instance->abort_context = word(&abort);
        return ok;
    }

    // Shows sixteen elements, the number the tests expect as nodes; adding or removing one means
    // changing those counts. It runs in the constructor, so its allocations come before any
    // failure a test arranges.
    void build_page() {
        using testkit::spec_rect;
        auto &c = content;
        page = c.add_page();
        LayerNode *layer = c.add_layer(page);
        StateNode *behind = c.add_part(c.add_item(layer), spec_rect(0, 0, 0, 0, kWidth, kHeight, -1));
        StateNode *main = c.add_part(c.add_item(layer), spec_rect(0, 0, 0, 0, kWidth, kHeight, 0));
        StateNode *front = c.add_part(c.add_item(layer), spec_rect(0, 0, 40, 36, 20, 10, 5));
        const uint32_t left_top = ANCHOR_LEFT | ANCHOR_TOP;
        // Within the main part these layers set what covers what: 1 for most images, 2 for the two
        // BMPs, 3 for the text.
        auto image_attr = [&](int32_t x, int32_t y, int32_t layer_) {
            return Attr().at(x, y).layer(layer_).flags(left_top);
        };

        // Hidden behind the background: a lower depth is drawn first.
        c.show(behind, c.element(ELEM_KIND_IMAGE, Attr().colours(0xFF000000u, 0xFFFF0000u).bytes()));
        // The background: an image element without an image is a fill.
        c.show(main, c.element(ELEM_KIND_IMAGE, Attr().colours(0xFF000000u, 0xFF203040u).bytes()));
        // Raw RGB565, drawn opaque.
        c.show(main, c.element(ELEM_KIND_IMAGE, image_attr(2, 2, 1).bytes(), {c.raw_image(5, 3, ramp(15, 3))}));
        // Raw RGB565 through a 4-bit raw mask of coverage levels.
        std::vector<uint8_t> coverage;
        // The index runs past 15 and wraps, so each of the 16 levels a 4-bit mask can hold occurs
        // at least once, and 0 to 7 occur twice.
        for (uint32_t i = 0; i < 24; ++i) {
            coverage.push_back(static_cast<uint8_t>(i % 16));
        }
        c.show(main, c.element(ELEM_KIND_MASKED_IMAGE, image_attr(9, 2, 1).bytes(),
                               {c.raw_image(6, 4, ramp(24, 5)), c.raw_mask(6, 4, 4, coverage)}));
        // An 8-bit BMP keyed by its colour 1 = colour 2, which is palette entry 1.
        testkit::BmpSpec eight;
        eight.width = 5;
        eight.height = 4;
        eight.bits = 8;
        eight.palette = {0x102030, 0x00FF00, 0xF0E0D0};
        // i % 3 stays within the three palette entries, and a third of the pixels, rounded up,
        // carry entry 1, the keyed green.
        for (uint32_t i = 0; i < 20; ++i) {
            eight.pixels.push_back(i % 3);
        }
        // The low 24 bits of both colours are 00FF00, which turns the key on. The top byte of the
        // second is 0, so no fill is drawn under the image and the keyed pixels show the page
        // background.
        c.show(main, c.element(ELEM_KIND_IMAGE, image_attr(17, 2, 2).colours(0xFF00FF00u, 0x0000FF00u).bytes(),
                               {c.bmp(eight)}));
        // A 1-bit BMP, 33 wide, cut by its element's clip.
        testkit::BmpSpec one;
        // 33 one-bit pixels need five bytes, which BMP pads to eight, so a wrong row stride would
        // show. The image ends at x = 57, inside the surface: its last three columns are cut by
        // the clip of 30 alone.
        one.width = 33;
        one.height = 3;
        one.bits = 1;
        one.palette = {0x000000, 0xFFFFFF};
        for (uint32_t i = 0; i < 99; ++i) {
            one.pixels.push_back(i % 4 == 0);
        }
        c.show(main, c.element(ELEM_KIND_IMAGE, image_attr(24, 2, 2).clip(0, 0, 30, 3).bytes(), {c.bmp(one)}));
        // A PNG at half opacity, and a JPEG scaled twice.
        c.show(main, c.element(ELEM_KIND_IMAGE, image_attr(2, 12, 1).colours(0x80000000u, 0).bytes(),
                               {c.png(4, 4, ramp(16, 7))}));
        // Scales are fixed point with 4096 as one: 8192 doubles both sides, and the 3 x 2 image
        // covers 6 x 4 pixels.
        c.show(main, c.element(ELEM_KIND_IMAGE, image_attr(8, 12, 1).type(5).transform(8192, 8192, 0).bytes(),
                               {c.jpeg(3, 2, ramp(6, 11))}));
        // A PNG with its separate alpha image, lent to the mask child.
        c.show(main, c.element(ELEM_KIND_MASKED_IMAGE, image_attr(16, 12, 1).bytes(),
                               {c.png_alpha(5, 5, ramp(25, 13)), c.resource(RES_KIND_MASK, {})}));
        // Text, a line and a box, over everything of the main part.
        c.show(main,
               c.element(ELEM_KIND_TEXT, image_attr(2, 30, 3).colours(0xFFFFFF00u, 0).bytes(), {c.text_line("hi")}));
        // The second colour is opaque here, unlike in the line above, so the clip of 14 x 9 is
        // filled before the text goes over it.
        c.show(main, c.element(ELEM_KIND_TEXT,
                               image_attr(20, 30, 3).clip(0, 0, 14, 9).colours(0xFF00FFFFu, 0xFF400000u).bytes(),
                               {c.text_box("box")}));
        // The kind handlers' nodes; the doubles draw nothing.
        c.show(main, c.element(ELEM_KIND_C0, image_attr(40, 30, 1).bytes(), {c.kind_data(0xC001, {1})}));
        c.show(main, c.element(ELEM_KIND_44, image_attr(44, 30, 1).bytes(), {c.kind_data(0x4401, {2})}));
        c.show(main, c.element(ELEM_KIND_08, image_attr(48, 30, 1).bytes(), {c.kind_data(0x0801, {3})}));
        // Equal depths: the later element is drawn over the earlier one.
        c.show(front, c.element(ELEM_KIND_IMAGE, Attr().colours(0xFF000000u, 0xFFC00000u).bytes()));
        c.show(front, c.element(ELEM_KIND_IMAGE, Attr().at(3, 3).colours(0xFF000000u, 0xFF00C000u).bytes()));
    }

    rt_status walk() { return testkit::walk_page(player, page, 0); }
    rt_status render() { return frame_handler_render(player->frame_handler, player); }
    rt_status frame() { return static_cast<rt_status>(walk() | render()); }

    // Held by reference: the allocator must be declared before the rig and outlive it, as the
    // rig's destructor still gives memory back to it.
    TrackingAllocator &allocator;
    testkit::Journal journal;
    testkit::RecordingFontEngine font;
    testkit::RecordingDecoder decoder;
    testkit::DescriptorKindHandler c0, k44, k08;
    testkit::ContentBuilder content;
    testkit::Rng rng{0x9A6E};
    testkit::GuardedImage surface;
    std::unique_ptr<EngineInstance> instance = std::make_unique<EngineInstance>();
    testkit::AbortCounter abort;
    PageNode *page = nullptr;
    PlayerRec *player = nullptr;
    GfxContext gfx{};
};

// ---- The reference: the node rules, written out plainly, over the model
// of the pixel rules.

ref::State state_at_frame_start(uint32_t key) {
    ref::State s;
    s.flags = GFX_PIXEL_ALPHA;
    s.color_key = key;
    return s;
}

// The model of the font double's drawing: a text is one solid rectangle in colour1, cut by the
// node's clip and the surface's sides. Edges are added in 64 bits so that a large clip cannot
// overflow, and an empty intersection leaves the loops without a step.
void model_text(const DisplayNode &n, const testkit::RecordingFontEngine &font, ImageRec &surface) {
    const int64_t cx0 = std::max<int64_t>(0, n.clip_x), cy0 = std::max<int64_t>(0, n.clip_y);
    const int64_t cx1 = std::min<int64_t>(surface.width, int64_t{n.clip_x} + n.clip_w);
    const int64_t cy1 = std::min<int64_t>(surface.height, int64_t{n.clip_y} + n.clip_h);
    int64_t w = 0, h = 0;
    // A line is as wide as its count times the advance, so a count of 2 gives two advances. A box
    // takes its width from its layout, or from the clip when it has none, and its height from the
    // answer the double is set to give.
    if (n.type == DN_TEXT_LINE) {
        w = int64_t{n.count} * font.advance;
        h = font.line_height;
    } else {
        const auto *layout = static_cast<const TextLayout *>(n.aux);
        w = layout != nullptr ? layout->width : n.clip_w;
        h = font.draw_box_answer;
    }
    for (int64_t y = std::max<int64_t>(n.y, cy0); y < std::min<int64_t>(n.y + h, cy1); ++y) {
        for (int64_t x = std::max<int64_t>(n.x, cx0); x < std::min<int64_t>(n.x + w, cx1); ++x) {
            rt::image_row<uint16_t>(&surface, static_cast<int32_t>(y))[x] = ref::rgb565(n.colour1);
        }
    }
}

void model_image(const DisplayNode &n, ref::State &s, ImageRec &surface) {
    // A copy of the descriptor, so that the node's clip and flags do not change the prepared
    // image, which later frames use again.
    ImageRec image = *static_cast<const ImageRec *>(n.data);
    image.origin_x = image.origin_y = 0;
    image.clip_x = n.clip_x;
    image.clip_y = n.clip_y;
    image.clip_w = n.clip_w;
    image.clip_h = n.clip_h;
    image.flags = n.flags;
    const auto *mask = static_cast<const ImageRec *>(n.aux);
    // A mask counts only if it has pixels and its format carries bit 0x100. Otherwise the image is
    // drawn as if it had none, which also allows the colour key below.
    if (mask == nullptr || mask->pixels == nullptr || (mask->format & 0x100u) == 0) {
        mask = nullptr;
        s.flags &= ~uint32_t{GFX_PIXEL_ALPHA};
    } else {
        s.flags |= GFX_PIXEL_ALPHA;
    }
    s.flags |= GFX_GLOBAL_ALPHA;
    s.global_alpha = n.colour1 >> 24;
    // With a mask there is no key. Without one, equal low 24 bits switch it on: 0xFF00FF00 and
    // 0x0000FF00 give 0x07E0 | 0x01000000 = 0x010007E0. Other pairs give 0, no key.
    s.color_key = mask == nullptr && (n.colour1 & 0xFFFFFF) == (n.colour2 & 0xFFFFFF)
                      ? (ref::rgb565(n.colour1) | 0x01000000u)
                      : 0;
    if (n.scale_x != 0 || n.scale_y != 0 || n.angle != 0) {
        ref::draw_transformed(s, surface, n.x, n.y, n.scale_x, n.scale_y, n.angle, n.colour2, image, mask);
    } else {
        ref::draw_image(s, surface, n.x, n.y, image, mask);
    }
}

// Draws the listed nodes, in list order, as the end of a frame must.
void model_frame(const std::vector<DisplayNode> &nodes, const testkit::RecordingFontEngine &font, ImageRec &surface) {
    ref::State s = state_at_frame_start(0);
    for (const DisplayNode &n : nodes) {
        if (n.type == DN_IMAGE) {
            s.color_key = 0;
        }
        if ((n.colour2 >> 24) != 0) {
            // Drops the global alpha an earlier image switched on. Without this, a fill after the
            // half-opaque PNG would be blended at 128 too.
            s.flags = GFX_PIXEL_ALPHA;
            ref::fill_rect(s, surface, n.clip_x, n.clip_y, n.clip_w, n.clip_h, n.colour2);
        }
        // A colour1 with zero opacity ends the node here, after its fill: the two colours are
        // judged separately.
        if ((n.colour1 >> 24) == 0) {
            continue;
        }
        if (n.type == DN_IMAGE && n.data != nullptr) {
            model_image(n, s, surface);
        } else if (n.type == DN_TEXT_LINE || n.type == DN_TEXT_BOX) {
            model_text(n, font, surface);
        }
    }
}

// Rendering empties the list, so the nodes are copied by value between the walk and the render.
// Their data and aux pointers still refer to resources of the rig, which must be alive when the
// model reads them.
std::vector<DisplayNode> snapshot(const PlayerRec *player) {
    std::vector<DisplayNode> out;
    for (DisplayNode *n : testkit::listed(player)) {
        out.push_back(*n);
    }
    return out;
}

// What a frame draws, as the model draws it from the listed nodes.
testkit::GuardedImage expected_picture(const PageRig &rig, const std::vector<DisplayNode> &nodes) {
    // Starts from the pixels the rig's surface holds now, so this must be called before the
    // render, or the model would draw over a finished picture.
    testkit::GuardedImage expected(rig.surface);
    model_frame(nodes, rig.font, expected.image());
    return expected;
}

size_t calls(const PageRig &rig, const std::string &what) {
    size_t n = 0;
    for (const auto &e : rig.journal.entries()) {
        n += e.what == what;
    }
    return n;
}

}  // namespace

TEST(PageDraw, APageOfEveryResourceKindMatchesTheReference) {
    TrackingAllocator allocator;
    PageRig rig(allocator);
    ASSERT_TRUE(rig.start());
    ASSERT_STATUS(rig.walk(), STATUS_OK);
    const std::vector<DisplayNode> nodes = snapshot(rig.player);
    ASSERT_EQ(nodes.size(), 16u);
    // The reference takes its order from this same list, so a wrong order would give two equal,
    // wrong pictures. It is checked here and below on the nodes themselves.
    for (size_t i = 1; i < nodes.size(); ++i) {
        ASSERT_LE(nodes[i - 1].depth, nodes[i].depth) << "sorted by depth";
    }
    EXPECT_EQ(nodes.front().colour2, 0xFFFF0000u) << "the part at depth -1 comes first";
    EXPECT_EQ(nodes[nodes.size() - 2].colour2, 0xFFC00000u) << "equal depths keep their order";
    EXPECT_EQ(nodes.back().colour2, 0xFF00C000u);
    for (const DisplayNode &n : nodes) {
        if (n.type == DN_IMAGE) {
            EXPECT_NE(n.data, nullptr) << "every image was prepared";
        }
    }
    testkit::GuardedImage expected = expected_picture(rig, nodes);
    ASSERT_STATUS(rig.render(), STATUS_OK);
    EXPECT_TRUE(testkit::same_pixels("page_draw_every_kind", expected.image(), rig.surface.image()));
    EXPECT_TRUE(rig.surface.guard_intact());
    EXPECT_EQ(rig.font.draws.size(), 2u);
    EXPECT_EQ(calls(rig, "KindHandler.draw"), 3u);

    // A second frame prepares nothing again and draws the same picture.
    rig.journal.clear();
    // The surface is not cleared first. The opaque background covers the old picture, so the
    // expected one still holds.
    ASSERT_STATUS(rig.frame(), STATUS_OK);
    EXPECT_EQ(calls(rig, "ImageDecoder.decode_png") + calls(rig, "KindHandler.decode"), 0u);
    EXPECT_TRUE(testkit::same_pixels("page_draw_second_frame", expected.image(), rig.surface.image()));
}

// Stopped after each possible number of nodes and then resumed, the frame
// draws every node once and gives the uninterrupted picture.
TEST(PageDraw, AbortedAfterEveryNodeCountAndResumed) {
    TrackingAllocator allocator;
    PageRig rig(allocator);
    ASSERT_TRUE(rig.start());
    // This first frame does the preparing and leaves the picture and the draw counts that each
    // stopped and resumed frame is held against.
    ASSERT_STATUS(rig.frame(), STATUS_OK);
    const testkit::GuardedImage uninterrupted(rig.surface);
    const size_t draws = rig.font.draws.size();
    const size_t kind_draws = calls(rig, "KindHandler.draw");
    ASSERT_STATUS(rig.walk(), STATUS_OK);
    const uint32_t total = rig.player->node_count;
    for (uint32_t k = 1; k <= total; ++k) {
        SCOPED_TRACE(testing::Message() << "stopped at node " << k);
        // Wipes the picture of the previous round, which would otherwise hide a node that was not
        // drawn.
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                rig.surface.set(x, y, kBackground);
            }
        }
        rig.journal.clear();
        rig.font.draws.clear();
        ASSERT_STATUS(rig.walk(), STATUS_OK);
        rig.abort.polls = 0;
        // The k-th poll stops the frame before node k is drawn. With 16 nodes and k = 5, four are
        // drawn and 12 stay listed; the resumed render polls those 12, which makes 5 + 12 = 17
        // polls.
        rig.abort.stop_at = k;
        ASSERT_STATUS(rig.render(), STATUS_ABORTED);
        EXPECT_EQ(rig.player->node_count, total - k + 1);
        EXPECT_EQ(testkit::listed(rig.player).size(), total - k + 1);
        rig.abort.stop_at = 0;
        ASSERT_STATUS(rig.render(), STATUS_OK);
        EXPECT_EQ(rig.player->node_count, 0u);
        EXPECT_EQ(rig.player->list_head, nullptr);
        EXPECT_EQ(rig.player->list_tail, nullptr);
        EXPECT_EQ(rig.abort.polls, total + 1) << "each node polled once, the stopped one twice";
        // Both counts were cleared before the stopped render, so they cover the two halves
        // together: a node drawn twice or lost would change them.
        EXPECT_EQ(rig.font.draws.size(), draws);
        EXPECT_EQ(calls(rig, "KindHandler.draw"), kind_draws);
        ASSERT_TRUE(testkit::same_pixels("page_draw_resumed", uninterrupted.image(), rig.surface.image()));
    }
}

// Out of memory anywhere in a frame (preparation, the pool, transformed
// drawing's temporaries) answers STATUS_NO_MEMORY; the next frame prepares
// what is missing and draws the full picture; nothing leaks.
TEST(PageDraw, FramesUnderFailingAllocations) {
    uint64_t runs = 0;
    // Has no upper bound: the loop ends with the first n that is larger than the number of
    // allocations the frame makes, when nothing is injected.
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of the frame fails");
        TrackingAllocator allocator;
        uint64_t injected = 0;
        {
            // A new rig for each n, so the frame starts with nothing prepared. start() comes
            // before fail_at(), which keeps its allocations out of the count.
            PageRig rig(allocator);
            ASSERT_TRUE(rig.start());
            allocator.fail_at(n);
            rt_status status = rig.frame();
            injected = allocator.failures_injected();
            allocator.fail_never();
            EXPECT_STATUS(status, injected != 0 ? STATUS_NO_MEMORY : STATUS_OK);
            // The failed frame may have left a partly built list and a partly drawn surface. The
            // walk must still end with the full 16 nodes, not add to what was left.
            ASSERT_STATUS(rig.walk(), STATUS_OK);
            EXPECT_EQ(rig.player->node_count, 16u);
            testkit::GuardedImage expected = expected_picture(rig, snapshot(rig.player));
            ASSERT_STATUS(rig.render(), STATUS_OK);
            ASSERT_TRUE(testkit::same_pixels("page_draw_after_oom", expected.image(), rig.surface.image()));
        }
        // Checked after the inner block, when the rig's destructor has released the player, the
        // context and the content.
        EXPECT_EQ(allocator.live_blocks(), 0u);
        ++runs;
        if (injected == 0) {
            break;
        }
    }
    // Were no failure ever injected, the loop would end after one run with its checks passed. The
    // last run is the one without a failure, so more than 20 runs mean at least 20 failed
    // allocations.
    EXPECT_GT(runs, 20u);
}
