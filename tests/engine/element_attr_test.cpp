// The ElementAttr codec: golden blobs of every type, decoding valid and
// invalid blobs, round trips, the tween's re-encoders and reference ids.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/element_attr.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::TrackingAllocator;
using Bytes = std::vector<uint8_t>;

// One set of values for every field, chosen so that each cut to 16 bits and
// each sign extension shows: layer 0x1FFFD is stored as FD FF and reads -3,
// clip height 0x10506 as 06 05, angle 0x12345 as 45 23.
ElementAttrFields sample_fields(uint8_t type) {
    // The braces zero whatever the assignments below leave out. The values differ from one
    // another, so two fields swapped by an encoder or a builder show up as wrong bytes.
    ElementAttrFields f{};
    f.type = type;
    f.x = -2;
    f.y = 0x0102;
    f.clip_x = -16;
    f.clip_y = 0x0304;
    // 40000 is 0x9C40, above the largest signed 16-bit value. Read back with sign extension it
    // would come out as -25536, so it shows whether clip sizes are treated as unsigned.
    f.clip_width = 40000;
    f.clip_height = 0x10506;
    f.layer = 0x1FFFD;
    f.colour2 = 0x11223344u;
    f.colour1 = 0x80FF00AAu;
    f.flags = 0xA1B2C3D4u;
    // In 16 bits -4096 is 0xF000 and 6144 is 0x1800, stored low byte first as 00 F0 and 00 18; the
    // zero byte makes a wrong byte order plain.
    f.scale_x = -4096;
    f.scale_y = 6144;
    f.angle = 0x12345;
    f.extra1 = 0x01020304u;
    f.extra2 = 0x00012345u;
    return f;
}

// clang-format off
// The sample fields as each type stores them, written out from the offset
// table field by field.
const Bytes kGolden1 = {
    0x01,                    // 0  type
    0xFE, 0xFF,              // 1  x -2
    0x02, 0x01,              // 3  y 0x0102
    0xF0, 0xFF,              // 5  clip x -16
    0x04, 0x03,              // 7  clip y 0x0304
    0x40, 0x9C,              // 9  clip width 40000
    0x06, 0x05,              // 11 clip height 0x0506
    0xFD, 0xFF,              // 13 layer -3
    0xD4, 0xC3, 0xB2, 0xA1,  // 15 flags
    0xAA, 0x00, 0xFF, 0x80,  // 19 colour 1
    0x44, 0x33, 0x22, 0x11,  // 23 colour 2
};
// Type 2 leaves out the eight clip bytes, so the layer moves from offset 13 to 5 and all that
// follows sits eight bytes earlier than in type 1: 27 - 8 = 19 bytes.
const Bytes kGolden2 = {
    0x02,                    // 0  type
    0xFE, 0xFF,              // 1  x
    0x02, 0x01,              // 3  y
    0xFD, 0xFF,              // 5  layer
    0xD4, 0xC3, 0xB2, 0xA1,  // 7  flags
    0xAA, 0x00, 0xFF, 0x80,  // 11 colour 1
    0x44, 0x33, 0x22, 0x11,  // 15 colour 2
};
// Type 1's layout of 27 bytes followed by two whole 32-bit words, 35 bytes together. Extra 2 keeps
// the upper half of 0x12345, which the 16-bit angle of types 5 and 6 loses.
const Bytes kGolden3 = {
    0x03, 0xFE, 0xFF, 0x02, 0x01,                          // 0  type, x, y
    0xF0, 0xFF, 0x04, 0x03, 0x40, 0x9C, 0x06, 0x05,        // 5  clip
    0xFD, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1,                    // 13 layer, flags
    0xAA, 0x00, 0xFF, 0x80, 0x44, 0x33, 0x22, 0x11,        // 19 colours
    0x04, 0x03, 0x02, 0x01,                                // 27 extra 1
    0x45, 0x23, 0x01, 0x00,                                // 31 extra 2
};
// Type 1's 27 bytes and three 16-bit values, 33 bytes together. The scale starts at offset 27,
// where type 3 has extra 1, so the type byte decides how these bytes are read.
const Bytes kGolden5 = {
    0x05, 0xFE, 0xFF, 0x02, 0x01,                          // 0  type, x, y
    0xF0, 0xFF, 0x04, 0x03, 0x40, 0x9C, 0x06, 0x05,        // 5  clip
    0xFD, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1,                    // 13 layer, flags
    0xAA, 0x00, 0xFF, 0x80, 0x44, 0x33, 0x22, 0x11,        // 19 colours
    0x00, 0xF0,                                            // 27 scale x -4096
    0x00, 0x18,                                            // 29 scale y 6144
    0x45, 0x23,                                            // 31 angle 0x2345
};
// Type 2's 19 bytes and the same three 16-bit values as type 5, 25 bytes together; without a clip
// the scale starts at 19.
const Bytes kGolden6 = {
    0x06, 0xFE, 0xFF, 0x02, 0x01,                          // 0  type, x, y
    0xFD, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1,                    // 5  layer, flags
    0xAA, 0x00, 0xFF, 0x80, 0x44, 0x33, 0x22, 0x11,        // 11 colours
    0x00, 0xF0, 0x00, 0x18, 0x45, 0x23,                    // 19 scale x, scale y, angle
};

