// Fuzz target: outside text through the date parser and the XML entity
// decoder, from a block of exactly its size (an overread shows) and from a
// NUL-terminated copy; the decoder is checked against a plain model that
// moves the rest of the text left at each entity. The first twelve bytes,
// read as a date, a time and a count of seconds, also go through the date
// arithmetic, whose result must format and parse back to itself. The
// fixed-width decimal output, the digit character and the path join are
// checked against plain models: the number from the first four bytes in a
// width from the last byte, every byte as a digit, and the text before the
// first zero byte joined to the text after it, into a capacity from the
// last byte. The helpers allocate nothing, so there is no failing mode.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The n low decimal digits of value, most significant first, with leading
// zeros; a negative value gives '-' and n - 1 digits of its magnitude, and
// nothing at all for n = 1.
std::string model_decimal(int32_t value, uint32_t n) {
    const bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(int64_t{value}) : static_cast<uint64_t>(value);
    if (n == 0 || (negative && n == 1)) {
        return "";
    }
    std::string digits(negative ? n - 1 : n, '0');
    for (size_t i = digits.size(); i-- > 0; magnitude /= 10) {
        digits[i] = static_cast<char>('0' + magnitude % 10);
    }
    return negative ? "-" + digits : digits;
}

void check_decimal(int32_t value, uint32_t n) {
    char out[16];
    std::memset(out, '#', sizeof out);
    format_decimal_fixed(value, out, n);
    const std::string expected = model_decimal(value, n);
    if (std::string(out, expected.size()) != expected || out[expected.size()] != '#') {
        std::abort();
    }
    format_decimal_fixed(value, nullptr, n);
}

void check_digits(const uint8_t *bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const int32_t value = static_cast<int32_t>(bytes[i]) - (i % 2 == 0 ? 0 : 256);
        const uint32_t v = static_cast<uint32_t>(value) & 0xFFu;
        if (digit_to_char(value) != (v >= 1 && v <= 9 ? static_cast<char>('0' + v) : '0')) {
            std::abort();
        }
    }
}

// Prefix, '/', name (the name alone without a prefix), when it fits.
void check_join(const uint8_t *bytes, size_t size) {
    const char *text = reinterpret_cast<const char *>(bytes);
    const size_t zero = std::find(text, text + size, '\0') - text;
    const bool has_prefix = zero < size;
    const std::string prefix(text, has_prefix ? zero : 0);
    const std::string name = has_prefix ? std::string(text + zero + 1, size - zero - 1) : std::string(text, size);
    const std::string expected = has_prefix ? prefix + "/" + name : name;
    std::vector<char> out(expected.size() + 8, '#');
    uint32_t length = bytes[size - 1] % 2 == 0 ? static_cast<uint32_t>(out.size()) : bytes[size - 1];
    const uint32_t capacity = length;
    // Exactly the prefix's bytes and the name's, so that a read past them shows.
    std::vector<char> prefix_copy(prefix.begin(), prefix.end()), name_copy(name.begin(), name.end());
    // An empty prefix is still a prefix: a pointer, not null.
    const char *prefix_at = !has_prefix ? nullptr : prefix.empty() ? "" : prefix_copy.data();
    const rt_status status = join_path(prefix_at, static_cast<uint32_t>(prefix.size()), name_copy.data(),
                                       static_cast<uint32_t>(name.size()), out.data(), &length);
    const bool fits = expected.size() <= capacity;
    if (status != (fits ? STATUS_OK : STATUS_MISSING)) {
        std::abort();
    }
    const size_t written = fits ? expected.size() : 0;
    if ((fits && (length != expected.size() || std::string(out.data(), written) != expected)) ||
        std::count(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), '#') !=
            static_cast<std::ptrdiff_t>(out.size() - written)) {
        std::abort();  // the join as modelled, and nothing written beyond it or on failure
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
    check_decimal(size >= 4 ? static_cast<int32_t>(word(bytes)) : static_cast<int32_t>(bytes[0]) - 128,
                  bytes[size - 1] % 13);
    check_digits(bytes, size);
    check_join(bytes, size);
    return 0;
}
