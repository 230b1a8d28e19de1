// Transformed drawing: the fixed-point helpers, the builders and their
// resampling (against the plain model, on sizes and sources the small random
// jobs do not reach), and the entry's own rules: anchors, mirrors, the
// generated mask, temporaries and the render hook's part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/gfx_context.h"
#include "graphics/reference_raster.h"
#include "graphics/resample.h"
#include "graphics/transform.h"
#include "support/canvas.h"
#include "support/image_compare.h"
#include "support/journal.h"
#include "support/oom_sweep.h"
#include "support/plugin_doubles.h"
#include "support/surfaces.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::Canvas;
using testkit::GuardedImage;
using testkit::Rng;
using testkit::TrackingAllocator;

// ---- Fixed point. -----------------------------------------------------------

TEST(FixedPoint, SineAtTheQuadrantBoundariesAndBetween) {
    struct {
        int32_t angle, sine;
    } const cases[] = {
        {0, 0},        {256, 1567}, {512, 2896}, {1024, 4096},   {2048, 0},
        {3072, -4096}, {4095, -6},  {4096, 0},   {-1024, -4096}, {4096 + 1024, 4096},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fx_sin(c.angle), c.sine) << c.angle;
    }
    EXPECT_EQ(fx_cos(0), 4096);
    EXPECT_EQ(fx_cos(1024), 0);
    EXPECT_EQ(fx_cos(2048), -4096);
    EXPECT_EQ(fx_cos(3072), 0);
    EXPECT_EQ(fx_cos(0x7FFFFFFF), fx_sin(static_cast<int32_t>(0x7FFFFFFFu + 1024u)));
}

TEST(FixedPoint, SineStaysWithinOneAndAHalfOf4096thOfTheTrueSine) {
    double worst = 0;
    for (int32_t a = 0; a < 4096; ++a) {
        double truth = 4096.0 * std::sin(2 * 3.14159265358979323846 * a / 4096);
        worst = std::max(worst, std::fabs(fx_sin(a) - truth));
        EXPECT_EQ(fx_sin(a), ref::sine(a)) << a;
    }
    EXPECT_LE(worst, 1.5);
}

TEST(FixedPoint, Q12ProductsRoundTowardZero) {
    struct {
        int32_t a, b, product;
    } const cases[] = {
        {4096, 4096, 4096},
        {6000, 3000, 4394},
        {-6000, 3000, -4394},
        {6000, -3000, -4394},
        {-6000, -3000, 4394},
        {1, 4095, 0},
        {-1, 4095, 0},
        {-18, 256, -1},
        {0x7FFFFFFF, 4096, 0x7FFFFFFF},
        {INT32_MIN, 4096, INT32_MIN},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fx_mul_q12(c.a, c.b), c.product) << c.a << " x " << c.b;
        if (c.b >= 0) {
            EXPECT_EQ(fx_mul_q12_nonneg(c.a, c.b), c.product) << c.a << " x " << c.b;
        }
    }
}

TEST(FixedPoint, NextPowerOfTwo) {
    struct {
        uint32_t n, pow2;
    } const cases[] = {
        {0, 0},           {1, 2},           {2, 2},     {3, 4},
        {255, 256},       {256, 256},       {257, 512}, {0x80000000u, 0x80000000u},
        {0x80000001u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(next_pow2(c.n), c.pow2) << c.n;
    }
}

TEST(FixedPoint, StubCreateImageDeclines) {
    rt_status status = 0;
    EXPECT_EQ(gfx_stub_create_image(nullptr, PF_RGB565, 0, 4, 4, &status), nullptr);
    EXPECT_EQ(status, STATUS_UNSUPPORTED);
    EXPECT_EQ(gfx_stub_create_image(nullptr, PF_RGB565, 0, 4, 4, nullptr), nullptr);
}

TEST(Resample, FetchQuadRepeatsTheLastColumnAndRow) {
    // 3 x 2 bytes, pitch 4.
    const uint8_t src[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    struct {
        int32_t x, y;
        uint32_t quad[4];
    } const cases[] = {
        {0, 0, {1, 2, 4, 5}},
        {2, 0, {3, 3, 6, 6}},
        {1, 1, {5, 6, 5, 6}},
        {2, 1, {6, 6, 6, 6}},
    };
    for (const auto &c : cases) {
        uint32_t out[4];
        rt::resample_fetch_quad_clamped(src, c.x, c.y, 3, 2, 4, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(c.quad, c.quad + 4)) << c.x << "," << c.y;
    }
    uint32_t out[4];
    rt::resample_fetch_quad(src, 1, 0, 4, out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{2, 3, 5, 6}));
}

// ---- Builders against the model. ----------------------------------------------

// A source image of the given format with random pixels (and palette).
struct Source {
    GuardedImage pixels;
    std::vector<uint16_t> palette;

    Source(uint32_t format, uint32_t w, uint32_t h, Rng &rng, bool bottom_up)
        : pixels(format, w, h, rng, rng.below(4), bottom_up) {
        if (format == PF_INDEX8) {
            palette.resize(256);
            for (uint16_t &p : palette) {
                p = static_cast<uint16_t>(rng.u32());
            }
            image_set_palette(&pixels.image(), 256, palette.data());
        }
        if (image_format_is_mask(format) && rng.chance(40)) {
            // Masks are mostly runs of 0 and 255.
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    pixels.set(x, y, (x / 3 + y / 2) % 3 == 0 ? 0 : 255);
                }
            }
        }
    }
};

