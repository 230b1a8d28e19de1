#include "engine/date_util.h"

#include "engine/memory.h"
#include "engine/text_util.h"

namespace {

const char kDayNames[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char kMonthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int64_t floor_div(int64_t v, int64_t d) {
    int64_t q = v / d;
    return (v % d != 0 && (v < 0) != (d < 0)) ? q - 1 : q;
}

int64_t floor_mod(int64_t v, int64_t d) {
    return v - floor_div(v, d) * d;
}

// Sunday = 0, in the Gregorian calendar; January and February count as
// months 13 and 14 of the year before.
uint32_t weekday(int64_t year, int64_t month, int64_t day) {
    if (month < 3) {
        month += 12;
        year -= 1;
    }
    int64_t sum = year + year / 4 - year / 100 + year / 400 + (13 * month + 8) / 5 + day;
    return static_cast<uint32_t>(floor_mod(sum, 7));
}

bool is_leap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The length of any month number, read as the calendar would: month 0 is the
// December before (31 days), month 14 the February after. Inputs are not
// validated, so the lookup must be total.
int64_t month_length(int64_t year, int64_t month) {
    static const int64_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int64_t y = year + floor_div(month - 1, 12);
    int64_t m = floor_mod(month - 1, 12);
    return m == 1 && is_leap(y) ? 29 : kLengths[m];
}

// Moves whole multiples of base from value into next, leaving value in
// [0, base). For fields already in range this is the single carry of one
// unit; fields of unvalidated input (a parsed hour of 99) come out in range
// too.
void carry(int64_t &value, int64_t &next, int64_t base) {
    int64_t q = floor_div(value, base);
    value -= q * base;
    next += q;
}

void put_text(char *out, const char *text, uint32_t n) {
    mem_copy_unaligned(out, text, n);
}

}  // namespace

uint32_t format_http_date(uint32_t date, uint32_t time, char *out) {
    if (out == nullptr) {
        return 0;
    }
    uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    // The name table has twelve entries: month 0 would read before it.
    month = month < 1 ? 1 : (month > 12 ? 12 : month);
    put_text(out, kDayNames[weekday(year, month, day)], 3);
    put_text(out + 3, ", ", 2);
    format_decimal_fixed(static_cast<int32_t>(day), out + 5, 2);
    out[7] = ' ';
    put_text(out + 8, kMonthNames[month - 1], 3);
    out[11] = ' ';
    format_decimal_fixed(static_cast<int32_t>(year), out + 12, 4);
    out[16] = ' ';
    format_decimal_fixed(static_cast<int32_t>(time / 10000), out + 17, 2);
    out[19] = ':';
    format_decimal_fixed(static_cast<int32_t>(time / 100 % 100), out + 20, 2);
    out[22] = ':';
    format_decimal_fixed(static_cast<int32_t>(time % 100), out + 23, 2);
    put_text(out + 25, " GMT", 5);  // with the NUL
    return 29;
}

namespace {

// Where the fields of one form lie, as offsets from its start.
struct DateForm {
    uint32_t needed;  // characters from the start
    uint32_t day, month, year, hour, minute, second;
    bool two_digit_year;
};

constexpr DateForm kRfc1123 = {29, 5, 8, 12, 17, 20, 23, false};
constexpr DateForm kAsctime = {24, 8, 4, 20, 11, 14, 17, false};
constexpr DateForm kRfc850 = {20, 2, 5, 9, 12, 15, 18, true};  // from the first comma

}  // namespace

rt_status parse_http_date(const char *text, uint32_t length, uint32_t *date, uint32_t *time) {
    if (text == nullptr || date == nullptr || time == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    uint64_t n = length != 0 ? length : str_length(text);
    if (n < 4) {
        return STATUS_RANGE;
    }
    const DateForm *form = &kRfc1123;
    const char *start = text;
    if (text[3] == ' ') {
        form = &kAsctime;
    } else if (text[3] != ',') {
        form = &kRfc850;
        uint64_t comma = 0;
        while (comma < n && text[comma] != ',') {
            ++comma;
        }
        if (comma == n) {
            return STATUS_RANGE;
        }
        start = text + comma;
        n -= comma;
    }
    if (n < form->needed) {
        return STATUS_RANGE;
    }
    uint32_t year = form->two_digit_year ? parse_digits2(start + form->year) : parse_digits4(start + form->year);
    if (form->two_digit_year) {
        year += year < 70 ? 2000 : 1900;
    }
    *date = year * 10000 + month_from_name(start + form->month) * 100 + parse_digits2(start + form->day);
    *time = parse_digits2(start + form->hour) * 10000 + parse_digits2(start + form->minute) * 100 +
            parse_digits2(start + form->second);
    return STATUS_OK;
}

void datetime_add_seconds(uint32_t date, uint32_t time, int32_t seconds, uint32_t *out_date, uint32_t *out_time) {
    if (out_date == nullptr || out_time == nullptr) {
        return;
    }
    int64_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    int64_t hour = time / 10000, minute = time / 100 % 100, second = time % 100;
    // The magnitude in 64 bits: |INT32_MIN| does not fit an int32_t.
    int64_t a = seconds < 0 ? -int64_t{seconds} : int64_t{seconds};
    int64_t sign = seconds < 0 ? -1 : 1;
    second += sign * (a % 60);
    minute += sign * (a / 60 % 60);
    hour += sign * (a / 3600 % 24);
    day += sign * (a / 86400);
    carry(second, minute, 60);
    carry(minute, hour, 60);
    carry(hour, day, 24);
    for (bool changed = true; changed;) {
        changed = false;
        if (day > 0) {
            int64_t days = month_length(year, month);
            if (day > days) {
                day -= days;
                ++month;
                changed = true;
            }
        } else {
            --month;
            day += month_length(year, month);
            changed = true;
        }
        if (month > 12) {
            month -= 12;
            ++year;
            changed = true;
        } else if (month <= 0) {
            month += 12;
            --year;
            changed = true;
        }
    }
    // Decimal-coded as the caller's integers; a year beyond them wraps.
    *out_date = static_cast<uint32_t>(year * 10000 + month * 100 + day);
    *out_time = static_cast<uint32_t>(hour * 10000 + minute * 100 + second);
}