// clang-format on

auto info_tuple(const ElementAttrInfo &i) {
    // Comparing members instead of raw memory keeps padding out of the result, which matters
    // because the tests fill the struct with 0x5A first. A new member of the struct has to be
    // added here, or no comparison will notice it.
    return std::make_tuple(i.type, i.x, i.y, i.clip_x, i.clip_y, i.clip_width, i.clip_height, i.layer, i.flags,
                           i.colour1, i.colour2, i.extra1, i.extra2, i.scale_x, i.scale_y, i.angle);
}

// Builds what the sample fields decode to. The three switches name the groups a type stores; a
// group that is not stored must come back with its default, not with the sample value.
ElementAttrInfo make_info(uint16_t type, bool clip, bool extra, bool scale) {
    ElementAttrInfo i{};
    i.type = type;
    i.x = -2;
    i.y = 0x0102;
    // An unstored clip starts at -16384 and is 32768 wide and high, so it runs from -16384 to
    // 16384 on both axes.
    i.clip_x = clip ? -16 : -16384;
    i.clip_y = clip ? 0x0304 : -16384;
    i.clip_width = clip ? 40000u : 32768u;
    // The sample height 0x10506 loses its upper half in the blob, so 0x0506 is what can come back.
    i.clip_height = clip ? 0x0506u : 32768u;
    i.layer = -3;
    i.flags = 0xA1B2C3D4u;
    i.colour1 = 0x80FF00AAu;
    i.colour2 = 0x11223344u;
    i.extra1 = extra ? 0x01020304u : 0;
    i.extra2 = extra ? 0x00012345u : 0;
    i.scale_x = scale ? -4096 : 0;
    i.scale_y = scale ? 6144 : 0;
    // 0x12345 cut to 16 bits is 0x2345. Its top bit is clear, so sign extension leaves it
    // positive.
    i.angle = scale ? 0x2345 : 0;
    return i;
}

// What a reader gets when there is no usable blob. The members not named here are zero, and the
// type is 1 whatever the refused blob said. The random round trip also starts from these values.
ElementAttrInfo default_info() {
    ElementAttrInfo i{};
    i.type = 1;
    i.clip_x = -16384;
    i.clip_y = -16384;
    i.clip_width = 32768;
    i.clip_height = 32768;
    i.colour1 = 0xFF000000u;
    return i;
}

// The expected struct is written by hand through make_info instead of being computed from the
// blob, so a mistake shared by encoder and decoder cannot hide itself.
struct TypeCase {
    uint8_t type;
    const Bytes *golden;
    ElementAttrInfo decoded;  // the golden blob decoded
};

// One row for each type the codec knows; 4 is a gap. The random round trip picks rows with round %
// 5, so a row added here needs that number changed too.
const TypeCase kTypes[] = {
    {1, &kGolden1, make_info(1, true, false, false)}, {2, &kGolden2, make_info(2, false, false, false)},
    {3, &kGolden3, make_info(3, true, true, false)},  {5, &kGolden5, make_info(5, true, false, true)},
    {6, &kGolden6, make_info(6, false, false, true)},
};

