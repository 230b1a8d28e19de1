/*
 * Compares the engine's own memory and string routines with their C library counterparts or with
 * fixed expectations. The copy and fill tests run the engine routine and the standard one on two
 * identically prepared guarded buffers and compare the whole buffers, so a wrong byte and a write
 * outside the range both show. The comparison tests share one case table, which lists the exact
 * result of each string function. The last test checks string contents together with the bytes
 * behind the terminator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/memory.h"

namespace {

constexpr size_t kGuard = 16;
constexpr size_t kMaxCount = 70;

// A buffer with guard bytes on both sides, whose start can be placed at any
// offset from a 16-byte boundary.
struct Guarded {
    // Room for a guard, the largest misalignment, the largest count and a second guard: 16 + 3 +
    // 70 + 16 = 105 bytes. At misalignment 3 the data ends at byte 89 and 16 guard bytes remain
    // behind it.
    alignas(16) unsigned char bytes[kGuard + 3 + kMaxCount + kGuard];
    size_t offset;

    Guarded(size_t misalign, unsigned char fill) : offset(kGuard + misalign) { std::memset(bytes, fill, sizeof bytes); }
    unsigned char *data() { return bytes + offset; }
};

// Neighbouring bytes differ by 7 modulo 256, so no value repeats within 70 bytes and a copy
// shifted by any distance is noticed. Seed 3 starts 94, 101, 108.
void pattern(unsigned char *p, size_t n, unsigned seed) {
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<unsigned char>(seed * 31u + i * 7u + 1u);
    }
}

// Every source and destination misalignment 0..3 with every count 0..70:
// the result equals memcpy's and nothing outside the range is touched.
TEST(MemCopy, MatchesMemcpyOverAlignmentsAndCounts) {
    for (size_t dst_mis = 0; dst_mis < 4; ++dst_mis) {
        for (size_t src_mis = 0; src_mis < 4; ++src_mis) {
            for (size_t count = 0; count <= kMaxCount; ++count) {
                SCOPED_TRACE(testing::Message() << "dst+" << dst_mis << " src+" << src_mis << " count " << count);
                // The source's fill differs from the destination's 0xA5, so a copy that takes
                // bytes from beyond the source range leaves visible traces.
                Guarded src(src_mis, 0x5A);
                pattern(src.data(), count, static_cast<unsigned>(count));
                Guarded ours(dst_mis, 0xA5);
                Guarded theirs(dst_mis, 0xA5);
                void *r = mem_copy(ours.data(), src.data(), count);
                std::memcpy(theirs.data(), src.data(), count);
                ASSERT_EQ(r, ours.data());
                ASSERT_EQ(0, std::memcmp(ours.bytes, theirs.bytes, sizeof ours.bytes));
            }
        }
    }
}

TEST(MemCopy, UnalignedCopyMatchesMemcpy) {
    for (size_t mis = 0; mis < 4; ++mis) {
        for (size_t count = 0; count <= kMaxCount; ++count) {
            // The source offset mirrors the destination offset, giving the pairs 3/0, 2/1, 1/2 and
            // 0/3, so the two never share an alignment.
            Guarded src(3 - mis, 0x11);
            pattern(src.data(), count, 3);
            Guarded ours(mis, 0x77);
            Guarded theirs(mis, 0x77);
            EXPECT_EQ(mem_copy_unaligned(ours.data(), src.data(), count), ours.data());
            std::memcpy(theirs.data(), src.data(), count);
            ASSERT_EQ(0, std::memcmp(ours.bytes, theirs.bytes, sizeof ours.bytes)) << count;
        }
    }
}

TEST(MemFill, MatchesMemsetOverAlignmentsAndCounts) {
    for (size_t mis = 0; mis < 4; ++mis) {
        for (size_t count = 0; count <= kMaxCount; ++count) {
            // Values with the top bit set, 0x80 and 0xFF, would expose a fill that sign-extends
            // the byte when widening it.
            for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                SCOPED_TRACE(testing::Message() << "dst+" << mis << " count " << count << " value " << int(value));
                Guarded ours(mis, 0x3C);
                Guarded theirs(mis, 0x3C);
                ASSERT_EQ(mem_fill(ours.data(), value, count), ours.data());
                std::memset(theirs.data(), value, count);
                ASSERT_EQ(0, std::memcmp(ours.bytes, theirs.bytes, sizeof ours.bytes));
            }
        }
    }
}

// Results are compared for equality, so the functions must answer exactly -1, 0 or 1 and not just
// a value of the right sign.
struct CompareCase {
    const char *a;
    const char *b;
    size_t n;   // for mem_compare and str_compare_n
    int str;    // str_compare
    int str_n;  // str_compare_n (a, b, n)
};

// Bytes compare as unsigned values: 0x80 and above is greater than ASCII.
const CompareCase kCompareCases[] = {
    {"", "", 1, 0, 0},        {"a", "", 1, 1, 1},        {"", "a", 1, -1, -1},        {"ab", "a", 2, 1, 1},
    {"a", "ab", 2, -1, -1},   {"abc", "abd", 2, -1, 0},  {"abc", "abd", 3, -1, -1},   {"abd", "abc", 3, 1, 1},
    {"abc", "abc", 4, 0, 0},  {"abc", "abc", 100, 0, 0}, {"abc", "xyz", 0, -1, 0},    {"\x80", "a", 1, 1, 1},
    {"a", "\x80", 1, -1, -1}, {"\xFF", "\x7F", 1, 1, 1}, {"z\x80", "z\x7F", 2, 1, 1},
};

class Comparisons : public testing::TestWithParam<CompareCase> {};

TEST_P(Comparisons, StrCompareAndStrCompareN) {
    const CompareCase &c = GetParam();
    EXPECT_EQ(str_compare(c.a, c.b), c.str);
    EXPECT_EQ(str_compare_n(c.a, c.b, c.n), c.str_n);
}

TEST_P(Comparisons, MemCompareAgreesWithStrCompareNWithinBothStrings) {
    const CompareCase &c = GetParam();
    // mem_compare reads exactly n bytes; keep within both strings with NULs.
    size_t limit = std::min(std::strlen(c.a), std::strlen(c.b)) + 1;
    // For "abc" against "abc" with n = 100 the limit is 4, so both functions see four bytes, the
    // terminators included. The expected value is computed with the shortened n, not taken from
    // the table.
    size_t n = std::min(c.n, limit);
    EXPECT_EQ(mem_compare(c.a, c.b, n), str_compare_n(c.a, c.b, n));
}

INSTANTIATE_TEST_SUITE_P(Table, Comparisons, testing::ValuesIn(kCompareCases),
                         [](const testing::TestParamInfo<CompareCase> &info) {
                             // The table index becomes the test name, so a failure points to its
                             // row; names may hold only letters, digits and underscores.
                             return "case" + std::to_string(info.index);
                         });

TEST(MemCompare, CountZeroIsEqualAndOrderIsUnsigned) {
    const unsigned char a[] = {1, 2, 0x90};
    const unsigned char b[] = {1, 2, 0x10};
    EXPECT_EQ(mem_compare(a, b, 0), 0);
    EXPECT_EQ(mem_compare(a, b, 2), 0);
    // 0x90 is 144 and 0x10 is 16. Read as signed characters the first would be negative and the
    // result would flip.
    EXPECT_EQ(mem_compare(a, b, 3), 1);
    EXPECT_EQ(mem_compare(b, a, 3), -1);
}

TEST(Strings, LengthCopyAndAppend) {
    EXPECT_EQ(str_length(""), 0u);
    EXPECT_EQ(str_length("SERIDATA.KRL"), 12u);

    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(str_copy(buf, "abc"), buf);
    // Five bytes are compared, so the terminator must be written and the 'x' behind it must
    // survive.
    EXPECT_EQ(0, std::memcmp(buf, "abc\0x", 5));

    EXPECT_EQ(str_append(buf, "de"), buf);
    EXPECT_EQ(0, std::memcmp(buf, "abcde\0x", 7));

    // Appending onto an empty destination is a copy.
    char empty[8] = {'\0', 'q', 'q', 'q', 'q', 'q', 'q', 'q'};
    str_append(empty, "hi");
    EXPECT_EQ(0, std::memcmp(empty, "hi\0qq", 5));

    str_append(buf, "");
    EXPECT_STREQ(buf, "abcde");
}

}  // namespace
