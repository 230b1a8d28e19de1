// Part specs: the two rectangle kinds byte for byte, rectangles written and
// read back through an item, and slots that hold no rectangle.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/part_spec.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::TrackingAllocator;
using Bytes = std::vector<uint8_t>;

// Pins the stored layout of rectangle specs by comparing encoded bytes with golden vectors, then
// writes rectangles into an item's slot and reads them back. Fields are stored in 16 bits, so
// tests keep a separate expected rectangle wherever cutting or sign changes a value. Kind 3
// carries a hit box of its own in 23 bytes; other kinds are written as 15 bytes of kind 1, and
// reading those yields the box as hit box. The last tests feed short, long and foreign blobs and
// bad arguments, and check that a failed read leaves the caller's rectangle alone.
PartRect make_rect(uint8_t kind, int32_t ox, int32_t oy, int32_t x, int32_t y, int32_t w, int32_t h, int32_t z,
                   int32_t hx, int32_t hy, int32_t hw, int32_t hh) {
    PartRect r;
    // Zeroes the padding after the one-byte kind as well, which the field assignments below do not
    // reach.
    std::memset(&r, 0, sizeof r);
    r.kind = kind;
    r.origin_x = ox;
    r.origin_y = oy;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    r.z = z;
    r.hit_x = hx;
    r.hit_y = hy;
    r.hit_width = hw;
    r.hit_height = hh;
    return r;
}

// Compares field by field, so padding cannot cause a mismatch. The kind becomes an int so that a
// failed check prints it as a number and not as a character.
auto rect_tuple(const PartRect &r) {
    return std::make_tuple(int(r.kind), r.origin_x, r.origin_y, r.x, r.y, r.width, r.height, r.z, r.hit_x, r.hit_y,
                           r.hit_width, r.hit_height);
}

// Values that each show a cut to 16 bits or a sign: width 70000 is stored
// as 0x1170 (4464), height 40000 stays unsigned, z 0x18000 reads -32768.
const PartRect kSample = make_rect(3, -1, 0x0102, -300, 0x7FFF, 70000, 40000, 0x18000, -5, 6, 65535, 0x10001);

// clang-format off
const Bytes kGoldenRect = {
    0x01,        // 0  kind
    0xFF, 0xFF,  // 1  origin x -1
    0x02, 0x01,  // 3  origin y 0x0102
    0xD4, 0xFE,  // 5  x -300
    0xFF, 0x7F,  // 7  y 0x7FFF
    0x70, 0x11,  // 9  width 70000 cut to 0x1170
    0x40, 0x9C,  // 11 height 40000
    0x00, 0x80,  // 13 z 0x18000 cut to 0x8000
};

// Apart from the kind, the first 15 bytes equal kGoldenRect; the hit box adds four 16-bit fields,
// low byte first, for 23 in total.
const Bytes kGoldenRectHit = {
    0x03, 0xFF, 0xFF, 0x02, 0x01, 0xD4, 0xFE, 0xFF, 0x7F, 0x70, 0x11, 0x40, 0x9C, 0x00, 0x80,
    0xFB, 0xFF,  // 15 hit x -5
    0x06, 0x00,  // 17 hit y 6
    0xFF, 0xFF,  // 19 hit width 65535
    0x01, 0x00,  // 21 hit height 0x10001 cut to 1
};

// clang-format on

// kSample as it reads back: box fields cut and widened, hit box as given.
const PartRect kSampleRead = make_rect(3, -1, 0x0102, -300, 0x7FFF, 4464, 40000, -32768, -5, 6, 65535, 1);

// An empty slot has a null pointer and becomes an empty vector, which compares unequal to either
// golden spec.
Bytes spec_of(ItemNode *item, uint32_t i) {
    const uint8_t *p = item_node_spec(item, i);
    return p != nullptr ? Bytes(p, p + item_node_spec_size(item, i)) : Bytes{};
}

class PartSpecs : public testing::Test {
protected:
    TrackingAllocator alloc;
    ItemNode *item = nullptr;

    void SetUp() override {
        item = item_node_create(nullptr, alloc);
        // Two slots make 2 the first index out of range, as used in BadIndexAndNullArguments. If
        // this assertion fails, the test body is skipped but TearDown still runs.
        ASSERT_EQ(item_node_set_part_count(item, 2), STATUS_OK);
    }
    void TearDown() override { node_release(RT_NODE(item)); }
};

