// Image files to power-of-two textures, through an ImageDecoder double.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/kind_handler_double.h"
#include "support/oom_sweep.h"
#include "support/prepare_double.h"
#include "support/render_rig.h"
#include "support/status_names.h"
#include "support/texture_decoder_double.h"

using testkit::TextureDecoder;

TEST(ImageTypeFromName, TheLastExtensionInAnyCase) {
    // The name is passed as a pointer with a length and need not end there: "a.png.jpg" cut to 5
    // characters is "a.png". A dot is required, so "png" alone has no type, while ".png" with
    // nothing before the dot does. The extension has to match whole, which rules out "pngx" and
    // "jpe".
    const struct {
        std::string name;
        uint32_t length;
        uint32_t kind;
    } cases[] = {
        {"photo.JPEG", 10, RES_KIND_JPEG},
        {"a.tar.png", 9, RES_KIND_PNG},
        {"png", 3, 0},
        {"x.pngx", 6, 0},
        {"y.bmp", 5, RES_KIND_BMP},
        {"z.JpG", 5, RES_KIND_JPEG},
        {"a.png.jpg", 5, RES_KIND_PNG},  // only the first length bytes count
        {"a.", 2, 0},
        {".png", 4, RES_KIND_PNG},
        {"a.jpe", 5, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(image_type_from_name(c.name.data(), c.length), c.kind) << c.name << " / " << c.length;
    }
    // A null name has no type whatever length comes with it.
    EXPECT_EQ(image_type_from_name(nullptr, 4), 0u);
}

namespace {

// Gives each test an engine whose image decoder is a double, so the tests choose the decoded
// pixels, their layout and the errors. decode() runs one conversion and hands back a copy of the
// result.
class ImageTexture : public testkit::EngineFixture {
protected:
    void SetUp() override {
        // The base class has to set up first, because the plugin is registered on its engine
        // handle.
        EngineFixture::SetUp();
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, decoder.record()), STATUS_OK);
    }

    struct Texture {
        // The starting status is not STATUS_OK, so a result that was never filled in cannot pass
        // for a success.
        rt_status status = 0xFFFF;
        std::vector<uint8_t> bytes;
        uint32_t format = 0, type = 0, width = 0, height = 0;
    };

    // Decodes with the fixture's allocator unless another is given. The texture is copied into the
    // result and freed at once, so a test can count live blocks afterwards without cleaning up.
    Texture decode(uint32_t kind = RES_KIND_PNG, Allocator *a = nullptr) {
        Texture t;
        void *pixels = nullptr;
        uint32_t size = 0;
        // The height comes before the width among the outputs. Both are plain 32-bit pointers, so
        // the compiler would not notice if they were swapped.
        t.status = image_decode_texture(handle(), a != nullptr ? a : allocator.get(), kind, file, sizeof(file), &pixels,
                                        &size, &t.format, &t.type, &t.height, &t.width);
        if (t.status == STATUS_OK) {
            const auto *p = static_cast<const uint8_t *>(pixels);
            t.bytes.assign(p, p + size);
            // The pixels belong to the caller after a success and must go back to the same
            // allocator that was passed in.
            Allocator *owner = a != nullptr ? a : allocator.get();
            owner->ops->free(owner, pixels);
        } else {
            EXPECT_EQ(pixels, nullptr) << "nothing handed out on failure";
        }
        return t;
    }

    const uint8_t file[4] = {1, 2, 3, 4};  // the double does not read it
    TextureDecoder decoder{journal};
};

// What one texel of a decoded pixel value becomes, byte by byte.
std::vector<uint8_t> texel(uint32_t format, uint32_t v) {
    switch (format) {
        case PF_RGB565:
            return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        case PF_RGB555: {
            // Red and green move up one bit to make room for a sixth bit of green, and keeping bit
            // 5 as well fills that bit with a copy of green's lowest one. White 0x7FFF becomes
            // 0xFFFF, and a green of 1, 0x0020, becomes 0x0060, which is 3. The unused top bit is
            // dropped.
            const uint32_t w = ((v & 0x7FE0u) << 1) | (v & 0x3Fu);
            return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
        }
        case PF_XRGB8888:
            // The bytes are written red first, the reverse of how the value lies in little-endian
            // memory. The 32-bit case below adds alpha as the fourth byte.
            return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        default:
            return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                    static_cast<uint8_t>(v >> 24)};
    }
}

}  // namespace

