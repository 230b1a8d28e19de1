// Fixed-width decimals, digits, month names, path joining and XML entities.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/text_util.h"

namespace {

// A buffer pre-filled with '#', so that bytes written past what a helper may
// write show.
struct Filled {
    std::vector<char> bytes;
    // The text is copied without its NUL and without a bounds check, so n must be at least the
    // length of the text.
    explicit Filled(size_t n, const char *text = "") : bytes(n, '#') {
        std::memcpy(bytes.data(), text, std::strlen(text));
    }
    char *data() { return bytes.data(); }
    // Returns the whole buffer, embedded NULs and untouched '#' bytes included, so one comparison
    // covers both what was written and what was not.
    std::string str() const { return std::string(bytes.begin(), bytes.end()); }
};

// A minus sign takes the first of the n characters and the low digits fill the rest, padded with
// zeros: -1234 in 3 gives "-34" and -5 in 3 gives "-05". With n = 1 a negative value has no room
// for a digit, and nothing is written.
TEST(FormatDecimalFixed, WritesExactlyNCharactersOfTheLowDigits) {
    struct {
        int32_t value;
        uint32_t n;
        const char *written;
    } const cases[] = {
        {7, 3, "007"},
        {1234, 2, "34"},
        {0, 1, "0"},
        {1234, 0, ""},
        {-5, 3, "-05"},
        {-5, 1, ""},
        {-1, 2, "-1"},
        {-1234, 3, "-34"},
        {INT32_MAX, 12, "002147483647"},
        {INT32_MIN, 11, "-2147483648"},  // the magnitude does not fit an int32_t
        {INT32_MIN, 4, "-648"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << ", n " << c.n);
        // Sixteen bytes are more than the longest case writes (12), so some filler is left after
        // each result.
        Filled out(16);
        format_decimal_fixed(c.value, out.data(), c.n);
        // The remaining bytes must all still be '#', which also shows that no NUL is added.
        EXPECT_EQ(out.str(), std::string(c.written) + std::string(16 - std::strlen(c.written), '#'));
    }
    format_decimal_fixed(5, nullptr, 3);  // nothing to write into
}

TEST(Digits, CharactersAndValues) {
    struct {
        int32_t value;
        // Only the low byte of the value counts, and a byte above 9 gives '0'. So 0x105 gives '5',
        // -247 has the low byte 9 and gives '9', and -1 becomes 255 and gives '0'.
        char c;
    } const to_char[] = {{0, '0'}, {1, '1'}, {9, '9'}, {10, '0'}, {-1, '0'}, {0x105, '5'}, {256, '0'}, {-247, '9'}};
    for (const auto &c : to_char) {
        EXPECT_EQ(digit_to_char(c.value), c.c) << c.value;
    }
    for (char ch = '0'; ch <= '9'; ++ch) {
        EXPECT_EQ(char_to_digit(&ch), static_cast<uint32_t>(ch - '0'));
    }
    // '/' and ':' are the direct neighbours of the digits in ASCII, and '\xB9' is '9' with the top
    // bit set, so a check that is off by one or masks that bit would fail.
    for (char ch : {' ', '/', ':', 'a', '\0', '\xB9'}) {
        EXPECT_EQ(char_to_digit(&ch), 0u) << static_cast<int>(ch);
    }
    EXPECT_EQ(char_to_digit(nullptr), 0u);
    // A character that is no digit counts as 0 but keeps its place: " 6" is 0 * 10 + 6, and "19x4"
    // below becomes 1904.
    EXPECT_EQ(parse_digits2(" 6"), 6u);  // the padded day of the asctime form
    EXPECT_EQ(parse_digits2("94"), 94u);
    EXPECT_EQ(parse_digits4("1994"), 1994u);
    EXPECT_EQ(parse_digits4("19x4"), 1904u);
    EXPECT_EQ(parse_digits8("20240229"), 20240229u);
    EXPECT_EQ(parse_digits8("99999999"), 99999999u);
    EXPECT_EQ(parse_digits4(nullptr), 0u);
}

TEST(MonthFromName, ExactNamesAndOneForAnythingElse) {
    const char *names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (uint32_t m = 0; m < 12; ++m) {
        EXPECT_EQ(month_from_name(names[m]), m + 1) << names[m];
    }
    struct {
        const char *text;
        uint32_t month;
    } const others[] = {{"December", 12}, {"jan", 1}, {"DEC", 1}, {"Dez", 1}, {"Ja", 1}, {"", 1}, {"Nov-94", 11}};
    for (const auto &c : others) {
        EXPECT_EQ(month_from_name(c.text), c.month) << c.text;
    }
    EXPECT_EQ(month_from_name(nullptr), 1u);
}

TEST(JoinPath, WritesPrefixSlashNameWhenItFits) {
    struct {
        const char *name;
        const char *prefix;  // null: none
        // Used only when there is a prefix: the null prefix with length 3 still yields just
        // "file", without a slash.
        uint32_t prefix_length;
        const char *file;
        uint32_t capacity;
        rt_status status;
        const char *written;  // what out holds (no NUL is written)
    } const cases[] = {
        {"exact fit", "dir", 3, "file", 8, STATUS_OK, "dir/file"},
        {"room to spare", "dir", 3, "file", 12, STATUS_OK, "dir/file"},
        {"one byte short", "dir", 3, "file", 7, STATUS_MISSING, ""},
        {"no prefix", nullptr, 3, "file", 4, STATUS_OK, "file"},
        {"no prefix, one short", nullptr, 0, "file", 3, STATUS_MISSING, ""},
        {"empty prefix keeps its slash", "", 0, "file", 5, STATUS_OK, "/file"},
        {"empty name", "dir", 3, "", 4, STATUS_OK, "dir/"},
        {"prefix length counts, not its NUL", "directory", 3, "f", 5, STATUS_OK, "dir/f"},
        {"a prefix length whose sum wraps 32 bits", "dir", 0xFFFFFFFFu, "", 64, STATUS_MISSING, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Filled out(16);
        // The length goes in as the capacity of the buffer and comes out as the number of bytes
        // written.
        uint32_t length = c.capacity;
        EXPECT_EQ(join_path(c.prefix, c.prefix_length, c.file, static_cast<uint32_t>(std::strlen(c.file)), out.data(),
                            &length),
                  c.status);
        size_t n = std::strlen(c.written);
        // Compares the full buffer, so a refused join must not have written even part of the
        // prefix.
        EXPECT_EQ(out.str(), std::string(c.written) + std::string(16 - n, '#'));
        EXPECT_EQ(length, c.status == STATUS_OK ? n : c.capacity) << "the length is set only on success";
    }
    // Lengths near 2^32 on both sides.
    char out[8];
    uint32_t length = sizeof out;
    // 0x80000000 + 1 + 0x7FFFFFFF is 2^32, which is 0 in 32 bits and would seem to fit. The
    // refusal has to come before any copying, since the strings are far shorter than the lengths
    // claim.
    EXPECT_EQ(join_path("a", 0x80000000u, "b", 0x7FFFFFFFu, out, &length), STATUS_MISSING);
    EXPECT_EQ(length, sizeof out);
    EXPECT_EQ(join_path("a", 1, "b", 1, nullptr, &length), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(join_path("a", 1, "b", 1, out, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(join_path("a", 1, nullptr, 1, out, &length), STATUS_BAD_ARGUMENT);
    // A null name is accepted when its length is 0, and the result is "a/" with length 2.
    EXPECT_EQ(join_path("a", 1, nullptr, 0, out, &length), STATUS_OK);
    EXPECT_EQ(length, 2u);
}

TEST(DecodeXmlEntities, DecodesTheFivePredefinedEntitiesOnce) {
    struct {
        // The text is decoded in place and can only get shorter. An '&' that starts no known
        // entity is copied and the search goes on at the next character, so "&&lt;" becomes "&<".
        const char *text;
        const char *decoded;
    } const cases[] = {
        {"a&lt;b", "a<b"},
        {"&amp;amp;", "&amp;"},  // a replacement is never decoded again
        {"&amp;lt;", "&lt;"},
        {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
        {"x&lt;", "x<"},  // the entity as the last four characters
        {"x&lt", "x&lt"},
        {"&apos", "&apos"},
        {"&&lt;", "&<"},
        {"&LT;&Amp;", "&LT;&Amp;"},
        {"&lt&gt;", "&lt>"},
        {"&#60;&nbsp;", "&#60;&nbsp;"},
        {"no entities", "no entities"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        size_t n = std::strlen(c.text);
        Filled buffer(n + 4, c.text);
        // Filled leaves out the NUL, and a length of 0 makes the decoder look for one, so it is
        // set here. Three '#' bytes remain behind it as a guard.
        buffer.bytes[n] = '\0';
        EXPECT_EQ(decode_xml_entities(buffer.data(), 0), std::strlen(c.decoded));
        EXPECT_STREQ(buffer.data(), c.decoded);
        EXPECT_EQ(buffer.str().substr(n + 1), "###") << "nothing written past the text";
    }
    EXPECT_EQ(decode_xml_entities(nullptr, 5), 0u);
}

// With an explicit length the text need not end in a NUL, and nothing past
// the length is read or written.
TEST(DecodeXmlEntities, AnExplicitLengthBoundsTheWalk) {
    std::vector<char> exact = {'a', '&', 'l', 't', ';', 'b'};  // no NUL: ASan sees any read past it
    // Six characters shrink to three, which leaves room for a NUL at index 3 within the given
    // length.
    EXPECT_EQ(decode_xml_entities(exact.data(), 6), 3u);
    EXPECT_EQ(std::string(exact.data(), 4), std::string("a<b\0", 4)) << "a NUL after the new end";

    std::vector<char> cut = {'a', '&', 'l', 't'};  // "&lt;" cut before its ';'
    // Nothing got shorter, so there is no room for a NUL inside the length and none is written.
    EXPECT_EQ(decode_xml_entities(cut.data(), 4), 4u);
    EXPECT_EQ(std::string(cut.data(), 4), "a&lt") << "nothing decoded, nothing written";

    Filled longer(12, "&gt;&lt;xyz");
    EXPECT_EQ(decode_xml_entities(longer.data(), 4), 1u);
    // Only the first four characters are decoded. The '>' and its NUL take two bytes, and "t;" is
    // what remains of the entity behind them.
    EXPECT_EQ(longer.str(), std::string(">\0t;&lt;xyz#", 12)) << "the text after the length stays";
}

}  // namespace
