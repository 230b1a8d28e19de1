// The contact sheet: which ticks it shows, where each frame and its label
// land (checked against a layout drawn here independently), and the PNG.
#include "host/contact_sheet.h"

#include <gtest/gtest.h>

#include "host_files.h"

namespace {

using host::ContactSheet;

// The expected ticks are i * (tick_count - 1) / (count - 1), so the first and the last tick are
// both shown. For 100 ticks and 12 frames the step is 99 / 11 = 9.
TEST(ContactSheet, TicksAreSpreadEvenlyFromFirstToLast) {
    struct Case {
        uint32_t tick_count;
        uint32_t count;
        std::vector<uint32_t> ticks;
    };
    // No ticks or no frames wanted gives an empty list, a single frame is tick 0, and a count
    // above the number of ticks gives each tick once. In the other cases the step is a whole
    // number, so the table does not fix how a fraction would round.
    const Case cases[] = {
        {0, 5, {}},      {10, 0, {}},       {1, 5, {0}},
        {10, 1, {0}},    {3, 5, {0, 1, 2}}, {10, 4, {0, 3, 6, 9}},
        {10, 2, {0, 9}}, {7, 3, {0, 3, 6}}, {100, 12, {0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 99}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tick_count) + " ticks, " + std::to_string(c.count) + " frames");
        EXPECT_EQ(host::choose_sheet_ticks(c.tick_count, c.count), c.ticks);
    }
}

// A frame of two colours in a checkerboard.
struct Frame {
    // image.pixels points into this object's own vector, so the Frame must outlive the image's
    // use, and a copied Frame would still point at the pixels of the first.
    Frame(uint32_t width, uint32_t height, uint16_t even, uint16_t odd) : pixels(width * height) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                pixels[y * width + x] = (x + y) % 2 == 0 ? even : odd;
            }
        }
        image.format = PF_RGB565;
        image.width = width;
        image.height = height;
        // The pitch counts pixels, not bytes; positive means that the rows are stored top-down.
        image.pitch = static_cast<int32_t>(width);
        image.pixels = pixels.data();
    }
    std::vector<uint16_t> pixels;
    ImageRec image{};
};

// The label font as a reader sees it.
const char *const kGlyphs[10][5] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"}, {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
};

// The sheet as 0xRRGGBB words, row by row from the top. rgb must be filled to width * height
// before anything is drawn, because put does not check its range.
struct Expected {
    int width;
    int height;
    std::vector<uint32_t> rgb;
    void put(int x, int y, uint32_t c) { rgb[y * width + x] = c; }
    // Digits at twice their size, advancing 8 pixels, whole digits within `room`.
    void label(int x, int y, const std::string &digits, int room) {
        // Digit i covers columns 8 * i to 8 * i + 5. With 18 pixels of room, digits 0 and 1 end at
        // 6 and 14, but a third would need 22, so "123" is drawn as "12".
        for (std::size_t i = 0; i < digits.size() && static_cast<int>(i) * 8 + 6 <= room; ++i) {
            for (int row = 0; row < 10; ++row) {
                for (int col = 0; col < 6; ++col) {
                    // Halving the row and column turns each cell of the 3 x 5 glyph into 2 x 2
                    // pixels, which gives a digit of 6 x 10.
                    if (kGlyphs[digits[i] - '0'][row / 2][col / 2] == '#') {
                        put(x + static_cast<int>(i) * 8 + col, y + row, 0xFFFFFF);
                    }
                }
            }
        }
    }
    void frame(int x, int y, int w, int h, uint32_t even, uint32_t odd) {
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                // The parity counts from the frame's own corner, as in Frame, so the pattern does
                // not depend on where the cell lies.
                put(x + col, y + row, (row + col) % 2 == 0 ? even : odd);
            }
        }
    }
};

