// Fuzz target: outside text through the date parser and the XML entity
// decoder, from a block of exactly its size (an overread shows) and from a
// NUL-terminated copy; the decoder is checked against a plain model that
// moves the rest of the text left at each entity. The first twelve bytes,
// read as a date, a time and a count of seconds, also go through the date
// arithmetic, whose result must format and parse back to itself.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime.h"

namespace {

// Each entity as it follows the '&', and its character, in the order tried.
const char *const kNames[] = {"lt;", "gt;", "amp;", "apos;", "quot;"};
const char kCharacters[] = {'<', '>', '&', '\'', '"'};

std::string model_decode(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            continue;
        }
        for (int k = 0; k < 5; ++k) {
            size_t n = std::strlen(kNames[k]);
            if (text.size() - i >= n + 1 && text.compare(i + 1, n, kNames[k]) == 0) {
                text[i] = kCharacters[k];
                text.erase(i + 1, n);
                break;
            }
        }
    }
    return text;
}

void check_decode(const uint8_t *bytes, size_t size) {
    char *exact = static_cast<char *>(std::malloc(size));
    std::memcpy(exact, bytes, size);
    std::string expected = model_decode(std::string(exact, size));
    uint32_t n = decode_xml_entities(exact, static_cast<uint32_t>(size));
    if (std::string(exact, n) != expected || (n < size && exact[n] != '\0')) {
        std::abort();
    }
    std::free(exact);
}

void check_parse(const uint8_t *bytes, size_t size) {
    char *exact = static_cast<char *>(std::malloc(size));
    std::memcpy(exact, bytes, size);
    uint32_t date = 0, time = 0;
    parse_http_date(exact, static_cast<uint32_t>(size), &date, &time);
    std::free(exact);
    char *terminated = static_cast<char *>(std::malloc(size + 1));
    std::memcpy(terminated, bytes, size);
    terminated[size] = '\0';
    parse_http_date(terminated, 0, &date, &time);
    decode_xml_entities(terminated, 0);
    std::free(terminated);
}

uint32_t word(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void check_dates(const uint8_t *bytes) {
    uint32_t date = 0, time = 0, start = word(bytes);
    datetime_add_seconds(start, word(bytes + 4), static_cast<int32_t>(word(bytes + 8)), &date, &time);
    char text[30];
    if (format_http_date(date, time, text) != 29) {
        std::abort();
    }
    // From a year that stays within four digits after at most 68 years of
    // seconds and eight of months, the result is a real date and time and
    // comes back whole.
    uint32_t year = start / 10000;
    if (year >= 100 && year <= 9000) {
        uint32_t d = 0, t = 0;
        if (parse_http_date(text, 29, &d, &t) != 0 || d != date || t != time) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size == 0 || size > 1u << 16) {
        return 0;
    }
    check_parse(bytes, size);
    check_decode(bytes, size);
    if (size >= 12) {
        check_dates(bytes);
    }
    return 0;
}