// A region inside an sw x sh source.
void random_region(Rng &rng, uint32_t sw, uint32_t sh, ref::Turn &turn) {
    turn.region_x = static_cast<int32_t>(rng.below(sw));
    turn.region_y = static_cast<int32_t>(rng.below(sh));
    turn.region_w = 1 + rng.below(sw - static_cast<uint32_t>(turn.region_x));
    turn.region_h = 1 + rng.below(sh - static_cast<uint32_t>(turn.region_y));
}

// image_create_rotated's w x h copy of src against the model's.
::testing::AssertionResult rotated_matches_model(TrackingAllocator &a, const ImageRec &src, uint32_t w, uint32_t h,
                                                 const ref::Turn &turn, const std::string &name) {
    rt_status status = 0;
    ImageRec *copy =
        image_create_rotated(nullptr, a, &src, w, h, turn.region_x, turn.region_y, turn.region_w, turn.region_h,
                             turn.rotate, turn.sine, turn.cosine, turn.background, nullptr, &status);
    ref::Built expected = ref::build(src, w, h, &turn);
    if (copy == nullptr || expected.status != 0) {
        if (copy != nullptr) {
            image_free_pixels(copy);
            image_destroy(copy);
        }
        return ::testing::AssertionFailure() << "status " << status << ", model " << expected.status;
    }
    ::testing::AssertionResult same = testkit::same_pixels(name, expected.copy->image, *copy);
    image_free_pixels(copy);
    image_destroy(copy);
    return same;
}

// The builders' output for random sources, sizes, regions and turns, with
// destinations wide enough for the row-bounds search and targets whose rows
// are longer than needed.
TEST(Builders, MatchTheModelOnLargerSizesRegionsAndTargets) {
    TrackingAllocator a;
    Rng rng(0xB111D);
    const uint32_t formats[] = {PF_RGB565, PF_INDEX8, PF_ALPHA8, PF_MASK8};
    for (int job = 0; job < 300; ++job) {
        uint32_t format = rng.pick(formats);
        uint32_t sw = 1 + rng.below(40), sh = 1 + rng.below(40);
        Source source(format, sw, sh, rng, rng.chance(30));
        const ImageRec &src = source.pixels.image();
        uint32_t w = 1 + rng.below(100), h = 1 + rng.below(60);
        bool turned = rng.chance(70);
        ref::Turn turn{};
        if (turned) {
            random_region(rng, sw, sh, turn);
            if (rng.chance(50)) {
                turn = {0, 0, sw, sh, false, 0, 0, 0};
            }
            turn.rotate = rng.chance(80);
            int32_t angle = static_cast<int32_t>(rng.below(4096));
            turn.sine = rng.chance(70) ? fx_sin(angle) : rng.range(-6000, 6000);
            turn.cosine = rng.chance(70) ? fx_cos(angle) : rng.range(-6000, 6000);
            turn.background = rng.u32();
        }
        uint32_t copy_format = format == PF_INDEX8 ? uint32_t{PF_RGB565} : format;
        bool with_target = rng.chance(30);
        GuardedImage target(copy_format, w + rng.below(3), h + rng.below(3), rng, 1 + rng.below(3), rng.chance(30));
        SCOPED_TRACE(::testing::Message()
                     << "job " << job << ": format 0x" << std::hex << format << std::dec << " " << sw << "x" << sh
                     << " -> " << w << "x" << h << " turned " << turned << " region " << turn.region_x << ","
                     << turn.region_y << " " << turn.region_w << "x" << turn.region_h << " rotate " << turn.rotate
                     << " sin " << turn.sine << " cos " << turn.cosine);
        rt_status status = 0x7777;
        ImageRec *copy =
            turned ? image_create_rotated(nullptr, a, &src, w, h, turn.region_x, turn.region_y, turn.region_w,
                                          turn.region_h, turn.rotate, turn.sine, turn.cosine, turn.background,
                                          with_target ? &target.image() : nullptr, &status)
                   : image_create_resized(nullptr, a, &src, w, h, with_target ? &target.image() : nullptr, &status);
        ref::Built expected = ref::build(src, w, h, turned ? &turn : nullptr);
        ASSERT_EQ(expected.status, 0);
        ASSERT_NE(copy, nullptr) << status;
        EXPECT_EQ(status, 0x7777) << "a success leaves the status alone";
        EXPECT_EQ(copy->format, copy_format);
        EXPECT_EQ(copy->clip_w, static_cast<int32_t>(w));
        EXPECT_EQ(copy->clip_h, static_cast<int32_t>(h));
        ImageRec area = *copy;  // the w x h samples, of a target too
        area.width = w;
        area.height = h;
        ASSERT_TRUE(testkit::same_pixels("builder_job_" + std::to_string(job), expected.copy->image, area));
        if (with_target) {
            EXPECT_EQ(copy, &target.image());
            EXPECT_TRUE(target.guard_intact());
        } else {
            image_free_pixels(copy);
            image_destroy(copy);
        }
        ASSERT_TRUE(source.pixels.guard_intact());
    }
    EXPECT_EQ(a.live_blocks(), 0u);
}

