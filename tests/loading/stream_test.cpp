// MemoryStream and WindowStream: reads, value reads, skips and seeks at the
// edges, and the window's mapping onto its parent's cursor.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "loading/stream.h"
#include "support/test_stream.h"

namespace {

// Each byte equals its own offset, so a value read also tells where it was read. This holds up to
// 256 bytes, after which the values wrap to 0; the tests here use at most 200.
std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{0});
    return v;
}

// Takes the position from the stream's fields and not through its operations, so it can check a
// seek independently. For a window it is applied to the parent and gives the parent's absolute
// position.
uint32_t cursor_of(const MemoryStream &m) {
    return static_cast<uint32_t>(m.cursor - m.begin);
}

// The operations take a Stream, and the cast works because a MemoryStream can be used through the
// table pointer that a Stream consists of.
Stream *as_stream(MemoryStream *m) {
    return reinterpret_cast<Stream *>(m);
}

// One step on a 100-byte stream of bytes 0, 1, 2 ... from a starting cursor.
struct MemoryCase {
    const char *what;
    uint32_t start;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get all
    // they need as arguments. The buffer they receive has 16 bytes.
    void (*step)(Stream *s, uint8_t *buffer, uint32_t *value);
    uint32_t cursor;   // afterwards
    uint32_t value;    // what a value read answered
    int buffer_first;  // buffer[0] afterwards, -1 when untouched
    int at_end;
};

TEST(MemoryStream, OperationsAtTheEdges) {
    // Reads are all or nothing. When too few bytes are left, nothing is copied or a value of 0 is
    // returned, yet the cursor still moves to the end: a u32 read at 97 answers 0 and leaves the
    // cursor at 100. Skips and seeks clamp to the range 0 to 100 instead of failing.
    const MemoryCase cases[] = {
        {"read of 10 with 9 left copies nothing", 91, [](Stream *s, uint8_t *b, uint32_t *) { stream_read(s, b, 10); },
         100, 0, -1, 1},
        {"read of 10 with 10 left copies them", 90, [](Stream *s, uint8_t *b, uint32_t *) { stream_read(s, b, 10); },
         100, 0, 90, 1},
        {"read of 0 in the middle", 50, [](Stream *s, uint8_t *b, uint32_t *) { stream_read(s, b, 0); }, 50, 0, -1, 0},
        {"read of 0 at the end", 100, [](Stream *s, uint8_t *b, uint32_t *) { stream_read(s, b, 0); }, 100, 0, -1, 1},
        {"u8", 7, [](Stream *s, uint8_t *, uint32_t *v) { *v = stream_read_u8(s); }, 8, 7, -1, 0},
        {"u8 at the end", 100, [](Stream *s, uint8_t *, uint32_t *v) { *v = stream_read_u8(s); }, 100, 0, -1, 1},
        {"u16 little-endian", 10, [](Stream *s, uint8_t *, uint32_t *v) { *v = stream_read_u16(s); }, 12, 0x0B0A, -1,
         0},
        {"u16 with one byte left", 99, [](Stream *s, uint8_t *, uint32_t *v) { *v = stream_read_u16(s); }, 100, 0, -1,
         1},
        {"u32 little-endian", 96, [](Stream *s, uint8_t *, uint32_t *v) { *v = stream_read_u32(s); }, 100, 0x63626160,
         -1, 1},
        {"u32 with three left", 97, [](Stream *s, uint8_t *, uint32_t *v) { *v = stream_read_u32(s); }, 100, 0, -1, 1},
        {"skip", 10, [](Stream *s, uint8_t *, uint32_t *) { stream_skip(s, 89); }, 99, 0, -1, 0},
        {"skip past the end", 10, [](Stream *s, uint8_t *, uint32_t *) { stream_skip(s, 91); }, 100, 0, -1, 1},
        {"seek -5 from the end", 0, [](Stream *s, uint8_t *, uint32_t *) { stream_seek(s, -5, STREAM_FROM_END); }, 95,
         0, -1, 0},
        {"seek 10 from the end", 0, [](Stream *s, uint8_t *, uint32_t *) { stream_seek(s, 10, STREAM_FROM_END); }, 100,
         0, -1, 1},
        {"seek -10 from the beginning", 50,
         [](Stream *s, uint8_t *, uint32_t *) { stream_seek(s, -10, STREAM_FROM_BEGIN); }, 0, 0, -1, 0},
        {"seek 200 from the cursor", 50,
         [](Stream *s, uint8_t *, uint32_t *) { stream_seek(s, 200, STREAM_FROM_CURRENT); }, 100, 0, -1, 1},
        {"seek -60 from the cursor", 50,
         [](Stream *s, uint8_t *, uint32_t *) { stream_seek(s, -60, STREAM_FROM_CURRENT); }, 0, 0, -1, 0},
        {"an unknown origin counts from the end", 0, [](Stream *s, uint8_t *, uint32_t *) { stream_seek(s, -3, 7); },
         97, 0, -1, 0},
        {"extreme displacements clamp", 50,
         [](Stream *s, uint8_t *, uint32_t *) { stream_seek(s, INT32_MIN, STREAM_FROM_END); }, 0, 0, -1, 0},
    };
    std::vector<uint8_t> bytes = ramp(100);
    for (const MemoryCase &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream m;
        ASSERT_EQ(memory_stream_init(&m, bytes.data(), 100), &m);
        stream_seek(as_stream(&m), static_cast<int32_t>(c.start), STREAM_FROM_BEGIN);
        uint8_t buffer[16];
        // The fill value 0xEE is 238, which does not occur in a ramp of 100 bytes, so an untouched
        // buffer cannot be confused with a copied one.
        std::memset(buffer, 0xEE, sizeof buffer);
        uint32_t value = 0xDEADBEEF;
        c.step(as_stream(&m), buffer, &value);
        EXPECT_EQ(cursor_of(m), c.cursor);
        // Steps that read no value leave the marker in place, and their expected value is not
        // compared. No four bytes of the ramp can form the marker, since they are all below 100.
        if (value != 0xDEADBEEF) {
            EXPECT_EQ(value, c.value);
        }
        if (c.buffer_first < 0) {
            EXPECT_EQ(buffer[0], 0xEE);
        } else {
            EXPECT_EQ(buffer[0], c.buffer_first);
            // The tenth byte is checked too, so a case that expects copied bytes has to read at
            // least ten: from 90, the first is 90 and the last 99.
            EXPECT_EQ(buffer[9], c.buffer_first + 9);
        }
        EXPECT_EQ(stream_at_end(as_stream(&m)), c.at_end);
        EXPECT_EQ(stream_size(as_stream(&m)), 100u);
    }
}

