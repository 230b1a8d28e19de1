// The host's image decoder, called through its operation table as the frame
// handler and the texture builder call it, on files Pillow made.

#include "plugins/image_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/oom_sweep.h"
#include "support/tracking_allocator.h"
#include "tools_fixtures.h"

namespace {

using host::DecodeColours;
using host::ImageDecoder;
using testkit::TrackingAllocator;
using toolstest::read_fixture;

// Checks an image decoder by calling it through its operation table on fixture files and comparing
// the resulting pixels with values worked out here. The pattern functions recompute a PNG pixel
// from its position, while JPEG cases use a stored raw decode and a source formula with
// tolerances. A decode helper makes the call, expect_record checks the image record, each_pixel
// feeds the comparison, and release frees the record and pixels. The failure tests feed cut,
// altered or mismatched bytes, bad arguments and failing allocations, and check the status and the
// count of live blocks.
struct Rgba {
    uint32_t r, g, b, a;
};

// The formulas of make_images.py.
Rgba pattern_rgb(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    // The ramps divide by the size less one so that the last column or row reaches 255: at width
    // 13, x = 1 gives 255 / 12 = 21 and x = 12 gives 255. A fixture one pixel wide or high would
    // divide by zero.
    return {x * 255 / (w - 1), y * 255 / (h - 1), ((x + y) * 37) & 0xFF, 255};
}
uint32_t pattern_alpha(uint32_t x, uint32_t y) {
    // Column 0 is fully opaque and column 1 fully transparent, so both extremes occur on every
    // row. Later columns vary: x = 2, y = 1 gives 62 + 17 = 79.
    return x == 0 ? 255 : x == 1 ? 0 : (x * 31 + y * 17) & 0xFF;
}
Rgba pattern_rgba(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    Rgba p = pattern_rgb(x, y, w, h);
    p.a = pattern_alpha(x, y);
    return p;
}
Rgba pattern_grey(uint32_t x, uint32_t y, uint32_t, uint32_t) {
    const uint32_t v = (x * 23 + y * 71) & 0xFF;
    return {v, v, v, 255};
}
Rgba pattern_palette(uint32_t x, uint32_t y, uint32_t, uint32_t) {
    // The fourth colour is white with alpha 0. Its red, green and blue still count: the tests
    // expect white in the colour image even where the pixel is transparent.
    static const Rgba kColours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 0}};
    return kColours[(x + 2 * y) % 4];
}

// Calls f (x, y) for every pixel of the image.
template <class F>
void each_pixel(const ImageRec &image, F f) {
    // Goes row by row over width and height from the record itself, so a record with wrong
    // dimensions would send the callers' lambdas to the wrong pixels. Callers check the record
    // with expect_record first.
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            f(x, y);
        }
    }
}

uint16_t rgb565(const Rgba &p) {
    // Low bits are cut off, not rounded, and the PNG tests demand exactly that. Red 21 becomes 21
    // & 0xF8 = 16, which is step 2 of 31; pure red gives 0xF800 and white 0xFFFF.
    return static_cast<uint16_t>(((p.r & 0xF8) << 8) | ((p.g & 0xFC) << 3) | (p.b >> 3));
}

// Calls through the table, as the engine does.
ImageRec *decode_png(ImageDecoder &d, Allocator *a, const std::vector<uint8_t> &bytes) {
    // The slot takes the byte count before the data pointer, and the plugin itself as first
    // argument. The bytes are borrowed from the caller's vector, which lives until the call
    // returns.
    auto fn = rt::plugin_fn<rt::op::DecoderDecodePng>(d.plugin());
    return fn(d.plugin(), a, static_cast<uint32_t>(bytes.size()), bytes.data());
}
ImageRec *decode_jpeg(ImageDecoder &d, Allocator *a, const std::vector<uint8_t> &bytes) {
    auto fn = rt::plugin_fn<rt::op::DecoderDecodeJpeg>(d.plugin());
    return fn(d.plugin(), a, static_cast<uint32_t>(bytes.size()), bytes.data());
}
ImageRec *decode_png_alpha(ImageDecoder &d, Allocator *a, const std::vector<uint8_t> &bytes, ImageRec **alpha) {
    auto fn = rt::plugin_fn<rt::op::DecoderDecodePngAlpha>(d.plugin());
    // The colour image is the return value and the alpha image comes back through the last
    // argument, so a caller has two images to release.
    return fn(d.plugin(), a, static_cast<uint32_t>(bytes.size()), bytes.data(), alpha);
}
rt_status last_error(ImageDecoder &d) {
    return rt::plugin_fn<rt::op::DecoderLastError>(d.plugin())(d.plugin());
}

