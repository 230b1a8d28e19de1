// The test kit's content builder: the structure it makes is what the
// runtime's walks expect, and its resource bytes follow the formats.
#include <gtest/gtest.h>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/tracking_allocator.h"

using testkit::Bytes;

TEST(ContentBuilder, BuildsAPageThroughTheNodeOperations) {
    // Outlives the inner block, so the builder is already destroyed when the live blocks are
    // counted at the end.
    testkit::TrackingAllocator allocator;
    {
        testkit::ContentBuilder c(allocator);
        PageNode *page = c.add_page();
        ItemNode *item = c.add_item(c.add_layer(page), 42);
        StateNode *part = c.add_part(item, testkit::spec_rect(1, 2, 3, 4, 5, 6, 7), 9);
        c.add_rule(item, 0x11, 0x22);
        // One resource from each maker, in the same order as kinds below, because the loop pairs
        // the two arrays by index. A new entry needs its partner there and a higher loop bound.
        ResourceNode *resources[] = {
            c.raw_image(1, 1, {0xF800}),
            c.raw_mask(2, 1, 4, {1, 2}),
            c.bmp({1, 1, 24, false, {}, {0}}),
            c.png(1, 1, {1}),
            c.jpeg(1, 1, {1}),
            c.png_alpha(1, 1, {1}),
            c.string_pairs(3, {{"k", "v"}}),
            c.text_line("line"),
            c.text_box("box"),
            c.kind_data(0xC008, {1, 2, 3}),
        };
        const uint16_t kinds[] = {
            RES_KIND_RGB565,    RES_KIND_MASK,         RES_KIND_BMP,       RES_KIND_PNG,      RES_KIND_JPEG,
            RES_KIND_PNG_ALPHA, RES_KIND_STRING_PAIRS, RES_KIND_TEXT_LINE, RES_KIND_TEXT_BOX, 0xC008};
        for (size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(resource_node_kind(resources[i]), kinds[i]);
            EXPECT_NE(resource_node_raw_data(resources[i]), nullptr);
            EXPECT_NE(resources[i]->header.flags & RES_FLAG_OWNED, 0);
        }
        ElementNode *e1 = c.show(part, c.element(ELEM_KIND_IMAGE, testkit::Attr().at(5, 6).bytes(), {resources[0]}));
        // The null resource still takes a slot, which is why e2 is expected to have two children.
        ElementNode *e2 = c.show(part, c.element(ELEM_KIND_TEXT, {}, {resources[7], nullptr}));

        EXPECT_EQ(root_node_child(c.root(), 0), &page->header);
        EXPECT_EQ(item_node_spec_size(item, 0), PART_SPEC_RECT_SIZE);
        EXPECT_EQ(item_node_rule_action(item, 0), 0x22u);
        EXPECT_EQ(part->header.id, 9u);
        ASSERT_EQ(state_node_cell_count(part, 0), 2);
        // Each show call adds a cell. Cell 1 gives the child index of the second element's
        // timeline, and key 0 of that timeline points back to e2.
        auto *t1 = reinterpret_cast<TimelineNode *>(state_node_child(part, state_node_cell_child(part, 0, 1)));
        EXPECT_EQ(timeline_node_key_object(t1, 0), &e2->header);
        EXPECT_EQ(element_node_child_count(e2), 2u);
        // Only at() was called on the Attr, so the clip width and colour checked here are what
        // decoding gives for values left unset.
        ElementAttrInfo info;
        element_attr_decode(e1, &info);
        EXPECT_EQ(info.x, 5);
        EXPECT_EQ(info.clip_width, 32768u);
        EXPECT_EQ(info.colour1, 0xFF000000u);
    }
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST(ContentBuilder, RawMasksPackRowsOfOneFourOrEightBits) {
    const std::vector<uint8_t> values = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1};  // 10 x 1
    // After the eight header bytes, pixels fill each byte from the high bit down: 1,0,1,1,0,0,0,0
    // gives 0xB0, and the remaining 1,1 gives 0xC0 with zero padding.
    EXPECT_EQ(testkit::raw_mask_bytes(10, 1, 1, values), (Bytes{0, 0, 0, 0, 10, 0, 1, 0, 0xB0, 0xC0}));
    // Each row starts on a new byte: 1,2,3 packs to 0x12 0x30 and 4,5,6 to 0x45 0x60, so the odd
    // pixel's low half stays zero.
    EXPECT_EQ(testkit::raw_mask_bytes(3, 2, 4, {1, 2, 3, 4, 5, 6}),
              (Bytes{0, 0, 0, 0, 3, 0, 2, 0, 0x12, 0x30, 0x45, 0x60}));
    EXPECT_EQ(testkit::raw_mask_bytes(2, 1, 8, {7, 255}), (Bytes{0, 0, 0, 0, 2, 0, 1, 0, 7, 255}));
    EXPECT_EQ(testkit::raw_rgb565_bytes(1, 1, {0xABCD}), (Bytes{0, 0, 0, 0, 1, 0, 1, 0, 0xCD, 0xAB}));
}

