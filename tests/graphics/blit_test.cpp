// The blitters' per-pixel rules, on small images worked out by hand:
// orientation, mask thresholds and levels, mask placement, the colour key
// of both source kinds, clipping and the bounded palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/gfx_context.h"
#include "support/canvas.h"

namespace {

using testkit::Canvas;
using testkit::GuardedImage;
using testkit::Rng;

// An image from rows of values, clip covering any surface.
GuardedImage image_of(uint32_t format, const std::vector<std::vector<uint32_t>> &rows, uint32_t flags = 0) {
    Rng rng(0x1A6E);
    GuardedImage image(format, static_cast<uint32_t>(rows[0].size()), static_cast<uint32_t>(rows.size()), rng, 1);
    for (uint32_t y = 0; y < rows.size(); ++y) {
        for (uint32_t x = 0; x < rows[y].size(); ++x) {
            image.set(x, y, rows[y][x]);
        }
    }
    image.image().flags = flags;
    image.image().clip_x = image.image().clip_y = -100;
    image.image().clip_w = image.image().clip_h = 1000;
    return image;
}

using Rows = Canvas::Rows;

// A quarter turn clockwise puts the image's bottom-left pixel at the
// footprint's top-left; the half turn inverts both mirrors.
TEST(Blit, Orientations) {
    const uint32_t A = 0xA, B = 0xB, C = 0xC, D = 0xD, E = 0xE, F = 0xF;
    struct {
        const char *name;
        Rows image;
        uint32_t flags;
        Rows drawn;  // on a surface of the footprint's size
    } const cases[] = {
        {"2x1 turned: A over B", {{A, B}}, IMG_ROTATE_90, {{A}, {B}}},
        {"1x2 turned: B left of A", {{A}, {B}}, IMG_ROTATE_90, {{B, A}}},
        {"1x2 turned and mirrored: A left of B", {{A}, {B}}, IMG_ROTATE_90 | IMG_MIRROR_X, {{A, B}}},
        {"3x2 turned", {{A, B, C}, {D, E, F}}, IMG_ROTATE_90, {{D, A}, {E, B}, {F, C}}},
        {"3x2 turned, mirror y", {{A, B, C}, {D, E, F}}, IMG_ROTATE_90 | IMG_MIRROR_Y, {{F, C}, {E, B}, {D, A}}},
        {"3x2 mirror x", {{A, B, C}, {D, E, F}}, IMG_MIRROR_X, {{C, B, A}, {F, E, D}}},
        {"3x2 mirror y", {{A, B, C}, {D, E, F}}, IMG_MIRROR_Y, {{D, E, F}, {A, B, C}}},
        {"3x2 half turn", {{A, B, C}, {D, E, F}}, IMG_ROTATE_180, {{F, E, D}, {C, B, A}}},
        {"3x2 half turn undoes both mirrors",
         {{A, B, C}, {D, E, F}},
         IMG_ROTATE_180 | IMG_MIRROR_X | IMG_MIRROR_Y,
         {{A, B, C}, {D, E, F}}},
        {"3x2 three quarter turn", {{A, B, C}, {D, E, F}}, IMG_ROTATE_90 | IMG_ROTATE_180, {{C, F}, {B, E}, {A, D}}},
    };
    for (const auto &c : cases) {
        for (int index8 = 0; index8 < 2; ++index8) {
            SCOPED_TRACE(::testing::Message() << c.name << (index8 ? ", index image" : ""));
            Canvas canvas(static_cast<uint32_t>(c.drawn[0].size()), static_cast<uint32_t>(c.drawn.size()));
            GuardedImage image = image_of(index8 ? PF_INDEX8 : PF_RGB565, c.image, c.flags);
            std::vector<uint16_t> identity(256);
            for (uint32_t k = 0; k < 256; ++k) {
                identity[k] = static_cast<uint16_t>(k);
            }
            image_set_palette(&image.image(), 256, identity.data());
            ASSERT_EQ(gfx_draw_image(&canvas.context, 0, 0, &image.image()), 0);
            EXPECT_EQ(canvas.rows(), c.drawn);
        }
    }
}

// Coverage at level 0: 15 leaves the surface, 16 blends at level 1, 239 at
// 14, 240 stores. At level 14 full coverage blends at 14; at level 1 up to
// 127 leaves the surface and 128 on blends at 1. A binary mask's 1 draws
// like 255.
TEST(Blit, MaskThresholdsAndLevels) {
    const uint32_t white = 0xFFFF, level1 = 0x1062, level8 = 0x83F0, level14 = 0xDEFB;
    struct {
        const char *name;
        uint32_t mask_format;
        uint32_t flags, global;
        std::vector<uint32_t> mask, drawn;
    } const cases[] = {
        {"coverage, opaque", PF_ALPHA8, GFX_PIXEL_ALPHA, 0, {15, 16, 239, 240}, {0, level1, level14, white}},
        {"coverage at level 14", PF_ALPHA8, 3, 0xE0, {255, 0, 17, 18}, {level14, 0, 0, level1}},
        {"coverage at level 1", PF_ALPHA8, 3, 0x10, {127, 128, 255, 0}, {0, level1, level1, 0}},
        {"coverage at level 8", PF_ALPHA8, 3, 0x80, {255, 28, 29, 14}, {level8, 0, level1, 0}},
        {"binary, opaque", PF_MASK8, GFX_PIXEL_ALPHA, 0, {0, 1, 128, 255}, {0, white, white, white}},
        {"binary at level 8", PF_MASK8, 3, 0x80, {0, 1, 0, 255}, {0, level8, 0, level8}},
        {"other mask format reads binary", 0x1103, GFX_PIXEL_ALPHA, 0, {0, 15, 16, 0}, {0, white, white, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(4, 1);
        canvas.context.flags = c.flags;
        canvas.context.global_alpha = c.global;
        GuardedImage image = image_of(PF_RGB565, {{white, white, white, white}});
        GuardedImage mask = image_of(PF_ALPHA8, {c.mask});
        mask.image().format = c.mask_format;
        ASSERT_EQ(gfx_draw_image_masked(&canvas.context, 0, 0, &image.image(), &mask.image()), 0);
        EXPECT_EQ(canvas.rows()[0], c.drawn);
    }
}

// The mask is anchored at the footprint's top-left before mirroring: a
// smaller mask masks that corner (or, mirrored, the opposite one) and leaves
// the rest drawn unmasked and unkeyed, however the surface clip cuts the
// image. Turned, it meets the image's bottom-left pixels.
TEST(Blit, SmallerMasksAndTheKeyTheyTurnOff) {
    const uint32_t K = 0x1234;  // every image pixel carries the key colour
    struct {
        const char *name;
        uint32_t flags;
        int32_t clip_x, clip_y, clip_w, clip_h;
        const char *rows[4];
    } const cases[] = {
        {"plain", 0, 0, 0, 4, 4, {"..##", "..##", "####", "####"}},
        {"clipped", 0, 1, 1, 3, 2, {"    ", " .##", " ###", "    "}},
        {"mirror x", IMG_MIRROR_X, 0, 0, 4, 4, {"##..", "##..", "####", "####"}},
        {"mirror y", IMG_MIRROR_Y, 0, 0, 4, 4, {"####", "####", "..##", "..##"}},
        {"turned", IMG_ROTATE_90, 0, 0, 4, 4, {"..##", "..##", "####", "####"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(4, 4, 0x0F0F);
        image_set_clip(&canvas.context.surface, c.clip_x, c.clip_y, c.clip_w, c.clip_h);
        canvas.context.flags = GFX_PIXEL_ALPHA;
        canvas.context.color_key = 0x01000000 | K;
        GuardedImage image = image_of(PF_RGB565, Rows(4, std::vector<uint32_t>(4, K)), c.flags);
        GuardedImage mask = image_of(PF_MASK8, {{0, 0}, {0, 0}});
        ASSERT_EQ(gfx_draw_image_masked(&canvas.context, 0, 0, &image.image(), &mask.image()), 0);
        const Rows drawn = canvas.rows();
        for (uint32_t y = 0; y < 4; ++y) {
            std::string got;
            for (uint32_t v : drawn[y]) {
                got += v == K ? '#' : '.';
            }
            std::string expected = c.rows[y];
            for (char &ch : expected) {
                ch = ch == ' ' ? '.' : ch;  // outside the clip: untouched
            }
            EXPECT_EQ(got, expected) << "row " << y;
        }
    }
    // A 3 x 2 image turned, with a 1 x 1 hole: the hole lands on the
    // footprint's top-left, which shows the image's bottom-left pixel.
    Canvas canvas(2, 3);
    canvas.context.flags = GFX_PIXEL_ALPHA;
    GuardedImage image = image_of(PF_RGB565, {{1, 2, 3}, {4, 5, 6}}, IMG_ROTATE_90);
    GuardedImage hole = image_of(PF_MASK8, {{0}});
    ASSERT_EQ(gfx_draw_image_masked(&canvas.context, 0, 0, &image.image(), &hole.image()), 0);
    EXPECT_EQ(canvas.rows(), (Rows{{0, 1}, {5, 2}, {6, 3}}));
}

// RGB565: every pixel of the key colour is left out. Index images: only
// index 0, and only when palette[0] is the key colour; another index whose
// colour equals the key is drawn.
TEST(Blit, ColourKeyPerSourceKind) {
    const uint32_t key = 0xF81F;
    std::vector<uint16_t> palette = {static_cast<uint16_t>(key), 0x1111, static_cast<uint16_t>(key)};
    struct {
        const char *name;
        uint32_t format;
        uint32_t key_word;
        uint16_t palette0;
        std::vector<uint32_t> pixels, drawn;
    } const cases[] = {
        {"RGB565, key on", PF_RGB565, 0x01000000 | key, 0, {key, 0x1111, key, 0x2222}, {7, 0x1111, 7, 0x2222}},
        {"RGB565, key off", PF_RGB565, key, 0, {key, 0x1111, key, 0x2222}, {key, 0x1111, key, 0x2222}},
        {"RGB565, any enable bit", PF_RGB565, 0x10000000 | key, 0, {key, 1, 2, key}, {7, 1, 2, 7}},
        {"index, palette[0] is the key",
         PF_INDEX8,
         0x01000000 | key,
         static_cast<uint16_t>(key),
         {0, 1, 2, 0},
         {7, 0x1111, key, 7}},
        {"index, palette[0] is not", PF_INDEX8, 0x01000000 | key, 0x3333, {0, 1, 2, 0}, {0x3333, 0x1111, key, 0x3333}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(4, 1, 7);
        canvas.context.color_key = c.key_word;
        GuardedImage image = image_of(c.format, {c.pixels});
        palette[0] = c.palette0;
        image_set_palette(&image.image(), 3, palette.data());
        ASSERT_EQ(gfx_draw_image(&canvas.context, 0, 0, &image.image()), 0);
        EXPECT_EQ(canvas.rows()[0], c.drawn);
    }
}

// The image's clip rectangle bounds where it lands: an empty one, or one
// that misses the surface's clip, draws nothing.
TEST(Blit, ImageClipBoundsTheImage) {
    struct {
        const char *name;
        int32_t x, y, w, h;
        const char *row;
    } const cases[] = {
        {"covering", -5, -5, 50, 50, "###."},   {"empty", 0, 0, 0, 4, "...."},
        {"negative size", 0, 0, -3, 4, "...."}, {"missing the surface clip", 3, 0, 4, 4, "...."},
        {"cutting", 1, 0, 1, 1, ".#.."},
    };
    for (const auto &c : cases) {
        Canvas canvas(4, 1);
        image_set_clip(&canvas.context.surface, 0, 0, 3, 1);
        GuardedImage image = image_of(PF_RGB565, {{9, 9, 9, 9}});
        image_set_clip(&image.image(), c.x, c.y, c.w, c.h);
        ASSERT_EQ(gfx_draw_image(&canvas.context, 0, 0, &image.image()), 0);
        std::string got;
        const Rows drawn = canvas.rows();
        for (uint32_t v : drawn[0]) {
            got += v == 9 ? '#' : '.';
        }
        EXPECT_EQ(got, c.row) << c.name;
    }
}

// A palette shorter than the indices an image uses reads 0 past its end
// rather than whatever follows it in memory.
TEST(Blit, IndicesPastThePaletteReadZero) {
    Canvas canvas(4, 1, 7);
    std::vector<uint16_t> palette = {0x1111, 0x2222, 0x3333, 0x4444};
    GuardedImage image = image_of(PF_INDEX8, {{0, 1, 2, 255}});
    image_set_palette(&image.image(), 2, palette.data());
    ASSERT_EQ(gfx_draw_image(&canvas.context, 0, 0, &image.image()), 0);
    EXPECT_EQ(canvas.rows()[0], (std::vector<uint32_t>{0x1111, 0x2222, 0, 0}));
}

}  // namespace