// What the header promises the owner of a decoded image: two blocks of the
// given allocator, freed by image_free_pixels and image_release.
void release(ImageRec *image) {
    if (image != nullptr) {
        // The pixels go first because they are reached through the record, which the second call
        // gives up. Null is accepted so that tests can release whatever a decode answered.
        image_free_pixels(image);
        image_release(image);
    }
}

void expect_record(const ImageRec *image, uint32_t format, uint32_t w, uint32_t h, Allocator *a) {
    // A fatal assertion in a helper leaves only the helper, not the test that called it. That is
    // why callers test the image for null again before they read pixels.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format, format);
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, h);
    // The pitch is counted in pixels, not bytes: the same check holds for 8, 16 and 32 bits per
    // pixel. It also means that rows are expected without padding, even at odd widths such as 13.
    EXPECT_EQ(image->pitch, static_cast<int32_t>(w));
    EXPECT_EQ(image->ref_count, 0);
    EXPECT_EQ(image->allocator, a);
    EXPECT_NE(image->self_block, nullptr);
    EXPECT_EQ(image->clip_x, 0);
    EXPECT_EQ(image->clip_y, 0);
    EXPECT_EQ(image->clip_w, static_cast<int32_t>(w));
    EXPECT_EQ(image->clip_h, static_cast<int32_t>(h));
}

// One fixture with what its decode must give. The flag has_alpha decides two things: whether the
// alpha decode must answer a second image, and whether true colour must be ARGB or XRGB. The
// function gets x, y, width and height and returns the expected pixel.
struct PngCase {
    const char *file;
    uint32_t width, height;
    bool has_alpha;
    std::function<Rgba(uint32_t, uint32_t, uint32_t, uint32_t)> pixel;
};

const PngCase kPngCases[] = {
    {"rgb.png", 13, 7, false, pattern_rgb},
    {"rgba.png", 13, 7, true, pattern_rgba},
    {"grey.png", 11, 3, false, pattern_grey},
    {"palette.png", 9, 5, true, pattern_palette},
};

TEST(ImageDecoderPng, DecodesEveryColourTypeExactlyToRgb565) {
    for (const PngCase &c : kPngCases) {
        SCOPED_TRACE(c.file);
        TrackingAllocator a;
        ImageDecoder decoder;
        ImageRec *image = decode_png(decoder, a, read_fixture(c.file));
        expect_record(image, PF_RGB565, c.width, c.height, a);
        if (image == nullptr) {
            continue;
        }
        // Mismatches are counted and checked once after the loop, so a broken decode reports one
        // number instead of a failure for each pixel.
        int wrong = 0;
        each_pixel(*image, [&](uint32_t x, uint32_t y) {
            wrong += rt::image_row<uint16_t>(image, y)[x] != rgb565(c.pixel(x, y, c.width, c.height));
        });
        EXPECT_EQ(wrong, 0);
        // The owner's two frees return both blocks.
        EXPECT_EQ(a.live_blocks(), 2u);
        release(image);
    }
}