// Sources too large for 32-bit positions: 2048 pixels a side when scaling,
// width + height 1024 when turning. The runtime computes those in 64 bits;
// the model always does.
TEST(Builders, SourcesBeyondThe32BitPositionsMatchTheModel) {
    TrackingAllocator a;
    Rng rng(0x64B17);
    struct {
        uint32_t format, sw, sh, w, h;
        bool turned;
        int32_t angle;
    } const cases[] = {
        {PF_RGB565, 2100, 3, 9, 3, false, 0},      {PF_ALPHA8, 3, 4200, 3, 11, false, 0},
        {PF_RGB565, 5000, 2, 7, 2, false, 0},      {PF_RGB565, 1, 1100, 5, 60, true, 300},
        {PF_INDEX8, 700, 400, 40, 30, true, 1500}, {PF_ALPHA8, 1030, 2, 50, 3, true, 4000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h);
        Source source(c.format, c.sw, c.sh, rng, false);
        const ImageRec &src = source.pixels.image();
        ref::Turn turn{0, 0, c.sw, c.sh, true, fx_sin(c.angle), fx_cos(c.angle), 0x12345678};
        rt_status status = 0;
        ImageRec *copy = c.turned ? image_create_rotated(nullptr, a, &src, c.w, c.h, 0, 0, c.sw, c.sh, 1, turn.sine,
                                                         turn.cosine, turn.background, nullptr, &status)
                                  : image_create_resized(nullptr, a, &src, c.w, c.h, nullptr, &status);
        ASSERT_NE(copy, nullptr) << status;
        ref::Built expected = ref::build(src, c.w, c.h, c.turned ? &turn : nullptr);
        ASSERT_EQ(expected.status, 0);
        EXPECT_TRUE(testkit::same_pixels("large_source_" + std::to_string(c.sw), expected.copy->image, *copy));
        image_free_pixels(copy);
        image_destroy(copy);
    }
}

// Rotate flag 0 only scales the region: sine and cosine are not read, so
// any value is accepted and leaves the samples as they are, also on sources
// tall or wide enough that sine or cosine times a row offset would not fit
// 32 bits.
TEST(Builders, ScalingOnlyIgnoresSineAndCosineOnTallAndWideSources) {
    TrackingAllocator a;
    Rng rng(0x5CA1E);
    struct {
        uint32_t format, sw, sh, w, h;
        int32_t sine, cosine;
    } const cases[] = {
        {PF_RGB565, 4, 600, 4, 600, 4096, 0},
        {PF_ALPHA8, 4, 600, 3, 250, -4096, 4096},
        {PF_RGB565, 600, 4, 600, 4, 0, 4096},
        {PF_INDEX8, 900, 3, 700, 5, 4096, -4096},
        {PF_MASK8, 2, 3000, 2, 90, INT32_MIN, INT32_MAX},
        {PF_RGB565, 3000, 2, 95, 2, INT32_MAX, INT32_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h << " sin " << c.sine << " cos " << c.cosine);
        Source source(c.format, c.sw, c.sh, rng, false);
        const ImageRec &src = source.pixels.image();
        // The whole source, and a region away from its top-left corner.
        const ref::Turn turns[] = {{0, 0, c.sw, c.sh, false, c.sine, c.cosine, 0x2468ACE0},
                                   {1, 1, c.sw - 1, c.sh - 1, false, c.sine, c.cosine, 0x2468ACE0}};
        for (const ref::Turn &turn : turns) {
            EXPECT_TRUE(rotated_matches_model(a, src, c.w, c.h, turn,
                                              "scaling_only_" + std::to_string(c.sw) + "x" + std::to_string(c.sh)));
        }
    }
    EXPECT_EQ(a.live_blocks(), 0u);
}

