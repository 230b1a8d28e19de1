// The graphics context: its life cycle and state, the colour arithmetic,
// fills, and the rules every drawing entry shares (the render hook's answer,
// the statuses, writes kept inside the surface).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/gfx_context.h"
#include "graphics/raster.h"
#include "graphics/reference_raster.h"
#include "support/canvas.h"
#include "support/journal.h"
#include "support/oom_sweep.h"
#include "support/plugin_doubles.h"
#include "support/surfaces.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::Canvas;
using testkit::GuardedImage;
using testkit::Journal;
using testkit::Rng;
using testkit::TrackingAllocator;
using testkit::word;

// ---- Life cycle and state. ------------------------------------------------------

GfxContext dirty_context() {
    // Filling every byte, padding included, with 0xAB makes the later byte comparisons fail on any
    // field that create or reset left alone.
    GfxContext context;
    std::memset(&context, 0xAB, sizeof context);
    return context;
}

// Everything but the three allocator fields and the self block is zero.
void expect_fresh(const GfxContext &context, Allocator *allocator, void *self_block) {
    // The comparison is by memcmp, so expected is zeroed with memset to settle its padding bytes
    // too. The allocator is stored twice, in the context and in its surface record. self_block is
    // null for a context made in place and the context's own address for an allocated one.
    GfxContext expected;
    std::memset(&expected, 0, sizeof expected);
    expected.surface.allocator = allocator;
    expected.allocator = allocator;
    expected.self_block = self_block;
    EXPECT_EQ(std::memcmp(&context, &expected, sizeof context), 0);
}

// A context made in the caller's memory gets a null self_block, so destroy has only owned_buffer
// to give back and leaves the context's own memory alone. Creating takes no block from the
// allocator.
TEST(GfxContext, CreatedInPlaceOverGarbageIsFreshAndDestroyFreesOnlyItsBuffer) {
    TrackingAllocator a;
    GfxContext context = dirty_context();
    ASSERT_EQ(gfx_context_create(&context, a), &context);
    expect_fresh(context, a, nullptr);
    EXPECT_EQ(a.live_blocks(), 0u);

    // The buffer comes from the allocator the context was created with, because destroy returns it
    // there: one block taken and one free bring the live count back to zero.
    context.owned_buffer = a.get()->ops->alloc(a, 16);
    gfx_context_destroy(&context);
    EXPECT_EQ(a.live_blocks(), 0u);
    EXPECT_EQ(a.frees(), 1u);
}

TEST(GfxContext, AllocatedContextRemembersAndFreesItsBlock) {
    // The body has to accept both outcomes. If a request was refused, create returns null and
    // there is nothing to destroy. Otherwise the block is exactly one GfxContext and self_block
    // holds its own address, which is how destroy knows to free it.
    testkit::oom_sweep([](TrackingAllocator &a) {
        GfxContext *context = gfx_context_create(nullptr, a);
        if (a.failures_injected() != 0) {
            EXPECT_EQ(context, nullptr);
            return;
        }
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(a.block_size(context), sizeof(GfxContext));
        expect_fresh(*context, a, context);
        gfx_context_destroy(context);
        EXPECT_EQ(a.live_blocks(), 0u);
    });
}

TEST(GfxContext, NullAllocatorLeavesTheContextUntouched) {
    GfxContext context = dirty_context();
    // The copy is taken before the call so that the whole context can be compared byte for byte: a
    // null allocator must be refused before the first write, not after a partial clear.
    const GfxContext before = context;
    EXPECT_EQ(gfx_context_create(&context, nullptr), nullptr);
    EXPECT_EQ(std::memcmp(&context, &before, sizeof context), 0);
    EXPECT_EQ(gfx_context_create(nullptr, nullptr), nullptr);
}

