/*
 * Measures and draws text with FreeType behind a table of plug-in operations. An operation finds
 * its engine from the record, takes the style from the FontRec that select_font filled, decodes
 * the bytes and works on the decoded characters. Glyphs are rendered once per face, size and
 * character and cached until the engine is destroyed, so measuring, wrapping and drawing agree on
 * the advances. The faces' current sizes and the cache change even while measuring, and no lock
 * guards them, so calls on one engine must not overlap.
 */
#include "plugins/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "plugins/text_layout.h"

namespace host {

namespace {

// Serves both as the largest size and as the mask for the size bits of a font id, so it must stay
// a run of low one bits.
constexpr int32_t kMaxSize = 0xFF;

struct Style {
    uint32_t face = 0;  // 0 regular, 1 bold
    int32_t size = 0;   // pixels
};

struct Metrics {
    int32_t ascender = 0;
    int32_t descender = 0;  // negative: below the baseline
    int32_t line_height = 0;
};

// A default Glyph, with no coverage and no advance, stands for a character that could not be
// loaded.
struct Glyph {
    int32_t left = 0;  // from the pen to the bitmap's left edge
    int32_t top = 0;   // from the baseline up to the bitmap's top row
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advance = 0;
    std::vector<uint8_t> coverage;  // width x rows, 0-255
};

// 26.6 fixed point to whole pixels.
int32_t round_26_6(FT_Pos v) {
    // Adding 32, half a pixel, rounds to the nearest: 480 (7.5 pixels) gives 8, 479 gives 7.
    return static_cast<int32_t>((v + 32) >> 6);
}

// Where glyphs may land: the destination's clip, cut to the image.
struct Surface {
    ImageRec *image = nullptr;
    // Half-open ranges, in 64 bits so that a clip's position plus its size cannot overflow.
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t red = 0, green = 0, blue = 0;  // the text colour in 5, 6 and 5 bits
    uint32_t alpha = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

bool make_surface(ImageRec *image, Surface *surface) {
    if (image == nullptr || image->format != PF_RGB565 || image->pixels == nullptr || image->palette == nullptr ||
        image->palette_count < 1) {
        return false;
    }
    // The frame handler points the palette at 32-bit ARGB words here.
    const uint32_t colour = *reinterpret_cast<const uint32_t *>(image->palette);
    surface->image = image;
    // A clip may reach past the image: clip_x -5 with clip_w 20 leaves columns 0 to 14 on an image
    // at least that wide.
    surface->x0 = std::max<int64_t>(image->clip_x, 0);
    surface->y0 = std::max<int64_t>(image->clip_y, 0);
    surface->x1 = std::min<int64_t>(int64_t{image->clip_x} + image->clip_w, image->width);
    surface->y1 = std::min<int64_t>(int64_t{image->clip_y} + image->clip_h, image->height);
    // Each shift drops the channel's low bits: 0xFFFF8000 gives red 31, green 32, blue 0 and alpha
    // 255.
    surface->red = (colour >> 19) & 0x1F;
    surface->green = (colour >> 10) & 0x3F;
    surface->blue = (colour >> 3) & 0x1F;
    surface->alpha = colour >> 24;
    return true;
}

uint32_t blend(uint32_t dst, uint32_t src, uint32_t a) {
    // Adding 127 rounds to the nearest. An alpha of 0 gives back dst and 255 gives src exactly;
    // src 31 over dst 0 at alpha 128 gives 16.
    return (src * a + dst * (255 - a) + 127) / 255;
}

void draw_glyph(const Surface &s, const Glyph &g, int64_t pen_x, int64_t baseline) {
    // The glyph's box is placed from the pen and the baseline: pen 10 with left -1 starts at
    // column 9, baseline 20 with top 12 starts at row 8. Cutting that box to the surface leaves
    // empty loops when the two do not meet, so the pixel loops need no further bounds tests.
    const int64_t gx = pen_x + g.left;
    const int64_t gy = baseline - g.top;
    const int64_t cx0 = std::max(s.x0, gx), cx1 = std::min(s.x1, gx + g.width);
    const int64_t cy0 = std::max(s.y0, gy), cy1 = std::min(s.y1, gy + g.rows);
    for (int64_t y = cy0; y < cy1; ++y) {
        uint16_t *row = rt::image_row<uint16_t>(s.image, static_cast<int32_t>(y));
        const uint8_t *cover = g.coverage.data() + (y - gy) * g.width;
        for (int64_t x = cx0; x < cx1; ++x) {
            // Coverage is scaled by the text colour's alpha: 128 of 255 at alpha 128 leaves 64.
            const uint32_t a = (cover[x - gx] * s.alpha + 127) / 255;
            if (a == 0) {
                continue;
            }
            const uint32_t d = row[x];
            row[x] = static_cast<uint16_t>((blend(d >> 11, s.red, a) << 11) |
                                           (blend((d >> 5) & 0x3F, s.green, a) << 5) | blend(d & 0x1F, s.blue, a));
        }
    }
}

}  // namespace

// Owns the FreeType objects and the glyph cache. Slot 0 holds the regular face, which a successful
// open guarantees; slot 1 may stay null, and bold styles then use slot 0.
struct FontEngine::State {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    int32_t set_size[2] = {0, 0};  // the size each face is set to
    int32_t default_size = 14;
    std::unordered_map<uint64_t, Glyph> glyphs;