// Seeded jobs on tall and wide sources (up to 3000 pixels on the long side),
// turning or only scaling, with sine and cosine from the whole 32-bit range
// when only scaling; seeds of their own.
TEST(Builders, TallAndWideSourcesMatchTheModel) {
    TrackingAllocator a;
    Rng rng(0x7A11);
    const uint32_t formats[] = {PF_RGB565, PF_INDEX8, PF_ALPHA8, PF_MASK8};
    for (int job = 0; job < 60; ++job) {
        uint32_t format = rng.pick(formats);
        uint32_t long_side = 500 + rng.below(2501), short_side = 1 + rng.below(6);
        bool tall = rng.chance(50);
        uint32_t sw = tall ? short_side : long_side, sh = tall ? long_side : short_side;
        Source source(format, sw, sh, rng, rng.chance(30));
        const ImageRec &src = source.pixels.image();
        uint32_t w = 1 + rng.below(tall ? 8 : 120), h = 1 + rng.below(tall ? 120 : 8);
        ref::Turn turn{0, 0, sw, sh, rng.chance(30), 0, 0, rng.u32()};
        if (rng.chance(50)) {
            random_region(rng, sw, sh, turn);
        }
        if (turn.rotate) {
            int32_t angle = static_cast<int32_t>(rng.below(4096));
            turn.sine = fx_sin(angle);
            turn.cosine = fx_cos(angle);
        } else {
            const int32_t q12[] = {4096, -4096, 2896, -2896, 4095};
            turn.sine = rng.chance(60) ? rng.pick(q12) : static_cast<int32_t>(rng.u32());
            turn.cosine = rng.chance(60) ? rng.pick(q12) : static_cast<int32_t>(rng.u32());
        }
        SCOPED_TRACE(::testing::Message()
                     << "job " << job << ": format 0x" << std::hex << format << std::dec << " " << sw << "x" << sh
                     << " -> " << w << "x" << h << " region " << turn.region_x << "," << turn.region_y << " "
                     << turn.region_w << "x" << turn.region_h << " rotate " << turn.rotate << " sin " << turn.sine
                     << " cos " << turn.cosine);
        ASSERT_TRUE(rotated_matches_model(a, src, w, h, turn, "tall_wide_job_" + std::to_string(job)));
    }
    EXPECT_EQ(a.live_blocks(), 0u);
}

// What the builders refuse, and that nothing is left behind.
TEST(Builders, RefusalsAndTheirStatuses) {
    TrackingAllocator a;
    Rng rng(7);
    GuardedImage rgb(PF_RGB565, 4, 4, rng);
    GuardedImage alpha(PF_ALPHA8, 4, 4, rng);
    GuardedImage small_target(PF_RGB565, 3, 4, rng);
    GuardedImage mask_target(PF_MASK8, 4, 4, rng);
    GuardedImage raw(PF_ALPHA8, 4, 4, rng);
    raw.image().format = PF_RAW;
    ImageRec no_pixels = rgb.image();
    no_pixels.pixels = nullptr;
    ImageRec zero_pitch = rgb.image();
    zero_pitch.pitch = 0;
    ImageRec target_no_pixels = rgb.image();
    target_no_pixels.pixels = nullptr;
    struct {
        const char *name;
        const ImageRec *source;
        uint32_t w, h;
        ImageRec *target;
        rt_status status;  // 0: builds
    } const cases[] = {
        {"null source", nullptr, 4, 4, nullptr, STATUS_BAD_ARGUMENT},
        {"width 0", &rgb.image(), 0, 4, nullptr, STATUS_RANGE},
        {"height 0", &rgb.image(), 4, 0, nullptr, STATUS_RANGE},
        {"raw bytes", &raw.image(), 4, 4, nullptr, 0x84},
        {"target of another format", &rgb.image(), 4, 4, &alpha.image(), 0x84},
        {"target too narrow", &rgb.image(), 4, 4, &small_target.image(), STATUS_RANGE},
        {"target without pixels", &rgb.image(), 4, 4, &target_no_pixels, STATUS_RANGE},
        {"source without pixels", &no_pixels, 4, 4, nullptr, STATUS_NULL_NODE},
        {"source pitch 0", &zero_pitch, 4, 4, nullptr, STATUS_NULL_NODE},
        {"mask into a mask target of the other kind", &alpha.image(), 4, 4, &mask_target.image(), 0},
    };
    for (const auto &c : cases) {
        for (int turned = 0; turned < 2; ++turned) {
            SCOPED_TRACE(::testing::Message() << c.name << (turned ? ", turned" : ", resized"));
            rt_status status = 0;
            ImageRec *copy = turned ? image_create_rotated(nullptr, a, c.source, c.w, c.h, 0, 0, 4, 4, 1, 1000, 3000, 0,
                                                           c.target, &status)
                                    : image_create_resized(nullptr, a, c.source, c.w, c.h, c.target, &status);
            if (c.status == 0) {
                EXPECT_EQ(copy, c.target);
                EXPECT_EQ(copy->format, uint32_t{PF_MASK8}) << "a target keeps its own format";
            } else {
                EXPECT_EQ(copy, nullptr);
                EXPECT_EQ(status, c.status);
            }
            EXPECT_EQ(a.live_blocks(), 0u);
        }
    }
    // No allocator; no status out at all.
    rt_status status = 0;
    EXPECT_EQ(image_create_resized(nullptr, nullptr, &rgb.image(), 4, 4, nullptr, &status), nullptr);
    EXPECT_EQ(status, STATUS_BAD_ARGUMENT);
    EXPECT_EQ(image_create_resized(nullptr, a, &rgb.image(), 4, 4, nullptr, nullptr), nullptr);
    EXPECT_EQ(image_create_rotated(nullptr, a, &rgb.image(), 4, 4, 0, 0, 4, 4, 1, 0, 4096, 0, nullptr, nullptr),
              nullptr);
    // A region reaching past the source, or starting outside it (also
    // before it), turning or only scaling.
    struct {
        int32_t x, y;
        uint32_t w, h;
    } const regions[] = {{1, 0, 4, 4},  {0, 4, 4, 1},  {-1, -2, 2, 2},
                         {-1, 0, 1, 1}, {0, -1, 1, 1}, {INT32_MIN, 0, 1, 1}};
    for (const auto &r : regions) {
        for (uint32_t rotate = 0; rotate < 2; ++rotate) {
            SCOPED_TRACE(::testing::Message()
                         << "region " << r.x << "," << r.y << " " << r.w << "x" << r.h << " rotate " << rotate);
            const ref::Turn turn{r.x, r.y, r.w, r.h, rotate != 0, 0, 4096, 0};
            EXPECT_EQ(ref::build(rgb.image(), 4, 4, &turn).status, STATUS_NULL_NODE) << "the model agrees";
            status = 0;
            EXPECT_EQ(image_create_rotated(nullptr, a, &rgb.image(), 4, 4, r.x, r.y, r.w, r.h, rotate, 0, 4096, 0,
                                           nullptr, &status),
                      nullptr);
            EXPECT_EQ(status, STATUS_NULL_NODE);
        }
    }
    EXPECT_EQ(a.live_blocks(), 0u);
}

