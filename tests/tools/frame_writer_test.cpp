// PNG frames of RGB565 display images: read back through libpng they hold
// the image they were written from, whichever way its rows are stored;
// images that are no display are refused; frames are written every n-th
// tick into an output folder made when missing.
#include "host/frame_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/output_folder.h"
#include "host_files.h"

namespace {

using hosttest::read_png;
using hosttest::TempFolder;

constexpr uint16_t kPadding = 0x1234;  // in the pitch's spare pixels; must never show

// A width x height RGB565 image in a buffer of rows `stride` pixels apart,
// top-down or bottom-up; the values cover both ends of every channel.
struct TestImage {
    // With a stride above the width, the spare pixels of each row keep kPadding. The image points
    // into the object's own buffer, so it is valid only while the object lives and is not copied.
    TestImage(uint32_t width, uint32_t height, uint32_t stride, bool bottom_up)
        : buffer(static_cast<std::size_t>(stride) * height, kPadding) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Bottom-up storage puts the image's top row last: with 5 rows, y = 0 goes to row
                // 4 and y = 4 to row 0.
                const uint32_t row = bottom_up ? height - 1 - y : y;
                buffer[row * stride + x] = value(x, y);
            }
        }
        image.format = PF_RGB565;
        image.width = width;
        image.height = height;
        image.pitch = bottom_up ? -static_cast<int32_t>(stride) : static_cast<int32_t>(stride);
        // pixels is the start of the image's top row, and the negative pitch leads back from
        // there. For 5 rows of stride 9 it is buffer[36], and the bottom row is at 36 - 4 * 9 = 0.
        image.pixels = &buffer[bottom_up ? (height - 1) * stride : 0];
    }
    // Gives the pixel expected at x, y without looking at the storage, so the same function fills
    // the image and checks what is read back.
    static uint16_t value(uint32_t x, uint32_t y) {
        const uint16_t corners[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0841};
        const uint32_t k = y * 7 + x;
        // The first six pixels of the top row are the fixed colours. The others vary with both
        // coordinates, and the cast keeps the low 16 bits, so swapped rows or columns show up.
        return k < 6 ? corners[k] : static_cast<uint16_t>(k * 0x2F1D + y * 0x0101);
    }
    std::vector<uint16_t> buffer;
    ImageRec image{};
};

TEST(FrameWriter, AFrameReadBackIsTheImageItWasWrittenFrom) {
    TempFolder folder;
    for (bool bottom_up : {false, true}) {
        SCOPED_TRACE(bottom_up ? "bottom-up" : "top-down");
        // The stride of 9 leaves two padding pixels after each row of 7; a writer that ignored the
        // pitch would put them into the picture.
        const TestImage source(7, 5, 9, bottom_up);
        const std::string path = folder.file(bottom_up ? "up.png" : "down.png");
        std::string error;
        ASSERT_TRUE(host::write_frame_png(path, source.image, &error)) << error;
        const hosttest::ReadPng png = read_png(path);
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.width, 7u);
        ASSERT_EQ(png.height, 5u);
        for (uint32_t y = 0; y < 5; ++y) {
            for (uint32_t x = 0; x < 7; ++x) {
                const uint8_t *p = &png.rgb[(y * 7 + x) * 3];
                // Dropping the low 3, 2 and 3 bits undoes the widening exactly, since those bits
                // only repeat the top ones.
                const uint16_t back = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
                ASSERT_EQ(back, TestImage::value(x, y)) << "pixel " << x << ", " << y;
            }
        }
        // Channels widen by repeating their top bits: black, white, pure
        // red, green and blue, and the smallest step of each.
        const uint8_t expected[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 8, 8, 8};
        // These 18 bytes are the six fixed colours. In 0x0841 red is 1, green 2 and blue 1, and
        // each widens to 8: 1 << 3 for red and blue, 2 << 2 for green.
        EXPECT_EQ(std::vector<uint8_t>(png.rgb.begin(), png.rgb.begin() + 18),
                  std::vector<uint8_t>(expected, expected + 18));
    }
}

