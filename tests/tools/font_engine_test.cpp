// The host's font engine, called through its operation table as the frame
// handler measures and draws text, drawing with DejaVu Sans into surface
// copies like the ones the frame handler makes: an RGB565 surface whose
// palette points at the text colour and the background colour.

#include "plugins/font_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/surfaces.h"

namespace {

using host::FontEngine;
using testkit::GuardedImage;

// Canvas::inked counts whatever differs from this value, so a draw that blends to exactly black
// goes unnoticed there.
constexpr uint16_t kBackground = 0x0000;
// The colour words are 0xAARRGGBB; this one is opaque and becomes 0xF800 in RGB565.
constexpr uint32_t kRed = 0xFFFF0000;
// A pixel drawn from it would set bits under the 0x07FF mask that the line test expects to be 0.
constexpr uint32_t kGreen = 0xFF00FF00;  // the background word: never drawn

// Opens a fresh engine for each test and wraps the table's operations. A test selects a record
// first, then passes it to the measuring and drawing helpers, which hand on the text with an
// explicit length and no reliance on a terminator.
class FontEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // 14 is the size that font id 0 stands for, as the select test checks.
        fonts_ = FontEngine::open(host::find_default_faces(), 14, &error);
        // A fatal failure in SetUp keeps the test body from running, so the helpers are not
        // reached with p_ still null.
        ASSERT_NE(fonts_, nullptr) << error;
        p_ = fonts_->plugin();
    }

    // The record is returned even when the selection fails; it then holds whatever the operation
    // left in the zeroed struct.
    FontRec select(uint32_t id) {
        FontRec font{};
        EXPECT_EQ(rt::plugin_fn<rt::op::FontSelectFont>(p_)(p_, &font, id), STATUS_OK);
        return font;
    }
    int32_t measure(FontRec &font, const std::string &text) {
        return rt::plugin_fn<rt::op::FontMeasureLine>(p_)(p_, &font, static_cast<uint32_t>(text.size()),
                                                          reinterpret_cast<const uint8_t *>(text.data()));
    }
    rt_status draw_line(FontRec &font, const std::string &text, int32_t x, int32_t y, ImageRec *destination) {
        return rt::plugin_fn<rt::op::FontDrawLine>(p_)(p_, &font, static_cast<uint32_t>(text.size()),
                                                       reinterpret_cast<const uint8_t *>(text.data()), x, y,
                                                       destination);
    }
    // Returns the height of the lines that fit, a multiple of the line height, or -1 when the box
    // is refused. A height of 0 sets no limit.
    int32_t measure_box(FontRec &font, const std::string &text, int32_t w, int32_t h) {
        return rt::plugin_fn<rt::op::FontMeasureBox>(p_)(p_, &font, static_cast<uint32_t>(text.size()),
                                                         reinterpret_cast<const uint8_t *>(text.data()), w, h, 0);
    }
    // The result is a height as in measure_box and not a status, so 0 is a valid answer and
    // failure is -1.
    int32_t draw_box(FontRec &font, const std::string &text, int32_t x, int32_t y, int32_t w, int32_t h,
                     uint32_t alignment, ImageRec *destination) {
        return rt::plugin_fn<rt::op::FontDrawBox>(p_)(p_, &font, static_cast<uint32_t>(text.size()),
                                                      reinterpret_cast<const uint8_t *>(text.data()), x, y, w, h,
                                                      alignment, destination);
    }

    // Keeps the engine alive for as long as p_, which is taken from it, is in use.
    std::unique_ptr<FontEngine> fonts_;
    PluginHead *p_ = nullptr;
};