// Reset re-creates the surface with the context's allocator, then zeroes
// from the surface's allocator to the end, the context's own allocator and
// block included. Without an allocator the surface's other fields stay.
TEST(GfxContext, ResetClearsFromTheSurfaceAllocatorToTheEnd) {
    // With an allocator present the two steps together leave every byte zero. The context then no
    // longer knows its allocator, self_block or owned_buffer, so a caller that still needs those
    // pointers must save them before a reset.
    TrackingAllocator a;
    GfxContext context = dirty_context();
    context.allocator = a;
    EXPECT_EQ(gfx_context_reset(&context), &context);
    GfxContext zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);

    // Without an allocator the surface cannot be created again, so the fields ahead of its
    // allocator keep their 0xAB bytes. Format and clip_h stand for that untouched part.
    context = dirty_context();
    context.allocator = nullptr;
    gfx_context_reset(&context);
    EXPECT_EQ(context.surface.format, 0xABABABABu);
    EXPECT_EQ(context.surface.clip_h, static_cast<int32_t>(0xABABABABu));
    // The cleared range begins inside the surface record, so its start is the sum of two offsets:
    // the surface within the context and the allocator within ImageRec. A field moved across that
    // point changes what a reset keeps.
    size_t from = offsetof(GfxContext, surface) + offsetof(ImageRec, allocator);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&context);
    for (size_t k = from; k < sizeof context; ++k) {
        ASSERT_EQ(bytes[k], 0) << "byte " << k;
    }
    EXPECT_EQ(gfx_context_reset(nullptr), nullptr);
}

TEST(GfxContext, StateSetters) {
    TrackingAllocator a;
    GfxContext context;
    gfx_context_create(&context, a);
    // The key word holds the low byte of the enable argument above a 24-bit colour: 1 and 0x12F81F
    // give 0x0112F81F. An enable of 0x1FF contributes just 0xFF, so with a colour of all ones the
    // word is all ones.
    gfx_set_color_key(&context, 1, 0x12F81F);
    EXPECT_EQ(context.color_key, 0x0112F81Fu);
    gfx_set_color_key(&context, 0x1FF, 0xFFFFFFFF);
    EXPECT_EQ(context.color_key, 0xFFFFFFFFu);
    // Only the low byte of the alpha is kept, so 0x1234 is stored as 0x34.
    gfx_set_global_alpha(&context, 0x1234);
    EXPECT_EQ(context.global_alpha, 0x34u);
    // The two alpha switches are separate bits of one flags word. Turning pixel alpha off must
    // leave global alpha on, which is why they are disabled one at a time with a check after each.
    gfx_enable_pixel_alpha(&context);
    gfx_enable_global_alpha(&context);
    EXPECT_EQ(context.flags, uint32_t{GFX_PIXEL_ALPHA | GFX_GLOBAL_ALPHA});
    gfx_disable_pixel_alpha(&context);
    EXPECT_EQ(context.flags, uint32_t{GFX_GLOBAL_ALPHA});
    gfx_disable_global_alpha(&context);
    EXPECT_EQ(context.flags, 0u);
    gfx_set_depth_bias(&context, -7);
    EXPECT_EQ(context.depth_bias, -7);
    // The hook is stored as a plain pointer and not called here, so an empty PluginHead is enough.
    // Setting null takes the hook out again.
    PluginHead hook{};
    gfx_set_render_hook(&context, &hook);
    EXPECT_EQ(context.render_hook, &hook);
    gfx_set_render_hook(&context, nullptr);
    EXPECT_EQ(context.render_hook, nullptr);
    // A null context is ignored by every setter.
    gfx_set_color_key(nullptr, 1, 1);
    gfx_set_global_alpha(nullptr, 1);
    gfx_enable_pixel_alpha(nullptr);
    gfx_disable_pixel_alpha(nullptr);
    gfx_enable_global_alpha(nullptr);
    gfx_disable_global_alpha(nullptr);
    gfx_set_depth_bias(nullptr, 1);
    gfx_set_render_hook(nullptr, &hook);
    // Destroy takes null as quietly as the setters do.
    gfx_context_destroy(nullptr);
    gfx_context_destroy(&context);
}

// ---- Colour arithmetic. -----------------------------------------------------------

TEST(Colour, ArgbToRgb565DropsAlphaAndTheLowBits) {
    // Each channel keeps its top bits: 0x12345678 has red 0x34 >> 3 = 6, green 0x56 >> 2 = 21 and
    // blue 0x78 >> 3 = 15, packed as 0x32AF. The last two cases sit on either side of the first
    // step: 7, 3, 7 vanish, while 8, 4, 8 give one unit in each channel.
    struct {
        uint32_t argb;
        uint16_t rgb565;
    } const cases[] = {
        {0xFFFFFFFF, 0xFFFF}, {0x00FF0000, 0xF800}, {0x0000FF00, 0x07E0}, {0x000000FF, 0x001F},
        {0x12345678, 0x32AF}, {0xFF070307, 0x0000}, {0x00080408, 0x0821},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(argb_to_rgb565(c.argb), c.rgb565) << std::hex << c.argb;
    }
}

