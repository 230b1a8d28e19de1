// Seeded random drawing jobs, drawn by the runtime and by the plain model of
// reference_raster.h, compared bit for bit, band included. Each job is small
// (surfaces of at most 20 x 16 pixels) so that a hundred thousand of them run
// quickly even under an emulator; together they cover every format, mask
// kind, orientation, alpha mode and level, colour key, clip shape, pitch
// sign and transform.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gfx_context.h"
#include "graphics/reference_raster.h"
#include "graphics/transform.h"
#include "support/image_compare.h"
#include "support/journal.h"
#include "support/plugin_doubles.h"
#include "support/surfaces.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::GuardedImage;
using testkit::Rng;

// FNV-1a over everything a job produced.
struct Checksum {
    uint64_t value = 0xCBF29CE484222325ull;
    void add(const void *data, size_t n) {
        const auto *p = static_cast<const unsigned char *>(data);
        for (size_t k = 0; k < n; ++k) {
            value = (value ^ p[k]) * 0x100000001B3ull;
        }
    }
};

const uint32_t kAlphaEdges[] = {0, 15, 16, 31, 127, 128, 239, 240, 254, 255, 255, 255};
const uint32_t kMaskValues[] = {0, 1, 15, 16, 127, 128, 239, 240, 254, 255};

uint32_t some_alpha(Rng &rng) {
    return rng.chance(60) ? rng.pick(kAlphaEdges) : rng.below(256);
}

// A clip rectangle around a w x h area: mostly covering it, sometimes
// cutting it, running past it, or empty.
void random_clip(Rng &rng, ImageRec &image, int32_t w, int32_t h) {
    uint32_t shape = rng.below(20);
    if (shape < 11) {
        return;  // the area itself
    }
    if (shape < 14) {  // cutting it, or running past it on some side
        image.clip_x = rng.range(-3, w - 1);
        image.clip_y = rng.range(-3, h - 1);
        image.clip_w = rng.range(1, w + 3);
        image.clip_h = rng.range(1, h + 3);
    } else if (shape < 16) {  // far larger than the area: bounded by the surface
        image.clip_x = rng.range(-1000, 0);
        image.clip_y = rng.range(-1000, 0);
        image.clip_w = rng.range(w + 1000, 5000);
        image.clip_h = rng.range(h + 1000, 5000);
    } else if (shape < 17) {  // empty
        image.clip_w = rng.range(-4, 0);
    } else {  // inside it
        image.clip_x = rng.range(0, w / 2);
        image.clip_y = rng.range(0, h / 2);
        image.clip_w = rng.range(1, w);
        image.clip_h = rng.range(1, h);
    }
}

// The largest sides a job draws with.
struct Sizes {
    uint32_t surface_w, surface_h;  // the surface
    uint32_t image, mask;           // images and masks drawn untransformed
    uint32_t transformed;           // images transformed
};

// Small jobs: a hundred thousand of them run in seconds, also emulated.
constexpr Sizes kSmall = {20, 16, 9, 11, 7};
// Larger ones reach the long-run paths: rows of many vector steps, gathers
// of several chunks, 8 x 8 turned blocks and library fills.
constexpr Sizes kLarge = {150, 90, 120, 130, 40};

struct Job {
    std::ostringstream log;
    Rng rng;
    // Each job's sequence starts at a scrambled point: consecutive seeds of
    // this generator would give shifted copies of one sequence.
    explicit Job(uint64_t index) : rng(Rng(index ^ 0x5EEDC0DE00000000ull).next()) {}
};

// The state both renderers draw with.
struct Scene {
    ref::State state;
    GuardedImage surface;
    std::vector<uint16_t> palette;

    Scene(Rng &rng, std::ostringstream &log, const Sizes &sizes)
        : surface(PF_RGB565, 1 + rng.below(sizes.surface_w), 1 + rng.below(sizes.surface_h), rng, rng.below(3),
                  rng.chance(30)) {
        ImageRec &s = surface.image();
        random_clip(rng, s, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height));
        if (rng.chance(2)) {
            s.format = rng.chance(50) ? PF_RGB555 : PF_INDEX8;
        }
        state.flags = rng.below(4);
        const uint32_t strong[] = {128, 200, 240, 255};
        state.global_alpha = (rng.chance(70) ? rng.pick(strong) : some_alpha(rng)) | (rng.chance(10) ? 0x1200u : 0u);
        state.color_key = rng.chance(50) ? ((rng.chance(70) ? 1u : 0x10u + rng.below(240)) << 24) : 0u;
        state.color_key |= rng.u32() & 0xFFFFFFu;
        log << "surface " << s.width << "x" << s.height << " pitch " << s.pitch << " format 0x" << std::hex << s.format
            << std::dec << " clip (" << s.clip_x << "," << s.clip_y << "," << s.clip_w << "," << s.clip_h << ") flags "
            << state.flags << " global " << state.global_alpha << " key 0x" << std::hex << state.color_key << std::dec
            << "\n";
    }

    void apply(GfxContext &context) const {
        image_copy_desc(&context.surface, &surface.image());
        context.flags = state.flags;
        context.global_alpha = state.global_alpha & 0xFFu;
        context.color_key = state.color_key;
    }
};