// Runs each fixture through the alpha decode and checks colour and alpha in the same pass. A file
// without alpha must still give its colour image, with the alpha pointer set to null.
TEST(ImageDecoderPng, AlphaDecodeSplitsTheAlphaIntoItsOwnImage) {
    for (const PngCase &c : kPngCases) {
        SCOPED_TRACE(c.file);
        TrackingAllocator a;
        ImageDecoder decoder(DecodeColours::TrueColour);     // the alpha decode is RGB565 whatever the setting
        ImageRec *alpha = reinterpret_cast<ImageRec *>(&a);  // must be overwritten
        ImageRec *image = decode_png_alpha(decoder, a, read_fixture(c.file), &alpha);
        expect_record(image, PF_RGB565, c.width, c.height, a);
        if (!c.has_alpha) {
            EXPECT_EQ(alpha, nullptr);
            // If the decoder left the planted pointer in place, the check above has already
            // failed. Clearing it keeps the pixel loop and the release below from using the
            // allocator's address as an image.
            alpha = nullptr;
        } else {
            expect_record(alpha, PF_ALPHA8, c.width, c.height, a);
        }
        // A missing image has been reported by expect_record, so this only avoids reading through
        // null. The colour image is still released when just the alpha is missing.
        if (image == nullptr || (c.has_alpha && alpha == nullptr)) {
            release(image);
            continue;
        }
        int wrong = 0;
        each_pixel(*image, [&](uint32_t x, uint32_t y) {
            const Rgba p = c.pixel(x, y, c.width, c.height);
            wrong += rt::image_row<uint16_t>(image, y)[x] != rgb565(p);
            if (alpha != nullptr) {
                // Alpha is compared at its full 8 bits, unlike the colours, which are first cut to
                // 5 or 6.
                wrong += rt::image_row<uint8_t>(alpha, y)[x] != p.a;
            }
        });
        EXPECT_EQ(wrong, 0);
        release(image);
        release(alpha);
    }
}

TEST(ImageDecoderPng, TrueColourGivesXrgbOrArgbWords) {
    for (const PngCase &c : kPngCases) {
        SCOPED_TRACE(c.file);
        TrackingAllocator a;
        ImageDecoder decoder(DecodeColours::TrueColour);
        ImageRec *image = decode_png(decoder, a, read_fixture(c.file));
        expect_record(image, c.has_alpha ? PF_ARGB8888 : PF_XRGB8888, c.width, c.height, a);
        if (image == nullptr) {
            continue;
        }
        int wrong = 0;
        each_pixel(*image, [&](uint32_t x, uint32_t y) {
            const Rgba p = c.pixel(x, y, c.width, c.height);
            // Alpha sits in the top byte, then red, green and blue. Palette red gives 0xFFFF0000
            // and the transparent white 0x00FFFFFF, so colours must not be multiplied by alpha.
            // Files without alpha have p.a = 255, so the unused byte of XRGB must be 0xFF.
            const uint32_t word = (p.a << 24) | (p.r << 16) | (p.g << 8) | p.b;
            wrong += rt::image_row<uint32_t>(image, y)[x] != word;
        });
        EXPECT_EQ(wrong, 0);
        release(image);
    }
}

// JPEG is lossy, so the decode is held against Pillow's own decode of the
// same file (within 1 per 8-bit channel, room for another build of the
// library) and against the picture the file was made from (within 12, what
// quality 95 loses on these smooth pictures).
struct JpegCase {
    const char *file;
    uint32_t width, height;
    bool grey;
};

const JpegCase kJpegCases[] = {
    {"colour.jpg", 32, 24, false},
    {"progressive.jpg", 32, 24, false},
    {"grey.jpg", 17, 9, true},
};

Rgba jpeg_source(const JpegCase &c, uint32_t x, uint32_t y) {
    // Red rises from left to right, and in colour files green rises from top to bottom while blue
    // stays at 128. A grey file repeats the horizontal ramp in the three channels: at width 17, x
    // = 8 gives 8 * 255 / 16 = 127.
    const uint32_t r = x * 255 / (c.width - 1);
    return c.grey ? Rgba{r, r, r, 255} : Rgba{r, y * 255 / (c.height - 1), 128, 255};
}