// An element holding blob, made and destroyed with the test's allocator.
class Element {
public:
    // Failures are reported with EXPECT because gtest's fatal assertions cannot be used in a
    // constructor.
    Element(TrackingAllocator &a, const Bytes &blob) : node_(element_node_create(nullptr, a)) {
        // With an empty blob the setter is not called at all, which leaves the element as
        // element_node_create made it. The tests use this as the case without an attribute.
        if (!blob.empty()) {
            EXPECT_EQ(element_node_set_attr(node_, static_cast<uint32_t>(blob.size()), blob.data()), STATUS_OK);
        }
    }
    // The node goes back to the test's allocator, so the allocator has to outlive the Element.
    // Tests declare it first, since locals are destroyed in reverse order.
    ~Element() { node_release(RT_NODE(node_)); }
    // A copy would hold the same node pointer and release it a second time.
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;
    ElementNode *get() { return node_; }

private:
    ElementNode *node_;
};

// The filled buffer shows both halves of the rule: the bytes up to the returned length match the
// golden blob, and the rest keeps 0xEE. For type 2 that is 19 bytes written and 29 untouched.
TEST(ElementAttrEncode, WritesEveryTypeByteForByteAndNothingElse) {
    for (const TypeCase &c : kTypes) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type));
        uint8_t out[48];
        std::memset(out, 0xEE, sizeof out);
        const ElementAttrFields f = sample_fields(c.type);
        // Fatal, because the comparisons below split the buffer at the golden size.
        ASSERT_EQ(element_attr_encode(out, &f), c.golden->size());
        EXPECT_EQ(Bytes(out, out + c.golden->size()), *c.golden);
        // The fields of other types are not written anywhere.
        EXPECT_EQ(Bytes(out + c.golden->size(), out + sizeof out), Bytes(sizeof out - c.golden->size(), 0xEE));
    }
}

TEST(ElementAttrEncode, RefusesTypesThatDoNotExistAndNullPointers) {
    // 0 and 7 lie just outside the known types, 4 is the gap between them, and 0xFF is the largest
    // value the byte can hold.
    for (uint8_t type : {0, 4, 7, 0xFF}) {
        uint8_t out[48];
        std::memset(out, 0xEE, sizeof out);
        const ElementAttrFields f = sample_fields(type);
        EXPECT_EQ(element_attr_encode(out, &f), 0u) << int(type);
        // A refusal must come before the first write: not even the type byte may reach the buffer.
        EXPECT_EQ(Bytes(out, out + sizeof out), Bytes(sizeof out, 0xEE)) << int(type);
    }
    const ElementAttrFields f = sample_fields(1);
    uint8_t out[48];
    EXPECT_EQ(element_attr_encode(nullptr, &f), 0u);
    EXPECT_EQ(element_attr_encode(out, nullptr), 0u);
}

