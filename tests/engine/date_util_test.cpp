// HTTP dates and calendar arithmetic, against the rules' own cases and
// against dates that Python's calendar and formatters produced
// (fixtures/http_dates.txt, made by fixtures/make_http_dates.py).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/date_util.h"
#include "support/fixture_records.h"

namespace {

std::vector<testkit::Record> fixture(const char *kind) {
    return testkit::fixture_records(std::string(ENGINE_FIXTURES_DIR) + "/http_dates.txt", kind);
}

uint32_t number(const std::string &field) {
    return static_cast<uint32_t>(std::strtoul(field.c_str(), nullptr, 10));
}

// format_http_date's text, with a check that it wrote 29 characters and a
// NUL and nothing after them.
std::string formatted(uint32_t date, uint32_t time) {
    char out[32];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(format_http_date(date, time, out), 29u);
    EXPECT_EQ(out[29], '\0');
    EXPECT_EQ(out[30], '#');
    return std::string(out, 29);
}

struct Parsed {
    rt_status status;
    uint32_t date, time;
};

// Parses text from a block of exactly its size, without a NUL, so that ASan
// reports any read past the length.
Parsed parsed(const std::string &text) {
    std::vector<char> exact(text.begin(), text.end());
    Parsed p{0, 0x5A5A5A5A, 0x5A5A5A5A};
    const char *start = exact.empty() ? "" : exact.data();  // an empty vector may hold no block
    p.status = parse_http_date(start, static_cast<uint32_t>(exact.size()), &p.date, &p.time);
    return p;
}

TEST(FormatHttpDate, FieldsShowTheirLowDigitsAndMonthsAreClamped) {
    struct {
        uint32_t date, time;
        const char *text;
    } const cases[] = {
        {19941106, 84937, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {20000101, 0, "Sat, 01 Jan 2000 00:00:00 GMT"},
        {20240229, 120000, "Thu, 29 Feb 2024 12:00:00 GMT"},
        {20241306, 0, "Fri, 06 Dec 2024 00:00:00 GMT"},  // month 13 counts as 12
        {20249906, 0, "Fri, 06 Dec 2024 00:00:00 GMT"},
        {123450101, 0, "Mon, 01 Jan 2345 00:00:00 GMT"},  // only the low digits of 12345
        {19941106, 1234567, "Sun, 06 Nov 1994 23:45:67 GMT"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, "Fri, 95 Dec 9496 96:72:95 GMT"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatted(c.date, c.time), c.text) << c.date << " " << c.time;
    }
    // Month 0 has no name of its own: it prints as January, with no read
    // before the table.
    EXPECT_EQ(formatted(20240015, 0).substr(8, 3), "Jan");
    EXPECT_EQ(format_http_date(19941106, 84937, nullptr), 0u);
}

TEST(FormatHttpDate, MatchesPythonsEmailUtils) {
    auto records = fixture("format");
    ASSERT_GT(records.size(), 500u);
    for (const auto &r : records) {
        EXPECT_EQ(formatted(number(r[0]), number(r[1])), r[2]);
    }
}

// Every form of each fixture moment reads back to its date and time; the
// RFC 850 form carries only two digits of the year.
TEST(ParseHttpDate, ReadsTheThreeFormsOfPythonsDates) {
    auto records = fixture("format");
    ASSERT_GT(records.size(), 500u);
    for (const auto &r : records) {
        ASSERT_EQ(r.size(), 5u);
        SCOPED_TRACE(r[2]);
        uint32_t date = number(r[0]), time = number(r[1]);
        Parsed p = parsed(r[2]);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.date, date);
        EXPECT_EQ(p.time, time);
        uint32_t yy = date / 10000 % 100;
        uint32_t short_date = (yy < 70 ? 2000 + yy : 1900 + yy) * 10000 + date % 10000;
        p = parsed(r[3]);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.date, short_date);
        EXPECT_EQ(p.time, time);
        if (!r[4].empty()) {
            p = parsed(r[4]);
            EXPECT_EQ(p.status, 0);
            EXPECT_EQ(p.date, date);
            EXPECT_EQ(p.time, time);
        }
    }
}