// Pillow's decode of the case's file: <name>.rgb beside <name>.jpg.
std::vector<uint8_t> pillow_decode(const JpegCase &c) {
    const std::string file = c.file;
    // Drops the last four characters, so a case's file name must end in a dot and three letters:
    // colour.jpg becomes colour.rgb.
    return read_fixture(file.substr(0, file.size() - 4) + ".rgb");
}

Rgba pillow_pixel(const std::vector<uint8_t> &rgb, const JpegCase &c, uint32_t x, uint32_t y) {
    // The raw file is packed, three bytes per pixel with no row padding. At width 32, pixel (2, 1)
    // starts at byte (32 + 2) * 3 = 102. Nothing is checked here, so the file must hold width *
    // height * 3 bytes.
    const uint8_t *p = rgb.data() + (static_cast<size_t>(y) * c.width + x) * 3;
    return {p[0], p[1], p[2], 255};
}

uint32_t distance(uint32_t a, uint32_t b) {
    // The values are unsigned, so the smaller is taken from the larger; 3 - 5 would wrap to a huge
    // number.
    return a > b ? a - b : b - a;
}

uint32_t channel_distance(const Rgba &p, const Rgba &q) {
    // The worst single channel counts, not the sum, because the tolerances are per channel. Alpha
    // is left out.
    return std::max({distance(p.r, q.r), distance(p.g, q.g), distance(p.b, q.b)});
}

TEST(ImageDecoderJpeg, TrueColourMatchesPillowAndTheSourcePicture) {
    for (const JpegCase &c : kJpegCases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> pillow = pillow_decode(c);
        // Stops the test before pillow_pixel could index past the end of a raw file of the wrong
        // size.
        ASSERT_EQ(pillow.size(), size_t{c.width} * c.height * 3);
        TrackingAllocator a;
        ImageDecoder decoder(DecodeColours::TrueColour);
        ImageRec *image = decode_jpeg(decoder, a, read_fixture(c.file));
        expect_record(image, PF_XRGB8888, c.width, c.height, a);
        if (image == nullptr) {
            continue;
        }
        // The largest distance over the picture is kept for each reference, so a failure shows how
        // far off the decode was.
        uint32_t from_pillow = 0, from_source = 0;
        each_pixel(*image, [&](uint32_t x, uint32_t y) {
            const uint32_t w = rt::image_row<uint32_t>(image, y)[x];
            EXPECT_EQ(w >> 24, 0xFFu);
            const Rgba got{(w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF, 255};
            from_pillow = std::max(from_pillow, channel_distance(got, pillow_pixel(pillow, c, x, y)));
            from_source = std::max(from_source, channel_distance(got, jpeg_source(c, x, y)));
        });
        EXPECT_LE(from_pillow, 1u);
        EXPECT_LE(from_source, 12u);
        release(image);
    }
}

TEST(ImageDecoderJpeg, Rgb565IsPillowsDecodeCutToFiveSixFiveBits) {
    for (const JpegCase &c : kJpegCases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> pillow = pillow_decode(c);
        TrackingAllocator a;
        ImageDecoder decoder;
        ImageRec *image = decode_jpeg(decoder, a, read_fixture(c.file));
        expect_record(image, PF_RGB565, c.width, c.height, a);
        if (image == nullptr) {
            continue;
        }
        // Each field is compared by itself, since one step of red alone changes the whole word by
        // 2048. One step must be allowed: 8-bit values 7 and 8 differ by 1 but are cut to red
        // steps 0 and 1.
        uint32_t worst = 0;
        each_pixel(*image, [&](uint32_t x, uint32_t y) {
            const uint16_t v = rt::image_row<uint16_t>(image, y)[x];
            const uint16_t want = rgb565(pillow_pixel(pillow, c, x, y));
            worst = std::max({worst, distance(v >> 11, want >> 11), distance((v >> 5) & 0x3F, (want >> 5) & 0x3F),
                              distance(v & 0x1F, want & 0x1F)});
        });
        EXPECT_LE(worst, 1u);  // one step of a 5- or 6-bit channel
        release(image);
    }
}

// A copy of a PNG with the IHDR width replaced and its CRC mended, so that
// only the size is wrong.
std::vector<uint8_t> png_with_width(uint32_t width) {
    std::vector<uint8_t> png = read_fixture("rgb.png");
    // Signature (8), IHDR length (4), "IHDR" (4), then width, height ...
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are stored with the high byte first: 40000 is 0x9C40 and is written as 00 9C
        // 40 after a leading 00.
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    }
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset 12.
    // They end at offset 29, where the CRC itself is stored. Without the new CRC the decode would
    // fail as bad data and never show the size limit.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    return png;
}