// A source image: RGB565 or PF_INDEX8 (or, rarely, a format the path
// refuses), with pixels from a few colours when the key should find some.
GuardedImage source_image(Job &job, Scene &scene, uint32_t max_side, bool allow_odd_formats) {
    Rng &rng = job.rng;
    uint32_t format = rng.chance(70) ? PF_RGB565 : PF_INDEX8;
    if (allow_odd_formats && rng.chance(4)) {
        format = rng.chance(50) ? PF_ALPHA8 : PF_RAW;
    }
    GuardedImage image(format, 1 + rng.below(max_side), 1 + rng.below(max_side), rng, rng.below(3), rng.chance(30));
    ImageRec &r = image.image();
    bool few_colours = rng.chance(50);
    uint32_t colours[3] = {rng.u32() & 0xFFFF, rng.u32() & 0xFFFF, rng.u32() & 0xFFFF};
    for (uint32_t row = 0; row < r.height; ++row) {
        for (uint32_t col = 0; col < r.width; ++col) {
            uint32_t v = few_colours ? rng.pick(colours) : rng.u32();
            image.set(col, row, format == PF_RGB565 ? (v & 0xFFFF) : (few_colours ? v % 4 : v & 0xFF));
        }
    }
    if (format == PF_INDEX8) {
        // Mostly a full palette; sometimes a short one, whose missing
        // entries must read as 0 rather than past its end.
        uint32_t count = rng.chance(80) ? 256 : rng.below(256);
        scene.palette.resize(257);
        for (uint16_t &entry : scene.palette) {
            entry = static_cast<uint16_t>(rng.u32());
        }
        if (rng.chance(50)) {
            scene.palette[0] = static_cast<uint16_t>(scene.state.color_key);
        }
        if (rng.chance(30)) {
            scene.palette[1] = static_cast<uint16_t>(scene.state.color_key);
        }
        r.palette = rng.chance(3) ? nullptr : scene.palette.data();
        r.palette_count = count;
    } else if (format == PF_RGB565 && rng.chance(60)) {
        // A key that some pixels carry.
        uint32_t key = image.get(rng.below(r.width), rng.below(r.height));
        scene.state.color_key = (scene.state.color_key & 0xFFFF0000u) | key;
    }
    uint32_t flag_bits[] = {0, IMG_ROTATE_90, IMG_ROTATE_180, IMG_MIRROR_X, IMG_MIRROR_Y};
    for (int k = 0; k < 3; ++k) {
        r.flags |= rng.pick(flag_bits);
    }
    r.flags |= rng.below(16) | (rng.chance(20) ? (rng.u32() & 0xFFFFF000u) : 0u);
    const ImageRec &s = scene.surface.image();
    r.clip_x = r.clip_y = 0;
    r.clip_w = static_cast<int32_t>(s.width);
    r.clip_h = static_cast<int32_t>(s.height);
    random_clip(rng, r, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height));
    if (rng.chance(2)) {
        r.pixels = nullptr;
    }
    job.log << "image " << r.width << "x" << r.height << " format 0x" << std::hex << r.format << " flags 0x" << r.flags
            << std::dec << " pitch " << r.pitch << " clip (" << r.clip_x << "," << r.clip_y << "," << r.clip_w << ","
            << r.clip_h << ") palette " << r.palette_count << "\n";
    return image;
}