// A display surface of one colour inside a guard band, and the surface copy
// the frame handler would hand the font engine.
class Canvas {
public:
    // Each pixel is set to the background, so that inked sees only what a later draw changed. Rows
    // are addressed from the top whichever way they are stored.
    Canvas(uint32_t w, uint32_t h, bool bottom_up = false) : surface_(PF_RGB565, w, h, rng_, 0, bottom_up) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                surface_.set(x, y, kBackground);
            }
        }
    }

    // Each call rebuilds the one record copy_ from the surface and returns its address. That
    // undoes changes a test made to the record before, and a pointer from an earlier call then
    // sees the new clip and colours too. The pixels drawn still land in surface_.
    ImageRec *copy(int32_t cx, int32_t cy, int32_t cw, int32_t ch, uint32_t colour1, uint32_t colour2 = kGreen) {
        colours_[0] = colour1;
        colours_[1] = colour2;
        copy_ = surface_.image();
        image_set_clip(&copy_, cx, cy, cw, ch);
        // The palette has two entries of 32 bits each; the cast only fits the pointer type of the
        // call. It points at colours_, so the record is usable only while this Canvas lives.
        image_set_palette(&copy_, 2, reinterpret_cast<const uint16_t *>(colours_));
        return &copy_;
    }
    ImageRec *whole(uint32_t colour1) {
        return copy(0, 0, static_cast<int32_t>(width()), static_cast<int32_t>(height()), colour1);
    }

    uint32_t width() const { return surface_.image().width; }
    uint32_t height() const { return surface_.image().height; }
    uint16_t at(uint32_t x, uint32_t y) const { return static_cast<uint16_t>(surface_.get(x, y)); }
    bool guard_intact() const { return surface_.guard_intact(); }

    // The bounding box of the pixels that are no longer background.
    struct Box {
        // The starting values are reversed so that the first inked pixel sets all four edges. With
        // count 0 the edges mean nothing.
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;  // x1, y1 inclusive
        int count = 0;
    };
    Box inked() const {
        Box box;
        for (uint32_t y = 0; y < height(); ++y) {
            for (uint32_t x = 0; x < width(); ++x) {
                if (at(x, y) != kBackground) {
                    box.x0 = std::min<int32_t>(box.x0, x), box.x1 = std::max<int32_t>(box.x1, x);
                    box.y0 = std::min<int32_t>(box.y0, y), box.y1 = std::max<int32_t>(box.y1, y);
                    ++box.count;
                }
            }
        }
        return box;
    }

private:
    // Must stay above surface_, whose constructor takes it: members are initialised in the order
    // of their declaration.
    testkit::Rng rng_{7};
    GuardedImage surface_;
    ImageRec copy_{};
    uint32_t colours_[2] = {};
};