// Every allocation of a build failing in turn: status 1 and nothing live.
TEST(Builders, OutOfMemoryAtEachAllocation) {
    Rng rng(9);
    GuardedImage source(PF_RGB565, 5, 3, rng);
    testkit::oom_sweep([&](TrackingAllocator &a) {
        rt_status status = 0;
        ImageRec *copy =
            image_create_rotated(nullptr, a, &source.image(), 7, 4, 0, 0, 5, 3, 1, 2000, 3000, 0, nullptr, &status);
        if (a.failures_injected() != 0) {
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(status, STATUS_NO_MEMORY);
        } else {
            ASSERT_NE(copy, nullptr);
            image_free_pixels(copy);
            image_destroy(copy);
        }
    });
}

// The copy's size is formed in 64 bits: a request that does not fit a
// size_t never reaches the allocator, and one that does is asked for whole.
TEST(Builders, LargeCopiesAreSizedWithoutWrapping) {
    struct Recorder {
        Allocator base;
        std::vector<uint64_t> sizes;
        static void *alloc(Allocator *self, size_t size) {
            Recorder *r = reinterpret_cast<Recorder *>(self);
            r->sizes.push_back(size);
            return size <= 256 ? std::malloc(size) : nullptr;  // refuse the pixel buffer
        }
        static void release(Allocator *, void *block) { std::free(block); }
    };
    static const AllocatorOps ops = {&Recorder::alloc, &Recorder::release};
    Recorder recorder{{&ops}, {}};
    Rng rng(3);
    GuardedImage source(PF_RGB565, 2, 2, rng);
    rt_status status = 0;
    EXPECT_EQ(image_create_resized(nullptr, &recorder.base, &source.image(), 0x10000, 0x10000, nullptr, &status),
              nullptr);
    EXPECT_EQ(status, STATUS_NO_MEMORY);
    ASSERT_GE(recorder.sizes.size(), 1u);  // the record
    if (sizeof(size_t) == 8) {
        ASSERT_EQ(recorder.sizes.size(), 2u);
        EXPECT_EQ(recorder.sizes[1], uint64_t{0x10000} * 0x10000 * 2);
    } else {
        EXPECT_EQ(recorder.sizes.size(), 1u) << "2^33 bytes cannot be asked for on a 32-bit machine";
    }
}

// ---- The entry. -----------------------------------------------------------------

// Columns of row y holding non-zero pixels, as [first, last]; -1 for none.
std::pair<int, int> drawn_columns(const Canvas &canvas, uint32_t y) {
    int first = -1, last = -1;
    const std::vector<uint32_t> row = canvas.rows()[y];
    for (uint32_t x = 0; x < row.size(); ++x) {
        if (row[x] != 0) {
            first = first < 0 ? static_cast<int>(x) : first;
            last = static_cast<int>(x);
        }
    }
    return {first, last};
}