    // Faces go before the library, because FT_Done_FreeType destroys the faces that are left and
    // freeing them afterwards would free them twice. The null tests let a State that open gave up
    // halfway be destroyed too.
    ~State() {
        for (FT_Face face : faces) {
            if (face != nullptr) {
                FT_Done_Face(face);
            }
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    Style style_of_id(uint32_t id) const {
        Style style;
        // Id 0x110 asks for bold at 16 pixels; id 0x100 asks for bold at the default size.
        style.size = static_cast<int32_t>(id & kMaxSize);
        if (style.size == 0) {
            style.size = default_size;
        }
        style.face = (id & kFontBold) != 0 && faces[1] != nullptr ? 1 : 0;
        return style;
    }

    // What select_font wrote into the record; id 0 for anything else.
    Style style_of(const FontRec *font) const {
        // The range test must precede the lookup below, since word1 indexes a two-entry array and
        // word2 becomes the pixel size and part of the cache key.
        if (font != nullptr && font->word2 >= 1 && font->word2 <= kMaxSize && font->word1 <= 1) {
            return Style{faces[font->word1] != nullptr ? font->word1 : 0, static_cast<int32_t>(font->word2)};
        }
        return style_of_id(0);
    }

    FT_Face face_at(const Style &style) {
        FT_Face face = faces[style.face];
        // A face holds one current size, so it is changed only when the style differs from the
        // last one used. The initial 0 matches no valid style, which makes the first use set it. A
        // width of 0 tells FreeType to use the height for both.
        if (set_size[style.face] != style.size) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.size));
            set_size[style.face] = style.size;
        }
        return face;
    }

    Metrics metrics(const Style &style) {
        const FT_Size_Metrics &m = face_at(style)->size->metrics;
        Metrics out;
        // The ascender rounds up and the descender down, so the whole-pixel box covers the face's
        // own: 845 (13.2 pixels) gives 14 and -211 (-3.3 pixels) gives -4. The line height is then
        // at least 18, so lines set one below another do not overlap in these boxes.
        out.ascender = static_cast<int32_t>((m.ascender + 63) >> 6);
        out.descender = static_cast<int32_t>(m.descender >> 6);
        out.line_height = std::max(round_26_6(m.height), out.ascender - out.descender);
        return out;
    }