TEST_F(ImageTexture, EveryDecodedFormatInItsLayout) {
    // Each side grows to the next power of two, with 2 as the least: 100 x 60 gives 128 x 64 and 3
    // x 9 gives 4 x 16. Some pitches exceed the width, so the conversion has to step by pitch when
    // reading and by texture width when writing.
    const struct {
        uint32_t format, width, height;
        int32_t pitch;
        uint32_t w, h, bytes_per_texel, gl_format, gl_type;
    } cases[] = {
        {PF_RGB565, 8, 4, 8, 8, 4, 2, 0x1907, 0x8363},  // already a texture: one block copy
        {PF_RGB565, 100, 60, 104, 128, 64, 2, 0x1907, 0x8363},   {PF_RGB555, 5, 3, 5, 8, 4, 2, 0x1907, 0x8363},
        {PF_XRGB8888, 100, 60, 100, 128, 64, 3, 0x1907, 0x1401}, {PF_ARGB8888, 3, 9, 4, 4, 16, 4, 0x1908, 0x1401},
        {PF_ARGB8888, 1, 1, 1, 2, 2, 4, 0x1908, 0x1401},  // 1 gives 2
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.width << "x" << c.height);
        decoder.format = c.format;
        decoder.width = c.width;
        decoder.height = c.height;
        decoder.pitch = c.pitch;
        // The two multipliers have different values in each of their bytes, so a swapped channel,
        // row or column changes the result.
        decoder.pixel = [](uint32_t x, uint32_t y) { return (x * 0x01030507u) ^ (y * 0x0B0D1113u) ^ 0x80808080u; };
        Texture t = decode();
        ASSERT_STATUS(t.status, STATUS_OK);
        EXPECT_EQ(t.width, c.w);
        EXPECT_EQ(t.height, c.h);
        EXPECT_EQ(t.format, c.gl_format);
        EXPECT_EQ(t.type, c.gl_type);
        // The rows are packed without padding, so the size is exactly the product: 128 x 64 at 3
        // bytes is 24576.
        ASSERT_EQ(t.bytes.size(), size_t{c.w} * c.h * c.bytes_per_texel);
        for (uint32_t y = 0; y < c.h; ++y) {
            for (uint32_t x = 0; x < c.w; ++x) {
                std::vector<uint8_t> want(c.bytes_per_texel, 0);
                // Texels beyond the image have to be zero. That also catches a copy that takes the
                // spare pixels between width and pitch for part of the picture.
                if (x < c.width && y < c.height) {
                    // The 16-bit formats can hold only the low half of the generated value.
                    const uint32_t stored = c.bytes_per_texel == 2 ? decoder.pixel(x, y) & 0xFFFF : decoder.pixel(x, y);
                    want = texel(c.format, stored);
                }
                const uint8_t *got = t.bytes.data() + (size_t{y} * c.w + x) * c.bytes_per_texel;
                ASSERT_EQ(std::vector<uint8_t>(got, got + c.bytes_per_texel), want) << "texel " << x << ", " << y;
            }
        }
    }
}