TEST(ElementAttrBuild, EachBuilderWritesItsType) {
    // Type 0 is one the encoder refuses. The builders take no type argument, so the type byte they
    // write has to come from the builder itself.
    const ElementAttrFields f = sample_fields(0);
    struct Built {
        const Bytes *golden;
        uint32_t length;
        Bytes bytes;
    };
    std::vector<Built> built;
    // Copies as many bytes as the golden blob has, whatever length the builder returned, so a
    // wrong length and wrong bytes are reported separately. The pointer to golden is kept after
    // the call, so pass a namespace-scope blob, not a temporary.
    auto run = [&](const Bytes &golden, auto build) {
        uint8_t out[48];
        std::memset(out, 0xEE, sizeof out);
        uint32_t length = build(out);
        built.push_back({&golden, length, Bytes(out, out + golden.size())});
    };
    run(kGolden1, [&](uint8_t *o) {
        // The argument order is not the blob order: colour 2 comes before colour 1 and the flags
        // come last, while the blob holds flags, colour 1, colour 2. Both colours have the same
        // type, so the compiler accepts a swap and only the bytes show it.
        return element_attr_build_type1(o, f.x, f.y, f.clip_x, f.clip_y, f.clip_width, f.clip_height, f.layer,
                                        f.colour2, f.colour1, f.flags);
    });
    run(kGolden2,
        [&](uint8_t *o) { return element_attr_build_type2(o, f.x, f.y, f.layer, f.colour2, f.colour1, f.flags); });
    run(kGolden3, [&](uint8_t *o) {
        return element_attr_build_type3(o, f.x, f.y, f.clip_x, f.clip_y, f.clip_width, f.clip_height, f.layer,
                                        f.colour2, f.colour1, f.flags, f.extra1, f.extra2);
    });
    run(kGolden5, [&](uint8_t *o) {
        return element_attr_build_type5(o, f.x, f.y, f.clip_x, f.clip_y, f.clip_width, f.clip_height, f.layer,
                                        f.colour2, f.colour1, f.flags, f.scale_x, f.scale_y, f.angle);
    });
    run(kGolden6, [&](uint8_t *o) {
        return element_attr_build_type6(o, f.x, f.y, f.layer, f.colour2, f.colour1, f.flags, f.scale_x, f.scale_y,
                                        f.angle);
    });
    for (const Built &b : built) {
        SCOPED_TRACE(testing::Message() << "type " << int((*b.golden)[0]));
        EXPECT_EQ(b.length, b.golden->size());
        EXPECT_EQ(b.bytes, *b.golden);
    }
    EXPECT_EQ(element_attr_build_type1(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0u);
}

struct DecodeCase {
    std::string name;
    Bytes blob;
    ElementAttrInfo expected;
};

// Each golden blob exact, one byte short and 13 bytes long, and blobs of
// types that do not exist: a short or unknown blob reads as the default.
std::vector<DecodeCase> decode_cases() {
    std::vector<DecodeCase> cases;
    for (const TypeCase &c : kTypes) {
        const std::string type = "type " + std::to_string(c.type);
        cases.push_back({type + " exact", *c.golden, c.decoded});
        // The type byte is still valid here, so the length check alone has to turn the blob down.
        // For type 2 that means 18 bytes where 19 are needed, and the result is the default as a
        // whole, not the fields that would still fit.
        Bytes shorter(c.golden->begin(), c.golden->end() - 1);
        cases.push_back({type + " one byte short", shorter, default_info()});
        Bytes longer = *c.golden;
        // With 13 more bytes a type 6 blob is 38 long, longer than a type 3 blob. The type byte,
        // not the length, must choose the layout, and the surplus is ignored.
        longer.insert(longer.end(), 13, 0x77);
        cases.push_back({type + " with 13 bytes more", longer, c.decoded});
    }
    // 0x81 is type 1 with the top bit set. A decoder that masked the byte would read the blob as
    // type 1 and give x -2 instead of the default 0.
    for (uint8_t type : {0, 4, 7, 0x81}) {
        Bytes blob = kGolden3;  // long enough for any type
        blob[0] = type;
        cases.push_back({"unknown type " + std::to_string(type), blob, default_info()});
    }
    cases.push_back({"a single type byte", Bytes{1}, default_info()});
    cases.push_back({"no blob", Bytes{}, default_info()});
    return cases;
}

TEST(ElementAttrDecode, TableOfBlobs) {
    TrackingAllocator a;
    for (const DecodeCase &c : decode_cases()) {
        SCOPED_TRACE(c.name);
        Element e(a, c.blob);
        ElementAttrInfo info;
        // A member the decoder forgets to write keeps 0x5A bytes and fails the comparison; a
        // zeroed struct would hide that for members whose default is 0.
        std::memset(&info, 0x5A, sizeof info);
        element_attr_decode(e.get(), &info);
        EXPECT_EQ(info_tuple(info), info_tuple(c.expected));
    }
}

TEST(ElementAttrDecode, NullNodeGivesTheDefaultAndNullInfoIsIgnored) {
    ElementAttrInfo info;
    std::memset(&info, 0x5A, sizeof info);
    element_attr_decode(nullptr, &info);
    EXPECT_EQ(info_tuple(info), info_tuple(default_info()));
    TrackingAllocator a;
    Element e(a, kGolden1);
    // There is nothing to compare: the call passes by returning without touching the null pointer.
    element_attr_decode(e.get(), nullptr);
}

TEST(ElementAttrFieldsTest, GetFieldsReordersTheDecodedAttribute) {
    TrackingAllocator a;
    Element e(a, kGolden3);
    // The same struct is used for both elements. The second call therefore has to replace the type
    // 3 values of the first with defaults, not just leave them alone.
    ElementAttrFields f;
    std::memset(&f, 0x5A, sizeof f);
    ASSERT_EQ(element_attr_get_fields(e.get(), &f), STATUS_OK);
    EXPECT_EQ(f.type, 3);
    EXPECT_EQ(f.colour1, 0x80FF00AAu);
    EXPECT_EQ(f.colour2, 0x11223344u);
    EXPECT_EQ(f.flags, 0xA1B2C3D4u);
    EXPECT_EQ(f.layer, -3);
    EXPECT_EQ(f.clip_width, 40000u);
    EXPECT_EQ(f.extra1, 0x01020304u);
    EXPECT_EQ(f.extra2, 0x00012345u);
    // Type 3 stores no scale, so the 0x5A filling must have been replaced with 0.
    EXPECT_EQ(f.scale_x, 0);

    Element empty(a, Bytes{});
    ASSERT_EQ(element_attr_get_fields(empty.get(), &f), STATUS_OK);
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.colour1, 0xFF000000u);
    EXPECT_EQ(f.clip_x, -16384);
    EXPECT_EQ(f.clip_height, 32768u);

    // Unlike element_attr_decode, which fills in the default for a null node, this call reports
    // the null and does so for either pointer.
    EXPECT_EQ(element_attr_get_fields(nullptr, &f), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(element_attr_get_fields(e.get(), nullptr), STATUS_BAD_ARGUMENT);
}

TEST(ElementAttrRoundTrip, GoldenBlobsSurviveDecodeAndEncode) {
    TrackingAllocator a;
    for (const TypeCase &c : kTypes) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type));
        Element e(a, *c.golden);
        ElementAttrFields f;
        // The fields that come back are already cut to their stored widths, so encoding them again
        // loses nothing more: layer -3 gives FD FF just as 0x1FFFD did.
        ASSERT_EQ(element_attr_get_fields(e.get(), &f), STATUS_OK);
        uint8_t out[48];
        ASSERT_EQ(element_attr_encode(out, &f), c.golden->size());
        EXPECT_EQ(Bytes(out, out + c.golden->size()), *c.golden);
    }
}