// The spread blend rounds red and blue half up and truncates green: white
// over black at level 8 and black over white both give red 16, green 31,
// blue 16.
TEST(Colour, BlendRoundsRedAndBlueUpAndTruncatesGreen) {
    EXPECT_EQ(rt::blend565(0xFFFF, 0x0000, 8), 0x83F0);
    EXPECT_EQ(rt::blend565(0x0000, 0xFFFF, 8), 0x83F0);
    // At level 1 red and blue are (31 + 8) / 16 = 2 and green is 63 / 16 = 3, packed as 0x1062. At
    // level 14 they are (434 + 8) / 16 = 27 and 882 / 16 = 55, packed as 0xDEFB.
    EXPECT_EQ(rt::blend565(0xFFFF, 0x0000, 1), 0x1062);
    EXPECT_EQ(rt::blend565(0xFFFF, 0x0000, 14), 0xDEFB);
    // The one-word spread form equals the per-channel rule for every pair of
    // channel values at every level: no channel carries into another.
    for (uint32_t level = 0; level <= 16; ++level) {
        for (uint32_t s = 0; s < 64; ++s) {
            for (uint32_t d = 0; d < 64; ++d) {
                // Red and blue are set together with green empty, and the next check sets green
                // alone. A bit carried out of a channel would land in bits that ought to be zero,
                // where the comparison sees it.
                uint32_t rb_s = (s & 31) << 11 | (s & 31), rb_d = (d & 31) << 11 | (d & 31);
                ASSERT_EQ(rt::blend565(rb_s, rb_d, level), ref::blend(rb_s, rb_d, level)) << level;
                ASSERT_EQ(rt::blend565(s << 5, d << 5, level), ref::blend(s << 5, d << 5, level)) << level;
            }
        }
    }
}

TEST(Colour, CapabilitiesAndStubs) {
    // The table is indexed by the capability number. Entry 1 answers with a pixel format and the
    // others with 0 or 1; numbers outside the table, negative ones too, answer 0.
    const uint32_t expected[17] = {0, PF_RGB565, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0};
    for (int32_t n = 0; n <= 16; ++n) {
        EXPECT_EQ(gfx_get_capability(n), expected[n]) << n;
    }
    EXPECT_EQ(gfx_get_capability(-5), 0u);
    EXPECT_EQ(gfx_get_capability(1000), 0u);
    int x = 0;
    // The stub checks its argument before it answers, so null gives STATUS_BAD_ARGUMENT and not
    // STATUS_UNSUPPORTED.
    EXPECT_EQ(gfx_stub_unsupported(&x), STATUS_UNSUPPORTED);
    EXPECT_EQ(gfx_stub_unsupported(nullptr), STATUS_BAD_ARGUMENT);
    gfx_stub_nop(&x);
    gfx_stub_nop(nullptr);
}

// ---- Drawing. --------------------------------------------------------------------

