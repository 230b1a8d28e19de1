// A FontEngine double for measuring: select_font sets the record's line
// height to `line_height` and answers `select_answer`; measure_line answers
// `advance` pixels per byte; measure_box answers `box_height`. Each call is
// journaled:
//   ("FontEngine.select_font", {font id})
//   ("FontEngine.measure_line", {length, bytes})
//   ("FontEngine.measure_box", {length, bytes, width, height, alignment})
// The drawing operations, offered by offer_drawing(), record each call with
// what the runtime handed over (TextDraw below) and journal
//   ("FontEngine.draw_line", {length, bytes, x, y})
//   ("FontEngine.draw_box", {length, bytes, x, y, width, height, alignment});
// they paint the text's box (a line: length x advance by line_height; a
// box: width by the height they answer) in palette word 0's RGB565 colour,
// inside the surface copy's clip, so that text shows in drawn pictures.
#pragma once

#include <string>
#include <vector>

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingFontEngine : PluginDouble<FONT_ENGINE_SLOT_COUNT> {
    int16_t line_height = 12;
    rt_status select_answer = STATUS_OK;
    int32_t advance = 6;
    int32_t box_height = 40;

    rt_status draw_line_answer = STATUS_OK;
    int32_t draw_box_answer = 40;  // a negative answer paints nothing

    // One drawing call as the font engine saw it.
    struct TextDraw {
        bool box = false;
        std::string text;
        int32_t x = 0, y = 0;
        int32_t width = 0, height = 0;  // boxes only
        uint32_t alignment = 0;         // boxes only
        uint32_t font_id = 0;           // of the select_font before, if any
        int32_t clip_x = 0, clip_y = 0, clip_w = 0, clip_h = 0;
        uint32_t palette_count = 0;
        uint32_t colours[2] = {0, 0};  // the two words the palette points at
        uint32_t flags = 0;
        const void *pixels = nullptr;  // the surface copy's
        int32_t ref_count = 0;         // the copy's fields the runtime does not set
        const Allocator *allocator = nullptr;
    };
    std::vector<TextDraw> draws;
    uint32_t selected_font = 0;

    explicit RecordingFontEngine(Journal &journal);
    void offer_drawing();

    static rt_status select_font(PluginHead *engine, FontRec *font, uint32_t font_id);
    static int32_t measure_line(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes);
    static int32_t measure_box(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes, int32_t width,
                               int32_t height, uint32_t alignment);
    static rt_status draw_line(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes, int32_t x,
                               int32_t y, ImageRec *destination);
    static int32_t draw_box(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes, int32_t x,
                            int32_t y, int32_t width, int32_t height, uint32_t alignment, ImageRec *destination);

private:
    void keep_draw(TextDraw draw, uint32_t length, const uint8_t *bytes, const ImageRec *destination);
    static void paint(const ImageRec *destination, int32_t x, int32_t y, int32_t width, int32_t height);
};

}  // namespace testkit
