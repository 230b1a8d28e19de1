/*
 * Checks the image record, a small description of pixels and an optional palette, from creation
 * through reference counting to destruction. A record is made either in the caller's memory or in
 * a block of its own, and self_block records which, so that destroy and release know whether there
 * is a block to free. Pixels and palette stay the property of whoever allocated them unless
 * image_free_pixels is called. The remaining tests cover the setters, copying a description
 * between records, the mask formats and finding a row under a signed pitch. Most comparisons go
 * over the record's raw bytes, so a stray write to a field shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/image.h"
#include "support/oom_sweep.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::TrackingAllocator;

// A record whose every byte is 0xAB, so a field that create forgot to clear
// shows.
ImageRec dirty_record() {
    ImageRec image;
    std::memset(&image, 0xAB, sizeof image);
    return image;
}

// The allocator and self_block are taken from the record under test, so this says nothing about
// their values; each caller checks those two separately.
bool all_zero_but_allocator_and_self(const ImageRec &image) {
    ImageRec expected{};
    expected.allocator = image.allocator;
    expected.self_block = image.self_block;
    return std::memcmp(&image, &expected, sizeof image) == 0;
}

TEST(Image, CreatedInPlaceIsEmptyAndDestroyFreesNothing) {
    TrackingAllocator a;
    ImageRec image = dirty_record();
    ASSERT_EQ(image_create(&image, a), &image);
    EXPECT_TRUE(all_zero_but_allocator_and_self(image));
    EXPECT_EQ(image.allocator, a.get());
    EXPECT_EQ(image.self_block, nullptr);
    EXPECT_EQ(image.clip_w, 0);  // nothing may be drawn until the owner sets a clip
    EXPECT_EQ(a.live_blocks(), 0u);

    // A field is set first so that destroy can be seen clearing it. A record made in place has no
    // block to return, so nothing is freed, but the record is emptied and forgets its allocator.
    image_set_format(&image, PF_RGB565);
    image_destroy(&image);
    EXPECT_EQ(a.frees(), 0u);
    EXPECT_EQ(image.format, 0u);
    EXPECT_EQ(image.allocator, nullptr);
}

TEST(Image, NullAllocatorLeavesTheRecordUntouched) {
    ImageRec image = dirty_record();
    const ImageRec before = image;
    EXPECT_EQ(image_create(&image, nullptr), nullptr);
    EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
    EXPECT_EQ(image_create(nullptr, nullptr), nullptr);
}

TEST(Image, AllocatedRecordRemembersAndFreesItsBlock) {
    // A refused request must give null and leave nothing behind. On success the record's
    // self_block is its own address, and destroy uses it to return the block, bringing the live
    // count to zero.
    testkit::oom_sweep([](TrackingAllocator &a) {
        ImageRec *image = image_create(nullptr, a);
        if (a.failures_injected() != 0) {
            EXPECT_EQ(image, nullptr);
            return;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->self_block, image);
        EXPECT_EQ(a.block_size(image), sizeof(ImageRec));
        EXPECT_TRUE(all_zero_but_allocator_and_self(*image));
        image_destroy(image);
        EXPECT_EQ(a.live_blocks(), 0u);
    });
}

// The record describes pixels and a palette it does not own: destroying it
// leaves both to whoever allocated them.
TEST(Image, DestroyLeavesPixelsAndPalette) {
    TrackingAllocator a;
    ImageRec *image = image_create(nullptr, a);
    // Three blocks are live after this: the record, its pixels and its palette. Destroy may free
    // only the first, which leaves the two counted below.
    void *pixels = a.get()->ops->alloc(a, 32);
    void *palette = a.get()->ops->alloc(a, 8);
    image_set_pixels(image, 4, 4, 4, pixels);
    image_set_palette(image, 4, static_cast<const uint16_t *>(palette));
    image_destroy(image);
    EXPECT_EQ(a.live_blocks(), 2u);
    // A size other than zero means the allocator still knows the block as live.
    EXPECT_NE(a.block_size(pixels), 0u);
    EXPECT_NE(a.block_size(palette), 0u);
    a.get()->ops->free(a, pixels);
    a.get()->ops->free(a, palette);
}

TEST(Image, ReleaseDestroysAtZeroOrBelow) {
    TrackingAllocator a;

    // A new record starts with a count of 0, so creating it does not count as a reference. A
    // single release without an addref is enough to destroy it.
    ImageRec *unreferenced = image_create(nullptr, a);
    image_release(unreferenced);  // count 0 -> -1: destroyed
    EXPECT_EQ(a.live_blocks(), 0u);

    ImageRec *held = image_create(nullptr, a);
    // Two references take two releases: the first leaves the count at 1 and the record alive, the
    // second reaches 0 and frees it. The record must not be read after that.
    image_addref(held);
    image_addref(held);
    image_release(held);
    EXPECT_EQ(held->ref_count, 1);
    EXPECT_EQ(a.live_blocks(), 1u);
    image_release(held);
    EXPECT_EQ(a.live_blocks(), 0u);

    // A record made in place goes back to zero and stays where it is.
    ImageRec local{};
    image_create(&local, a);
    image_set_format(&local, PF_INDEX8);
    // A count already below zero still destroys, since the test is for zero or less and not for
    // exactly zero. With no self_block the record is only cleared, so reading it afterwards is
    // valid.
    local.ref_count = -5;
    image_release(&local);
    EXPECT_EQ(local.format, 0u);
    EXPECT_EQ(local.ref_count, 0);

    image_addref(nullptr);
    image_release(nullptr);
}

TEST(Image, FreePixelsNeedsBothAllocatorAndPixels) {
    TrackingAllocator a;
    ImageRec image{};
    image_create(&image, a);
    // The pixels must come from the record's own allocator, because image_free_pixels hands them
    // back to that one.
    void *pixels = a.get()->ops->alloc(a, 16);
    image_set_pixels(&image, 2, 2, 2, pixels);
    image_free_pixels(&image);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(a.block_size(pixels), 0u);
    EXPECT_EQ(image.width, 2u);  // only the pointer goes
    image_free_pixels(&image);   // nothing left to free
    EXPECT_EQ(a.frees(), 1u);

    // Without an allocator there is no way to free the pixels, so the pointer is kept instead of
    // being dropped. That leaves borrowed memory untouched.
    uint16_t borrowed[4] = {};
    ImageRec no_allocator{};
    image_set_pixels(&no_allocator, 2, 2, 2, borrowed);
    image_free_pixels(&no_allocator);
    EXPECT_EQ(no_allocator.pixels, borrowed);
    image_free_pixels(nullptr);
}

// Setters land in their own fields, in their argument order.
TEST(Image, SettersStoreTheirFields) {
    ImageRec image{};
    const uint16_t palette[2] = {0xF800, 0x001F};
    uint8_t pixels[6];
    image_set_format(&image, PF_INDEX8);
    // Pitch -3 with the pointer at the second row is a bottom-up image: row 0 starts at byte 3 and
    // row 1 at byte 0, both inside the six bytes. The values passed to each setter differ, so
    // swapped arguments would be noticed.
    image_set_pixels(&image, 3, 2, -3, pixels + 3);
    image_set_origin(&image, -7, 9);
    image_set_clip(&image, 1, 2, 3, 4);
    image_set_palette(&image, 2, palette);
    EXPECT_EQ(image.format, uint32_t(PF_INDEX8));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.pitch, -3);
    EXPECT_EQ(image.pixels, pixels + 3);
    EXPECT_EQ(image.origin_x, -7);
    EXPECT_EQ(image.origin_y, 9);
    EXPECT_EQ(image.clip_x, 1);
    EXPECT_EQ(image.clip_y, 2);
    EXPECT_EQ(image.clip_w, 3);
    EXPECT_EQ(image.clip_h, 4);
    EXPECT_EQ(image.palette_count, 2u);
    EXPECT_EQ(image.palette, palette);

    image_set_format(nullptr, 1);
    image_set_pixels(nullptr, 1, 1, 1, pixels);
    image_set_origin(nullptr, 1, 1);
    image_set_clip(nullptr, 1, 1, 1, 1);
    image_set_palette(nullptr, 1, palette);
    EXPECT_EQ(image_clear(nullptr), nullptr);
    image_destroy(nullptr);
}

using CopyDesc = void (*)(ImageRec *, const ImageRec *);

// The parameter is the copy function itself, so both entry points have to pass the same checks.
class ImageCopyDesc : public testing::TestWithParam<CopyDesc> {};

// The copy takes the description of the pixels; the destination keeps what
// makes it a record of its own: its count, its flags, its allocator and its
// block. A text surface copy therefore draws with its own flags.
TEST_P(ImageCopyDesc, CopiesThePixelsKeepsTheRecord) {
    TrackingAllocator a;
    uint16_t pixels[12];
    const uint16_t palette[1] = {0x07E0};
    ImageRec source{};
    image_create(&source, a);
    // The count and flags differ from those given to the destination below, so a copy that carried
    // them over would be caught.
    source.ref_count = 3;
    source.flags = IMG_MIRROR_X | ANCHOR_RIGHT;
    image_set_format(&source, PF_RGB565);
    image_set_pixels(&source, 4, 3, -4, pixels + 8);
    image_set_origin(&source, 5, 6);
    image_set_clip(&source, 7, 8, 9, 10);
    image_set_palette(&source, 1, palette);

    ImageRec *destination = image_create(nullptr, a);
    destination->ref_count = 1;
    destination->flags = IMG_ROTATE_90;

    GetParam()(destination, &source);
    // The expected record starts as the source and then takes back the four fields the destination
    // keeps. self_block matters most: the source was made in place and has none, and copying that
    // null would stop image_destroy from freeing the destination's block.
    ImageRec expected = source;
    expected.ref_count = 1;
    expected.flags = IMG_ROTATE_90;
    expected.allocator = a.get();
    expected.self_block = destination;
    EXPECT_EQ(std::memcmp(destination, &expected, sizeof expected), 0);

    GetParam()(destination, nullptr);  // nothing happens without both
    GetParam()(nullptr, &source);
    EXPECT_EQ(std::memcmp(destination, &expected, sizeof expected), 0);
    image_destroy(destination);
}

INSTANTIATE_TEST_SUITE_P(Entries, ImageCopyDesc, testing::Values(&image_copy_desc, &image_copy_desc_checked),
                         [](const testing::TestParamInfo<CopyDesc> &info) {
                             // The names go by position, so they have to follow the order of the
                             // functions in the Values list above.
                             return std::string(info.index == 0 ? "plain" : "checked");
                         });

// 0x1100 is the smallest format with both bits and counts as a mask; 0x0100 and 0x1000 alone do
// not. The function may return any nonzero value for yes, hence the comparison with 0.
TEST(Image, MaskFormatsHaveBothMaskBits) {
    struct {
        uint32_t format;
        bool mask;
    } const cases[] = {
        {PF_ALPHA8, true},  {PF_MASK8, true}, {0x1100, true},  {PF_RGB565, false},
        {PF_INDEX8, false}, {0x0100, false},  {0x1000, false}, {PF_RAW, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(image_format_is_mask(c.format) != 0, c.mask) << std::hex << c.format;
    }
}

// Rows stored bottom-up have a negative pitch and the pixel pointer on the
// top row, which is the last row in memory.
TEST(Image, RowsFollowASignedPitch) {
    uint16_t memory[3 * 4];
    for (int i = 0; i < 12; ++i) {
        memory[i] = static_cast<uint16_t>(i);
    }
    ImageRec bottom_up{};
    // The pitch counts elements of the row type, not bytes. The pointer sits at 3 * 3 = 9, so row
    // 0 starts with 9, and row 3 starts at 9 - 3 * 3 = 0, which puts 2 in its third column.
    // Top-down, row 2 starts at 6 and its second column is 7.
    image_set_pixels(&bottom_up, 3, 4, -3, memory + 9);
    EXPECT_EQ(rt::image_row<uint16_t>(&bottom_up, 0)[0], 9);
    EXPECT_EQ(rt::image_row<uint16_t>(&bottom_up, 3)[2], 2);

    ImageRec top_down{};
    image_set_pixels(&top_down, 3, 4, 3, memory);
    EXPECT_EQ(rt::image_row<uint16_t>(&top_down, 2)[1], 7);
}

}  // namespace