TEST_F(ImageTexture, FailuresHandOutNothingAndFreeTheDecodedImage) {
    // Counted once before the cases. A decoded image left unfreed or a texture left behind would
    // raise the number after a failing call.
    const size_t engine_blocks = allocator.live_blocks();
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(TextureDecoder &);
        uint32_t kind;
        rt_status status;
    };
    const Case cases[] = {
        {"a BMP is no texture", [](TextureDecoder &) {}, RES_KIND_BMP, STATUS_UNSUPPORTED},
        {"nothing decoded, no error", [](TextureDecoder &d) { d.answer_null = true; }, RES_KIND_PNG, STATUS_NULL_NODE},
        {"nothing decoded, its error",
         [](TextureDecoder &d) {
             // With no image returned, the decoder's own error is passed on. The case before this
             // one leaves the error unset and gets STATUS_NULL_NODE instead.
             d.answer_null = true;
             d.error = STATUS_BAD_DATA;
         },
         RES_KIND_JPEG, STATUS_BAD_DATA},
        {"a palette format", [](TextureDecoder &d) { d.format = PF_INDEX8; }, RES_KIND_PNG, STATUS_UNSUPPORTED},
        {"no pixels", [](TextureDecoder &d) { d.no_pixels = true; }, RES_KIND_PNG, STATUS_UNSUPPORTED},
        {"a pitch below the width", [](TextureDecoder &d) { d.claimed_pitch = 1; }, RES_KIND_PNG, STATUS_UNSUPPORTED},
        {"a width whose power of two does not fit",
         [](TextureDecoder &d) {
             d.claimed_width = 0x80000001u;
             d.claimed_pitch = INT32_MAX;
         },
         RES_KIND_PNG, STATUS_UNSUPPORTED},
        {"a texture of more than 4 GiB",
         [](TextureDecoder &d) {
             d.format = PF_ARGB8888;
             // Both sides are powers of two already, so the texture would need 65536 x 65536 x 4 =
             // 2^34 bytes, which the 32-bit size cannot express.
             d.claimed_width = d.claimed_height = 65536;
             d.claimed_pitch = 65536;
         },
         RES_KIND_PNG, STATUS_UNSUPPORTED},
        {"an empty image", [](TextureDecoder &d) { d.claimed_width = 0; }, RES_KIND_PNG, STATUS_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TextureDecoder d(journal);
        // Each case starts from a valid 2 x 2 image, so the one thing that set() changes is what
        // makes it fail.
        d.width = d.height = 2;
        d.pitch = 2;
        c.set(d);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, d.record()), STATUS_OK);
        EXPECT_STATUS(decode(c.kind).status, c.status);
        EXPECT_EQ(allocator.live_blocks(), engine_blocks);
    }
    // With the plugin slot emptied, the same call reports STATUS_MISSING.
    ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, nullptr), STATUS_OK);
    EXPECT_STATUS(decode().status, STATUS_MISSING);
    void *pixels = nullptr;
    uint32_t n = 0;
    // decode() passes all the outputs, so the null one is tried directly. No decoder is set at
    // this point, yet the answer is STATUS_BAD_ARGUMENT, so the arguments are checked before the
    // plugin is looked up.
    EXPECT_STATUS(image_decode_texture(handle(), allocator, RES_KIND_PNG, file, 4, &pixels, &n, &n, &n, &n, nullptr),
                  STATUS_BAD_ARGUMENT);
}

TEST_F(ImageTexture, OutOfMemoryInTheDecoderOrForTheTexture) {
    decoder.format = PF_XRGB8888;
    decoder.width = 5;
    decoder.height = 3;
    decoder.pitch = 5;
    decoder.error = STATUS_NO_MEMORY;  // what the decoder reports when its own allocation fails
    // The error set above stays in place during the run that succeeds, and the result is still
    // STATUS_OK: the decoder's error counts only when it returns no image. The 5 x 3 image then
    // becomes 8 x 4 texels of 3 bytes.
    testkit::oom_sweep([&](testkit::TrackingAllocator &a) {
        Texture t = decode(RES_KIND_PNG, a);
        if (a.failures_injected() != 0) {
            EXPECT_STATUS(t.status, STATUS_NO_MEMORY);
        } else {
            EXPECT_STATUS(t.status, STATUS_OK);
            EXPECT_EQ(t.bytes.size(), 8u * 4 * 3);
        }
    });
}

