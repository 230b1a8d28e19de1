#include "support/font_double.h"

namespace testkit {

namespace {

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
    font->line_height = self.line_height;
    return self.select_answer;
}

int32_t RecordingFontEngine::measure_line(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *bytes) {
    auto &self = PluginDouble::self<RecordingFontEngine>(engine);
    self.journal->add("FontEngine.measure_line", {word(length), word(bytes)});
    return static_cast<int32_t>(length) * self.advance;
}

int32_t RecordingFontEngine::measure_box(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *bytes,
                                         int32_t width, int32_t height, uint32_t alignment) {
    auto &self = PluginDouble::self<RecordingFontEngine>(engine);
    self.journal->add("FontEngine.measure_box",
                      {word(length), word(bytes), sword(width), sword(height), word(alignment)});
    return self.box_height;
}

}  // namespace testkit