    const Glyph &glyph(const Style &style, char32_t c) {
        // The parts cannot collide: the character fills bits 0-31, the size (at most 255) bits
        // 32-39, and the face bit 40.
        const uint64_t key = (uint64_t{style.face} << 40) | (uint64_t(style.size) << 32) | c;
        auto found = glyphs.find(key);
        if (found != glyphs.end()) {
            return found->second;
        }
        Glyph g;
        FT_Face face = face_at(style);
        // A failed load keeps the empty Glyph, which is cached as well, so the character is not
        // tried again and takes no room.
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap &bitmap = slot->bitmap;
            g.advance = round_26_6(slot->advance.x);
            // Characters without a bitmap, such as a space, keep only their advance.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer != nullptr && bitmap.pitch > 0) {
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.width = static_cast<int32_t>(bitmap.width);
                g.rows = static_cast<int32_t>(bitmap.rows);
                g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
                for (int32_t r = 0; r < g.rows; ++r) {
                    // FreeType may pad its rows, so the source steps by pitch while the cached
                    // copy is packed at width. The copy is needed because the next load into this
                    // face overwrites the slot.
                    const uint8_t *src = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
                    std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(r) * g.width);
                }
            }
        }
        // References into an unordered_map survive later insertions, so callers may hold this one
        // while other glyphs are added.
        return glyphs.emplace(key, std::move(g)).first->second;
    }

    int32_t advance(const Style &style, char32_t c) { return is_control(c) ? 0 : glyph(style, c).advance; }

    int32_t measure(const Style &style, const std::u32string &text, size_t begin, size_t end) {
        // Summed in 64 bits and capped at the end, so a very long text cannot wrap to a negative
        // width.
        int64_t width = 0;
        for (size_t i = begin; i < end; ++i) {
            width += advance(style, text[i]);
        }
        return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
    }

    void draw(const Style &style, const Surface &surface, const std::u32string &text, size_t begin, size_t end,
              int64_t x, int64_t baseline) {
        // A frame that redraws only what changed clips most lines away:
        // those wholly above or below the clip, and the glyphs past its
        // right edge, are not looked up at all. The margins of one line
        // height keep glyphs that reach beyond the face's ascender,
        // descender or their advance.
        const int64_t reach = metrics(style).line_height;
        // With a line height of 20 and a clip of rows 100 to 119, baselines 81 to 159 are drawn.
        // The second test takes off two line heights because a line stands mostly above its
        // baseline: one for the line itself, one as the margin.
        if (baseline + reach <= surface.y0 || baseline - 2 * reach >= surface.y1) {
            return;
        }
        // Glyphs left of the clip are still looked up, because their advances move the pen.
        for (size_t i = begin; i < end && x - reach < surface.x1; ++i) {
            const char32_t c = text[i];
            if (is_control(c)) {
                continue;
            }
            const Glyph &g = glyph(style, c);
            draw_glyph(surface, g, x, baseline);
            x += g.advance;
        }
    }

    // The lines of a box and the height they take.
    std::vector<TextLine> lay_out(const Style &style, const std::u32string &text, int32_t width, int32_t height,
                                  int32_t *laid_out) {
        // Wrapping uses the same cached advances as draw, so a line's width matches what is drawn.
        std::vector<TextLine> lines = wrap_text(text, width, [&](char32_t c) { return advance(style, c); });
        const int32_t line_height = metrics(style).line_height;
        if (height > 0 && line_height > 0) {
            // Only whole lines count: a height of 50 with lines of 18 keeps two, and a height of
            // 10 keeps none.
            const size_t fit = static_cast<size_t>(height / line_height);
            if (lines.size() > fit) {
                lines.resize(fit);
            }
        }
        *laid_out = static_cast<int32_t>(std::min<int64_t>(int64_t(lines.size()) * line_height, INT32_MAX));
        return lines;
    }
};

// Nested in FontEngine so that these functions can reach its private state. Those that decode text
// catch std::bad_alloc and answer with their own failure value, so that it does not pass into the
// engine.
struct FontEngine::Ops {
    static State *state(PluginHead *record) {
        FontEngine *self = owner_of<FontEngine>(record);
        return self != nullptr ? self->state_.get() : nullptr;
    }

