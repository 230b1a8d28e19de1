/*
 * Decodes content bytes into characters and splits the characters into measured lines. Validation
 * and decoding step through the bytes with the same sequence reader but differ on a bad byte: one
 * gives up, the other keeps it as a character. Wrapping works on the decoded text and returns
 * index ranges into it, so the lines are meaningful only with that same string.
 */
#include "plugins/text_layout.h"

namespace host {

namespace {

// The length of the UTF-8 sequence at bytes[i] and its character, or 0 when
// the bytes there are not a valid, shortest-form sequence.
size_t utf8_sequence(const uint8_t *bytes, size_t i, size_t length, char32_t *out) {
    const uint8_t lead = bytes[i];
    size_t n = 0;
    char32_t c = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF, so
    // none of them is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, c = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, c = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, c = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (length - i < n) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        const uint8_t b = bytes[i + k];
        if ((b & 0xC0u) != 0x80u) {
            return 0;
        }
        c = (c << 6) | (b & 0x3Fu);
    }
    // Overlong forms and surrogates can still get here: E0 80 80 yields 0, below 0x800, and ED A0
    // 80 yields 0xD800.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    *out = c;
    return n;
}

}  // namespace

bool is_valid_utf8(const uint8_t *bytes, size_t length) {
    size_t i = 0;
    while (i < length) {
        char32_t c = bytes[i];
        const size_t n = c >= 0x80 ? utf8_sequence(bytes, i, length, &c) : 1;
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::u32string decode_text(const uint8_t *bytes, uint32_t length) {
    std::u32string text;
    if (bytes == nullptr) {
        return text;
    }
    text.reserve(length);
    size_t i = 0;
    while (i < length) {
        char32_t c = bytes[i];
        size_t n = c >= 0x80 ? utf8_sequence(bytes, i, length, &c) : 1;
        // Only the first byte is consumed, so the next one gets its own chance: C3 28 becomes
        // U+00C3 and '(', while C3 A9 becomes U+00E9 alone.
        if (n == 0) {
            c = bytes[i];
            n = 1;
        }
        text.push_back(c);
        i += n;
    }
    return text;
}

std::vector<TextLine> wrap_text(const std::u32string &text, int32_t width,
                                const std::function<int32_t(char32_t)> &advance) {
    std::vector<TextLine> lines;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        TextLine line;
        line.begin = i;
        int64_t pen = 0;
        int64_t inked = 0;     // the pen after the last character that is not a space
        size_t inked_end = i;  // one past that character
        size_t space = n;      // the latest space a soft break may take
        TextLine at_space;     // the line that break would end
        size_t j = i;
        bool ended = false;
        for (; j < n; ++j) {
            const char32_t c = text[j];
            if (c == U'\n') {
                line.end = inked_end;
                line.width = static_cast<int32_t>(inked);
                i = j + 1;
                ended = true;
                break;
            }
            const int32_t a = is_control(c) ? 0 : advance(c);
            if (c == U' ') {
                // Remembers the line as it would end before this space. With width 30 and 10 per
                // character, "ab cde" overflows at 'c', falls back to "ab" with width 20, and
                // resumes at 'c'.
                space = j;
                at_space.begin = line.begin;
                at_space.end = inked_end;
                // Spaces never trigger a break themselves, and the test on j lets the first
                // character through however wide it is, so i advances on each pass.
                at_space.width = static_cast<int32_t>(inked);
            } else if (pen + a > width && j > line.begin) {
                if (space != n) {
                    line = at_space;
                    i = space + 1;
                    while (i < n && text[i] == U' ') {
                        ++i;
                    }
                } else {
                    line.end = j;
                    line.width = static_cast<int32_t>(pen);
                    i = j;
                }
                ended = true;
                break;
            }
            pen += a;
            if (c != U' ') {
                inked = pen;
                inked_end = j + 1;
            }
        }
        if (!ended) {
            line.end = inked_end;
            line.width = static_cast<int32_t>(inked);
            i = n;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace host
