/*
 * Checks how BMP resources become indexed images with an RGB565 palette, using fixture files,
 * files built in memory and headers patched field by field. A resource node carries the raw file,
 * and preparing it through the frame handler yields an image whose palette and record lie either
 * inside those raw bytes or in separate allocations. Calling bmp_decode directly gives the exact
 * status for a refused file, while preparation drops such a file and still answers STATUS_OK, so
 * tests that want the status decode first and prepare afterwards. The final test makes allocations
 * fail during preparation and expects the file to survive for a retry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

using testkit::BmpSpec;
using testkit::Bytes;
using testkit::TrackingAllocator;

namespace {

// The formulas fixtures/make_bmps.py drew its files with.
uint16_t fixture_colour(uint32_t i) {
    // For i = 1 this gives r = 37, g = 91, b = 53, which keep 5, 6 and 5 bits: 0x2000 | 0x02C0 |
    // 0x0006 = 0x22C6. Entry 0 comes out black.
    const uint32_t r = (i * 37) & 255, g = (i * 91) & 255, b = (i * 53) & 255;
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}
// The range may be larger than the file's palette: with 2 colours but a range of 256, pixel (8, 4)
// gets 40 + 12 = 52, an index no palette entry of the file covers. A range of 0 would divide by
// zero.
uint32_t fixture_index(uint32_t x, uint32_t y, uint32_t colours) {
    return (x * 5 + y * 3) % colours;
}

// A file that cannot be opened is reported by name, but the test goes on with an empty buffer.
Bytes read_fixture(const std::string &name) {
    std::ifstream in(std::string(GRAPHICS_FIXTURES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Going through image_row lets callers count y from the top even when the pitch is negative and
// the rows lie bottom-up in memory.
uint8_t index_at(const ImageRec *image, uint32_t x, uint32_t y) {
    return rt::image_row<const uint8_t>(image, static_cast<int32_t>(y))[x];
}

// Stores v least significant byte first, the order of BMP header fields, so 54 becomes 36 00 00
// 00. The index is not checked: at + 3 must lie inside the buffer.
void patch32(Bytes &bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// An 8-bit file with n palette entries, so that its pixel data starts at
// 54 + 4n.
Bytes eight_bit(uint32_t colours, int32_t width = 6, int32_t height = 3) {
    // At the default 6 x 3 size each row is padded to 8 bytes, so 4 colours give 54 + 16 + 24 = 94
    // bytes. The colour count must not be 0, because pixel values are taken modulo it.
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    for (uint32_t i = 0; i < colours; ++i) {
        // From i = 86 on the product carries between channels, since 3 * 86 = 258 no longer fits
        // the blue byte. Expected colours must therefore be split out of the whole product.
        spec.palette.push_back(0x010203u * i);
    }
    for (int32_t p = 0; p < width * height; ++p) {
        spec.pixels.push_back(static_cast<uint32_t>(p) % colours);
    }
    return testkit::bmp_bytes(spec);
}

// Gives each test a fresh handler and resources drawn from one tracking allocator. The handler is
// released in TearDown, before the members holding the resources and the allocator are destroyed.
class BmpDecodeTest : public ::testing::Test {
protected:
    BmpDecodeTest() : content(allocator) {}
    void SetUp() override { ASSERT_STATUS(frame_handler_init(&handler, allocator), STATUS_OK); }
    void TearDown() override { frame_handler_release(&handler); }

    rt_status prepare(ResourceNode *resource) { return frame_handler_prepare_resource(&handler.head, resource); }

    // Declared first so that it is constructed before content, which receives it, and destroyed
    // after it.
    TrackingAllocator allocator;
    testkit::ContentBuilder content;
    FrameHandler handler{};
};

}  // namespace

TEST_F(BmpDecodeTest, FilesOfAnIndependentProducerDecodeToTheirPixels) {
    const struct {
        const char *file;
        uint32_t bits, width, height;
        uint32_t colours;  // palette entries in the file; 0 = the 1-bit black and white
        uint32_t index_range;
    } cases[] = {
        {"bmp1_33x5.bmp", 1, 33, 5, 0, 0},  // 8-byte rows, the last pixel from the fifth byte
        {"bmp1_16x4.bmp", 1, 16, 4, 0, 0},           {"bmp4_7x3.bmp", 4, 7, 3, 16, 16},  // an odd width
        {"bmp8_256_23x12.bmp", 8, 23, 12, 256, 256}, {"bmp8_2colours_9x5.bmp", 8, 9, 5, 2, 256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ResourceNode *bmp = content.resource(RES_KIND_BMP, read_fixture(c.file));
        ASSERT_STATUS(prepare(bmp), STATUS_OK);
        const ImageRec *image = bmp->image;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->format, PF_INDEX8);
        ASSERT_EQ(image->width, c.width);
        ASSERT_EQ(image->height, c.height);
        // A decoded image starts with its clip covering the whole picture.
        EXPECT_EQ(image->clip_w, static_cast<int32_t>(c.width));
        EXPECT_EQ(image->clip_h, static_cast<int32_t>(c.height));
        // The palette is sized by the depth, not by the file: bmp8_2colours has 2 entries yet
        // yields 256, of which 2 to 255 must be black.
        ASSERT_EQ(image->palette_count, 1u << c.bits);
        for (uint32_t i = 0; i < image->palette_count; ++i) {
            uint16_t expected = c.colours == 0 ? (i == 0 ? 0x0000 : 0xFFFF) : i < c.colours ? fixture_colour(i) : 0;
            ASSERT_EQ(image->palette[i], expected) << "palette entry " << i;
        }
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                // The 1-bit fixtures set a pixel where x + y is a multiple of 3; the comparison's
                // true or false serves as index 1 or 0.
                uint32_t expected = c.colours == 0 ? (x + y) % 3 == 0 : fixture_index(x, y, c.index_range);
                ASSERT_EQ(index_at(image, x, y), expected) << "pixel " << x << ", " << y;
            }
        }
        // Only 8-bit rows can serve as they are: 23 pixels pad to 24 bytes, hence a pitch of -24.
        // Smaller depths are unpacked to one byte per pixel without padding, so 33 x 5 becomes 165
        // bytes.
        if (c.bits == 8) {
            EXPECT_EQ(image->pitch, -static_cast<int32_t>((c.width + 3) & ~3u)) << "used in place, bottom-up";
        } else {
            EXPECT_EQ(image->pixels, bmp->raw_bytes) << "the unpacked indices replace the file";
            EXPECT_EQ(bmp->raw_size, c.width * c.height);
            EXPECT_EQ(bmp->data, image->palette) << "the palette is the decoded data";
        }
    }
}

TEST_F(BmpDecodeTest, IndicesBeyondTheUsedColoursDrawBlack) {
    ResourceNode *bmp = content.resource(RES_KIND_BMP, read_fixture("bmp8_2colours_9x5.bmp"));
    ASSERT_STATUS(prepare(bmp), STATUS_OK);
    // The fill value is not black, so a pixel the draw skipped cannot pass for one drawn with a
    // black palette entry.
    std::vector<uint16_t> pixels(9 * 5, 0x1234);
    GfxContext gfx;
    gfx_context_create(&gfx, allocator);
    image_set_format(&gfx.surface, PF_RGB565);
    image_set_pixels(&gfx.surface, 9, 5, 9, pixels.data());
    image_set_clip(&gfx.surface, 0, 0, 9, 5);
    ASSERT_STATUS(gfx_draw_image(&gfx, 0, 0, bmp->image), STATUS_OK);
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 9; ++x) {
            uint32_t i = fixture_index(x, y, 256);
            EXPECT_EQ(pixels[y * 9 + x], i < 2 ? fixture_colour(i) : 0) << x << ", " << y;
        }
    }
    gfx_context_destroy(&gfx);
}

TEST_F(BmpDecodeTest, OtherDepthsAndTopDownFilesAreDropped) {
    for (const char *file : {"bmp24_5x3.bmp", "bmp32_5x3.bmp", "bmp8_topdown_23x12.bmp"}) {
        SCOPED_TRACE(file);
        ResourceNode *bmp = content.resource(RES_KIND_BMP, read_fixture(file));
        // Decoding comes first because preparation would drop the bytes and hide the reason. A
        // refused decode leaves the node able to go through preparation afterwards.
        EXPECT_STATUS(bmp_decode(&handler.head, bmp),
                      std::string(file).find("top") != std::string::npos ? STATUS_BAD_DATA : STATUS_UNSUPPORTED);
        EXPECT_STATUS(prepare(bmp), STATUS_OK);
        EXPECT_EQ(bmp->header.kind, 0);
        EXPECT_EQ(bmp->raw_bytes, nullptr);
        EXPECT_EQ(bmp->image, nullptr);
        EXPECT_STATUS(prepare(bmp), STATUS_OK) << "a dropped resource is left alone";
    }
}

// Where an 8-bit file's palette and record go must not change a single
// colour: in the file's own header bytes (palette room at 512 and a record
// after it), the palette alone there, or both allocated for bytes the node
// does not own, which are then never written.
TEST_F(BmpDecodeTest, PlacementOfPaletteAndRecordKeepsEveryColour) {
    const Bytes file = read_fixture("bmp8_256_23x12.bmp");
    // A 256-colour file has 54 + 1024 = 1078 bytes before its pixels. A decoded palette of 512
    // bytes at offset 512 ends at 1024, which leaves 54 bytes for the record.
    ResourceNode *in_place = content.resource(RES_KIND_BMP, file);
    Bytes lent_bytes = file;
    ResourceNode *lent = content.resource(RES_KIND_BMP, {});
    // Unlike the memory test, nothing marks these bytes as owned by the node. They sit in a local
    // vector, which is gone before the fixture's content is.
    resource_node_set_raw(lent, static_cast<uint32_t>(lent_bytes.size()), lent_bytes.data());
    // Its 534 bytes hold the 512-byte palette, but the 22 left over do not take the record, which
    // has to be allocated.
    ResourceNode *palette_only = content.resource(RES_KIND_BMP, eight_bit(120));  // pixels at 534
    ASSERT_STATUS(prepare(in_place), STATUS_OK);
    ASSERT_STATUS(prepare(lent), STATUS_OK);
    ASSERT_STATUS(prepare(palette_only), STATUS_OK);

    auto inside = [](const ResourceNode *r, const void *p) {
        auto *b = static_cast<const uint8_t *>(p);
        return b >= r->raw_bytes && b < r->raw_bytes + r->raw_size;
    };
    EXPECT_TRUE(inside(in_place, in_place->image->palette));
    EXPECT_TRUE(inside(in_place, in_place->image));
    EXPECT_EQ(in_place->data, nullptr);
    EXPECT_FALSE(inside(lent, lent->image->palette));
    EXPECT_FALSE(inside(lent, lent->image));
    EXPECT_EQ(lent_bytes, file) << "lent bytes are never written";
    EXPECT_TRUE(inside(palette_only, palette_only->image->palette));
    EXPECT_FALSE(inside(palette_only, palette_only->image));

    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(in_place->image->palette[i], fixture_colour(i)) << "entry " << i;
        ASSERT_EQ(lent->image->palette[i], fixture_colour(i)) << "entry " << i;
        // Entry 100 is 0x010203 * 100, where blue is 300: 0x2C stays in the blue byte and 1
        // carries into green, making it 201.
        const uint32_t c = 0x010203u * i;
        const uint16_t expected =
            i < 120 ? static_cast<uint16_t>((((c >> 16) & 0xF8) << 8) | (((c >> 8) & 0xFC) << 3) | ((c & 0xFF) >> 3))
                    : 0;
        ASSERT_EQ(palette_only->image->palette[i], expected) << "entry " << i;
    }
    for (uint32_t y = 0; y < 12; ++y) {
        for (uint32_t x = 0; x < 23; ++x) {
            ASSERT_EQ(index_at(in_place->image, x, y), fixture_index(x, y, 256));
            ASSERT_EQ(index_at(lent->image, x, y), fixture_index(x, y, 256));
        }
    }
    resource_node_free_image(lent);  // before the bytes it points into go
}

// Each header is checked against the bytes present; the file's block is
// exactly its size, so a read past it shows under AddressSanitizer.
TEST_F(BmpDecodeTest, MalformedHeadersAreBadOrUnsupportedData) {
    // The base file is 94 bytes long with its pixels at 70. Each case spoils one field of it, or
    // two where the depth has to change as well.
    const Bytes good = eight_bit(4);
    struct Case {
        const char *name;
        Bytes bytes;
        rt_status status;
    };
    // An empty base means the good file; passing the result of with16 stacks a second patch on the
    // first.
    auto with32 = [&](size_t at, uint32_t v, Bytes base = {}) {
        Bytes b = base.empty() ? good : base;
        patch32(b, at, v);
        return b;
    };
    auto with16 = [&](size_t at, uint16_t v) {
        Bytes b = good;
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        return b;
    };
    Bytes cut = good;
    cut.pop_back();
    Bytes short_file(good.begin(), good.begin() + 63);
    Bytes not_bm = good;
    not_bm[1] = 'A';
    // The wrapping header size shows why sums need care: 14 + 0xFFFFFFF2 is 0 in 32 bits, which
    // would pass as lying before the pixel offset. The negative sizes are -6 and -3, the good
    // file's own width and height with the sign turned.
    const std::vector<Case> cases = {
        {"63 bytes", short_file, STATUS_BAD_DATA},
        {"no BM", not_bm, STATUS_BAD_DATA},
        {"pixel offset 53", with32(10, 53), STATUS_BAD_DATA},
        {"header size 39", with32(14, 39), STATUS_BAD_DATA},
        {"header beyond the pixel offset", with32(14, 2000), STATUS_BAD_DATA},
        {"header size wrapping 32 bits", with32(14, 0xFFFFFFF2u), STATUS_BAD_DATA},
        {"width 0", with32(18, 0), STATUS_BAD_DATA},
        {"negative width", with32(18, 0xFFFFFFFAu), STATUS_BAD_DATA},
        {"height 0", with32(22, 0), STATUS_BAD_DATA},
        {"top-down", with32(22, 0xFFFFFFFDu), STATUS_BAD_DATA},
        {"2 bits", with16(28, 2), STATUS_UNSUPPORTED},
        {"16 bits", with16(28, 16), STATUS_UNSUPPORTED},
        {"run-length compressed", with32(30, 1), STATUS_UNSUPPORTED},
        {"257 colours used", with32(46, 257), STATUS_BAD_DATA},
        {"no room for the palette", with32(10, 54), STATUS_BAD_DATA},
        {"pixel rows cut short", cut, STATUS_BAD_DATA},
        {"pixel offset past the end", with32(10, 0xFFFFFFF0u), STATUS_BAD_DATA},
        // Rows whose stride wraps to 0 in 32 bits, and an index buffer of
        // width x height bytes that would wrap to 4.
        {"width 2^29 at 8 bits", with32(18, 0x20000000u), STATUS_BAD_DATA},
        {"width 2^30 + 1 at 4 bits", with32(18, 0x40000001u, with16(28, 4)), STATUS_BAD_DATA},
        {"1 bit with 3 colours", with32(46, 3, with16(28, 1)), STATUS_BAD_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceNode *bmp = content.resource(RES_KIND_BMP, c.bytes);
        EXPECT_STATUS(bmp_decode(&handler.head, bmp), c.status);
        EXPECT_EQ(bmp->image, nullptr);
        EXPECT_STATUS(prepare(bmp), STATUS_OK);
        EXPECT_EQ(bmp->header.kind, 0) << "dropped";
    }
}

TEST_F(BmpDecodeTest, ASmallPaletteRoomLimitsTheColoursRead) {
    Bytes bytes = eight_bit(4);
    // The room is (70 - 54) / 4 = 4 entries. Entry 3 is 0x030609, which reduces to 0x0021, and a
    // fifth entry would be read from the first pixels.
    patch32(bytes, 46, 0);  // "all 256", but the room holds 4
    ResourceNode *bmp = content.resource(RES_KIND_BMP, bytes);
    ASSERT_STATUS(prepare(bmp), STATUS_OK);
    ASSERT_NE(bmp->image, nullptr);
    EXPECT_EQ(bmp->image->palette[3], static_cast<uint16_t>(((3 & 0xF8) << 8) | ((6 & 0xFC) << 3) | (9 >> 3)));
    EXPECT_EQ(bmp->image->palette[4], 0) << "entries past the room are black, not the pixel bytes";
}

TEST_F(BmpDecodeTest, NothingToDoWithoutBytes) {
    ResourceNode *bmp = content.resource(RES_KIND_BMP, {});
    EXPECT_STATUS(prepare(bmp), STATUS_OK);
    EXPECT_EQ(bmp->image, nullptr);
    // Having no bytes is not an error: the node keeps its kind, whereas a refused file has it
    // reset to 0.
    EXPECT_EQ(bmp->header.kind, RES_KIND_BMP);
    EXPECT_STATUS(bmp_decode(nullptr, bmp), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(bmp_decode(&handler.head, nullptr), STATUS_BAD_ARGUMENT);
}

// Out of memory at any step leaves the file's bytes as they were (the
// 8-bit in-place path writes them only once everything is allocated), and
// the next preparation succeeds.
TEST(BmpDecodeMemory, FailedAllocationsLeaveTheFileForAnotherTry) {
    const struct {
        const char *name;
        // Filled before the sweep starts, so reading fixtures takes nothing from the allocator
        // under test.
        Bytes file;
    } cases[] = {
        {"1 bit", read_fixture("bmp1_33x5.bmp")},
        {"4 bits", read_fixture("bmp4_7x3.bmp")},
        {"8 bits in place", read_fixture("bmp8_256_23x12.bmp")},
        {"8 bits, palette in place, record allocated", eight_bit(120)},
        {"8 bits allocated", eight_bit(4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each run builds and releases its own handler and node, since the allocator is handed in
        // per run. An early failure ends the run after releasing what exists.
        testkit::oom_sweep([&](TrackingAllocator &allocator) {
            FrameHandler handler{};
            frame_handler_init(&handler, allocator);  // may fail: preparation needs none of it
            ResourceNode *bmp = resource_node_create(nullptr, allocator);
            if (bmp == nullptr) {
                frame_handler_release(&handler);
                return;
            }
            resource_node_set_kind(bmp, RES_KIND_BMP);
            // The copy comes from the allocator under test because the node is told to own it and
            // must be able to give it back.
            auto *copy = static_cast<uint8_t *>(allocator.get()->ops->alloc(allocator, c.file.size()));
            if (copy != nullptr) {
                std::memcpy(copy, c.file.data(), c.file.size());
                resource_node_set_owned(bmp);
                resource_node_set_raw(bmp, static_cast<uint32_t>(c.file.size()), copy);
                // Failures injected during the setup above must not count, so only a rise during
                // preparation calls for STATUS_NO_MEMORY.
                const uint64_t before = allocator.failures_injected();
                rt_status status = frame_handler_prepare_resource(&handler.head, bmp);
                if (allocator.failures_injected() != before) {
                    EXPECT_STATUS(status, STATUS_NO_MEMORY);
                    EXPECT_EQ(bmp->image, nullptr);
                    // The size has to hold before the range below is built from it, hence an
                    // assertion that ends the run.
                    ASSERT_EQ(bmp->raw_size, c.file.size());
                    EXPECT_EQ(Bytes(bmp->raw_bytes, bmp->raw_bytes + bmp->raw_size), c.file);
                    status = frame_handler_prepare_resource(&handler.head, bmp);
                }
                EXPECT_STATUS(status, STATUS_OK);
                EXPECT_NE(bmp->image, nullptr);
            }
            resource_node_destroy(bmp);
            frame_handler_release(&handler);
        });
    }
}