    static rt_status select_font(PluginHead *record, FontRec *font, uint32_t id) {
        State *s = state(record);
        if (s == nullptr || font == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        const Style style = s->style_of_id(id);
        const Metrics m = s->metrics(style);
        // Later operations read back only word1 and word2, already resolved to a loaded face and a
        // real size; they compute the metrics again instead of reading them here.
        font->word0 = id;
        font->word1 = style.face;
        font->word2 = static_cast<uint32_t>(style.size);
        font->word3 = static_cast<uint32_t>(m.ascender);
        font->short0 = static_cast<int16_t>(m.descender);
        font->line_height = static_cast<int16_t>(m.line_height);
        return STATUS_OK;
    }

    static int32_t measure_line(PluginHead *record, FontRec *font, uint32_t length, const uint8_t *bytes) {
        State *s = state(record);
        if (s == nullptr || bytes == nullptr) {
            return 0;
        }
        try {
            const std::u32string text = decode_text(bytes, length);
            return s->measure(s->style_of(font), text, 0, text.size());
        } catch (const std::bad_alloc &) {
            return 0;
        }
    }

    static rt_status draw_line(PluginHead *record, FontRec *font, uint32_t length, const uint8_t *bytes, int32_t x,
                               int32_t y, ImageRec *destination) {
        State *s = state(record);
        Surface surface;
        if (s == nullptr || !make_surface(destination, &surface)) {
            return STATUS_BAD_ARGUMENT;
        }
        // The destination has been checked by now, so an unsuitable one is an error even for empty
        // text, while text that would leave no mark succeeds without being decoded.
        if (bytes == nullptr || length == 0 || surface.empty() || surface.alpha == 0) {
            return STATUS_OK;
        }
        try {
            const Style style = s->style_of(font);
            const std::u32string text = decode_text(bytes, length);
            s->draw(style, surface, text, 0, text.size(), x, int64_t{y} + s->metrics(style).ascender);
            return STATUS_OK;
        } catch (const std::bad_alloc &) {
            return STATUS_NO_MEMORY;
        }
    }

    // The last parameter, the alignment, is unnamed because it moves lines without changing their
    // height.
    static int32_t measure_box(PluginHead *record, FontRec *font, uint32_t length, const uint8_t *bytes, int32_t width,
                               int32_t height, uint32_t) {
        State *s = state(record);
        if (s == nullptr || width <= 0) {
            return -1;
        }
        try {
            int32_t laid_out = 0;
            s->lay_out(s->style_of(font), decode_text(bytes, length), width, height, &laid_out);
            return laid_out;
        } catch (const std::bad_alloc &) {
            return -1;
        }
    }

    static int32_t draw_box(PluginHead *record, FontRec *font, uint32_t length, const uint8_t *bytes, int32_t x,
                            int32_t y, int32_t width, int32_t height, uint32_t alignment, ImageRec *destination) {
        State *s = state(record);
        Surface surface;
        if (s == nullptr || width <= 0 || !make_surface(destination, &surface)) {
            return -1;
        }
        try {
            const Style style = s->style_of(font);
            const Metrics m = s->metrics(style);
            const std::u32string text = decode_text(bytes, length);
            int32_t laid_out = 0;
            const std::vector<TextLine> lines = s->lay_out(style, text, width, height, &laid_out);
            // This test comes after the layout because the caller is owed the height even when
            // nothing can be seen.
            if (surface.empty() || surface.alpha == 0) {
                return laid_out;
            }
            int64_t top = y;
            // Alignment 5 is centred and in the middle: a height of 50 with 36 laid out starts 7
            // rows down. Values 0 and 3 match neither branch and stay at the top.
            const uint32_t vertical = (alignment >> 2) & 3;
            if (height > 0 && vertical == 1) {
                top += (int64_t{height} - laid_out) / 2;
            } else if (height > 0 && vertical == 2) {
                top += int64_t{height} - laid_out;
            }
            const uint32_t horizontal = alignment & 3;
            for (const TextLine &line : lines) {
                int64_t left = x;
                // A line of 60 in a width of 100 moves right by 20 when centred and by 40 when
                // right-aligned.
                if (horizontal == 1) {
                    left += (int64_t{width} - line.width) / 2;
                } else if (horizontal == 2) {
                    left += int64_t{width} - line.width;
                }
                s->draw(style, surface, text, line.begin, line.end, left, top + m.ascender);
                top += m.line_height;
            }
            return laid_out;
        } catch (const std::bad_alloc &) {
            return -1;
        }
    }

    static const PluginFn *table() {
        // Built on the first call and shared by all engines; the record passed to an operation
        // tells which one is meant.
        static const OpTable<FONT_ENGINE_SLOT_COUNT> ops = [] {
            OpTable<FONT_ENGINE_SLOT_COUNT> t{};
            rt::plugin_set<rt::op::FontMeasureLine>(t.data(), measure_line);
            rt::plugin_set<rt::op::FontDrawLine>(t.data(), draw_line);
            rt::plugin_set<rt::op::FontSelectFont>(t.data(), select_font);
            rt::plugin_set<rt::op::FontDrawBox>(t.data(), draw_box);
            rt::plugin_set<rt::op::FontMeasureBox>(t.data(), measure_box);
            return t;
        }();
        return ops.data();
    }
};

// The record is given this object's address, so the object must not move while the engine holds
// the record.
FontEngine::FontEngine(std::unique_ptr<State> state) : record_(this, Ops::table()), state_(std::move(state)) {}

// Defined here because unique_ptr can delete State only where the type is complete.
FontEngine::~FontEngine() = default;

std::unique_ptr<FontEngine> FontEngine::open(const FontFaces &faces, int32_t default_size, std::string *error) {
    auto fail = [error](const std::string &why) {
        if (error != nullptr) {
            *error = why;
        }
        return std::unique_ptr<FontEngine>();
    };
    if (default_size < 1 || default_size > kMaxSize) {
        return fail("default font size outside 1-255");
    }
    if (faces.regular.empty()) {
        return fail("no font file");
    }
    auto state = std::make_unique<State>();
    state->default_size = default_size;
    if (FT_Init_FreeType(&state->library) != 0) {
        // Returning destroys the State, whose destructor must not shut down a library that never
        // started.
        state->library = nullptr;
        return fail("FreeType did not start");
    }
    const std::string *paths[2] = {&faces.regular, &faces.bold};
    for (int i = 0; i < 2; ++i) {
        // Only the bold path can be empty here, since an empty regular path was refused above.
        if (paths[i]->empty()) {
            continue;
        }
        if (FT_New_Face(state->library, paths[i]->c_str(), 0, &state->faces[i]) != 0) {
            // Cleared so that the destructor does not free a face that was never made.
            state->faces[i] = nullptr;
            return fail("cannot load the font " + *paths[i]);
        }
        // Font ids may ask for sizes from 1 to 255, which fixed bitmap strikes could not serve.
        // The rejected face is already in the State and is freed with it.
        if (!FT_IS_SCALABLE(state->faces[i])) {
            return fail("not a scalable font: " + *paths[i]);
        }
    }
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<FontEngine>(new FontEngine(std::move(state)));
}

}  // namespace host