// Random values through encode and decode: each field comes back cut to its
// blob width with the signedness of the decoded form.
TEST(ElementAttrRoundTrip, RandomFieldsComeBackCutToTheirWidths) {
    // The seed is fixed and the output of mt19937 is laid down by the C++ standard, so a failing
    // round number fails again on the next run.
    std::mt19937 rng(20240611);
    auto word = [&] { return static_cast<uint32_t>(rng()); };
    // Keeps the low 16 bits and extends their sign: 0x1FFFD becomes 0xFFFD and then -3.
    auto s16 = [](uint32_t v) { return static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFF)); };
    TrackingAllocator a;
    for (int round = 0; round < 200; ++round) {
        // 200 rounds over five types give each type 40 sets of values.
        const TypeCase &c = kTypes[round % 5];
        ElementAttrFields f{};
        f.type = c.type;
        f.x = static_cast<int32_t>(word());
        f.y = static_cast<int32_t>(word());
        f.clip_x = static_cast<int32_t>(word());
        f.clip_y = static_cast<int32_t>(word());
        f.clip_width = word();
        f.clip_height = word();
        f.layer = static_cast<int32_t>(word());
        f.colour2 = word();
        f.colour1 = word();
        f.flags = word();
        f.scale_x = static_cast<int32_t>(word());
        f.scale_y = static_cast<int32_t>(word());
        f.angle = static_cast<int32_t>(word());
        f.extra1 = word();
        f.extra2 = word();
        uint8_t out[48];
        const uint32_t length = element_attr_encode(out, &f);
        ASSERT_EQ(length, c.golden->size());
        Element e(a, Bytes(out, out + length));
        ElementAttrInfo info;
        element_attr_decode(e.get(), &info);

        const bool clip = c.type == 1 || c.type == 3 || c.type == 5;
        const bool scale = c.type == 5 || c.type == 6;
        const bool extra = c.type == 3;
        // Starting from the default covers the groups this type does not store: the random clip,
        // extras or scale must vanish and leave the default behind.
        ElementAttrInfo want = default_info();
        want.type = c.type;
        want.x = s16(f.x);
        want.y = s16(f.y);
        if (clip) {
            want.clip_x = s16(f.clip_x);
            want.clip_y = s16(f.clip_y);
            // Sizes are masked and not sign extended, so 0x1FFFD has to come back as 65533, where
            // the same bits in a position give -3.
            want.clip_width = f.clip_width & 0xFFFF;
            want.clip_height = f.clip_height & 0xFFFF;
        }
        want.layer = s16(f.layer);
        want.flags = f.flags;
        want.colour1 = f.colour1;
        want.colour2 = f.colour2;
        if (extra) {
            want.extra1 = f.extra1;
            want.extra2 = f.extra2;
        }
        if (scale) {
            want.scale_x = s16(f.scale_x);
            want.scale_y = s16(f.scale_y);
            want.angle = s16(f.angle);
        }
        ASSERT_EQ(info_tuple(info), info_tuple(want)) << "round " << round;
    }
}