TEST(ContactSheet, FramesAndTheirTickLabelsLieInAGridOfCells) {
    // Cells are 18 x 4 (the largest frame), two to a row: 8 + 2 * (18 + 8)
    // wide; two rows of a 14-pixel label band, 4 picture rows and a margin.
    const Frame first(18, 4, 0xF800, 0xFFFF);
    // Smaller than the cell in both directions, which shows that a frame keeps its size and sits
    // at the cell's top left.
    const Frame second(10, 2, 0x07E0, 0x0000);
    const Frame third(18, 3, 0x001F, 0xFFFF);
    ContactSheet sheet(2);
    std::string error;
    ASSERT_TRUE(sheet.add(7, first.image, &error)) << error;
    ASSERT_TRUE(sheet.add(10, second.image, &error)) << error;
    ASSERT_TRUE(sheet.add(123, third.image, &error)) << error;

    // Both sides come to 60. The second column and the second row each start at 8 + 18 + 8 = 34
    // and 8 + 14 + 4 + 8 = 34.
    Expected e{60, 8 + 2 * (14 + 4 + 8), {}};
    // The grey must remain in the margins, behind the digits and in the part of a cell that a
    // smaller frame leaves uncovered.
    e.rgb.assign(static_cast<std::size_t>(e.width) * e.height, 0x202020);
    e.label(8, 8 + 2, "7", 18);
    e.frame(8, 22, 18, 4, 0xFF0000, 0xFFFFFF);
    e.label(34, 8 + 2, "10", 18);
    e.frame(34, 22, 10, 2, 0x00FF00, 0x000000);
    e.label(8, 34 + 2, "123", 18);  // the third digit does not fit the cell
    e.frame(8, 48, 18, 3, 0x0000FF, 0xFFFFFF);

    EXPECT_EQ(sheet.cell_x(1), 34);
    // This is the top of the label band; the digits themselves start two pixels lower, at 36.
    EXPECT_EQ(sheet.label_y(2), 34);
    EXPECT_EQ(sheet.picture_y(2), 48);
    const host::SheetPicture picture = sheet.render();
    ASSERT_EQ(picture.width, e.width);
    ASSERT_EQ(picture.height, e.height);
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            // An assertion that stops at the first wrong pixel keeps a shifted layout from
            // printing thousands of failures.
            ASSERT_EQ(picture.at(x, y), e.rgb[y * e.width + x]) << "at " << x << ", " << y;
        }
    }

    hosttest::TempFolder folder;
    ASSERT_TRUE(sheet.write(folder.file("sheet.png"), &error)) << error;
    const hosttest::ReadPng png = hosttest::read_png(folder.file("sheet.png"));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 60u);
    ASSERT_EQ(png.height, static_cast<uint32_t>(e.height));
    // The file is compared with the independent drawing and not with render's result, three bytes
    // a pixel with red first.
    for (std::size_t k = 0; k < e.rgb.size(); ++k) {
        const uint32_t c = static_cast<uint32_t>(png.rgb[3 * k]) << 16 | png.rgb[3 * k + 1] << 8 | png.rgb[3 * k + 2];
        ASSERT_EQ(c, e.rgb[k]) << "pixel " << k;
    }
}

// The width follows the columns in use: 21 pixels here, where four columns would take 8 + 4 * (5 +
// 8) = 60.
TEST(ContactSheet, ARowShorterThanTheColumnsIsNoWiderThanItsFrames) {
    const Frame frame(5, 5, 0xFFFF, 0xFFFF);
    ContactSheet sheet(4);
    std::string error;
    ASSERT_TRUE(sheet.add(0, frame.image, &error));
    const host::SheetPicture picture = sheet.render();
    EXPECT_EQ(picture.width, 8 + 5 + 8);
    EXPECT_EQ(picture.height, 8 + 14 + 5 + 8);
}

TEST(ContactSheet, BadFramesTooManyFramesAndNoFramesAreRefused) {
    ContactSheet sheet;
    hosttest::TempFolder folder;
    std::string error;
    EXPECT_FALSE(sheet.write(folder.file("empty.png"), &error));
    EXPECT_EQ(error, "the contact sheet has no frames");

    Frame bad(2, 2, 0, 0);
    bad.image.format = PF_ALPHA8;
    EXPECT_FALSE(sheet.add(0, bad.image, &error));
    EXPECT_EQ(error, "the frame is not RGB565");
    // A refused frame must not take up a place in the sheet.
    EXPECT_EQ(sheet.size(), 0u);

    const Frame good(2, 2, 0, 0);
    for (uint32_t k = 0; k < host::kMaxSheetFrames; ++k) {
        ASSERT_TRUE(sheet.add(k, good.image, &error));
    }
    // The limit is checked on an otherwise valid frame, and the refusal leaves the frames already
    // added in place.
    EXPECT_FALSE(sheet.add(99, good.image, &error));
    EXPECT_EQ(error, "a contact sheet holds at most 64 frames");
    EXPECT_EQ(sheet.size(), host::kMaxSheetFrames);
}

}  // namespace
