/*
 * Answers font engine calls from preset fields and records what each call was given. The
 * constructor installs selecting and measuring, while the drawing slots are filled only once
 * offer_drawing is called. A draw call is journaled first, then keep_draw copies its arguments and
 * the destination's state into draws, and paint fills the text's box with one colour. The font id
 * stored by select_font is shared state: later draws are recorded under it.
 */
#include "support/font_double.h"

#include <algorithm>
#include <cstring>

#include "graphics/gfx_context.h"

namespace testkit {

namespace {

// Goes through the signed intptr_t so that a negative coordinate is sign-extended before it
// becomes a word.
rt_word sword(int32_t v) {
    return static_cast<rt_word>(static_cast<intptr_t>(v));
}

}  // namespace

RecordingFontEngine::RecordingFontEngine(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::FontSelectFont>(&RecordingFontEngine::select_font);
    offer<rt::op::FontMeasureLine>(&RecordingFontEngine::measure_line);
    offer<rt::op::FontMeasureBox>(&RecordingFontEngine::measure_box);
}

rt_status RecordingFontEngine::select_font(PluginHead *engine, FontRec *font, uint32_t font_id) {
    auto &self = PluginDouble::self<RecordingFontEngine>(engine);
    self.journal->add("FontEngine.select_font", {word(font_id)});
    self.selected_font = font_id;
    // The line height is written even when select_answer is a failure.
    font->line_height = self.line_height;
    return self.select_answer;
}

int32_t RecordingFontEngine::measure_line(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *bytes) {
    auto &self = PluginDouble::self<RecordingFontEngine>(engine);
    self.journal->add("FontEngine.measure_line", {word(length), word(bytes)});
    // The width counts bytes, not characters: with the default advance of 6, five bytes measure 30
    // pixels, and a two-byte UTF-8 character measures 12.
    return static_cast<int32_t>(length) * self.advance;
}

int32_t RecordingFontEngine::measure_box(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *bytes,
                                         int32_t width, int32_t height, uint32_t alignment) {
    auto &self = PluginDouble::self<RecordingFontEngine>(engine);
    self.journal->add("FontEngine.measure_box",
                      {word(length), word(bytes), sword(width), sword(height), word(alignment)});
    return self.box_height;
}

void RecordingFontEngine::offer_drawing() {
    offer<rt::op::FontDrawLine>(&RecordingFontEngine::draw_line);
    offer<rt::op::FontDrawBox>(&RecordingFontEngine::draw_box);
}

// Takes the draw by value: the caller has filled in the position and any box fields, and this adds
// the text, font and surface state before storing it.
void RecordingFontEngine::keep_draw(TextDraw draw, uint32_t length, const uint8_t *bytes, const ImageRec *destination) {
    // The text is copied by length, so embedded zero bytes survive and the record does not depend
    // on the caller's buffer. Null bytes leave it empty.
    if (bytes != nullptr) {
        draw.text.assign(reinterpret_cast<const char *>(bytes), length);
    }
    draw.font_id = selected_font;
    draw.clip_x = destination->clip_x;
    draw.clip_y = destination->clip_y;
    draw.clip_w = destination->clip_w;
    draw.clip_h = destination->clip_h;
    draw.palette_count = destination->palette_count;
    // The copy reads two palette words, so a shorter or absent palette leaves colours at zero.
    if (destination->palette != nullptr && destination->palette_count >= 2) {
        std::memcpy(draw.colours, destination->palette, sizeof(draw.colours));
    }
    draw.flags = destination->flags;
    draw.pixels = destination->pixels;
    draw.ref_count = destination->ref_count;
    draw.allocator = destination->allocator;
    draws.push_back(draw);
}

// Needs a destination with at least one palette word and 16-bit pixels.
void RecordingFontEngine::paint(const ImageRec *destination, int32_t x, int32_t y, int32_t width, int32_t height) {
    uint32_t colour = 0;
    std::memcpy(&colour, destination->palette, sizeof(colour));
    const uint16_t pixel = argb_to_rgb565(colour);
    // Intersects the box with the clip, in 64 bits so that x + width cannot overflow. With x = -4,
    // width = 30 and a clip from 0 to 20, columns 0 to 19 are painted. A box outside the clip
    // gives an empty range and the loops write nothing.
    const int64_t x0 = std::max<int64_t>(x, destination->clip_x);
    const int64_t y0 = std::max<int64_t>(y, destination->clip_y);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + width, int64_t{destination->clip_x} + destination->clip_w);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + height, int64_t{destination->clip_y} + destination->clip_h);
    for (int64_t row = y0; row < y1; ++row) {
        for (int64_t col = x0; col < x1; ++col) {
            rt::image_row<uint16_t>(destination, static_cast<int32_t>(row))[col] = pixel;
        }
    }
}

rt_status RecordingFontEngine::draw_line(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *bytes,
                                         int32_t x, int32_t y, ImageRec *destination) {
    auto &self = PluginDouble::self<RecordingFontEngine>(engine);
    self.journal->add("FontEngine.draw_line", {word(length), word(bytes), sword(x), sword(y)});
    TextDraw draw;
    draw.x = x;
    draw.y = y;
    self.keep_draw(draw, length, bytes, destination);
    paint(destination, x, y, static_cast<int32_t>(length) * self.advance, self.line_height);
    return self.draw_line_answer;
}

int32_t RecordingFontEngine::draw_box(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *bytes, int32_t x,
                                      int32_t y, int32_t width, int32_t height, uint32_t alignment,
                                      ImageRec *destination) {
    auto &self = PluginDouble::self<RecordingFontEngine>(engine);
    self.journal->add("FontEngine.draw_box",
                      {word(length), word(bytes), sword(x), sword(y), sword(width), sword(height), word(alignment)});
    TextDraw draw;
    draw.box = true;
    draw.x = x;
    draw.y = y;
    draw.width = width;
    draw.height = height;
    draw.alignment = alignment;
    self.keep_draw(draw, length, bytes, destination);
    if (self.draw_box_answer >= 0) {
        paint(destination, x, y, width, self.draw_box_answer);
    }
    return self.draw_box_answer;
}

}  // namespace testkit