// Fill alpha by mode: the colour's alpha in mode 1, the global alpha in
// mode 2, their rounded product in mode 3, opaque in mode 0; level 0 draws
// nothing, level 15 stores, others blend.
TEST(Fill, AlphaByModeAndLevel) {
    // The level is the top four bits of the alpha, so 0x0F draws nothing and 0xF0 already stores.
    // In mode 3, 0x80 times 0x80 over 255 rounds to 0x40, which is level 4: white over black then
    // gives red and blue (124 + 8) / 16 = 8 and green 252 / 16 = 15, packed as 0x41E8.
    struct {
        uint32_t flags, global, colour;
        uint32_t pixel;
    } const cases[] = {
        {GFX_PIXEL_ALPHA, 0, 0x0FFFFFFF, 0},
        {GFX_PIXEL_ALPHA, 0, 0xF0FFFFFF, 0xFFFF},
        {GFX_PIXEL_ALPHA, 0, 0x80FFFFFF, 0x83F0},
        {GFX_PIXEL_ALPHA, 0, 0x10FFFFFF, 0x1062},
        {GFX_GLOBAL_ALPHA, 0x80, 0x00FFFFFF, 0x83F0},
        {GFX_GLOBAL_ALPHA, 0x0F, 0xFFFFFFFF, 0},
        {0, 0, 0x00FFFFFF, 0xFFFF},
        {3, 0x80, 0x80FFFFFF, 0x41E8},
        {3, 0xFF, 0xFFFFFFFF, 0xFFFF},
        {3, 0, 0xFFFFFFFF, 0},
    };
    for (const auto &c : cases) {
        // A new canvas for each case keeps the destination black, which the blended values in the
        // table depend on.
        Canvas canvas(3, 1);
        canvas.context.flags = c.flags;
        canvas.context.global_alpha = c.global;
        EXPECT_EQ(gfx_fill_rect(&canvas.context, 0, 0, 3, 1, c.colour), 0);
        EXPECT_EQ(canvas.rows()[0], std::vector<uint32_t>(3, c.pixel)) << std::hex << c.flags << " " << c.colour;
    }
}

// A fill covers x <= X < x + w, y <= Y < y + h inside the clip, and
// nothing else; a rectangle ending where the clip starts writes nothing.
TEST(Fill, ClipEdges) {
    // The clip set below covers columns 1 to 4 and rows 1 and 2 of a 6 x 4 surface. Starting at -2
    // with width 3 ends after column 0, just short of it. At 0x7FFFFFF0 with width 0x7FFFFFFF the
    // right edge does not fit in 32 signed bits, and a wrapped sum would turn negative. INT32_MIN
    // plus 0x7FFFFFFF is -1, so that rectangle ends left of the surface.
    struct {
        const char *name;
        int32_t x, y, w, h;
        const char *rows[4];
    } const cases[] = {
        {"inside", 2, 1, 2, 1, {"......", "..##..", "......", "......"}},
        {"right edge on the clip's left", -2, 1, 3, 2, {"......", "......", "......", "......"}},
        {"bottom edge on the clip's top", 1, -1, 3, 2, {"......", "......", "......", "......"}},
        {"past every side", -5, -5, 20, 20, {"......", ".####.", ".####.", "......"}},
        {"negative width", 4, 1, -2, 2, {"......", "......", "......", "......"}},
        {"zero height", 1, 1, 3, 0, {"......", "......", "......", "......"}},
        {"overlapping the right", 3, 2, 9, 1, {"......", "......", "...##.", "......"}},
        {"near the 32-bit limits", 0x7FFFFFF0, 0, 0x7FFFFFFF, 9, {"......", "......", "......", "......"}},
        {"from the far left", INT32_MIN, 1, 0x7FFFFFFF, 1, {"......", "......", "......", "......"}},
    };
    for (const auto &c : cases) {
        Canvas canvas(6, 4);
        image_set_clip(&canvas.context.surface, 1, 1, 4, 2);
        // A rectangle that is empty or wholly clipped away is not an error: each case returns 0,
        // whether or not it wrote a pixel.
        EXPECT_EQ(gfx_fill_rect(&canvas.context, c.x, c.y, c.w, c.h, 0xFFFFFFFF), 0) << c.name;
        const Canvas::Rows drawn = canvas.rows();
        for (uint32_t y = 0; y < 4; ++y) {
            // The row is turned into text in the table's own notation, so a failed comparison
            // prints the shape that was drawn. Any nonzero pixel counts as covered.
            std::string got;
            for (uint32_t v : drawn[y]) {
                got += v != 0 ? '#' : '.';
            }
            EXPECT_EQ(got, c.rows[y]) << c.name << ", row " << y;
        }
    }
}