// A mask of any kind: coverage, binary, another format with both mask
// bits, a non-mask format, or one without pixels or size.
GuardedImage mask_image(Job &job, uint32_t max_side) {
    Rng &rng = job.rng;
    const uint32_t formats[] = {PF_ALPHA8, PF_ALPHA8, PF_MASK8, 0x1100, 0x1103, PF_RGB565, 0x0100};
    uint32_t format = rng.chance(92) ? rng.pick(formats) : uint32_t{PF_ALPHA8};
    GuardedImage mask(format == PF_RGB565 ? uint32_t{PF_ALPHA8} : format, 1 + rng.below(max_side),
                      1 + rng.below(max_side), rng, rng.below(3), rng.chance(30));
    ImageRec &m = mask.image();
    for (uint32_t row = 0; row < m.height; ++row) {
        for (uint32_t col = 0; col < m.width; ++col) {
            mask.set(col, row, rng.chance(70) ? rng.pick(kMaskValues) : rng.below(256));
        }
    }
    m.format = format;  // a 16-bit format keeps its 8-bit buffer: only its format is read
    if (rng.chance(3)) {
        m.width = 0;
    } else if (rng.chance(3)) {
        m.pixels = nullptr;
    }
    job.log << "mask " << m.width << "x" << m.height << " format 0x" << std::hex << m.format << std::dec << " pitch "
            << m.pitch << "\n";
    return mask;
}

struct Outcome {
    rt_status runtime = 0, model = 0;
};

class RandomJobs : public ::testing::Test {
protected:
    testkit::TrackingAllocator allocator;
    Checksum checksum;
    uint64_t jobs = 0;

    // Runs job `index`; false (with a failure reported) on any difference.
    bool run(uint64_t index, const Sizes &sizes = kSmall) {
        Job job(index);
        uint32_t kind = job.rng.below(10);
        Scene scene(job.rng, job.log, sizes);
        GuardedImage model_surface = scene.surface;
        GfxContext context;
        gfx_context_create(&context, allocator);
        scene.apply(context);
        std::vector<GuardedImage> extras;  // images whose bands must stay intact
        extras.reserve(8);                 // references into it are held
        Outcome out;
        Rng &rng = job.rng;
        const ImageRec &s = scene.surface.image();
        int32_t sw = static_cast<int32_t>(s.width), sh = static_cast<int32_t>(s.height);
        bool wild = rng.chance(20);
        int32_t x = wild ? rng.range(-12, sw + 2) : rng.range(-2, sw - 1);
        int32_t y = wild ? rng.range(-12, sh + 2) : rng.range(-2, sh - 1);
        if (kind < 2) {
            int32_t w = wild ? rng.range(-3, sw + 12) : rng.range(1, sw + 3);
            int32_t h = wild ? rng.range(-3, sh + 12) : rng.range(1, sh + 3);
            uint32_t colour = (some_alpha(rng) << 24) | (rng.u32() & 0xFFFFFFu);
            job.log << "fill " << x << "," << y << " " << w << "x" << h << " colour 0x" << std::hex << colour
                    << std::dec << "\n";
            out.runtime = gfx_fill_rect(&context, x, y, w, h, colour);
            out.model = ref::fill_rect(scene.state, model_surface.image(), x, y, w, h, colour);
        } else if (kind < 7) {
            extras.push_back(source_image(job, scene, sizes.image, true));
            const ImageRec &image = extras.back().image();
            scene.apply(context);  // the image may have chosen the key colour
            const ImageRec *mask = nullptr;
            if (kind >= 4) {
                extras.push_back(mask_image(job, sizes.mask));
                mask = &extras.back().image();
            }
            job.log << (mask != nullptr ? "draw masked " : "draw ") << x << "," << y << "\n";
            out.runtime = mask != nullptr ? gfx_draw_image_masked(&context, x, y, &image, mask)
                                          : gfx_draw_image(&context, x, y, &image);
            out.model = ref::draw_image(scene.state, model_surface.image(), x, y, image, mask);
        } else {
            out = transform(job, scene, context, model_surface, extras, x, y, sizes);
        }
        gfx_context_destroy(&context);
        ++jobs;

        bool ok = out.runtime == out.model && scene.surface.same_buffer(model_surface) && scene.surface.guard_intact();
        for (const GuardedImage &extra : extras) {
            ok = ok && extra.guard_intact();
        }
        if (!ok) {
            std::string name = "random_job_" + std::to_string(index);
            ADD_FAILURE() << "job " << index << ": status " << out.runtime << ", model " << out.model
                          << (scene.surface.guard_intact() ? "" : "; the surface's band was written") << "\n"
                          << job.log.str()
                          << testkit::same_pixels(name, model_surface.whole(), scene.surface.whole()).message();
            return false;
        }
        checksum.add(&out.model, sizeof out.model);
        const auto &pixels = model_surface.storage();
        checksum.add(pixels.data(), pixels.size() * sizeof(uint16_t));
        return true;
    }