// The texture goes to engine_play_items, and its pixels are freed after.
TEST_F(ImageTexture, FromFileBytesThroughThePlay) {
    // The name is 16 characters long, the length passed with it below. The directory part does not
    // disturb the search for the extension.
    const char name[] = "pictures/sky.png";
    EXPECT_STATUS(image_from_file_bytes(nullptr, allocator, 0, 1, 0, file, 4, name, 16), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(image_from_file_bytes(handle(), nullptr, 0, 1, 0, file, 4, name, 16), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(image_from_file_bytes(handle(), allocator, 0, 1, 0, nullptr, 4, name, 16), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(image_from_file_bytes(handle(), allocator, 0, 1, 0, file, 4, nullptr, 16), STATUS_BAD_ARGUMENT);
    // Two ways to be unsupported: "gif" is not a known image type, while "bmp" is known but cannot
    // become a texture.
    EXPECT_STATUS(image_from_file_bytes(handle(), allocator, 0, 1, 0, file, 4, "sky.gif", 7), STATUS_UNSUPPORTED);
    EXPECT_STATUS(image_from_file_bytes(handle(), allocator, 0, 1, 0, file, 4, "sky.bmp", 7), STATUS_UNSUPPORTED);
    decoder.answer_null = true;
    decoder.error = STATUS_BAD_DATA;
    EXPECT_STATUS(image_from_file_bytes(handle(), allocator, 0, 1, 0, file, 4, name, 16), STATUS_BAD_DATA);
    // The error stays at STATUS_BAD_DATA, but it no longer matters once an image is returned, so
    // this call gets as far as the play.
    decoder.answer_null = false;
    const size_t blocks = allocator.live_blocks();
    const rt_status played = image_from_file_bytes(handle(), allocator, 0, 1, 0, file, 4, name, 16);
    EXPECT_EQ(allocator.live_blocks(), blocks) << "the pixels are freed when the play fails too";
    EXPECT_STATUS(played, STATUS_BAD_ARGUMENT) << "nothing loaded: no element table to play on";
}

namespace {

// An engine whose kind-2048 items are decoded by a recording KindC0 handler
// (preparation gives each item a block of it) and loaded by it.
class ImageTexturePlay : public ImageTexture {
protected:
    void SetUp() override {
        ImageTexture::SetUp();
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_KIND_C0, c0.record()), STATUS_OK);
        prepare = std::make_unique<testkit::PrepareDouble>(instance()->default_frame_handler, journal);
        prepare->on_prepare = [this](ResourceNode *r) {
            // A node that already has data keeps it, so preparing it a second time does not take
            // another block and lose the first.
            if (r->data == nullptr) {
                resource_node_set_data(r, c0.make_block());
            }
        };
    }
    void TearDown() override {
        // The double was built on the engine's default frame handler, so it has to go before the
        // base class takes the engine down.
        prepare.reset();
        ImageTexture::TearDown();
    }

    testkit::DescriptorKindHandler c0{journal, allocator, sizeof(KindC0Descriptor)};
    std::unique_ptr<testkit::PrepareDouble> prepare;
};

}  // namespace

// The texture is played on the kind-2048 elements of the page with the id:
// each of their items is loaded with the texture's format, type, size and
// pixels, and the pixels are freed once the play returns.
TEST_F(ImageTexturePlay, TheTextureReachesThePagesPlayerElements) {
    testkit::ContentBuilder content(allocator);
    content.add_layer(content.add_page());
    content.add_layer(content.add_page());
    // Just one of the three elements matches in both respects: other_id lies on the same page with
    // id 8, and other_page has id 7 on the second page. The table's rows follow the order of the
    // pages.
    ElementNode *target = content.element(ELEM_KIND_C0, {}, {content.kind_data(0xC101, {1})}, 7);
    ElementNode *other_id = content.element(ELEM_KIND_C0, {}, {content.kind_data(0xC101, {2})}, 8);
    ElementNode *other_page = content.element(ELEM_KIND_C0, {}, {content.kind_data(0xC101, {3})}, 7);
    TableNode *table = testkit::element_table(allocator, {{target, other_id}, {other_page}});
    // The content is played first because image_from_file_bytes needs a loaded element table;
    // without one the play is refused.
    testkit::play_content(handle(), content.root(), 0, table);
    node_release(RT_NODE(table));
    decoder.format = PF_ARGB8888;
    decoder.width = 3;
    decoder.height = 5;
    decoder.pitch = 3;
    // Pixel 0 is 0x11223344, with alpha 0x11 on top and red 0x22 next. As the texture stores red
    // first, its first byte is 0x22.
    decoder.pixel = [](uint32_t x, uint32_t y) { return 0x11223344u + x + (y << 8); };

    // Counted after the first play, so what the content itself holds is already included and only
    // the image's own blocks show in the difference.
    const size_t blocks = allocator.live_blocks();
    ASSERT_STATUS(image_from_file_bytes(handle(), allocator, 0, 7, 0x55, file, 4, "sky.png", 7), STATUS_OK);
    ASSERT_EQ(c0.calls.size(), 1u) << "only the page's element with the id";
    KindC0Descriptor played;
    // The recorded descriptor is a vector of bytes, so it is copied into a real KindC0Descriptor
    // before its fields are read.
    std::memcpy(&played, c0.calls[0].descriptor.data(), sizeof(played));
    EXPECT_EQ(std::vector<uint32_t>(played.play_args, played.play_args + 5),
              (std::vector<uint32_t>{0x55, 0x1908, 0x1401, 4, 8}))
        << "value, GL_RGBA, GL_UNSIGNED_BYTE, width 4, height 8";
    EXPECT_EQ(c0.calls[0].data, (std::vector<uint8_t>{0x22})) << "the texture's first byte: red of pixel 0";
    EXPECT_EQ(allocator.live_blocks(), blocks + 1) << "the pixels freed; the item's decoded block stays";
}