TEST(ContentBuilder, BmpFilesHavePaddedRowsBottomUpUnlessTopDown) {
    testkit::BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bits = 8;
    spec.palette = {0x112233, 0x445566};
    spec.pixels = {0, 1, 0, 1, 1, 1};
    Bytes file = testkit::bmp_bytes(spec);
    // File header, info header and two palette entries of four bytes each: 62, which fits in the
    // single byte checked at position 10.
    const uint32_t offset = 14 + 40 + 8;
    ASSERT_EQ(file.size(), offset + 2 * 4);
    EXPECT_EQ(file[10], offset);
    EXPECT_EQ(file[28], 8);                                                       // bits
    EXPECT_EQ((Bytes{file[54], file[55], file[56]}), (Bytes{0x33, 0x22, 0x11}));  // blue first
    // Three pixels per row are padded to four bytes, and the bottom row 1,1,1 comes before the top
    // row 0,1,0.
    EXPECT_EQ((Bytes(file.begin() + offset, file.end())), (Bytes{1, 1, 1, 0, 0, 1, 0, 0}));
    spec.top_down = true;
    file = testkit::bmp_bytes(spec);
    // A top-down file is marked by a negative height, here -2 with the low byte first.
    EXPECT_EQ((Bytes{file[22], file[23], file[24], file[25]}), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((Bytes(file.begin() + offset, file.end())), (Bytes{0, 1, 0, 0, 1, 1, 1, 0}));
    // Nine one-bit pixels need two bytes: the first eight give 0x81 and the ninth 0x80. Two zero
    // bytes then pad the row to four.
    spec = {9, 1, 1, false, {0, 0xFFFFFF}, {1, 0, 0, 0, 0, 0, 0, 1, 1}};
    file = testkit::bmp_bytes(spec);
    EXPECT_EQ((Bytes(file.end() - 4, file.end())), (Bytes{0x81, 0x80, 0, 0}));
}

TEST(ContentBuilder, StandInImagesReadBack) {
    Bytes png = testkit::png_stand_in(2, 1, {0x1234, 0xFFFF});
    // Starts as true so that the false expected below must have been written by the reader.
    bool is_jpeg = true;
    uint16_t w = 0, h = 0;
    std::vector<uint16_t> pixels;
    ASSERT_TRUE(testkit::read_stand_in(png.data(), static_cast<uint32_t>(png.size()), &is_jpeg, &w, &h, &pixels));
    EXPECT_FALSE(is_jpeg);
    EXPECT_EQ(pixels, (std::vector<uint16_t>{0x1234, 0xFFFF}));
    Bytes jpeg = testkit::jpeg_stand_in(1, 1, {7});
    ASSERT_TRUE(testkit::read_stand_in(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &is_jpeg, &w, &h, &pixels));
    EXPECT_TRUE(is_jpeg);
    // One byte short of the full size is enough for the data to be refused.
    EXPECT_FALSE(testkit::read_stand_in(png.data(), static_cast<uint32_t>(png.size() - 1), &is_jpeg, &w, &h, &pixels));
    // Each string follows its length, two bytes with the low one first, and has no NUL: 2,0 before
    // "ab" and 1,0 before "c".
    EXPECT_EQ(testkit::string_pairs_bytes(5, {{"ab", "c"}}),
              (Bytes{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 'a', 'b', 1, 0, 'c'}));
}
