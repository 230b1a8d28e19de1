// Tweening a key object towards the next key of its timeline: the element
// the frame draws in place of a held key flagged KEY_TWEEN. Internal to the
// runtime.
//
// Integer arithmetic only: a 12-bit fraction f = (elapsed << 12) / span,
// which passes 4096 when the time lies beyond the next key (a held key may
// stand before a KEY_EXACT_ONLY key, and the tween still aims at that key).
// Times, spans and the rise of extra word 1 are 32-bit and wrap as the
// content's own arithmetic does. Only what grows with long tweens is 64
// bits wide: elapsed << 12, the fraction times a field's difference, and
// the scaled tween's products with the elapsed time; results are cut to the
// 32-bit fields they are stored in.
#ifndef RT_ENGINE_TWEEN_H
#define RT_ENGINE_TWEEN_H

#include "engine/element_node.h"
#include "engine/timeline_node.h"

namespace rt {

// Bytes of the tween's attribute buffer: room for the longest blob type.
constexpr uint32_t kTweenScratchSize = 36;

// The caller's storage for one tween result: the element and its blob.
struct TweenStorage {
    ElementNode node;
    uint8_t blob[kTweenScratchSize];
};

// The tween of key k's object (an ElementNode of the timeline) at time t
// towards key k + 1, built in storage; null when there is no tween: no
// element at k + 1, a span or elapsed time of 0 or less, no field that
// differs, or a blob that is invalid or longer than the buffer. The result
// copies the key object's type, kind, handle, id, flags and children (the
// children borrowed, without references) and holds the re-encoded blob in
// storage->blob. It must only be drawn, never stored or destroyed.
// old_content selects the old content's scaling of extra word 1.
ElementNode *keyframe_tween(TweenStorage *storage, ElementNode *key_object, TimelineNode *timeline, uint32_t k,
                            int32_t t, bool old_content);

// Extra word 1 moved from cur towards next by elapsed / span, with a 14-bit
// prescale for small differences; content of the old format divides a
// result for a rise above 0x40000 by 1996. The rise next - cur wraps in
// 32 bits (0x70000000 to 0x90000000 rises by 0x20000000), and magnitudes
// are taken unsigned, so |INT32_MIN| is 2^31.
int32_t tween_scaled(int32_t elapsed, int32_t next, int32_t cur, int32_t span, bool old_content);

}  // namespace rt

#endif