    Outcome transform(Job &job, Scene &scene, GfxContext &context, GuardedImage &model_surface,
                      std::vector<GuardedImage> &extras, int32_t x, int32_t y, const Sizes &sizes) {
        Rng &rng = job.rng;
        extras.push_back(source_image(job, scene, sizes.transformed, true));
        const ImageRec &image = extras.back().image();
        scene.apply(context);
        const ImageRec *mask = nullptr;
        if (rng.chance(35)) {
            extras.push_back(mask_image(job, sizes.transformed + 1));
            mask = &extras.back().image();
        }
        const int32_t scales[] = {4096, 4096, 4096, 8192, 6144, 12288, 5000, -4096, -8192, 2048, 3000, 0, 1};
        auto scale = [&rng, &scales]() { return rng.chance(75) ? rng.pick(scales) : rng.range(-3 * 4096, 3 * 4096); };
        int32_t sx = scale();
        int32_t sy = rng.chance(50) ? sx : scale();
        const int32_t angles[] = {0, 0, 1024, 2048, 3072, 4096, 512, 341, 100, -1024, 4095};
        int32_t angle = rng.chance(75) ? rng.pick(angles) : static_cast<int32_t>(rng.u32());
        uint32_t background = rng.u32();
        job.log << "transform " << x << "," << y << " scale " << sx << "," << sy << " angle " << angle
                << " background 0x" << std::hex << background << std::dec << "\n";

        // Sometimes a render hook hands out the targets, with rows longer than
        // needed; they come out as if the runtime had made them.
        testkit::Journal journal;
        testkit::RecordingRenderHook hook(journal);
        int64_t w = (int64_t{image.width} * (sx < 0 ? -int64_t{sx} : sx)) >> 12;
        int64_t h = (int64_t{image.height} * (sy < 0 ? -int64_t{sy} : sy)) >> 12;
        bool turned = (static_cast<uint32_t>(angle) & 0xFFFu) != 0;
        if (rng.chance(20) && w > 0 && h > 0) {
            uint32_t target_format = image.format == PF_INDEX8 ? uint32_t{PF_RGB565} : image.format;
            extras.emplace_back(target_format, static_cast<uint32_t>(w), static_cast<uint32_t>(h), rng,
                                1 + rng.below(3), rng.chance(30));
            hook.images.push_back(&extras.back().image());
            if (mask == nullptr && turned) {
                hook.images.push_back(nullptr);  // the generated mask: the runtime's own
            }
            uint32_t mask_format =
                mask != nullptr && mask->format == PF_MASK8 ? uint32_t{PF_MASK8} : uint32_t{PF_ALPHA8};
            extras.emplace_back(mask_format, static_cast<uint32_t>(w), static_cast<uint32_t>(h), rng, rng.below(3),
                                rng.chance(30));
            hook.images.push_back(&extras.back().image());
            gfx_set_render_hook(&context, hook.record());
            job.log << "hook targets\n";
        }
        Outcome out;
        out.runtime = gfx_draw_image_transformed(&context, x, y, sx, sy, angle, background, &image, mask);
        out.model =
            ref::draw_transformed(scene.state, model_surface.image(), x, y, sx, sy, angle, background, image, mask);
        if (context.flags != scene.state.flags) {
            ADD_FAILURE() << "the transformed draw left the context's flags changed\n" << job.log.str();
        }
        return out;
    }
};

// The fixed value of the checksum below pins the model's output for these
// seeds; the runtime must match the model job by job, so any change in what
// either draws shows here.
TEST_F(RandomJobs, HundredThousandJobsMatchTheModelAndFoldIntoOneChecksum) {
    const uint64_t count = 100000;
    for (uint64_t index = 0; index < count; ++index) {
        if (!run(index)) {
            return;
        }
    }
    EXPECT_EQ(jobs, count);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(checksum.value));
    EXPECT_STREQ(hex, "11dc411e436ca625");
}

// Fewer jobs of larger sizes, for the paths that small surfaces never
// reach; seeds of their own.
TEST_F(RandomJobs, LargerJobsMatchTheModel) {
    for (uint64_t index = 0; index < 300; ++index) {
        if (!run(1000000000ull + index, kLarge)) {
            return;
        }
    }
}

}  // namespace