TEST_F(FontEngineTest, SelectFontFillsTheRecordForEachId) {
    struct Case {
        uint32_t id;
        uint32_t size;
        uint32_t face;
    };
    // The low bits of an id give the size, with 0 for the engine's default, and kFontBold picks
    // face 1. The last case shows that the upper 16 bits are ignored: 0xFFFF0009 is plain size 9.
    const Case cases[] = {{0, 14, 0}, {20, 20, 0}, {host::kFontBold | 20, 20, 1}, {0xFFFF0000 | 9, 9, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        FontRec font = select(c.id);
        EXPECT_EQ(font.word0, c.id);
        EXPECT_EQ(font.word1, c.face);
        EXPECT_EQ(font.word2, c.size);
        // A line holds the ascender and the descender, and is not far above
        // the size in pixels.
        EXPECT_GT(static_cast<int32_t>(font.word3), 0);
        EXPECT_LT(font.short0, 0);
        // short0 is negative, so subtracting it adds the part below the baseline: a word3 of 15
        // and a short0 of -4 would need a line of at least 19.
        EXPECT_GE(font.line_height, static_cast<int32_t>(font.word3) - font.short0);
        EXPECT_GE(font.line_height, static_cast<int16_t>(c.size));
        EXPECT_LE(font.line_height, static_cast<int16_t>(2 * c.size));
        EXPECT_EQ(font_rec_metric(&font), font.line_height);
    }
    EXPECT_EQ(rt::plugin_fn<rt::op::FontSelectFont>(p_)(p_, nullptr, 0), STATUS_BAD_ARGUMENT);
}

TEST_F(FontEngineTest, MeasuresAdvanceWidths) {
    FontRec font = select(16);
    EXPECT_EQ(measure(font, ""), 0);
    EXPECT_LT(measure(font, "ii"), measure(font, "WW"));
    // A line's width is the plain sum of its glyphs' advances in whole pixels; the wrapping and
    // alignment tests below build on such widths.
    EXPECT_EQ(measure(font, "ab"), measure(font, "a") + measure(font, "b"));
    EXPECT_EQ(measure(font, "a\nb"), measure(font, "ab"));  // a line break takes no room
    // UTF-8 and the lone Latin-1 byte are the same character.
    EXPECT_EQ(measure(font, "\xc3\xa9"), measure(font, "\xe9"));
    // Without this, the comparison above would also pass if both spellings were dropped as zero
    // width.
    EXPECT_GT(measure(font, "\xe9"), 0);
    FontRec big = select(32);
    EXPECT_GT(measure(big, "Hello"), measure(font, "Hello"));
    FontRec bold = select(host::kFontBold | 16);
    EXPECT_GT(measure(bold, "Hello"), measure(font, "Hello"));
    // A record select_font never filled reads as font id 0.
    FontRec blank{};
    // The zeroed record carries size 0, which must lead to the default size of 14 and not to an
    // empty measure.
    FontRec id0 = select(0);
    EXPECT_EQ(measure(blank, "Hello"), measure(id0, "Hello"));
}

TEST_F(FontEngineTest, ALineDrawsInTheTextColourWithinItsMeasuredBox) {
    FontRec font = select(16);
    Canvas canvas(120, 40);
    // y is the top of the line and not its baseline; the g and y reach below the baseline and so
    // test the lower edge.
    ASSERT_EQ(draw_line(font, "Hello, gy!", 10, 8, canvas.whole(kRed)), STATUS_OK);
    const Canvas::Box box = canvas.inked();
    ASSERT_GT(box.count, 0);
    // Inside the line's box: from (x, y), the measured width wide (a glyph
    // may reach one pixel past its advance) and one line high.
    EXPECT_GE(box.x0, 10);
    EXPECT_LE(box.x1, 10 + measure(font, "Hello, gy!"));
    EXPECT_GE(box.y0, 8);
    // y1 is inclusive, so the last row allowed is 8 + line_height - 1.
    EXPECT_LT(box.y1, 8 + font.line_height);
    // Red blended over black: no green or blue, and fully covered pixels
    // are the text colour exactly.
    bool full = false;
    for (uint32_t y = 0; y < canvas.height(); ++y) {
        for (uint32_t x = 0; x < canvas.width(); ++x) {
            EXPECT_EQ(canvas.at(x, y) & 0x07FF, 0) << x << "," << y;
            // 0xF800 is red at its full 31. A blend that lost a step to rounding would stop at 30
            // and leave full false.
            full = full || canvas.at(x, y) == 0xF800;
        }
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(canvas.guard_intact());
}

TEST_F(FontEngineTest, TheClipCutsTheLineWithoutMovingIt) {
    FontRec font = select(20);
    // The first canvas is the reference without a narrow clip. The other two get the same clip,
    // one of them with its rows stored bottom-up.
    Canvas free(100, 40), clipped(100, 40), upside(100, 40, true);
    ASSERT_EQ(draw_line(font, "Wavy text", 2, 3, free.whole(kRed)), STATUS_OK);
    ASSERT_EQ(draw_line(font, "Wavy text", 2, 3, clipped.copy(9, 8, 40, 9, kRed)), STATUS_OK);
    ASSERT_EQ(draw_line(font, "Wavy text", 2, 3, upside.copy(9, 8, 40, 9, kRed)), STATUS_OK);
    int inside = 0;
    for (uint32_t y = 0; y < 40; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            // The clip at 9, 8 of size 40 x 9 covers columns 9 to 48 and rows 8 to 16.
            const bool in_clip = x >= 9 && x < 49 && y >= 8 && y < 17;
            // Inside the clip each pixel must equal the unclipped drawing, which also catches a
            // line that is moved to the clip's corner.
            const uint16_t want = in_clip ? free.at(x, y) : kBackground;
            EXPECT_EQ(clipped.at(x, y), want) << x << "," << y;
            EXPECT_EQ(upside.at(x, y), want) << x << "," << y;  // rows stored bottom-up
            // Counts the ink inside the clip; with none there, the comparisons would pass on a
            // drawing that did nothing.
            inside += in_clip && want != kBackground;
        }
    }
    EXPECT_GT(inside, 0);
    // A clip reaching past the surface writes only the surface.
    Canvas wide(30, 20);
    // The text starts above and to the left of the surface, and the clip runs from -50 to 450 both
    // ways, so only the surface's own 30 x 20 size can stop the writes.
    ASSERT_EQ(draw_line(font, "WWWWWWWW", -5, -5, wide.copy(-50, -50, 500, 500, kRed)), STATUS_OK);
    EXPECT_GT(wide.inked().count, 0);
    EXPECT_TRUE(wide.guard_intact());
    EXPECT_TRUE(clipped.guard_intact());
    EXPECT_TRUE(upside.guard_intact());
}

TEST_F(FontEngineTest, TheTextColoursAlphaScalesTheCoverage) {
    FontRec font = select(16);
    Canvas half(80, 30), none(80, 30);
    ASSERT_EQ(draw_line(font, "IIII", 4, 4, half.whole(0x80FF0000)), STATUS_OK);
    uint32_t brightest = 0;
    for (uint32_t y = 0; y < 30; ++y) {
        for (uint32_t x = 0; x < 80; ++x) {
            // The top five bits are red. The maximum stands for a fully covered pixel, which the
            // stems of the letters must supply for the value below to be reached.
            brightest = std::max<uint32_t>(brightest, half.at(x, y) >> 11);
        }
    }
    // Alpha 128 over black: 31 x 128 / 255, rounded.
    EXPECT_EQ(brightest, 16u);
    // Alpha 0 is a valid colour: the call succeeds and leaves the background as it was.
    ASSERT_EQ(draw_line(font, "IIII", 4, 4, none.whole(0x00FF0000)), STATUS_OK);
    EXPECT_EQ(none.inked().count, 0);
}

TEST_F(FontEngineTest, DestinationsThatAreNotSurfaceCopiesAreRefused) {
    FontRec font = select(16);
    Canvas canvas(40, 20);
    ImageRec *no_palette = canvas.whole(kRed);
    image_set_palette(no_palette, 0, nullptr);
    EXPECT_EQ(draw_line(font, "x", 0, 0, no_palette), STATUS_BAD_ARGUMENT);
    // This call restores the palette removed above, so the wrong format is the only reason left
    // for a refusal.
    ImageRec *mask = canvas.whole(kRed);
    mask->format = PF_ALPHA8;
    EXPECT_EQ(draw_line(font, "x", 0, 0, mask), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(draw_box(font, "x", 0, 0, 20, 20, 0, mask), -1);
    EXPECT_EQ(draw_line(font, "x", 0, 0, nullptr), STATUS_BAD_ARGUMENT);
    // The refusals must come before the first pixel is written.
    EXPECT_EQ(canvas.inked().count, 0);
    // An empty text draws nothing and is no failure.
    EXPECT_EQ(draw_line(font, "", 0, 0, canvas.whole(kRed)), STATUS_OK);
}

TEST_F(FontEngineTest, ABoxWrapsAtSpacesAndCutsWordsWiderThanItself) {
    FontRec font = select(14);
    const int32_t lh = font.line_height;
    struct Case {
        const char *text;
        int32_t width;
        int32_t lines;
    };
    // A line break ends a line but opens no new one at the end of the text, so "a\n" is one line,
    // while the empty line in "a\n\nb" counts as the second of three.
    const Case cases[] = {
        {"one two three four", 1000, 1}, {"a\nb", 1000, 2}, {"a\n\nb", 1000, 3}, {"a\n", 1000, 1}, {"", 1000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(measure_box(font, c.text, c.width, 0), c.lines * lh);
    }
    // Narrow boxes: every line stays within the width.
    for (const char *text : {"one two three four five six", "WWWWWWWWWWWW"}) {
        SCOPED_TRACE(text);
        // Exactly three W fit on a line, so the twelve without a space have to be cut inside the
        // word into four lines.
        const int32_t width = 3 * measure(font, "W");
        const int32_t height = measure_box(font, text, width, 0);
        EXPECT_GE(height, 3 * lh);
        Canvas canvas(200, 200);
        // Drawing must break the lines as measuring does, or the heights would differ.
        EXPECT_EQ(draw_box(font, text, 5, 2, width, 0, 0, canvas.whole(kRed)), height);
        const Canvas::Box box = canvas.inked();
        EXPECT_GE(box.x0, 5);
        EXPECT_LE(box.x1, 5 + width);
        EXPECT_GE(box.y0, 2);
        EXPECT_LT(box.y1, 2 + height);
        // The last line covers the rows from 2 + height - lh on; ink there shows that the height
        // counts no empty line at the end.
        EXPECT_GE(box.y1, 2 + height - lh);  // the last line has ink
    }
    // A width of 0 is an error, unlike a height of 0, which sets no limit.
    EXPECT_EQ(measure_box(font, "x", 0, 10), -1);
    EXPECT_EQ(measure_box(font, "x", -4, 10), -1);
}

TEST_F(FontEngineTest, ABoxKeepsWholeLinesThatFitItsHeight) {
    FontRec font = select(14);
    const int32_t lh = font.line_height;
    const std::string text = "a\nb\nc\nd";
    // The three spare pixels hold no whole line, and the result is the height of the lines kept,
    // not that of the box.
    EXPECT_EQ(measure_box(font, text, 100, 2 * lh + 3), 2 * lh);
    // A box too low for one line is no failure: it keeps no lines and returns 0, not -1.
    EXPECT_EQ(measure_box(font, text, 100, lh - 1), 0);
    Canvas canvas(100, 100);
    EXPECT_EQ(draw_box(font, text, 0, 0, 100, 2 * lh + 3, 0, canvas.whole(kRed)), 2 * lh);
    // Row 2 * lh is where the third line would begin.
    EXPECT_LT(canvas.inked().y1, 2 * lh);
}

TEST_F(FontEngineTest, ABoxAlignsItsLines) {
    FontRec font = select(14);
    const int32_t lh = font.line_height;
    const int32_t w = measure(font, "hi");
    struct Case {
        // The low two bits place the line across: 1 centres, 2 puts it right, 0 and 3 left. The
        // next two place it down the box: 4 in the middle, 8 at the bottom, 0 and 12 at the top.
        uint32_t alignment;
        int32_t left;  // where the line's advance box starts
        int32_t top;
    };
    const int32_t bw = 100, bh = 4 * lh;
    const Case cases[] = {
        {0, 0, 0},  {1, (bw - w) / 2, 0}, {2, bw - w, 0}, {3, 0, 0}, {4, 0, (bh - lh) / 2}, {8 | 2, bw - w, bh - lh},
        {12, 0, 0},
    };
    // Ink need not start at the corner of the advance box. Drawing at 0, 0 gives that offset,
    // which is then added to each expected position.
    Canvas reference(60, 60);
    ASSERT_EQ(draw_line(font, "hi", 0, 0, reference.whole(kRed)), STATUS_OK);
    const Canvas::Box ink = reference.inked();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alignment);
        Canvas canvas(120, 120);
        // The result is the text's height of one line, whatever the alignment and however high the
        // box.
        EXPECT_EQ(draw_box(font, "hi", 10, 10, bw, bh, c.alignment, canvas.whole(kRed)), lh);
        const Canvas::Box box = canvas.inked();
        // If w were 12 and the ink began at column 1, right alignment would expect 10 + 88 + 1 =
        // 99.
        EXPECT_EQ(box.x0, 10 + c.left + ink.x0);
        EXPECT_EQ(box.y0, 10 + c.top + ink.y0);
        // Alignment moves by whole pixels, so the glyphs keep the same coverage and the same
        // number of inked pixels.
        EXPECT_EQ(box.count, ink.count);
    }
}

}  // namespace

