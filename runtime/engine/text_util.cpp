#include "engine/text_util.h"

#include <string.h>

#include "engine/memory.h"

void format_decimal_fixed(int32_t value, char *out, uint32_t n) {
    if (out == nullptr || n == 0) {
        return;
    }
    // The magnitude in unsigned arithmetic: negating INT32_MIN as an int32_t
    // would overflow.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        if (n == 1) {
            return;
        }
        magnitude = 0u - magnitude;
        *out++ = '-';
        --n;
    }
    for (uint32_t k = n; k-- > 0;) {
        out[k] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
}

char digit_to_char(int32_t value) {
    uint32_t low = static_cast<uint32_t>(value) & 0xFFu;
    return static_cast<char>(low >= 1 && low <= 9 ? '0' + low : '0');
}

uint32_t char_to_digit(const char *p) {
    if (p == nullptr || *p < '0' || *p > '9') {
        return 0;
    }
    return static_cast<uint32_t>(*p - '0');
}

namespace {

uint32_t parse_digits(const char *p, int count) {
    if (p == nullptr) {
        return 0;
    }
    uint32_t value = 0;
    for (int k = 0; k < count; ++k) {
        value = value * 10 + char_to_digit(p + k);
    }
    return value;
}

}  // namespace

uint32_t parse_digits2(const char *p) {
    return parse_digits(p, 2);
}

uint32_t parse_digits4(const char *p) {
    return parse_digits(p, 4);
}

uint32_t parse_digits8(const char *p) {
    return parse_digits(p, 8);
}

uint32_t month_from_name(const char *p) {
    static const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (p == nullptr) {
        return 1;
    }
    for (uint32_t m = 0; m < 12; ++m) {
        if (str_compare_n(p, kMonths[m], 3) == 0) {
            return m + 1;
        }
    }
    return 1;
}

rt_status join_path(const char *prefix, uint32_t prefix_length, const char *name, uint32_t name_length, char *out,
                    uint32_t *length) {
    if (out == nullptr || length == nullptr || (name == nullptr && name_length != 0)) {
        return STATUS_BAD_ARGUMENT;
    }
    // Summed in 64 bits: lengths near 2^32 would otherwise wrap to a size
    // that passes the test and then write far past out.
    uint64_t size = name_length + (prefix != nullptr ? uint64_t{prefix_length} + 1 : 0);
    if (size > *length) {
        return STATUS_MISSING;
    }
    char *at = out;
    if (prefix != nullptr) {
        mem_copy(at, prefix, prefix_length);
        at += prefix_length;
        *at++ = '/';
    }
    mem_copy(at, name, name_length);
    *length = static_cast<uint32_t>(size);
    return STATUS_OK;
}

namespace {

struct Entity {
    const char *name;  // the bytes after the '&'
    uint32_t size;
    char character;
};

// In the order they are tried.
constexpr Entity kEntities[] = {
    {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"quot;", 5, '"'},
};

}  // namespace

uint32_t decode_xml_entities(char *buffer, uint32_t length) {
    if (buffer == nullptr) {
        return 0;
    }
    uint32_t n = length != 0 ? length : static_cast<uint32_t>(str_length(buffer));
    // One pass with separate read and write positions: the same result as
    // moving the rest of the text left at each entity, in linear time. Text
    // after a replaced character is read as it stood, so a replacement is
    // never decoded again.
    uint32_t read = 0, write = 0;
    bool decoded = false;
    while (read < n) {
        char c = buffer[read];
        uint32_t consumed = 1;
        if (c == '&') {
            uint32_t left = n - read;  // the '&' included
            for (const Entity &e : kEntities) {
                if (left >= e.size + 1 && memcmp(buffer + read + 1, e.name, e.size) == 0) {
                    c = e.character;
                    consumed += e.size;
                    decoded = true;
                    break;
                }
            }
        }
        buffer[write++] = c;
        read += consumed;
    }
    if (decoded) {
        buffer[write] = '\0';
    }
    return write;
}
