// The host's FontEngine (engine plug-in type 3): text in a TrueType face
// through FreeType, drawn into the surface copies the frame handler makes.
//
// Use: FontEngine::open with the face files (find_default_faces gives
// Debian's DejaVu Sans), hand plugin() to engine_set_plugin with
// PLUGIN_FONT_ENGINE, and keep the object alive until every engine that
// holds it is destroyed; the engine never frees it.
//
// Font ids: bits 0-7 are the size in pixels (0: the engine's default size),
// bit 8 (kFontBold) asks for the bold face; other bits are ignored.
//
// Text bytes are decoded as text_layout.h says. Positions: (x, y) is the
// top-left corner of the text; a line's baseline lies the face's ascender
// below y.
//
// Operations, as the engine calls them (the FontRec must have been filled by
// select_font; a record it did not fill reads as font id 0):
//  - select_font (engine, font, id): STATUS_OK; fills the record: word0 the
//    font id, word1 the face (0 regular, 1 bold), word2 the pixel size,
//    word3 the ascender, short0 the descender (negative), line_height the
//    distance from one line to the next. STATUS_BAD_ARGUMENT for a null
//    record.
//  - measure_line (engine, font, length, bytes): the advance width of the
//    text in pixels, line breaks taking no room; 0 for no text.
//  - draw_line (engine, font, length, bytes, x, y, destination): draws one
//    line; STATUS_OK, or STATUS_BAD_ARGUMENT for a destination that is not
//    an RGB565 surface copy with pixels and a palette.
//  - measure_box (engine, font, length, bytes, width, height, alignment):
//    wraps the text into lines of at most width pixels (text_layout.h) and
//    answers the height of the lines laid out: every line when height is 0
//    or less, else as many whole lines as fit in height. -1 for a width of
//    0 or less.
//  - draw_box (engine, font, length, bytes, x, y, width, height, alignment,
//    destination): draws those lines and answers the same height; -1 for a
//    width of 0 or less or a destination draw_line refuses.
//    Alignment, four bits: bits 0-1 horizontal (0 left, 1 centre, 2 right,
//    3 left), bits 2-3 vertical within a height above 0 (0 top, 1 middle,
//    2 bottom, 3 top).
//
// Destination: an RGB565 ImageRec whose palette points at two 32-bit ARGB
// words, the text colour then the background colour. Glyphs are blended in
// the text colour, each pixel's coverage scaled by that colour's alpha; the
// background word is not used, because the frame handler has filled the
// background before the text is drawn. Nothing is written outside the
// destination's clip rectangle, and nothing outside the image itself,
// whatever the clip says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/plugin.h"
#include "plugins/font_files.h"
#include "plugins/plugin_record.h"

namespace host {

constexpr uint32_t kFontBold = 0x100;

class FontEngine {
public:
    // Null, with the reason in *error, when a face cannot be loaded.
    static std::unique_ptr<FontEngine> open(const FontFaces &faces, int32_t default_size, std::string *error);
    ~FontEngine();
    FontEngine(const FontEngine &) = delete;
    FontEngine &operator=(const FontEngine &) = delete;

    PluginHead *plugin() { return &record_.head; }

private:
    struct Ops;
    struct State;

    FontEngine(std::unique_ptr<State> state);

    PluginRecord<FontEngine> record_;
    std::unique_ptr<State> state_;
};

}  // namespace host