GuardedImage solid(uint32_t w, uint32_t h, uint16_t colour, uint32_t flags, Rng &rng) {
    GuardedImage image(PF_RGB565, w, h, rng);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            image.set(x, y, colour);
        }
    }
    image.image().flags = flags;
    image.image().clip_w = 1000;
    image.image().clip_h = 1000;
    return image;
}

// The anchor keeps the untransformed image's anchor point: a 6 x 4 image at
// x = 5 scaled twice as wide comes out 12 wide, centred from x = 2, right-
// aligned from x = -1, left-aligned (also for anchor value 3) from x = 5.
TEST(Transformed, AnchorsKeepTheAnchorPoint) {
    struct {
        uint32_t anchor;
        int first, last;
    } const cases[] = {
        {0, 2, 13},
        {ANCHOR_RIGHT, 0, 10},
        {ANCHOR_LEFT, 5, 16},
        {ANCHOR_LEFT | ANCHOR_RIGHT, 5, 16},
    };
    for (const auto &c : cases) {
        Canvas canvas(20, 12);
        GuardedImage image = solid(6, 4, 0xFFFF, c.anchor | ANCHOR_TOP, canvas.rng);
        EXPECT_EQ(gfx_draw_image_transformed(&canvas.context, 5, 2, 8192, 4096, 0, 0, &image.image(), nullptr), 0);
        EXPECT_EQ(drawn_columns(canvas, 2), std::make_pair(c.first, c.last)) << "anchor " << c.anchor;
    }
    // Vertically: centred moves a doubled height up by half, the bottom anchor
    // by all of the growth.
    struct {
        uint32_t anchor;
        uint32_t top_row;
    } const vertical[] = {{0, 0}, {ANCHOR_BOTTOM, 0}, {ANCHOR_TOP, 4}, {ANCHOR_TOP | ANCHOR_BOTTOM, 4}};
    for (const auto &c : vertical) {
        Canvas canvas(20, 12);
        GuardedImage image = solid(2, 2, 0xFFFF, c.anchor | ANCHOR_LEFT, canvas.rng);
        EXPECT_EQ(gfx_draw_image_transformed(&canvas.context, 0, 4, 4096, 8192, 0, 0, &image.image(), nullptr), 0);
        uint32_t top = 0;
        while (top < 12 && canvas.surface.get(0, top) == 0) {
            ++top;
        }
        uint32_t expected = c.anchor == 0 ? 3 : (c.anchor == ANCHOR_BOTTOM ? 2 : 4);
        EXPECT_EQ(top, expected) << "anchor " << c.anchor;
    }
}

// Scale 4096 at angle 0 is an exact copy; -4096 on x mirrors it like
// IMG_MIRROR_X, and undoes a mirror already set.
TEST(Transformed, UnitScaleCopiesAndNegativeScaleMirrors) {
    Rng rng(11);
    GuardedImage image(PF_RGB565, 5, 3, rng);
    image.image().flags = ANCHOR_LEFT | ANCHOR_TOP;
    image.image().clip_w = 100;
    image.image().clip_h = 100;
    struct {
        int32_t scale_x;
        uint32_t flags;
        bool mirrored;
    } const cases[] = {
        {4096, 0, false},
        {-4096, 0, true},
        {-4096, IMG_MIRROR_X, false},
        {4096, IMG_MIRROR_X, true},
    };
    for (const auto &c : cases) {
        Canvas canvas(20, 12);
        image.image().flags = ANCHOR_LEFT | ANCHOR_TOP | c.flags;
        ASSERT_EQ(gfx_draw_image_transformed(&canvas.context, 1, 1, c.scale_x, 4096, 0, 0, &image.image(), nullptr), 0);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < 5; ++x) {
                uint32_t from = c.mirrored ? 4 - x : x;
                EXPECT_EQ(canvas.surface.get(1 + x, 1 + y), image.get(from, y)) << x << "," << y;
            }
        }
        EXPECT_EQ(image.image().flags & IMG_MIRROR_X, c.flags) << "the image's own flags stay";
    }
}

// A quarter turn of a 4 x 4 image at scale 1 samples whole pixels:
// destination (i, j) reads source column 4 - j, row i. Row 0 falls outside
// the source, and the generated mask keeps it transparent; source (3, 0)
// lands at (0, 1).
TEST(Transformed, QuarterTurnOfA4x4ImageSamplesWholePixels) {
    Canvas canvas(20, 12);
    GuardedImage image(PF_RGB565, 4, 4, canvas.rng);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            image.set(x, y, 0x1000 + 16 * y + x);
        }
    }
    image.image().flags = ANCHOR_LEFT | ANCHOR_TOP;
    image.image().clip_w = image.image().clip_h = 100;
    ASSERT_EQ(gfx_draw_image_transformed(&canvas.context, 0, 0, 4096, 4096, 1024, 0xFFFFFFFF, &image.image(), nullptr),
              0);
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t expected = j == 0 ? 0 : 0x1000 + 16 * i + (4 - j);
            EXPECT_EQ(canvas.surface.get(i, j), expected) << i << "," << j;
        }
    }
    EXPECT_EQ(canvas.surface.get(0, 1), 0x1003u);
}

