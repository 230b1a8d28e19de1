// Text as the font engine lays it out: content bytes decoded into
// characters, and the lines of a box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Content text is 8-bit: UTF-8 where the bytes form it, and any byte that
// does not begin a valid sequence stands for the Latin-1 character of its
// value, so that every byte shows as something.
std::u32string decode_text(const uint8_t *bytes, uint32_t length);

// True when every byte belongs to a valid, shortest-form UTF-8 sequence.
bool is_valid_utf8(const uint8_t *bytes, size_t length);

// Characters below U+0020 other than the line break take no room and draw
// nothing.
inline bool is_control(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

struct TextLine {
    size_t begin = 0;   // first character
    size_t end = 0;     // one past the last; trailing spaces excluded
    int32_t width = 0;  // in pixels
};

// Breaks text into lines at most `width` pixels wide: at each '\n', and at
// the last space that keeps a line within the width (the spaces at a soft
// break belong to no line). A word wider than a whole line is cut between
// characters; a line always takes at least one character, so a character
// wider than the box still makes progress. A final '\n' opens no empty line.
std::vector<TextLine> wrap_text(const std::u32string &text, int32_t width,
                                const std::function<int32_t(char32_t)> &advance);

}  // namespace host
