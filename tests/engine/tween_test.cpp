// The tween of a held key towards the next one: the 12-bit fraction, which
// fields move and how, the scaled tween of extra word 1, and when there is no
// tween at all. Expected values are worked by hand from the rules.

#include <gtest/gtest.h>

#include <optional>

#include "engine/node_internal.h"
#include "engine/tween.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::Attr;
using testkit::Bytes;
using testkit::TrackingAllocator;

TEST(TweenScaled, WorkedCases) {
    // 0x70000000 and 0x90000000 as the content's signed words.
    constexpr int32_t k7 = 0x70000000, k9 = INT32_MIN + 0x10000000;
    struct Case {
        int32_t elapsed;
        int32_t next;
        int32_t cur;
        int32_t span;
        bool old;
        int32_t expected;
    } cases[] = {
        {500, 300, 0, 1000, false, 150},
        {500, 0, 300, 1000, false, 150},           // falling
        {3, 10, 0, 7, false, 4},                   // prescaled: 163840 / 7 = 23405 r 5, 70217 >> 14
        {1, 0x20000, 0, 3, false, 43690},          // too large to prescale
        {1000, 0x50000, 0, 1000, false, 0x50000},  // the whole rise
        {1000, 0x50000, 0, 1000, true, 164},       // old content: 327680 / 1996
        {1000, 0x40000, 0, 1000, true, 0x40000},   // not above 0x40000: kept
        {1000, 0, 0x50000, 1000, true, 0},         // a fall is never divided
        {-500, 300, 0, 1000, false, -150},         // one negative
        {500, 300, 0, -1000, false, -150},
        {-500, 300, 0, -1000, false, 150},       // two negatives
        {600000, 1000, 0, 1000000, false, 600},  // r * elapsed passes 32 bits
        {500, 300, 0, 0, false, 0},              // no span: unchanged
        // Rises wrap in 32 bits. k7 to k9 rises by 0x20000000: 0x20000000 / 100
        // = 5368709 r 12, 5368709 * 50 + 12 * 50 / 100 = 0x10000000.
        {50, k9, k7, 100, false, INT32_MIN},
        {50, k7, k9, 100, false, INT32_MIN},                       // the same, falling
        {100, k9, k7, 100, true, -941406},                         // old content: k9 / 1996, towards zero
        {50, k7, k9, 100, true, INT32_MIN},                        // a wrapped fall is never divided
        {50, INT32_MAX, INT32_MIN, 100, false, INT32_MIN},         // a fall of 1: 16384 * 50 / 100 >> 14 = 0
        {2000, INT32_MAX, INT32_MIN, 1000, false, INT32_MAX - 1},  // 32768 >> 14 = 2 below INT32_MIN, wrapped
        {50, INT32_MIN, 0, 100, false, -0x40000000},               // |INT32_MIN| is 2^31
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << " of " << c.span << " from " << c.cur << " to " << c.next);
        EXPECT_EQ(rt::tween_scaled(c.elapsed, c.next, c.cur, c.span, c.old), c.expected);
    }
}

class KeyframeTween : public testing::Test {
protected:
    TrackingAllocator allocator;
    testkit::ContentBuilder content{allocator};
    StateNode *part = content.add_part(content.add_item(content.add_layer(content.add_page())));
    rt::TweenStorage storage;

    TimelineNode *two_keys(const Bytes &from, const Bytes &to, uint32_t t0, uint32_t t1) {
        TimelineNode *timeline = content.add_timeline(part);
        content.add_key(timeline, t0, RT_NODE(content.element(ELEM_KIND_IMAGE, from)), 0, KEY_TWEEN);
        content.add_key(timeline, t1, RT_NODE(content.element(ELEM_KIND_IMAGE, to)));
        return timeline;
    }
    ElementNode *key(TimelineNode *timeline, uint32_t k) {
        return rt::node_cast<ElementNode>(timeline_node_key_object(timeline, k));
    }
    // The decoded tween at t, or nothing when there is none.
    std::optional<ElementAttrInfo> tween(const Bytes &from, const Bytes &to, uint32_t t0, uint32_t t1, int32_t t,
                                         bool old = false) {
        TimelineNode *timeline = two_keys(from, to, t0, t1);
        ElementNode *result = rt::keyframe_tween(&storage, key(timeline, 0), timeline, 0, t, old);
        if (result == nullptr) {
            return std::nullopt;
        }
        ElementAttrInfo info;
        element_attr_decode(result, &info);
        return info;
    }
};

