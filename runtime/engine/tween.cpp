#include "engine/tween.h"

#include "engine/element_attr.h"
#include "engine/node_internal.h"

namespace rt {
namespace {

constexpr int kFractionBits = 12;
constexpr int kPrescaleBits = 14;
// Differences below this are prescaled so that small ranges keep precision.
constexpr uint32_t kPrescaleBelow = 0x10000;
// Content of the old format stored extra word 1 in finer units for large
// rises; its tween divides those results back.
constexpr int32_t kOldRiseAbove = 0x40000;
constexpr int32_t kOldDivisor = 1996;

// a - b as the content's 32-bit arithmetic forms it, wrapping.
int32_t wrapped_difference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// |v| as an unsigned 32-bit value, which holds it even for INT32_MIN.
uint32_t magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Cuts a 64-bit value to the 32-bit field it lands in, as two's complement.
int32_t low32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// a moved towards b by f / 4096, rounding towards a.
int32_t lerp(int32_t a, int32_t b, int64_t f) {
    const int64_t d = static_cast<int64_t>(b) - a;
    if (d < 0) {
        return low32(a - ((-d * f) >> kFractionBits));
    }
    return low32(a + ((d * f) >> kFractionBits));
}

// Tweens every field that differs between a and b into a; answers how many
// changed and whether the transform form of the blob is wanted.
int tween_fields(ElementAttrInfo *a, const ElementAttrInfo &b, int64_t f, int32_t elapsed, int32_t span,
                 bool old_content, bool *transform) {
    int changes = 0;
    if (a->x != b.x) {
        a->x = lerp(a->x, b.x, f);
        ++changes;
    }
    if (a->y != b.y) {
        a->y = lerp(a->y, b.y, f);
        ++changes;
    }
    // Only the opacity of a colour tweens; its RGB stays the key's.
    uint32_t ElementAttrInfo::*const colours[] = {&ElementAttrInfo::colour1, &ElementAttrInfo::colour2};
    for (uint32_t ElementAttrInfo::*colour : colours) {
        const int32_t from = static_cast<int32_t>(a->*colour >> 24);
        const int32_t to = static_cast<int32_t>(b.*colour >> 24);
        if (from != to) {
            const uint32_t alpha = static_cast<uint32_t>(lerp(from, to, f)) & 0xFFu;
            a->*colour = (alpha << 24) | (a->*colour & 0xFFFFFFu);
            ++changes;
        }
    }
    if (a->extra1 != b.extra1) {
        a->extra1 = static_cast<uint32_t>(
            tween_scaled(elapsed, static_cast<int32_t>(b.extra1), static_cast<int32_t>(a->extra1), span, old_content));
        ++changes;
    }
    *transform = a->scale_x != 0 || b.scale_x != 0;
    if (*transform) {
        a->scale_x = lerp(a->scale_x, b.scale_x, f);
        a->scale_y = lerp(a->scale_y, b.scale_y, f);
        a->angle = lerp(a->angle, b.angle, f);
        ++changes;
    }
    return changes;
}

}  // namespace

int32_t tween_scaled(int32_t elapsed, int32_t next, int32_t cur, int32_t span, bool old_content) {
    const int32_t rise = wrapped_difference(next, cur);
    const bool negative = ((elapsed < 0) != (rise < 0)) != (span < 0);
    const uint32_t a = magnitude(elapsed);
    const uint32_t d = magnitude(span);
    uint32_t dv = magnitude(rise);
    if (d == 0) {
        return cur;
    }
    const bool prescaled = dv < kPrescaleBelow;
    if (prescaled) {
        dv <<= kPrescaleBits;
    }
    // The products with the elapsed time are formed in 64 bits, so long
    // tweens do not overflow them; a far overshoot may pass 32 bits in m,
    // but only in bits the 32-bit result drops.
    const uint32_t q = dv / d;
    const uint32_t r = dv - q * d;
    uint64_t m = uint64_t{q} * a + (uint64_t{r} * a) / d;
    if (prescaled) {
        m >>= kPrescaleBits;
    }
    const uint32_t step = static_cast<uint32_t>(m);
    int32_t result =
        static_cast<int32_t>(negative ? static_cast<uint32_t>(cur) - step : static_cast<uint32_t>(cur) + step);
    if (old_content && rise > kOldRiseAbove) {
        result /= kOldDivisor;
    }
    return result;
}

ElementNode *keyframe_tween(TweenStorage *storage, ElementNode *key_object, TimelineNode *timeline, uint32_t k,
                            int32_t t, bool old_content) {
    if (storage == nullptr || key_object == nullptr || timeline == nullptr ||
        k + 1u >= timeline_node_key_count(timeline)) {
        return nullptr;
    }
    auto *next = node_cast<ElementNode>(timeline_node_key_object(timeline, k + 1));
    if (next == nullptr) {
        return nullptr;
    }
    const int32_t t0 = static_cast<int32_t>(timeline_node_key_time(timeline, k));
    const int32_t t1 = static_cast<int32_t>(timeline_node_key_time(timeline, k + 1));
    const int32_t span = wrapped_difference(t1, t0);
    const int32_t elapsed = wrapped_difference(t, t0);
    if (span <= 0 || elapsed <= 0) {
        return nullptr;
    }
    ElementNode *result = element_node_create(&storage->node, timeline->header.allocator);
    if (result == nullptr) {
        return nullptr;
    }
    ElementAttrInfo a;
    ElementAttrInfo b;
    element_attr_decode(key_object, &a);
    element_attr_decode(next, &b);
    // 64 bits: elapsed << 12 passes 32 bits from 2^19 time units on.
    const int64_t f = (int64_t{elapsed} << kFractionBits) / span;
    bool transform = false;
    if (tween_fields(&a, b, f, elapsed, span, old_content, &transform) == 0) {
        return nullptr;
    }
    const uint32_t length = transform ? element_attr_rewrite_transform(storage->blob, kTweenScratchSize, key_object, &a)
                                      : element_attr_rewrite(storage->blob, kTweenScratchSize, key_object, &a);
    if (length == 0) {
        return nullptr;
    }
    result->header.type = key_object->header.type;
    result->header.kind = key_object->header.kind;
    result->header.handle = key_object->header.handle;
    result->header.id = key_object->header.id;
    result->header.flags = key_object->header.flags;
    result->children = key_object->children;
    result->attr_length = static_cast<uint16_t>(length);
    result->attr = storage->blob;
    return result;
}

}  // namespace rt
