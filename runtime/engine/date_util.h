/* Calendar dates and times of day for HTTP: the three date forms of
 * HTTP/1.1 (RFC 1123, RFC 850 and asctime), and adding seconds to a date and
 * time.
 *
 * Dates and times travel as decimal-coded integers: date = year x 10000 +
 * month x 100 + day (yyyymmdd), time = hour x 10000 + minute x 100 + second
 * (hhmmss). The calendar is the Gregorian one throughout. */
#ifndef RT_ENGINE_DATE_UTIL_H
#define RT_ENGINE_DATE_UTIL_H

#include "engine/api.h"
#include "engine/status.h"

RT_BEGIN_DECLS

/* Writes "Www, DD Mon YYYY HH:MM:SS GMT", 29 characters and a NUL, into out
 * (at least 30 bytes) and answers 29; 0, writing nothing, for a null out.
 * Each number shows the low digits of its field with leading zeros (year
 * 12345 prints 2345, hour 123 prints 23). A month above 12 counts as 12 and
 * a month of 0 as 1, for the name and the weekday alike. */
RT_API uint32_t format_http_date(uint32_t date, uint32_t time, char *out);

/* Reads a date in any of the three forms, chosen by the character at offset
 * 3 (a comma: RFC 1123; a space: asctime; else RFC 850, whose two-digit year
 * yy is 2000 + yy below 70 and 1900 + yy from 70). A length of 0 takes the
 * text up to its NUL. The weekday is not read and no field's range is
 * checked; a non-digit (the asctime form's padding space) reads as 0.
 *
 * Answers 0 with *date and *time written; STATUS_BAD_ARGUMENT for a null
 * text or output; STATUS_RANGE for fewer than 4 characters, fewer than the
 * form needs (29 for RFC 1123, 24 for asctime, 20 from the first comma for
 * RFC 850) or an RFC 850 text without a comma. Nothing is written on
 * failure, and nothing beyond the length is read. */
RT_API rt_status parse_http_date(const char *text, uint32_t length, uint32_t *date, uint32_t *time);

/* Adds seconds (negative: subtracts) to a date and time and writes the
 * normalised result; does nothing when an output is null. Out-of-range
 * fields of the input (hour 99, month 0, day 45) are carried into the next
 * field as the calendar would. A year that leaves 0..429496 wraps in the
 * decimal-coded output. */
RT_API void datetime_add_seconds(uint32_t date, uint32_t time, int32_t seconds, uint32_t *out_date, uint32_t *out_time);

RT_END_DECLS

#endif