TEST(PartSpecEncode, WritesAKindOneSpec) {
    uint8_t out[24];
    // Fills the buffer with a marker, so a write beyond the 15 bytes shows up at out[15].
    std::memset(out, 0xEE, sizeof out);
    const PartRect &s = kSample;
    ASSERT_EQ(part_spec_encode(out, s.origin_x, s.origin_y, s.x, s.y, s.width, s.height, s.z), 15u);
    EXPECT_EQ(Bytes(out, out + 15), kGoldenRect);
    EXPECT_EQ(out[15], 0xEE);
    // The return value is the number of bytes written, so 0 reports that there was no buffer to
    // write to.
    EXPECT_EQ(part_spec_encode(nullptr, 1, 2, 3, 4, 5, 6, 7), 0u);
}

TEST_F(PartSpecs, KindThreeIsStoredWithItsHitBox) {
    ASSERT_EQ(item_node_write_rect(item, 1, &kSample), STATUS_OK);
    EXPECT_EQ(spec_of(item, 1), kGoldenRectHit);
    PartRect back = make_rect(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(item_node_read_rect(item, 1, &back), STATUS_OK);
    // Compared with kSampleRead, not kSample, since the 16-bit fields lose information: hit height
    // 0x10001 returns as 1 and width 70000 as 4464.
    EXPECT_EQ(rect_tuple(back), rect_tuple(kSampleRead));
}

// Any kind but 3 is stored as kind 1 without the hit box, and reads back
// with the box as its hit box.
TEST_F(PartSpecs, OtherKindsAreStoredAsKindOne) {
    // Covers kind 1 itself, the kinds on either side of it and the largest byte value.
    for (uint8_t kind : {1, 0, 2, 0xFF}) {
        SCOPED_TRACE(int(kind));
        // Keeps the sample's hit box of -5, 6, 65535, 0x10001, so its absence from the stored
        // bytes and from the result shows that it was dropped.
        PartRect r = kSample;
        r.kind = kind;
        ASSERT_EQ(item_node_write_rect(item, 0, &r), STATUS_OK);
        EXPECT_EQ(spec_of(item, 0), kGoldenRect);
        PartRect back = make_rect(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        ASSERT_EQ(item_node_read_rect(item, 0, &back), STATUS_OK);
        EXPECT_EQ(rect_tuple(back),
                  rect_tuple(make_rect(1, -1, 0x0102, -300, 0x7FFF, 4464, 40000, -32768, -300, 0x7FFF, 4464, 40000)));
    }
}

// Both sides are spelled out because the two rectangles may differ after a correct round trip.
struct RoundTrip {
    const char *name;
    PartRect written;
    PartRect read;
};

// Position, origin, z and hit position read back signed; widths and heights read back unsigned. So
// x = -5 survives, while a width of -5 becomes 65536 - 5 = 65531. An origin of -70000 is cut to
// -70000 + 65536 = -4464, and 0x1FFFF keeps only 0xFFFF, which is -1 as a hit position.
const RoundTrip kRoundTrips[] = {
    {"negative x", make_rect(1, 0, 0, -5, 0, 10, 10, 0, 0, 0, 0, 0),
     make_rect(1, 0, 0, -5, 0, 10, 10, 0, -5, 0, 10, 10)},
    {"width above 16 bits", make_rect(1, 0, 0, 0, 0, 70000, 1, 0, 0, 0, 0, 0),
     make_rect(1, 0, 0, 0, 0, 4464, 1, 0, 0, 0, 4464, 1)},
    {"width above 0x7FFF stays positive", make_rect(1, 0, 0, 0, 0, 40000, 0xFFFF, 0, 0, 0, 0, 0),
     make_rect(1, 0, 0, 0, 0, 40000, 0xFFFF, 0, 0, 0, 40000, 0xFFFF)},
    {"extremes of the signed fields", make_rect(3, -32768, 32767, -32768, 32767, 0, 0, 32767, -32768, 32767, 0, 0),
     make_rect(3, -32768, 32767, -32768, 32767, 0, 0, 32767, -32768, 32767, 0, 0)},
    {"negative values cut to 16 bits", make_rect(3, -70000, 0x18000, -1, -2, -1, -2, -3, 0x1FFFF, -4, -5, 70000),
     make_rect(3, -4464, -32768, -1, -2, 65535, 65534, -3, -1, -4, 65531, 4464)},
};

TEST_F(PartSpecs, RectanglesRoundTrip) {
    for (const RoundTrip &c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(item_node_write_rect(item, 0, &c.written), STATUS_OK);
        EXPECT_EQ(item_node_spec_size(item, 0), c.written.kind == 3 ? 23u : 15u);
        // No expected rectangle contains a 9, so a field the read forgot to set would stand out.
        PartRect back = make_rect(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        ASSERT_EQ(item_node_read_rect(item, 0, &back), STATUS_OK);
        EXPECT_EQ(rect_tuple(back), rect_tuple(c.read));
    }
}

struct SlotCase {
    std::string name;
    Bytes spec;
    rt_status status;
    PartRect read;  // when status is 0
};

// What a kind 3 spec reads as when its hit box is missing or cut short: the kind stays 3 and the
// box is repeated as the hit box.
const PartRect kBoxAsHit = make_rect(3, -1, 0x0102, -300, 0x7FFF, 4464, 40000, -32768, -300, 0x7FFF, 4464, 40000);

std::vector<SlotCase> slot_cases() {
    Bytes hit_15(kGoldenRectHit.begin(), kGoldenRectHit.begin() + 15);
    // One byte short of a full hit box. The three complete fields in it are ignored too, so a hit
    // box is never put together from a partial one.
    Bytes hit_22(kGoldenRectHit.begin(), kGoldenRectHit.begin() + 22);
    Bytes rect_long = kGoldenRect;
    // Makes 30 bytes. A kind 1 spec may be longer than 15, and the extra bytes do not affect the
    // result.
    rect_long.insert(rect_long.end(), 15, 0x33);
    Bytes rect_14(kGoldenRect.begin(), kGoldenRect.begin() + 14);
    Bytes pairs = kGoldenRectHit;
    // Still 23 bytes with only the kind changed, so the refusal can come only from the kind, not
    // from the length.
    pairs[0] = 2;
    Bytes zero = kGoldenRectHit;
    zero[0] = 0;
    PartRect kind1 = kBoxAsHit;
    kind1.kind = 1;
    return {
        {"kind 3 of 15 bytes: the box is the hit box", hit_15, STATUS_OK, kBoxAsHit},
        {"kind 3 of 22 bytes: the box is the hit box", hit_22, STATUS_OK, kBoxAsHit},
        {"kind 3 of 23 bytes", kGoldenRectHit, STATUS_OK, kSampleRead},
        {"kind 1 with bytes beyond 15", rect_long, STATUS_OK, kind1},
        {"kind 1 of 14 bytes", rect_14, STATUS_BAD_DATA, {}},
        {"kind 2, a string-pair table", pairs, STATUS_BAD_DATA, {}},
        {"kind 0", zero, STATUS_BAD_DATA, {}},
        {"empty slot", Bytes{}, STATUS_BAD_DATA, {}},
    };
}

TEST_F(PartSpecs, ReadingSlotsWithAndWithoutARectangle) {
    for (const SlotCase &c : slot_cases()) {
        SCOPED_TRACE(c.name);
        // The cases share slot 0 and each replaces the blob before it. The last one passes length
        // 0, which frees the previous blob and leaves the slot truly empty.
        ASSERT_EQ(item_node_set_spec(item, 0, static_cast<uint32_t>(c.spec.size()), c.spec.data()), STATUS_OK);
        PartRect back;
        // Gives every byte a known value, padding included, so the memcmp below can detect any
        // write to the rectangle during a failed read.
        std::memset(&back, 0x5A, sizeof back);
        EXPECT_EQ(item_node_read_rect(item, 0, &back), c.status);
        if (c.status == STATUS_OK) {
            EXPECT_EQ(rect_tuple(back), rect_tuple(c.read));
        } else {
            PartRect untouched;
            std::memset(&untouched, 0x5A, sizeof untouched);
            EXPECT_EQ(std::memcmp(&back, &untouched, sizeof back), 0);
        }
    }
}

TEST_F(PartSpecs, BadIndexAndNullArguments) {
    PartRect r = kSample;
    EXPECT_EQ(item_node_write_rect(item, 2, &r), STATUS_INDEX);
    EXPECT_EQ(node_error(RT_NODE(item)), STATUS_INDEX);
    node_clear_error(RT_NODE(item));
    // A bad index reads as bad data, the same answer as for a slot without a rectangle; only the
    // node's error bits tell the two apart. The check masks STATUS_INDEX because other bits may be
    // set beside it.
    EXPECT_EQ(item_node_read_rect(item, 2, &r), STATUS_BAD_DATA);
    EXPECT_NE(node_error(RT_NODE(item)) & STATUS_INDEX, 0u);
    EXPECT_EQ(rect_tuple(r), rect_tuple(kSample));

    EXPECT_EQ(item_node_write_rect(nullptr, 0, &r), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(item_node_write_rect(item, 0, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(item_node_read_rect(nullptr, 0, &r), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(item_node_read_rect(item, 0, nullptr), STATUS_BAD_ARGUMENT);
    // Slot 0 was never filled in this test, so a null here shows that none of the refused writes
    // stored anything in it.
    EXPECT_EQ(item_node_spec(item, 0), nullptr);
}

}  // namespace