// The same quarter turn on a 3 x 2 image, worked by hand: every sample lies
// half way between pixels (ax = 1024 i, u = 1024 i - 1536, v = 1024 j - 1024,
// X = 2560 - 1024 j, Y = 1024 i - 512). Blue values 0, 4, 8 / 12, 16, 20:
// column 0 falls outside; (1, 0) averages c and f, (2, 0) is f, (1, 1)
// averages b, c, e, f, (2, 1) averages e and f.
TEST(Transformed, QuarterTurnOfA3x2ImageByHand) {
    Canvas canvas(20, 12);
    GuardedImage image(PF_RGB565, 3, 2, canvas.rng);
    const uint32_t blue[2][3] = {{0, 4, 8}, {12, 16, 20}};
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            image.set(x, y, blue[y][x]);
        }
    }
    image.image().clip_w = image.image().clip_h = 100;
    ASSERT_EQ(gfx_draw_image_transformed(&canvas.context, 0, 0, 4096, 4096, 1024, 0, &image.image(), nullptr), 0);
    const uint32_t expected[2][3] = {{0, 14, 20}, {0, 12, 18}};
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(canvas.surface.get(x, y), expected[y][x]) << x << "," << y;
        }
    }
}

// Nothing to draw: status 0 and no allocation at all.
TEST(Transformed, ZeroScalesAndZeroSizesDrawAndAllocateNothing) {
    struct {
        uint32_t w;
        int32_t scale_x, scale_y;
    } const cases[] = {{1, 2048, 4096}, {4, 0, 4096}, {4, 4096, 0}, {4, 1, 1}};
    for (const auto &c : cases) {
        Canvas canvas(20, 12);
        GuardedImage image = solid(c.w, 4, 0xFFFF, 0, canvas.rng);
        canvas.allocator.reset_counters();
        EXPECT_EQ(
            gfx_draw_image_transformed(&canvas.context, 2, 2, c.scale_x, c.scale_y, 512, 0, &image.image(), nullptr),
            0);
        EXPECT_EQ(canvas.allocator.allocations(), 0u);
        EXPECT_EQ(drawn_columns(canvas, 2).first, -1);
    }
    // A scaled size beyond 32 bits is refused rather than wrapped.
    Canvas canvas(20, 12);
    GuardedImage image = solid(0x10000, 1, 0xFFFF, 0, canvas.rng);
    EXPECT_EQ(gfx_draw_image_transformed(&canvas.context, 0, 0, 0x7FFFFFFF, 4096, 0, 0, &image.image(), nullptr),
              STATUS_RANGE);
    EXPECT_EQ(canvas.allocator.allocations(), 0u);
}

// Angle 4096 is angle 0: the image is resized, with no generated mask (two
// blocks: the copy's record and pixels); a real turn adds the generated mask
// and its turned copy (four more).
TEST(Transformed, AFullTurnResizesWithoutAGeneratedMask) {
    struct {
        int32_t angle;
        uint64_t blocks;
    } const cases[] = {{4096, 2}, {0, 2}, {-8192, 2}, {100, 6}};
    for (const auto &c : cases) {
        Canvas canvas(20, 12);
        GuardedImage image = solid(4, 4, 0xFFFF, 0, canvas.rng);
        canvas.allocator.reset_counters();
        EXPECT_EQ(gfx_draw_image_transformed(&canvas.context, 2, 2, 4096, 4096, c.angle, 0, &image.image(), nullptr),
                  0);
        EXPECT_EQ(canvas.allocator.allocations(), c.blocks) << c.angle;
        EXPECT_EQ(canvas.allocator.live_blocks(), 0u);
    }
}

// Each allocation of a turned, masked and of a turned unmasked draw failing
// in turn: status 1, nothing drawn, nothing left, the flags as they were.
TEST(Transformed, OutOfMemoryAtEachAllocation) {
    for (int masked = 0; masked < 2; ++masked) {
        testkit::oom_sweep([&](TrackingAllocator &a) {
            Rng rng(5);
            GuardedImage surface(PF_RGB565, 12, 12, rng);
            GuardedImage before = surface;
            GuardedImage image = solid(5, 4, 0x1234, 0, rng);
            GuardedImage mask(PF_ALPHA8, 5, 4, rng);
            GfxContext context;
            gfx_context_create(&context, a);
            image_copy_desc(&context.surface, &surface.image());
            context.flags = GFX_GLOBAL_ALPHA;
            context.global_alpha = 255;
            rt_status status = gfx_draw_image_transformed(&context, 3, 3, 6000, 5000, 300, 0, &image.image(),
                                                          masked ? &mask.image() : nullptr);
            EXPECT_EQ(context.flags, uint32_t{GFX_GLOBAL_ALPHA});
            if (a.failures_injected() != 0) {
                EXPECT_EQ(status, STATUS_NO_MEMORY);
                EXPECT_TRUE(surface.same_buffer(before));
            } else {
                EXPECT_EQ(status, 0);
                EXPECT_FALSE(surface.same_buffer(before));
            }
            gfx_context_destroy(&context);
            EXPECT_EQ(a.live_blocks(), 0u);
        });
    }
}