// The tween's values: every field differs from the sample blobs, so a byte
// that keeps its old value was copied, not rewritten.
ElementAttrInfo tween_info() {
    ElementAttrInfo i{};
    // No blob can have type 9. The patches below start at offset 1, so the rewritten blob has to
    // keep its own type byte and the type given here must have no effect.
    i.type = 9;
    i.x = 100;  // 64 00
    i.y = -7;   // F9 FF
    // The clip, the layer and the flags are set although no patch mentions them; if one of these
    // values turns up in the output, the rewrite changed a field it should have copied.
    i.clip_x = 1;
    i.clip_y = 2;
    i.clip_width = 3;
    i.clip_height = 4;
    i.layer = 5;
    i.flags = 0x0BADF00Du;
    i.colour1 = 0x10203040u;  // 40 30 20 10
    i.colour2 = 0x50607080u;  // 80 70 60 50
    i.extra1 = 0x0A0B0C0Du;   // 0D 0C 0B 0A
    // Extra 2 is left out of the patches for type 3, so AD DE at offset 31 would be an error.
    i.extra2 = 0xDEADu;
    i.scale_x = 0x2000;  // 00 20
    i.scale_y = -1;      // FF FF
    i.angle = 0x70102;   // 02 01
    return i;
}

struct Patch {
    size_t at;
    Bytes bytes;
};

struct RewriteCase {
    const Bytes *golden;
    bool transform;
    std::vector<Patch> patches;  // what the rewrite changes in the golden blob
};

// x and y sit at offsets 1 to 4 in each type, hence one patch for all rows. kRewrites copies these
// patches during start-up, and objects in one file are initialised in the order of their
// definition, so they must stay above it.
const Patch kXY1 = {1, {0x64, 0x00, 0xF9, 0xFF}};
// Types 1, 3 and 5 have a clip, which puts colour 1 at 19 and colour 2 at 23. The flags end at 18
// and stay as they were.
const Patch kColoursAt19 = {19, {0x40, 0x30, 0x20, 0x10, 0x80, 0x70, 0x60, 0x50}};
const Patch kColoursAt11 = {11, {0x40, 0x30, 0x20, 0x10, 0x80, 0x70, 0x60, 0x50}};
const Patch kExtra1At27 = {27, {0x0D, 0x0C, 0x0B, 0x0A}};
// Scale x, scale y and the angle cut from 0x70102 to 0x0102, in type 5 at offsets 27 to 32.
const Patch kScaleAt27 = {27, {0x00, 0x20, 0xFF, 0xFF, 0x02, 0x01}};
const Patch kScaleAt19 = {19, {0x00, 0x20, 0xFF, 0xFF, 0x02, 0x01}};

// Types 1 to 3 give the same bytes from both forms; only the transform form
// replaces the scale and angle of types 5 and 6. Type 3 keeps its extra 2.
const RewriteCase kRewrites[] = {
    {&kGolden1, false, {kXY1, kColoursAt19}},
    {&kGolden1, true, {kXY1, kColoursAt19}},
    {&kGolden2, false, {kXY1, kColoursAt11}},
    {&kGolden2, true, {kXY1, kColoursAt11}},
    {&kGolden3, false, {kXY1, kColoursAt19, kExtra1At27}},
    {&kGolden3, true, {kXY1, kColoursAt19, kExtra1At27}},
    {&kGolden5, false, {kXY1, kColoursAt19}},
    {&kGolden5, true, {kXY1, kColoursAt19, kScaleAt27}},
    {&kGolden6, false, {kXY1, kColoursAt11}},
    {&kGolden6, true, {kXY1, kColoursAt11, kScaleAt19}},
};

// Lets one loop drive both forms with the same arguments; they differ in whether scale and angle
// are replaced.
uint32_t rewrite(bool transform, uint8_t *out, uint32_t capacity, const ElementNode *node,
                 const ElementAttrInfo *info) {
    return transform ? element_attr_rewrite_transform(out, capacity, node, info)
                     : element_attr_rewrite(out, capacity, node, info);
}