TEST_F(KeyframeTween, PositionsMoveByTheTwelveBitFraction) {
    struct Case {
        int32_t x0, y0, x1, y1;
        uint32_t t0, t1;
        int32_t t;
        int32_t x, y;
    } cases[] = {
        {0, 0, 100, 0, 0, 100, 25, 25, 0},            // f = 1024
        {100, 0, 0, 0, 0, 100, 25, 75, 0},            // falling: 100 - (100 * 1024 >> 12)
        {0, -40, 0, 40, 0, 100, 50, 0, 0},            // f = 2048
        {0, 0, 7, 0, 0, 3, 1, 2, 0},                  // f = 1365: 7 * 1365 >> 12 = 2.33
        {0, 0, -7, 0, 0, 3, 1, -2, 0},                // towards a: -(7 * 1365 >> 12)
        {0, 0, 100, 0, 0, 50, 70, 139, 0},            // beyond the next key: f = 5734
        {0, 0, 100, 0, 100, 200, 199, 98, 0},         // the last frame before the next key: f = 4055
        {0, 0, 1000, 0, 0, 1000000, 600000, 599, 0},  // elapsed << 12 passes 32 bits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ") at "
                                        << c.t);
        auto info = tween(Attr().at(c.x0, c.y0).bytes(), Attr().at(c.x1, c.y1).bytes(), c.t0, c.t1, c.t);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->x, c.x);
        EXPECT_EQ(info->y, c.y);
    }
}

TEST_F(KeyframeTween, OnlyTheAlphaOfAColourTweens) {
    auto info = tween(Attr().colours(0x80112233, 0x00FFFFFF).bytes(), Attr().colours(0xFF445566, 0xFF000000).bytes(), 0,
                      100, 50);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->colour1, 0xBF112233u);  // 0x80 + (127 * 2048 >> 12)
    EXPECT_EQ(info->colour2, 0x7FFFFFFFu);  // 255 * 2048 >> 12 = 127

    // Colours whose alpha agrees do not tween, whatever their RGB.
    EXPECT_FALSE(tween(Attr().colours(0x80112233, 0).bytes(), Attr().colours(0x80FFFFFF, 0).bytes(), 0, 100, 50));
}

TEST_F(KeyframeTween, ExtraWordOneTakesTheScaledTween) {
    auto info = tween(Attr().type(3).extra(0, 7).bytes(), Attr().type(3).extra(300, 9).bytes(), 0, 1000, 500);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->extra1, 150u);
    EXPECT_EQ(info->extra2, 7u) << "extra word 2 stays the key's";

    auto wide = [&](bool old) {
        return tween(Attr().type(3).bytes(), Attr().type(3).extra(0x50000, 0).bytes(), 0, 1000, 1000, old);
    };
    EXPECT_EQ(wide(false)->extra1, 0x50000u);
    EXPECT_EQ(wide(true)->extra1, 164u);

    // The rise from 0x70000000 to 0x90000000 is 0x20000000 in 32 bits:
    // half of it at time 50.
    info =
        tween(Attr().type(3).extra(0x70000000u, 0).bytes(), Attr().type(3).extra(0x90000000u, 0).bytes(), 0, 100, 50);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->extra1, 0x80000000u);
}

TEST_F(KeyframeTween, TransformsTweenWheneverAScaleIsSet) {
    auto info = tween(Attr().type(5).transform(4096, 4096, 0).bytes(),
                      Attr().type(5).transform(8192, 4096, 1024).bytes(), 0, 100, 50);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->scale_x, 6144);
    EXPECT_EQ(info->scale_y, 4096);
    EXPECT_EQ(info->angle, 512);

    // A set scale counts as a change even when nothing differs.
    const Bytes same = Attr().type(6).at(3, 4).transform(-4096, 4096, 100).bytes();
    info = tween(same, same, 0, 100, 50);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->x, 3);
    EXPECT_EQ(info->scale_x, -4096);
    EXPECT_EQ(info->angle, 100);
    // Without scales, equal blobs give no tween; type, clip, layer and
    // flags are never tweened.
    EXPECT_FALSE(tween(Attr().at(3, 4).bytes(), Attr().at(3, 4).bytes(), 0, 100, 50));
    EXPECT_FALSE(
        tween(Attr().layer(1).flags(2).clip(0, 0, 5, 5).bytes(), Attr().layer(9).flags(8).bytes(), 0, 100, 50));
}