TEST(ParseHttpDate, FormsLengthsAndRefusals) {
    struct {
        const char *text;
        rt_status status;
        uint32_t date, time;  // when read
    } const cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 0, 19941106, 84937},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 0, 19941106, 84937},
        {"Sun Nov  6 08:49:37 1994", 0, 19941106, 84937},
        {"Thursday, 01-Jan-69 00:00:00 GMT", 0, 20690101, 0},
        {"Thursday, 01-Jan-70 00:00:00 GMT", 0, 19700101, 0},
        {"Xyz, 06 Nov 1994 08:49:37 GMT", 0, 19941106, 84937},  // the weekday is not read
        {"Sun, ab Foo 19x4 08:49:3  GMT", 0, 19040100, 84930},  // non-digits read as 0, names as January
        {"Sun, 06 Nov 1994 08:49:37 GM", STATUS_RANGE, 0, 0},   // 28 characters
        {"Sun Nov  6 08:49:37 199", STATUS_RANGE, 0, 0},
        {"Sunday, 06-Nov-94 08:49:3", STATUS_RANGE, 0, 0},      // 19 characters from the comma
        {"Sunday, 06-Nov-94 08:49:37", 0, 19941106, 84937},     // 20
        {"Sunday 06-Nov-94 08:49:37 GMT", STATUS_RANGE, 0, 0},  // no comma
        {"Sun", STATUS_RANGE, 0, 0},
        {"", STATUS_RANGE, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Through an explicit length, and up to the NUL.
        Parsed p = parsed(c.text);
        Parsed q{0, 0x5A5A5A5A, 0x5A5A5A5A};
        q.status = parse_http_date(c.text, 0, &q.date, &q.time);
        for (const Parsed &r : {p, q}) {
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.date, c.status == 0 ? c.date : 0x5A5A5A5Au) << "nothing written on failure";
            EXPECT_EQ(r.time, c.status == 0 ? c.time : 0x5A5A5A5Au);
        }
    }
    // The length given, not the NUL, ends the text: also for the comma.
    uint32_t date = 1, time = 1;
    EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT", 28, &date, &time), STATUS_RANGE);
    EXPECT_EQ(parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT", 6, &date, &time), STATUS_RANGE);
    EXPECT_EQ(date, 1u);
    EXPECT_EQ(parse_http_date(nullptr, 29, &date, &time), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT", 0, nullptr, &time), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT", 0, &date, nullptr), STATUS_BAD_ARGUMENT);
}

struct Added {
    uint32_t date, time;
};

Added added(uint32_t date, uint32_t time, int32_t seconds) {
    Added a{0x5A5A5A5A, 0x5A5A5A5A};
    datetime_add_seconds(date, time, seconds, &a.date, &a.time);
    return a;
}

TEST(DatetimeAddSeconds, CarriesAcrossDaysMonthsYearsAndLeapDays) {
    struct {
        uint32_t date, time;
        int32_t seconds;
        uint32_t out_date, out_time;
    } const cases[] = {
        {20231231, 235959, 1, 20240101, 0},
        {20240301, 0, -1, 20240229, 235959},
        {20230131, 120000, 86400 * 31, 20230303, 120000},
        {20230131, 101030, 30, 20230131, 101100},
        {19000228, 120000, 86400, 19000301, 120000},  // 1900 is not a leap year
        {20000228, 120000, 86400, 20000229, 120000},  // 2000 is
        {20240101, 0, -86400, 20231231, 0},
        {19700101, 0, INT32_MAX, 20380119, 31407},
        {19700101, 0, INT32_MIN, 19011213, 204552},  // |INT32_MIN| does not fit an int32_t
        {20240229, 0, 0, 20240229, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.date << " " << c.time << " + " << c.seconds);
        Added a = added(c.date, c.time, c.seconds);
        EXPECT_EQ(a.date, c.out_date);
        EXPECT_EQ(a.time, c.out_time);
    }
}

// Fields outside their ranges (a parsed date is not checked) are carried
// into the next field as the calendar would; a month of 0 or above 12 never
// reads outside the month table.
TEST(DatetimeAddSeconds, UnvalidatedFieldsComeOutNormalised) {
    struct {
        uint32_t date, time;
        int32_t seconds;
        uint32_t out_date, out_time;
    } const cases[] = {
        {20240015, 0, 0, 20231215, 0},           // month 0: December of the year before
        {20241300, 0, 0, 20241231, 0},           // month 13, day 0: the day before 2025-01-01
        {20241415, 0, 0, 20250215, 0},           // month 14
        {20249901, 0, 0, 20320301, 0},           // month 99: eight years and three months on
        {20240100, 0, 0, 20231231, 0},           // day 0
        {20240245, 0, 0, 20240316, 0},           // day 45 of a leap February
        {20240101, 995999, 0, 20240105, 40039},  // hour 99, second 99
        {20240101, 996099, -100, 20240105, 35959},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.date << " " << c.time << " + " << c.seconds);
        Added a = added(c.date, c.time, c.seconds);
        EXPECT_EQ(a.date, c.out_date);
        EXPECT_EQ(a.time, c.out_time);
    }
    for (uint32_t month = 0; month < 100; ++month) {
        Added a = added(20240000 + month * 100 + 31, 235959, INT32_MIN);
        EXPECT_NE(a.date, 0x5A5A5A5Au);
    }
}

TEST(DatetimeAddSeconds, NullOutputsDoNothing) {
    uint32_t date = 7, time = 7;
    datetime_add_seconds(20231231, 235959, 1, &date, nullptr);
    datetime_add_seconds(20231231, 235959, 1, nullptr, &time);
    EXPECT_EQ(date, 7u);
    EXPECT_EQ(time, 7u);
}

TEST(DatetimeAddSeconds, MatchesPythonsCalendar) {
    auto records = fixture("add");
    ASSERT_GT(records.size(), 600u);
    for (const auto &r : records) {
        SCOPED_TRACE(r[0] + " " + r[1] + " + " + r[2]);
        Added a = added(number(r[0]), number(r[1]), static_cast<int32_t>(std::strtol(r[2].c_str(), nullptr, 10)));
        EXPECT_EQ(a.date, number(r[3]));
        EXPECT_EQ(a.time, number(r[4]));
    }
}

}  // namespace