// A copy of a baseline JPEG with the frame's width replaced.
std::vector<uint8_t> jpeg_with_width(uint16_t width) {
    std::vector<uint8_t> jpeg = read_fixture("colour.jpg");
    // Starts after the two-byte start marker and stops early enough that i + 8 stays inside the
    // file. A JPEG frame header has no checksum, so changing the width needs no further repair.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length (2), precision (1), height (2), width (2)
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no SOF0 marker";
    return jpeg;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t keep) {
    // Works on its own copy, so the caller's fixture stays whole for the next case. A keep beyond
    // the size would add zero bytes instead of cutting.
    bytes.resize(keep);
    return bytes;
}

// Names the table operation a case is sent through, so that one loop can drive the three decodes.
enum class Slot { Png, Jpeg, PngAlpha };

TEST(ImageDecoderFailures, EachAnswersNullWithItsStatusAndLeavesNothing) {
    const std::vector<uint8_t> png = read_fixture("rgba.png");
    const std::vector<uint8_t> jpeg = read_fixture("colour.jpg");
    std::vector<uint8_t> bad_crc = png;
    // Byte 20 is the high byte of the height, so 7 turns into 16777223. The case still expects bad
    // data and not unsupported, so the CRC must be judged before the size.
    bad_crc[20] ^= 0x01;  // inside IHDR, so its CRC no longer matches
    struct Case {
        const char *what;
        Slot slot;
        std::vector<uint8_t> bytes;
        rt_status status;
    };
    // Bad data stands for bytes that can't be read as the format asked for; unsupported stands for
    // files that are well formed but too wide or with four channels. The status is the decoder's
    // way to tell them apart, as the answer is null for both.
    const Case cases[] = {
        {"PNG cut in half", Slot::Png, cut(png, png.size() / 2), STATUS_BAD_DATA},
        {"PNG cut in its last data chunk", Slot::PngAlpha, cut(png, png.size() - 20), STATUS_BAD_DATA},
        {"PNG cut inside its signature", Slot::Png, cut(png, 5), STATUS_BAD_DATA},
        {"PNG header CRC wrong", Slot::Png, bad_crc, STATUS_BAD_DATA},
        {"JPEG cut in half", Slot::Jpeg, cut(jpeg, jpeg.size() / 2), STATUS_BAD_DATA},
        {"JPEG cut after its header", Slot::Jpeg, cut(jpeg, 200), STATUS_BAD_DATA},
        {"JPEG given to the PNG decode", Slot::Png, jpeg, STATUS_BAD_DATA},
        {"JPEG given to the alpha decode", Slot::PngAlpha, jpeg, STATUS_BAD_DATA},
        {"PNG given to the JPEG decode", Slot::Jpeg, png, STATUS_BAD_DATA},
        {"PNG 40000 pixels wide", Slot::Png, png_with_width(40000), STATUS_UNSUPPORTED},
        {"JPEG 40000 pixels wide", Slot::Jpeg, jpeg_with_width(40000), STATUS_UNSUPPORTED},
        {"four-channel JPEG", Slot::Jpeg, read_fixture("cmyk.jpg"), STATUS_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator a;
        ImageDecoder decoder;
        ImageRec *alpha = nullptr;
        ImageRec *image = c.slot == Slot::Png    ? decode_png(decoder, a, c.bytes)
                          : c.slot == Slot::Jpeg ? decode_jpeg(decoder, a, c.bytes)
                                                 : decode_png_alpha(decoder, a, c.bytes, &alpha);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(alpha, nullptr);
        EXPECT_EQ(last_error(decoder), c.status);
        EXPECT_FALSE(decoder.last_message().empty());
        // The decoder must have given back any block it took before the failure, since a null
        // answer leaves the caller nothing to free.
        EXPECT_EQ(a.live_blocks(), 0u);
        release(image);
    }
}

TEST(ImageDecoderFailures, BadArgumentsAndTheErrorsLifetime) {
    const std::vector<uint8_t> png = read_fixture("rgb.png");
    TrackingAllocator a;
    ImageDecoder decoder;
    auto decode = rt::plugin_fn<rt::op::DecoderDecodePng>(decoder.plugin());
    EXPECT_EQ(last_error(decoder), STATUS_OK);
    Allocator no_ops{nullptr};
    EXPECT_EQ(decode(decoder.plugin(), nullptr, static_cast<uint32_t>(png.size()), png.data()), nullptr);
    EXPECT_EQ(last_error(decoder), STATUS_BAD_ARGUMENT);
    // This status is not read until two more bad calls have been made, so the later check speaks
    // for the last of them, the zero size.
    EXPECT_EQ(decode(decoder.plugin(), &no_ops, static_cast<uint32_t>(png.size()), png.data()), nullptr);
    EXPECT_EQ(decode(decoder.plugin(), a, static_cast<uint32_t>(png.size()), nullptr), nullptr);
    EXPECT_EQ(decode(decoder.plugin(), a, 0, png.data()), nullptr);
    EXPECT_EQ(last_error(decoder), STATUS_BAD_ARGUMENT);
    // A success leaves the error of the last failed decode in place; close
    // clears it.
    ImageRec *image = decode(decoder.plugin(), a, static_cast<uint32_t>(png.size()), png.data());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(last_error(decoder), STATUS_BAD_ARGUMENT);
    // Closing happens while the image is still held. The image belongs to its allocator and not to
    // the decoder, so it is released afterwards as usual.
    EXPECT_EQ(rt::plugin_fn<rt::op::DecoderClose>(decoder.plugin())(decoder.plugin()), STATUS_OK);
    EXPECT_EQ(last_error(decoder), STATUS_OK);
    release(image);
}

TEST(ImageDecoderFailures, OutOfMemoryAtEveryBlockLeavesNothing) {
    struct Case {
        const char *file;
        Slot slot;
    };
    const Case cases[] = {{"rgba.png", Slot::Png}, {"rgba.png", Slot::PngAlpha}, {"colour.jpg", Slot::Jpeg}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = read_fixture(c.file);
        // The sweep repeats the decode with a failure at a later block each time until a run has
        // none. The decoder is made inside the lambda so that no run sees the error of the run
        // before.
        const uint64_t runs = testkit::oom_sweep([&](TrackingAllocator &a) {
            ImageDecoder decoder;
            ImageRec *alpha = nullptr;
            ImageRec *image = c.slot == Slot::Png    ? decode_png(decoder, a, bytes)
                              : c.slot == Slot::Jpeg ? decode_jpeg(decoder, a, bytes)
                                                     : decode_png_alpha(decoder, a, bytes, &alpha);
            if (a.failures_injected() != 0) {
                EXPECT_EQ(image, nullptr);
                EXPECT_EQ(alpha, nullptr);
                EXPECT_EQ(last_error(decoder), STATUS_NO_MEMORY);
                EXPECT_EQ(a.live_blocks(), 0u);
            } else {
                EXPECT_NE(image, nullptr);
            }
            release(image);
            release(alpha);
        });
        // Record and pixels, and for the alpha decode the same again.
        EXPECT_EQ(runs, c.slot == Slot::PngAlpha ? 5u : 3u);
    }
}

}  // namespace