TEST(ElementAttrRewrite, ReplacesOnlyTheTweenedFields) {
    TrackingAllocator a;
    const ElementAttrInfo info = tween_info();
    for (const RewriteCase &c : kRewrites) {
        SCOPED_TRACE(testing::Message() << "type " << int((*c.golden)[0]) << (c.transform ? " transform" : ""));
        // Bytes beyond the type's size are carried over as well.
        Bytes blob = *c.golden;
        // Appended before the expected blob is copied from it, so the three bytes are expected in
        // the output unchanged.
        blob.insert(blob.end(), {0xC1, 0xC2, 0xC3});
        Bytes want = blob;
        for (const Patch &p : c.patches) {
            std::copy(p.bytes.begin(), p.bytes.end(), want.begin() + static_cast<long>(p.at));
        }
        Element e(a, blob);
        uint8_t out[64];
        std::memset(out, 0xEE, sizeof out);
        // The result is the length of the whole blob, not the size of its type: 30 for type 1,
        // whose own size is 27.
        ASSERT_EQ(rewrite(c.transform, out, sizeof out, e.get(), &info), blob.size());
        EXPECT_EQ(Bytes(out, out + blob.size()), want);
        EXPECT_EQ(out[blob.size()], 0xEE);
    }
}

TEST(ElementAttrRewrite, BlobLongerThanTheOutputIsNoTween) {
    TrackingAllocator a;
    const ElementAttrInfo info = tween_info();
    Bytes blob = kGolden5;
    blob.resize(37, 0xC1);  // valid, one byte more than the tween's 36
    Element e(a, blob);
    for (bool transform : {false, true}) {
        uint8_t out[64];
        std::memset(out, 0xEE, sizeof out);
        // Type 5 needs just 33 bytes, but the limit applies to the blob's full 37, since the
        // surplus is copied as well. Nothing may be written in part.
        EXPECT_EQ(rewrite(transform, out, 36, e.get(), &info), 0u);
        EXPECT_EQ(Bytes(out, out + sizeof out), Bytes(sizeof out, 0xEE));
        EXPECT_EQ(rewrite(transform, out, 37, e.get(), &info), 37u);
    }
    // Exactly the capacity fits.
    Element exact(a, kGolden3);
    uint8_t out[ELEMENT_ATTR_TYPE3_SIZE];
    EXPECT_EQ(element_attr_rewrite(out, sizeof out, exact.get(), &info), ELEMENT_ATTR_TYPE3_SIZE);
}

TEST(ElementAttrRewrite, InvalidBlobsAndNullPointersAreNoTween) {
    TrackingAllocator a;
    const ElementAttrInfo info = tween_info();
    Bytes unknown = kGolden1;
    unknown[0] = 4;
    // In order: no attribute, type 6 with 24 of its 25 bytes, a type that does not exist at a
    // sufficient length, and a lone zero byte.
    const Bytes invalid[] = {Bytes{}, Bytes(kGolden6.begin(), kGolden6.end() - 1), unknown, Bytes{0}};
    for (const Bytes &blob : invalid) {
        Element e(a, blob);
        for (bool transform : {false, true}) {
            uint8_t out[64];
            std::memset(out, 0xEE, sizeof out);
            EXPECT_EQ(rewrite(transform, out, sizeof out, e.get(), &info), 0u) << blob.size();
            EXPECT_EQ(Bytes(out, out + sizeof out), Bytes(sizeof out, 0xEE));
        }
    }
    Element e(a, kGolden1);
    uint8_t out[64];
    EXPECT_EQ(element_attr_rewrite(nullptr, sizeof out, e.get(), &info), 0u);
    EXPECT_EQ(element_attr_rewrite(out, sizeof out, nullptr, &info), 0u);
    EXPECT_EQ(element_attr_rewrite_transform(out, sizeof out, e.get(), nullptr), 0u);
}

// A row gives the id to store and the state of the three words afterwards. A refused row repeats
// the starting values, which shows that a failure changes nothing.
struct RefCase {
    const char *name;
    uint16_t kind;
    uint8_t type;
    uint32_t id;
    rt_status status;
    uint32_t flags;   // afterwards; starts at 0xABCD0F0F
    uint32_t extra1;  // starts at 0x5555AAAA
    uint32_t extra2;  // starts at 0x77
    uint32_t read;    // element_attr_ref_id afterwards
};