// Clips are stored unchecked; drawing bounds them by the surface, so no
// clip, however large, leads a write outside the pixel buffer.
TEST(Fill, ClipLargerThanTheSurfaceStaysInside) {
    // Both row orders are tried because a row index outside the surface runs off opposite ends of
    // the buffer when the pitch is negative.
    for (int bottom_up = 0; bottom_up < 2; ++bottom_up) {
        TrackingAllocator a;
        Rng rng(1);
        GuardedImage surface(PF_RGB565, 5, 3, rng, 2, bottom_up != 0);
        GfxContext context;
        gfx_context_create(&context, a);
        // The surface's description is copied before the clip is set, since the copy brings the
        // source's clip along and would overwrite one set earlier.
        image_copy_desc(&context.surface, &surface.image());
        image_set_clip(&context.surface, -1000, -1000, 0x7FFFFFFF, 0x7FFFFFFF);
        EXPECT_EQ(gfx_fill_rect(&context, -50, -50, 500, 500, 0xFF123456), 0);
        // The source gets an oversized clip too, so the draw has to bound both images. At position
        // (-7, -9) the surface's pixel (0, 0) takes image pixel (7, 9), and the 40 x 40 image
        // still covers the whole 5 x 3 surface.
        GuardedImage image(PF_RGB565, 40, 40, rng);
        image.image().clip_x = image.image().clip_y = -100;
        image.image().clip_w = image.image().clip_h = 1000;
        EXPECT_EQ(gfx_draw_image(&context, -7, -9, &image.image()), 0);
        EXPECT_TRUE(surface.guard_intact());
        gfx_context_destroy(&context);
    }
}