// The render hook: offered the whole job first with its own argument order;
// 0 and failures end the call, a decline draws in software. Its create_image
// supplies targets, which stay its own; one that has none to give changes
// nothing.
TEST(Transformed, RenderHookIsOfferedTheJobAndMaySupplyTargets) {
    Rng rng(21);
    GuardedImage image(PF_RGB565, 5, 4, rng);
    image.image().clip_w = image.image().clip_h = 100;
    Canvas plain(20, 12);
    ASSERT_EQ(gfx_draw_image_transformed(&plain.context, 3, 2, 5000, 6000, 700, 0x12345678, &image.image(), nullptr),
              0);

    struct {
        const char *name;
        rt_status answer;
        bool hook_targets;
        rt_status status;
        bool drawn;
    } const cases[] = {
        {"drawn by the hook", 0, false, 0, false},
        {"hook failure", 0x8080, false, 0x8080, false},
        {"declined, no targets", STATUS_UNSUPPORTED, false, 0, true},
        {"declined, hook targets", STATUS_UNSUPPORTED, true, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(20, 12);
        testkit::Journal journal;
        testkit::RecordingRenderHook hook(journal);
        hook.draw_transformed_answer = c.answer;
        GuardedImage target(PF_RGB565, 6, 5, rng, 3);  // w' x h', with longer rows
        GuardedImage mask_target(PF_ALPHA8, 6, 5, rng, 2);
        if (c.hook_targets) {
            hook.images = {&target.image(), nullptr, &mask_target.image()};
        }
        gfx_set_render_hook(&canvas.context, hook.record());
        canvas.context.global_alpha = 0xAB;
        EXPECT_EQ(
            gfx_draw_image_transformed(&canvas.context, 3, 2, 5000, 6000, 700, 0x12345678, &image.image(), nullptr),
            c.status);
        ASSERT_GE(journal.entries().size(), 1u);
        EXPECT_EQ(journal.entries()[0], (testkit::Entry{"RenderHook.draw_transformed",
                                                        {0, 3, 2, 5000, 6000, 700, testkit::word(&image.image()), 0,
                                                         0xAB345678u, testkit::word(&canvas.context)}}));
        EXPECT_EQ(canvas.surface.same_buffer(plain.surface), c.drawn);
        if (c.drawn) {
            std::vector<testkit::Entry> creates;
            for (const auto &e : journal.entries()) {
                if (e.what == "RenderHook.create_image") {
                    creates.push_back(e);
                }
            }
            std::vector<testkit::Entry> expected = {
                {"RenderHook.create_image", {PF_RGB565, 0, 6, 5}},
                {"RenderHook.create_image", {PF_ALPHA8, 1, 6, 5}},
                {"RenderHook.create_image", {PF_ALPHA8, 0, 6, 5}},
            };
            EXPECT_EQ(creates, expected);
        }
        EXPECT_TRUE(target.guard_intact());
        EXPECT_TRUE(mask_target.guard_intact());
        EXPECT_EQ(canvas.allocator.live_blocks(), 0u);
    }
}

// A given mask is transformed with the image and drawn through, with pixel
// alpha forced for the call; the context's flags come back as they were.
// The model draws the same.
TEST(Transformed, GivenMasksAreTransformedAndTheFlagsRestored) {
    Rng rng(31);
    GuardedImage image(PF_RGB565, 6, 5, rng);
    GuardedImage mask(PF_ALPHA8, 6, 5, rng);
    image.image().clip_w = image.image().clip_h = 100;
    for (uint32_t angle : {0u, 900u}) {
        Canvas canvas(20, 12);
        GuardedImage expected = canvas.surface;
        canvas.context.flags = GFX_GLOBAL_ALPHA;
        canvas.context.global_alpha = 200;
        ref::State state;
        state.flags = GFX_GLOBAL_ALPHA;
        state.global_alpha = 200;
        ASSERT_EQ(gfx_draw_image_transformed(&canvas.context, 4, 3, 7000, 5000, static_cast<int32_t>(angle), 0,
                                             &image.image(), &mask.image()),
                  0);
        ASSERT_EQ(ref::draw_transformed(state, expected.image(), 4, 3, 7000, 5000, static_cast<int32_t>(angle), 0,
                                        image.image(), &mask.image()),
                  0);
        EXPECT_EQ(canvas.context.flags, uint32_t{GFX_GLOBAL_ALPHA});
        EXPECT_TRUE(
            testkit::same_pixels("given_mask_" + std::to_string(angle), expected.whole(), canvas.surface.whole()));
    }
}

}  // namespace