TEST(FontEngineOpen, WithoutABoldFaceBoldIdsUseTheRegularFaceAtTheirSize) {
    std::string error;
    host::FontFaces faces = host::find_default_faces();
    // An empty path means that there is no bold face, and opening must still succeed.
    faces.bold.clear();
    auto regular_only = FontEngine::open(faces, 14, &error);
    ASSERT_NE(regular_only, nullptr) << error;
    PluginHead *p = regular_only->plugin();
    FontRec bold{}, plain{};
    ASSERT_EQ(rt::plugin_fn<rt::op::FontSelectFont>(p)(p, &bold, host::kFontBold | 20), STATUS_OK);
    ASSERT_EQ(rt::plugin_fn<rt::op::FontSelectFont>(p)(p, &plain, 20), STATUS_OK);
    // The record names face 0, the one really used, while the size from the id is kept.
    EXPECT_EQ(bold.word1, 0u);
    EXPECT_EQ(bold.word2, 20u);
    auto measure = rt::plugin_fn<rt::op::FontMeasureLine>(p);
    const uint8_t text[] = "Hello";
    // The length of 5 leaves out the array's terminating zero.
    EXPECT_EQ(measure(p, &bold, 5, text), measure(p, &plain, 5, text));
    // A record naming the bold face, as a two-face engine fills it, keeps its size here.
    bold.word1 = 1;
    // Face 1 does not exist in this engine. The record must fall back to face 0 at its own size of
    // 20, not to the default font at 14.
    EXPECT_EQ(measure(p, &bold, 5, text), measure(p, &plain, 5, text));
    // Faces that do not load are a clear failure.
    EXPECT_EQ(FontEngine::open(host::FontFaces{"no-such-font.ttf", ""}, 14, &error), nullptr);
    EXPECT_NE(error.find("no-such-font.ttf"), std::string::npos);
    // The faces are the ones that loaded above, so the default size of 0 is what is refused.
    EXPECT_EQ(FontEngine::open(faces, 0, &error), nullptr);
}