// The clamp a clip setter applies: the part of the clip inside the surface.
TEST(Fill, ClipClampedToTheSurface) {
    // The surface is 6 x 4. A clip at (4, 2) of size 9 x 9 keeps 6 - 4 = 2 columns and 4 - 2 = 2
    // rows. When nothing is left, as with a clip starting at column 6 or a negative width, all
    // four fields become zero, not just the size. INT32_MIN plus INT32_MAX is -1, so that clip
    // ends before the surface.
    struct {
        int32_t x, y, w, h;
        int32_t clamped[4];
    } const cases[] = {
        {1, 1, 2, 2, {1, 1, 2, 2}},
        {-5, -5, 100, 100, {0, 0, 6, 4}},
        {4, 2, 9, 9, {4, 2, 2, 2}},
        {6, 0, 3, 3, {0, 0, 0, 0}},
        {0, 0, -1, 4, {0, 0, 0, 0}},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {0, 0, 0, 0}},
        {-2, -2, INT32_MAX, INT32_MAX, {0, 0, 6, 4}},
    };
    for (const auto &c : cases) {
        ImageRec surface{};
        // The pixel pointer may be null here because the clamp works from the width and height
        // alone.
        image_set_pixels(&surface, 6, 4, 6, nullptr);
        image_set_clip(&surface, c.x, c.y, c.w, c.h);
        rt::clamp_surface_clip(&surface);
        EXPECT_EQ(std::vector<int32_t>({surface.clip_x, surface.clip_y, surface.clip_w, surface.clip_h}),
                  std::vector<int32_t>(c.clamped, c.clamped + 4))
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

// The render hook is offered every job first: 0 means done, exactly 0x80
// hands the job to software, anything else is a failure returned as it is.
// The fill hook gets the key word, the rectangle, the colour and the
// context; the image hook the key word, the position, the image, the mask
// the mode keeps and the alpha of the mode.
TEST(RenderHook, AnswerRuleForFillsAndImages) {
    // The answer 0x8080 contains the bit of 0x80 yet must come back as a failure, so the hook's
    // answer has to be compared for equality and not tested as a bit. When the hook says 0 the
    // canvas stays black, which shows that software did not draw the job a second time.
    struct {
        rt_status answer, status;
        bool drawn;
    } const cases[] = {{0, 0, false}, {STATUS_UNSUPPORTED, 0, true}, {0x8080, 0x8080, false}, {1, 1, false}};
    Rng rng(2);
    GuardedImage image(PF_RGB565, 2, 1, rng);
    // A white pixel, with a mask value of 255 over it, guarantees that a software draw leaves
    // something nonzero to find in both image modes.
    image.set(0, 0, 0xFFFF);
    image.image().clip_w = image.image().clip_h = 100;
    GuardedImage mask(PF_ALPHA8, 2, 1, rng);
    mask.set(0, 0, 255);
    for (const auto &c : cases) {
        // Entry 0 is a fill, entry 1 an image under global alpha and entry 2 the same image under
        // pixel alpha. Together they cover both callbacks and both ways of treating the mask.
        for (int entry = 0; entry < 3; ++entry) {
            SCOPED_TRACE(::testing::Message() << "answer " << c.answer << ", entry " << entry);
            Canvas canvas(4, 2);
            Journal journal;
            testkit::RecordingRenderHook hook(journal);
            hook.fill_rect_answer = hook.draw_image_answer = c.answer;
            gfx_set_render_hook(&canvas.context, hook.record());
            // The hook receives the key word as stored, enable byte and colour in one argument, so
            // the expected entries repeat it unsplit.
            canvas.context.color_key = 0x01001234;
            canvas.context.global_alpha = 0x77;
            rt_status status;
            testkit::Entry expected;
            if (entry == 0) {
                status = gfx_fill_rect(&canvas.context, 1, 0, 3, 2, 0xFF00FF00);
                // The fill hook gets the colour as the caller passed it. The global alpha of 0x77
                // is not among its arguments; a hook that needs it reads it from the context.
                expected = {"RenderHook.fill_rect", {0x01001234, 1, 0, 3, 2, 0xFF00FF00, word(&canvas.context)}};
            } else if (entry == 1) {
                canvas.context.flags = GFX_GLOBAL_ALPHA;  // mask dropped, global alpha
                status = gfx_draw_image_masked(&canvas.context, 1, 1, &image.image(), &mask.image());
                expected = {"RenderHook.draw_image",
                            {0x01001234, 1, 1, word(&image.image()), 0, 0x77, word(&canvas.context)}};
            } else {
                canvas.context.flags = GFX_PIXEL_ALPHA;  // mask kept, opaque
                status = gfx_draw_image_masked(&canvas.context, 1, 1, &image.image(), &mask.image());
                expected = {"RenderHook.draw_image",
                            {0x01001234, 1, 1, word(&image.image()), word(&mask.image()), 255, word(&canvas.context)}};
            }
            EXPECT_EQ(status, c.status);
            // The assertion has to stop the case here, because back() on an empty journal is
            // undefined.
            ASSERT_FALSE(journal.entries().empty());
            EXPECT_EQ(journal.entries().back(), expected);
            bool drawn = false;
            for (const auto &row : canvas.rows()) {
                for (uint32_t v : row) {
                    drawn = drawn || v != 0;
                }
            }
            EXPECT_EQ(drawn, c.drawn);
        }
    }
}

// The statuses of the image path, in the order the checks run.
TEST(DrawImage, Statuses) {
    Rng rng(3);
    GuardedImage rgb(PF_RGB565, 2, 2, rng);
    GuardedImage index(PF_INDEX8, 2, 2, rng);
    GuardedImage alpha(PF_ALPHA8, 2, 2, rng);
    GuardedImage not_a_mask(PF_ALPHA8, 2, 2, rng);
    // A mask format needs the bits 0x0100 and 0x1000 together. 0x0101 has only the first, so this
    // record must be refused as a mask although it describes the same kind of storage.
    not_a_mask.image().format = 0x0101;
    // Copying the record shares the description and not the pixels, so clearing a field here
    // leaves the original image usable for the other cases.
    ImageRec no_pixels = rgb.image();
    no_pixels.pixels = nullptr;
    ImageRec mask_width_0 = alpha.image();
    mask_width_0.width = 0;
    // Several cases break two rules at once to pin the order. An image without pixels returns 0
    // although the surface has none either, so the image is looked at first. A wrong surface
    // format is reported even at level 0, and level 0 (alpha 15) returns 0 before the missing
    // surface pixels are noticed.
    struct {
        const char *name;
        uint32_t flags, global;
        uint32_t surface_format;
        bool surface_pixels;
        const ImageRec *image, *mask;
        rt_status status;
        bool drawn;
    } const cases[] = {
        {"no image", 0, 0, PF_RGB565, true, nullptr, nullptr, STATUS_BAD_ARGUMENT, false},
        {"image without pixels", 0, 0, PF_RGB565, false, &no_pixels, nullptr, 0, false},
        {"surface not RGB565", 0, 0, PF_RGB555, true, &rgb.image(), nullptr, STATUS_UNSUPPORTED, false},
        {"surface not RGB565 at level 0", GFX_GLOBAL_ALPHA, 0, PF_INDEX8, true, &rgb.image(), nullptr,
         STATUS_UNSUPPORTED, false},
        {"level 0", GFX_GLOBAL_ALPHA, 15, PF_RGB565, false, &rgb.image(), nullptr, 0, false},
        {"surface without pixels", 0, 0, PF_RGB565, false, &rgb.image(), nullptr, 0x22, false},
        {"index image without palette", 0, 0, PF_RGB565, true, &index.image(), nullptr, 0x22, false},
        {"mask image drawn as an image", 0, 0, PF_RGB565, true, &alpha.image(), nullptr, STATUS_UNSUPPORTED, false},
        {"non-mask mask, pixel alpha", GFX_PIXEL_ALPHA, 0, PF_RGB565, true, &rgb.image(), &not_a_mask.image(),
         STATUS_UNSUPPORTED, false},
        {"non-mask mask, ignored in mode 0", 0, 0, PF_RGB565, true, &rgb.image(), &not_a_mask.image(), 0, true},
        {"mask of width 0 dropped", GFX_PIXEL_ALPHA, 0, PF_RGB565, true, &rgb.image(), &mask_width_0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(3, 3);
        canvas.context.flags = c.flags;
        canvas.context.global_alpha = c.global;
        canvas.context.surface.format = c.surface_format;
        if (!c.surface_pixels) {
            canvas.context.surface.pixels = nullptr;
        }
        EXPECT_EQ(gfx_draw_image_masked(&canvas.context, 0, 0, c.image, c.mask), c.status);
        // The pixels are read through canvas.surface and not through the context, whose format or
        // pixel pointer the case may have changed.
        bool drawn = canvas.surface.get(0, 0) != 0 || canvas.surface.get(1, 1) != 0;
        EXPECT_EQ(drawn, c.drawn);
    }
    EXPECT_EQ(gfx_draw_image(nullptr, 0, 0, &rgb.image()), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(gfx_draw_image_masked(nullptr, 0, 0, &rgb.image(), nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(gfx_fill_rect(nullptr, 0, 0, 1, 1, 0), STATUS_BAD_ARGUMENT);
    Canvas canvas(2, 2);
    // A fill checks the format as well as the pixels. The colour is fully opaque, so level 0
    // cannot end the call early, and the format is put back before the pixels are removed so that
    // the second check is the one reached.
    canvas.context.surface.format = PF_RGB555;
    EXPECT_EQ(gfx_fill_rect(&canvas.context, 0, 0, 1, 1, 0xFFFFFFFF), STATUS_UNSUPPORTED);
    canvas.context.surface.format = PF_RGB565;
    canvas.context.surface.pixels = nullptr;
    EXPECT_EQ(gfx_fill_rect(&canvas.context, 0, 0, 1, 1, 0xFFFFFFFF), 0x22);
}

// Mode 1 draws an image opaquely (its alpha is 255); mode 2 with global
// alpha 0x10 blends at level 1.
TEST(DrawImage, ImageAlphaByMode) {
    Rng rng(4);
    GuardedImage white(PF_RGB565, 1, 1, rng);
    white.set(0, 0, 0xFFFF);
    // With pixel alpha the global value of 0x10 is ignored and white is stored whole. Under global
    // alpha 0x10, 0x80 and 0xF0 are levels 1, 8 and 15, the last being a plain store. Mode 0 stays
    // opaque even with a global alpha of 0.
    struct {
        uint32_t flags, global, pixel;
    } const cases[] = {
        {GFX_PIXEL_ALPHA, 0x10, 0xFFFF},
        {GFX_GLOBAL_ALPHA, 0x10, 0x1062},
        {GFX_GLOBAL_ALPHA, 0x80, 0x83F0},
        {GFX_GLOBAL_ALPHA, 0xF0, 0xFFFF},
        {0, 0, 0xFFFF},
    };
    for (const auto &c : cases) {
        Canvas canvas(1, 1);
        canvas.context.flags = c.flags;
        canvas.context.global_alpha = c.global;
        EXPECT_EQ(gfx_draw_image(&canvas.context, 0, 0, &white.image()), 0);
        EXPECT_EQ(canvas.surface.get(0, 0), c.pixel) << c.flags << " " << c.global;
    }
}

}  // namespace
