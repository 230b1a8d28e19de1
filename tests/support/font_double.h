// A FontEngine double for measuring: select_font sets the record's line
// height to `line_height` and answers `select_answer`; measure_line answers
// `advance` pixels per byte; measure_box answers `box_height`. Each call is
// journaled:
//   ("FontEngine.select_font", {font id})
//   ("FontEngine.measure_line", {length, bytes})
//   ("FontEngine.measure_box", {length, bytes, width, height, alignment})
// Drawing operations are for a test to offer.
#pragma once

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingFontEngine : PluginDouble<FONT_ENGINE_SLOT_COUNT> {
    int16_t line_height = 12;
    rt_status select_answer = STATUS_OK;
    int32_t advance = 6;
    int32_t box_height = 40;

    explicit RecordingFontEngine(Journal &journal);

    static rt_status select_font(PluginHead *engine, FontRec *font, uint32_t font_id);
    static int32_t measure_line(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes);
    static int32_t measure_box(PluginHead *engine, FontRec *font, uint32_t length, const uint8_t *bytes, int32_t width,
                               int32_t height, uint32_t alignment);
};

}  // namespace testkit