TEST_F(KeyframeTween, ThereIsNoTweenWithoutASpanAnElapsedTimeOrAValidBlob) {
    const Bytes from = Attr().at(0, 0).bytes();
    const Bytes to = Attr().at(100, 0).bytes();
    EXPECT_FALSE(tween(from, to, 50, 50, 60)) << "zero-length span";
    EXPECT_FALSE(tween(from, to, 0, 100, 0)) << "no time elapsed";
    EXPECT_FALSE(tween(from, to, 0, 100, -5)) << "before the key";

    // A blob longer than the tween's buffer is drawn untweened, never
    // copied past the buffer.
    Bytes long_blob = from;
    long_blob.resize(rt::kTweenScratchSize + 4, 0xEE);
    EXPECT_FALSE(tween(long_blob, to, 0, 100, 50));
    Bytes fits = from;
    fits.resize(rt::kTweenScratchSize, 0xEE);
    EXPECT_TRUE(tween(fits, to, 0, 100, 50));

    // The next key must hold an element.
    for (NodeHeader *next : {static_cast<NodeHeader *>(nullptr), RT_NODE(content.raw_image(1, 1, {0}))}) {
        TimelineNode *timeline = content.add_timeline(part);
        content.add_key(timeline, 0, RT_NODE(content.element(ELEM_KIND_IMAGE, from)), 0, KEY_TWEEN);
        content.add_key(timeline, 100, next);
        EXPECT_EQ(rt::keyframe_tween(&storage, key(timeline, 0), timeline, 0, 50, false), nullptr);
    }
    // Nor is there a key after the last.
    TimelineNode *timeline = two_keys(from, to, 0, 100);
    EXPECT_EQ(rt::keyframe_tween(&storage, key(timeline, 1), timeline, 1, 150, false), nullptr);
}

TEST_F(KeyframeTween, TheResultBorrowsTheKeyObjectsIdentityAndChildren) {
    ResourceNode *resource = content.raw_image(1, 1, {0});
    TimelineNode *timeline = content.add_timeline(part);
    ElementNode *object = content.element(ELEM_KIND_MASKED_IMAGE, Attr().at(0, 0).bytes(), {resource, nullptr}, 77);
    object->header.flags = ELEM_FLAG_CHANGED;
    content.add_key(timeline, 0, RT_NODE(object), 0, KEY_TWEEN);
    content.add_key(timeline, 10, RT_NODE(content.element(ELEM_KIND_IMAGE, Attr().at(10, 0).bytes())));
    const uint32_t refs = resource->header.refs;

    ElementNode *result = rt::keyframe_tween(&storage, object, timeline, 0, 5, false);
    ASSERT_EQ(result, &storage.node);
    EXPECT_EQ(node_type(RT_NODE(result)), NODE_ELEMENT);
    EXPECT_EQ(result->header.kind, ELEM_KIND_MASKED_IMAGE);
    EXPECT_EQ(result->header.handle, object->header.handle);
    EXPECT_EQ(result->header.id, 77u);
    EXPECT_EQ(result->header.flags, ELEM_FLAG_CHANGED);
    EXPECT_EQ(result->children.count, 2u);
    EXPECT_EQ(result->children.slots, object->children.slots);
    EXPECT_EQ(resource->header.refs, refs) << "children are borrowed";
    EXPECT_EQ(result->attr, storage.blob);
    EXPECT_EQ(result->attr_length, ELEMENT_ATTR_TYPE1_SIZE);
    EXPECT_EQ(result->header.self_block, nullptr);
    ElementAttrInfo info;
    element_attr_decode(result, &info);
    EXPECT_EQ(info.x, 5);
}

}  // namespace