// For kind 16 an id up to 0xFFFF goes into the upper half of the flags, and a wider one goes whole
// into extra 2 with that half cleared. Kind 0x1100 splits the id: 0x12345678 puts 0x5678 into the
// flags and 0x1234 into the upper half of extra 1. The lower halves, 0x0F0F and 0xAAAA, survive.
const RefCase kRefCases[] = {
    {"text, small id in flags", 16, 1, 0x1234, STATUS_OK, 0x12340F0Fu, 0x5555AAAAu, 0, 0x1234},
    {"text, wide id in extra 2", 16, 3, 0x12345, STATUS_OK, 0x00000F0Fu, 0x5555AAAAu, 0x12345, 0x12345},
    {"text, small id clears extra 2", 16, 3, 0x42, STATUS_OK, 0x00420F0Fu, 0x5555AAAAu, 0, 0x42},
    {"text, largest small id on type 5", 16, 5, 0xFFFF, STATUS_OK, 0xFFFF0F0Fu, 0x5555AAAAu, 0, 0xFFFF},
    {"handler, id split over flags and extra 1", 0x1100, 3, 0x12345678, STATUS_OK, 0x56780F0Fu, 0x1234AAAAu, 0x77,
     0x12345678},
    {"handler, small id clears extra 1's high half", 0x1100, 3, 0x42, STATUS_OK, 0x00420F0Fu, 0x0000AAAAu, 0x77, 0x42},
    {"handler, small id on type 1", 0x1100, 1, 0x42, STATUS_OK, 0x00420F0Fu, 0x5555AAAAu, 0x77, 0x42},
    {"handler, wide id without extra words", 0x1100, 1, 0x12345, STATUS_MISSING, 0xABCD0F0Fu, 0x5555AAAAu, 0x77,
     0xABCD},
    {"text, wide id on type 2", 16, 2, 0x10000, STATUS_MISSING, 0xABCD0F0Fu, 0x5555AAAAu, 0x77, 0xABCD},
    // Types 5 and 6 do not encode the extra words: a wide id would be lost.
    {"text, wide id on type 5", 16, 5, 0x12345, STATUS_MISSING, 0xABCD0F0Fu, 0x5555AAAAu, 0x77, 0x77},
    {"handler, wide id on type 6", 0x1100, 6, 0x10000, STATUS_MISSING, 0xABCD0F0Fu, 0x5555AAAAu, 0x77, 0x5555ABCDu},
    {"another kind", 2, 3, 5, STATUS_MISSING, 0xABCD0F0Fu, 0x5555AAAAu, 0x77, 0},
    {"a type that does not exist", 16, 4, 5, STATUS_MISSING, 0xABCD0F0Fu, 0x5555AAAAu, 0x77, 0},
};

TEST(ElementAttrRefId, TableOfKindsTypesAndIds) {
    TrackingAllocator a;
    for (const RefCase &c : kRefCases) {
        SCOPED_TRACE(c.name);
        ElementAttrFields f = sample_fields(c.type);
        f.flags = 0xABCD0F0Fu;
        f.extra1 = 0x5555AAAAu;
        f.extra2 = 0x77;
        EXPECT_EQ(element_attr_set_ref_id(c.kind, c.id, &f), c.status);
        EXPECT_EQ(f.flags, c.flags);
        EXPECT_EQ(f.extra1, c.extra1);
        EXPECT_EQ(f.extra2, c.extra2);
        EXPECT_EQ(element_attr_ref_id(c.kind, &f), c.read);
        // Refused rows end here; their fields still hold the starting values, so there is no new
        // id to carry through a blob.
        if (c.status != STATUS_OK) {
            continue;
        }
        // An accepted id survives being stored as a blob and read back.
        uint8_t out[48];
        // Types 1 and 5 drop the extra words here, so the id must still be readable from the flags
        // alone once those words come back as 0.
        const uint32_t length = element_attr_encode(out, &f);
        Element e(a, Bytes(out, out + length));
        ElementAttrFields back;
        ASSERT_EQ(element_attr_get_fields(e.get(), &back), STATUS_OK);
        EXPECT_EQ(element_attr_ref_id(c.kind, &back), c.id);
    }
    EXPECT_EQ(element_attr_set_ref_id(16, 1, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(element_attr_ref_id(16, nullptr), 0u);
}

}  // namespace