TEST(FrameWriter, ImagesThatAreNoDisplayAreRefused) {
    struct Case {
        const char *what;
        void (*spoil)(ImageRec *);
        const char *error;
    };
    // Each case spoils one field of an image that is otherwise valid, so the message tells which
    // check refused it. The pitch is compared by its size without the sign: 6 and -6 are both too
    // short for 7 pixels.
    const Case cases[] = {
        {"palettised", [](ImageRec *i) { i->format = PF_INDEX8; }, "the frame is not RGB565"},
        {"no pixels", [](ImageRec *i) { i->pixels = nullptr; }, "the frame has no pixels"},
        {"no width", [](ImageRec *i) { i->width = 0; }, "the frame's size is 0 or too large"},
        {"no height", [](ImageRec *i) { i->height = 0; }, "the frame's size is 0 or too large"},
        {"too wide", [](ImageRec *i) { i->width = host::kMaxFrameSide + 1; }, "the frame's size is 0 or too large"},
        {"short rows", [](ImageRec *i) { i->pitch = 6; }, "the frame's pitch is shorter than its width"},
        {"short rows upwards", [](ImageRec *i) { i->pitch = -6; }, "the frame's pitch is shorter than its width"},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new image for each case, since spoil changes it for good.
        TestImage source(7, 5, 7, false);
        c.spoil(&source.image);
        std::string error;
        EXPECT_FALSE(host::write_frame_png(folder.file("bad.png"), source.image, &error));
        EXPECT_EQ(error, c.error);
        // The conversion to RGB makes the same refusals and reports them by an empty result.
        EXPECT_TRUE(host::frame_rgb(source.image).empty());
        // The image must be checked before the file is created, or a refusal would leave an empty
        // file.
        EXPECT_FALSE(std::filesystem::exists(folder.file("bad.png")));
    }
}

TEST(FrameWriter, AFileThatCannotBeWrittenIsReportedWithItsPath) {
    TempFolder folder;
    const TestImage source(2, 2, 2, false);
    // The folder does not exist, and writing a frame does not make it; that is left to
    // make_output_folder.
    const std::string path = folder.file("missing/frame.png");
    std::string error;
    EXPECT_FALSE(host::write_frame_png(path, source.image, &error));
    // rfind from position 0 tests for a prefix; the system's own reason after it is not compared.
    EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
}

TEST(FrameWriter, FramesAreWrittenEveryNthTickUnderTheirTick) {
    TempFolder folder;
    host::FrameWriter writer(folder.path(), 3);
    const TestImage source(3, 2, 3, true);
    for (uint32_t tick = 0; tick < 8; ++tick) {
        std::string error;
        // A tick that is not due also returns true, so false is left for real failures.
        EXPECT_TRUE(writer.write(tick, source.image, &error)) << error;
    }
    // With every third tick due, ticks 0, 3 and 6 of the eight are written.
    EXPECT_EQ(writer.written(), 3u);
    for (uint32_t tick = 0; tick < 8; ++tick) {
        EXPECT_EQ(std::filesystem::exists(writer.path_for(tick)), tick % 3 == 0) << tick;
    }
    // The tick is padded with zeros to six digits, which keeps names in tick order when sorted.
    // The path is also given for a tick that was not written.
    EXPECT_EQ(writer.path_for(12), folder.path() + "/frame-000012.png");
    EXPECT_TRUE(read_png(writer.path_for(6)).ok);

    // A frame that is due and cannot be written is an error; one not due is not.
    host::FrameWriter broken(folder.file("missing"), 2);
    std::string error;
    // Tick 1 is not a multiple of 2, so the missing folder goes unnoticed until tick 2.
    EXPECT_TRUE(broken.write(1, source.image, &error));
    EXPECT_FALSE(broken.write(2, source.image, &error));
    // Only frames that reached the disk are counted.
    EXPECT_EQ(broken.written(), 0u);
}

TEST(OutputFolder, MissingFoldersAreMadeAndWhatIsInTheWayIsReported) {
    TempFolder folder;
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // folder calls below.
    std::ofstream(folder.file("file")) << "x";
    std::string error;
    ASSERT_TRUE(host::make_output_folder(folder.file("a/b/c"), &error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("a/b/c")));
    // A file placed in the folder shows that the second call neither empties nor replaces it.
    std::ofstream(folder.file("a/b/c/kept")) << "x";
    EXPECT_TRUE(host::make_output_folder(folder.file("a/b/c"), &error)) << "an existing folder serves";
    EXPECT_TRUE(std::filesystem::exists(folder.file("a/b/c/kept")));

    // A file in the way gives the same reason whether it is the folder's own name or one of its
    // parents.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"", "no output folder named"},
        {folder.file("file"), "cannot make the output folder " + folder.file("file") + ": Not a directory"},
        {folder.file("file/sub"), "cannot make the output folder " + folder.file("file/sub") + ": Not a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(host::make_output_folder(c.path, &error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