TEST(MemoryStream, EmptyStreamIsAtItsEnd) {
    MemoryStream m;
    // A null start is valid with length 0. Reads then follow the usual rule for too few bytes: a
    // value read gives 0 and the caller's byte stays as it was.
    memory_stream_init(&m, nullptr, 0);
    EXPECT_EQ(stream_at_end(as_stream(&m)), 1);
    EXPECT_EQ(stream_size(as_stream(&m)), 0u);
    EXPECT_EQ(stream_read_u32(as_stream(&m)), 0u);
    uint8_t b = 0x5A;
    stream_read(as_stream(&m), &b, 1);
    EXPECT_EQ(b, 0x5A);
}

TEST(MemoryStream, TableHoldsTheEightOperationsInOrder) {
    MemoryStream m;
    memory_stream_init(&m, "", 0);
    // The table lies inside the stream object and ops points to it. A memberwise copy would
    // therefore still point to the table of the object it was copied from.
    EXPECT_EQ(m.ops, &m.table);
    const void *slots[8];
    // Copies the table as raw slots to compare it by position. The order matters because a
    // caller's own table is reached by the same slots, and the call counters of the test stream
    // are indexed by them.
    std::memcpy(slots, &m.table, sizeof slots);
    const void *expected[8] = {
        reinterpret_cast<const void *>(memory_stream_read),     reinterpret_cast<const void *>(memory_stream_read_u8),
        reinterpret_cast<const void *>(memory_stream_read_u16), reinterpret_cast<const void *>(memory_stream_read_u32),
        reinterpret_cast<const void *>(memory_stream_skip),     reinterpret_cast<const void *>(memory_stream_at_end),
        reinterpret_cast<const void *>(memory_stream_seek),     reinterpret_cast<const void *>(memory_stream_size)};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(slots[k], expected[k]) << "slot " << k;
    }
    static_assert(sizeof(StreamOps) == 8 * sizeof(void (*)()), "eight slots, nothing else");
}

