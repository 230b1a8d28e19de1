// Event identifiers: field packing, builders and the pattern match. Expected
// values are written out by hand from the bit layout.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/event_id.h"

namespace {

// The top byte holds the queue in bits 30-31, the subclass in bits 27-29 and the class in bits
// 24-26. So 0x0F is class bits 0x07 with subclass 0x08, and 0x17 is the same class with subclass
// 0x10.
TEST(EventId, KeyframeConstants) {
    EXPECT_EQ(EVENT_KEYFRAME_FIRST, 0x0F000000u);
    EXPECT_EQ(EVENT_KEYFRAME_LAST, 0x17000000u);
    // Part 0, row 1, cell 2 of each kind.
    EXPECT_EQ(event_id_make(EVENT_CLASS_KEYFRAME, EVENT_SUBCLASS_KEYFRAME_FIRST, 0, 1, 2), 0x0F010203u);
    EXPECT_EQ(event_id_make(EVENT_CLASS_KEYFRAME, EVENT_SUBCLASS_KEYFRAME_LAST, 0, 1, 2), 0x17010203u);
}

TEST(EventId, QueueFieldForEverySelector) {
    struct Case {
        EventId id;
        uint32_t queue;
    };
    // Queue selection must depend on the top two bits alone, so ids with very different lower bits
    // are expected to give the same queue.
    const Case cases[] = {
        {0x00000000u, EVENT_QUEUE_CONTENT},    {0x3FFFFFFFu, EVENT_QUEUE_CONTENT},
        {0x40000000u, EVENT_QUEUE_KEY},        {0x7FFFFFFFu, EVENT_QUEUE_KEY},
        {0x80020004u, EVENT_QUEUE_NAVIGATION}, {0xBFFFFFFFu, EVENT_QUEUE_NAVIGATION},
        {0xC0010001u, EVENT_QUEUE_CONTROL},    {0xFFFFFFFFu, EVENT_QUEUE_CONTROL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(event_queue_of(c.id), c.queue) << std::hex << c.id;
    }
}

TEST(EventId, WithQueueReplacesOnlyTheQueueField) {
    struct Case {
        uint32_t queue;
        EventId id;
        EventId expected;
    };
    // The old queue is cleared before the new one is put in: 0xFFFFFFFF with queue 2 gives
    // 0xBFFFFFFF, which merely or-ing the bits could not produce. Queue 5 leaves 1, so 0x12345678
    // gains 0x40000000.
    const Case cases[] = {
        {0, 0xC0010001u, 0x00010001u},  {1, 0x0F010203u, 0x4F010203u}, {2, 0xFFFFFFFFu, 0xBFFFFFFFu},
        {3, 0x00010001u, 0xC0010001u},  {5, 0x12345678u, 0x52345678u},  // the queue is taken modulo 4
        {0xFFFFFFFFu, 0u, 0xC0000000u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(event_with_queue(c.queue, c.id), c.expected) << c.queue << " " << std::hex << c.id;
    }
}

TEST(EventId, Compose) {
    struct Case {
        uint32_t class_bits, subclass, value;
        EventId expected;
    };
    // The value goes in unchanged but is cut to 24 bits, so 0xFF123456 adds 0x123456 and cannot
    // disturb the class. Bad class or subclass bits give 0 instead of being masked off.
    const Case cases[] = {
        {0x07000000u, 0, 5, 0x07000005u},  // subclass 0 is allowed
        {0x07000000u, 0x08000000u, 0xFF123456u, 0x0F123456u},
        {0x02000000u, 0x38000000u, 0x00FFFFFFu, 0x3AFFFFFFu},
        {0, 0, 5, 0},            // class required
        {0x08000000u, 0, 5, 0},  // class outside its field
        {0x01000001u, 0, 5, 0},
        {0x01000000u, 0x40000000u, 5, 0},  // subclass outside its field
        {0x01000000u, 0x00800000u, 5, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(event_id_compose(c.class_bits, c.subclass, c.value), c.expected)
            << std::hex << c.class_bits << " " << c.subclass << " " << c.value;
    }
}

// Unlike event_id_compose, this stores each index plus one in its own byte and insists on a
// subclass. An index of -1 becomes byte 0, which event_match reads as a wildcard in a pattern.
TEST(EventId, Make) {
    struct Case {
        uint32_t class_bits, subclass;
        int32_t i1, i2, i3;
        EventId expected;
    };
    const uint32_t k = 0x07000000u, s1 = 0x08000000u;
    // The largest index is 254, stored as 0xFF; 255 would need 0x100 and spill into the next byte.
    // Indices 0, -1 and 7 give bytes 01, 00 and 08. INT32_MAX has to be refused before one is
    // added, since signed overflow is undefined.
    const Case cases[] = {
        {k, s1, 254, 0, 0, 0x0FFF0101u},
        {k, s1, 255, 0, 0, 0},
        {k, s1, 256, 0, 0, 0},
        {k, s1, 0, 255, 0, 0},
        {k, s1, 0, 0, 255, 0},
        {k, s1, 0, 0, 256, 0},
        {k, s1, -1, -1, -1, 0x0F000000u},
        {k, s1, 0, -1, 7, 0x0F010008u},
        {k, s1, 0, 0, 254, 0x0F0101FFu},
        {k, s1, -2, 0, 0, 0},
        {k, s1, 0, -2, 0, 0},
        {k, s1, 0, 0, -2, 0},
        {k, s1, INT32_MAX, 0, 0, 0},
        {k, s1, INT32_MIN, 0, 0, 0},
        {0x01000000u, 0x38000000u, 1, 2, 3, 0x39020304u},
        {k, 0, 0, 0, 0, 0},  // subclass required
        {k, 0x40000000u, 0, 0, 0, 0},
        {k, 0x08000001u, 0, 0, 0, 0},
        {0, s1, 0, 0, 0, 0},  // class required
        {0x0F000000u, s1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(event_id_make(c.class_bits, c.subclass, c.i1, c.i2, c.i3), c.expected)
            << std::hex << c.class_bits << " " << c.subclass << std::dec << " " << c.i1 << " " << c.i2 << " " << c.i3;
    }
}

TEST(EventId, Pack16) {
    struct Case {
        int32_t a, b;
        uint32_t expected;
    };
    // The first argument goes to the high half and the second to the low half, each plus one: 1
    // and 2 give 0x0002 and 0x0003. The limit is 0xFFFE, stored as 0xFFFF. Two values of -1
    // validly give 0, the same result as a refusal.
    const Case cases[] = {
        {-1, 0, 0x00000001u}, {0, -1, 0x00010000u}, {-1, -1, 0}, {1, 2, 0x00020003u}, {0xFFFE, 0xFFFE, 0xFFFFFFFFu},
        {0xFFFF, 0, 0},       {0, 0xFFFF, 0},       {-2, 0, 0},  {0, -2, 0},          {INT32_MIN, 0, 0},
        {INT32_MAX, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(event_id_pack16(c.a, c.b), c.expected) << c.a << " " << c.b;
    }
}

// Shared by the two tests below, which feed the same four arguments to packers that differ in how
// they treat d.
struct Pack4Case {
    int32_t a, b, c, d;
    uint32_t expected;
};

TEST(EventId, Pack4) {
    // The first argument lands in the highest byte, and each is stored plus one, so the accepted
    // range is -1 to 254 in all four positions.
    const Pack4Case cases[] = {
        {254, -1, -1, -1, 0xFF000000u},
        {255, -1, -1, -1, 0},
        {256, -1, -1, -1, 0},
        {0, 1, 2, 3, 0x01020304u},
        {-1, -1, -1, 254, 0x000000FFu},
        {-1, -1, -1, 255, 0},
        {0, 0, 256, 0, 0},
        // Below -1 is out of range too, in every position.
        {-2, 0, 0, 0, 0},
        {0, -2, 0, 0, 0},
        {0, 0, -2, 0, 0},
        {0, 0, 0, -2, 0},
        {INT32_MIN, 0, 0, 0, 0},
    };
    for (const Pack4Case &c : cases) {
        EXPECT_EQ(event_id_pack4(c.a, c.b, c.c, c.d), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

TEST(EventId, Pack4Raw) {
    // Here d is stored as it is, while a, b and c still gain one: 0, 1, 2, 3 ends in 03 rather
    // than 04. This lets d reach 255, but -1 is refused, because read as unsigned it is far above
    // 255.
    const Pack4Case cases[] = {
        {0, 1, 2, 3, 0x01020303u},
        {254, 254, 254, 255, 0xFFFFFFFFu},
        {-1, -1, -1, 255, 0x000000FFu},
        {-1, 0, -1, 0, 0x00010000u},
        {-1, -1, -1, 256, 0},
        {-1, -1, -1, -1, 0},  // d is taken unsigned
        {0, 0, 0, INT32_MIN, 0},
        {255, 0, 0, 0, 0},
        {0, 255, 0, 0, 0},
        {0, 0, 255, 0, 0},
        {-2, 0, 0, 0, 0},
        {0, -2, 0, 0, 0},
        {0, 0, -2, 0, 0},
    };
    for (const Pack4Case &c : cases) {
        EXPECT_EQ(event_id_pack4_raw(c.a, c.b, c.c, c.d), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

// A match needs empty queue fields on both sides, a common class bit and equal subclasses. What
// follows depends on the subclass: non-zero compares the lower bytes from the top down, zero
// compares them as one number.
TEST(EventId, Match) {
    struct Case {
        EventId pattern, event;
        int expected;
    };
    // Pattern and event are not interchangeable: a zero byte is a wildcard only in the pattern, so
    // 0x0F010203 does not match the event 0x0F010200. In 0x0F000102 the first index byte is
    // already zero, so the 01 and 02 after it are ignored. For the class sets, 0x0A holds class
    // bit 2 and 0x0D holds 4 and 1, which have nothing in common.
    const Case cases[] = {
        // Keyframe patterns: no index selects every part, row and cell.
        {0x0F000000u, 0x0F010101u, 1},
        {0x0F000000u, 0x0FFFFFFFu, 1},
        {0x0F000000u, 0x17010101u, 0},  // last-keyframe events are another subclass
        {0x17000000u, 0x0F010101u, 0},
        {0x0F010000u, 0x0F010203u, 1},  // part 0 only
        {0x0F010000u, 0x0F020101u, 0},
        {0x0F010200u, 0x0F010205u, 1},  // part 0, row 1 only
        {0x0F010200u, 0x0F010305u, 0},
        {0x0F010203u, 0x0F010203u, 1},
        {0x0F010203u, 0x0F010204u, 0},
        {0x0F010203u, 0x0F010200u, 0},
        // A zero pattern byte is a wildcard for itself and every byte below.
        {0x0F000102u, 0x0F050607u, 1},
        {0x0F010002u, 0x0F010507u, 1},
        // Classes are sets: one common bit is enough, none is a miss.
        {0x09010000u, 0x0F010101u, 1},
        {0x08010000u, 0x0F010101u, 0},
        {0x0F000000u, 0x08010101u, 0},
        {0x0A000000u, 0x0D010101u, 0},
        // Subclass 0 compares the 24-bit values, which must be non-zero.
        {0x01000000u, 0x01000000u, 0},
        {0x01020003u, 0x01020003u, 1},
        {0x01020003u, 0x03020003u, 1},
        {0x01020003u, 0x02020003u, 0},
        {0x01020003u, 0x01020004u, 0},
        {0x01000005u, 0x01000000u, 0},
        {0x01020003u, 0x09020003u, 0},  // subclass differs
        // A queue field on either side never matches.
        {0x80020004u, 0x80020004u, 0},
        {0x41020003u, 0x01020003u, 0},
        {0x01020003u, 0x41020003u, 0},
        {0xCF000000u, 0x0F010101u, 0},
        {0x0F000000u, 0xCF010101u, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(event_match(c.pattern, c.event), c.expected) << std::hex << c.pattern << " " << c.event;
    }
}

}  // namespace
