/* Small text helpers: fixed-width decimal output and digit parsing, path
 * joining and the five predefined XML entities.
 *
 * All work on 8-bit text and none allocates. Lengths are byte counts; none
 * of the helpers writes a NUL unless it says so. */
#ifndef RT_ENGINE_TEXT_UTIL_H
#define RT_ENGINE_TEXT_UTIL_H

#include "engine/api.h"
#include "engine/status.h"

RT_BEGIN_DECLS

/* Writes exactly n characters and no NUL: the n low decimal digits of value,
 * most significant first, with leading zeros (7, n 3: "007"; 1234, n 2:
 * "34"). A negative value gives '-' and the n - 1 low digits of its
 * magnitude (-5, n 3: "-05"), and nothing at all for n = 1. Nothing for
 * n = 0 or a null output. INT32_MIN is written from its true magnitude. */
RT_API void format_decimal_fixed(int32_t value, char *out, uint32_t n);

/* '0' + v for v = value & 0xFF in 1..9, '0' for anything else. */
RT_API char digit_to_char(int32_t value);
/* 0..9 for the characters '0'..'9'; 0 for any other character (a space
 * included) and for a null pointer. */
RT_API uint32_t char_to_digit(const char *p);
/* The value of 2, 4 or 8 characters, each read with char_to_digit. The
 * characters must be there; a null pointer reads as 0. */
RT_API uint32_t parse_digits2(const char *p);
RT_API uint32_t parse_digits4(const char *p);
RT_API uint32_t parse_digits8(const char *p);

/* 1..12 for the exact bytes "Jan" to "Dec", 1 for anything else (a null
 * pointer too). Reads at most three bytes and stops at a NUL. */
RT_API uint32_t month_from_name(const char *p);

/* Writes prefix, '/', name (or the name alone for a null prefix; a prefix of
 * length 0 still gives the '/') into out, without a NUL, and sets *length to
 * the bytes written. *length holds out's capacity on entry.
 *
 * A null prefix means no prefix, whatever prefix_length says.
 *
 * Answers 0; STATUS_MISSING when the result is longer than the capacity
 * (sizes are summed without wrapping); STATUS_BAD_ARGUMENT for a null out or
 * length, or a null name with a non-zero length. Nothing is written on
 * failure. out must not overlap the inputs. */
RT_API rt_status join_path(const char *prefix, uint32_t prefix_length, const char *name, uint32_t name_length,
                           char *out, uint32_t *length);

/* Decodes "&lt;", "&gt;", "&amp;", "&apos;" and "&quot;" in place, left to
 * right, case-sensitively; a decoded character is never decoded again
 * ("&amp;lt;" gives "&lt;"). A length of 0 takes the text up to its NUL.
 * When anything was decoded, a NUL follows the new end (always inside the
 * original length). Answers the new length; 0 for a null buffer. */
RT_API uint32_t decode_xml_entities(char *buffer, uint32_t length);

RT_END_DECLS

#endif