TEST(WindowStream, MapsSeeksOntoTheParentAndSharesItsCursor) {
    std::vector<uint8_t> bytes = ramp(200);
    MemoryStream parent;
    memory_stream_init(&parent, bytes.data(), 200);
    WindowStream w;
    window_stream_init(&w, as_stream(&parent), 16, 100);
    Stream *s = reinterpret_cast<Stream *>(&w);
    EXPECT_EQ(stream_size(s), 100u);

    // The window starts at 16 and is 100 long, so its end is 116 in the parent. The three seeks
    // give 16 + 0 = 16, 116 - 22 = 94 and 94 + 3 = 97.
    stream_seek(s, 0, STREAM_FROM_BEGIN);
    EXPECT_EQ(cursor_of(parent), 16u);
    stream_seek(s, -22, STREAM_FROM_END);
    EXPECT_EQ(cursor_of(parent), 94u);
    stream_seek(s, 3, STREAM_FROM_CURRENT);
    EXPECT_EQ(cursor_of(parent), 97u);
    EXPECT_EQ(stream_read_u8(s), 97);

    // Reads are the parent's: not clipped to the window.
    stream_seek(s, 90, STREAM_FROM_BEGIN);
    uint8_t buffer[30];
    stream_read(s, buffer, 30);
    EXPECT_EQ(buffer[0], 106);
    EXPECT_EQ(buffer[29], 135);
    EXPECT_EQ(stream_at_end(s), 0);

    // Clamping is the parent's too.
    stream_seek(s, -100, STREAM_FROM_BEGIN);
    EXPECT_EQ(cursor_of(parent), 0u);
    stream_seek(s, 1000, STREAM_FROM_END);
    EXPECT_EQ(cursor_of(parent), 200u);
    EXPECT_EQ(stream_at_end(s), 1);
    // 16 + 99 + 83 = 198 leaves two bytes of the parent, and the u16 read takes both and brings it
    // to its end.
    stream_seek(s, 99, STREAM_FROM_BEGIN);
    stream_skip(s, 83);
    EXPECT_EQ(stream_at_end(s), 0);
    EXPECT_EQ(stream_read_u16(s), 199u << 8 | 198u);
    EXPECT_EQ(stream_at_end(s), 1);
}

TEST(WindowStream, FarWindowSeeksStayWithinTheParentsReach) {
    // A window whose end lies beyond 2^31 cannot be reached by a 32-bit
    // signed seek; the displacement is pinned, not wrapped to a low place.
    testkit::TestStream parent(ramp(64));
    WindowStream w;
    window_stream_init(&w, parent, 0x80000000u, 0xF0);
    // The target is 0x80000000 + 0x7FFFFFFF = 0xFFFFFFFF, which read as a signed 32-bit number is
    // -1 and would clamp to 0. The pinned displacement stays large and positive, so the parent
    // stops at its end, 64.
    stream_seek(reinterpret_cast<Stream *>(&w), 0x7FFFFFFF, STREAM_FROM_BEGIN);
    EXPECT_EQ(parent.position(), 64u);
}

TEST(Stream, CallerStreamsAreReachedThroughTheirTable) {
    testkit::TestStream t(ramp(10));
    stream_seek(t, 4, STREAM_FROM_BEGIN);
    EXPECT_EQ(stream_read_u32(t), 0x07060504u);
    EXPECT_EQ(stream_size(t), 10u);
    // The counters follow the slot order of the table: 6 is seek, 3 is the u32 read and 7 is size.
    // Each operation must reach its own slot exactly once.
    EXPECT_EQ(t.calls()[6], 1u);
    EXPECT_EQ(t.calls()[3], 1u);
    EXPECT_EQ(t.calls()[7], 1u);

    // A stream without a table does nothing and is at its end.
    Stream bare = {nullptr};
    uint8_t b = 9;
    stream_read(&bare, &b, 1);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(stream_at_end(&bare), 1);
    EXPECT_EQ(stream_size(&bare), 0u);
    EXPECT_EQ(stream_at_end(nullptr), 1);
}

}  // namespace
