/* Event identifiers: the 32-bit values that name everything that happens
 * while content plays (keyframes reached, keys, navigation and control
 * requests, widget changes).
 *
 * The content stream stores them as rule patterns, follow-up ids and
 * keyframe events, so the bit layout is part of the content format:
 *
 *   bits 30-31  queue     0 content, 1 key, 2 navigation, 3 control
 *   bits 27-29  subclass  a number 0-7, passed to builders in place (mask)
 *   bits 24-26  class     a set of bits, passed to builders in place (mask)
 *   bits 16-23  index1    first index + 1, 0 = none
 *   bits  8-15  index2    second index + 1, 0 = none
 *   bits  0-7   index3    third index + 1, 0 = none
 *
 * Class, subclass and indices mean something only for content-queue ids;
 * ids of the other three queues are opaque codes compared for equality. An
 * id whose low 30 bits are zero is empty: rule processing skips it, queues
 * and the event sink still carry it.
 *
 * Indices are signed, since -1 means "none"; builders answer 0 for an index
 * whose value + 1 does not fit its field. */
#ifndef RT_ENGINE_EVENT_ID_H
#define RT_ENGINE_EVENT_ID_H

#include "engine/api.h"

RT_BEGIN_DECLS

typedef uint32_t EventId;

enum { EVENT_QUEUE_CONTENT = 0, EVENT_QUEUE_KEY = 1, EVENT_QUEUE_NAVIGATION = 2, EVENT_QUEUE_CONTROL = 3 };

/* Number of queues, one per value of the queue field. */
#define EVENT_QUEUE_COUNT 4u

#define EVENT_QUEUE_SHIFT 30
#define EVENT_QUEUE_BITS 0xC0000000u
#define EVENT_SUBCLASS_BITS 0x38000000u
#define EVENT_CLASS_BITS 0x07000000u
/* The three index bytes; for subclass 0 they are one 24-bit value. */
#define EVENT_VALUE_BITS 0x00FFFFFFu
/* Everything but the queue; an id with none of these bits set is empty. */
#define EVENT_PAYLOAD_BITS 0x3FFFFFFFu

/* Keyframe events, posted by the timeline player with event_id_make, class
 * EVENT_CLASS_KEYFRAME and the part index, its current row and the cell
 * index as the three indices. The values below carry no index bytes and, as
 * rule patterns, match every keyframe event of their kind. */
#define EVENT_CLASS_KEYFRAME 0x07000000u
#define EVENT_SUBCLASS_KEYFRAME_FIRST 0x08000000u
#define EVENT_SUBCLASS_KEYFRAME_LAST 0x10000000u
#define EVENT_KEYFRAME_FIRST (EVENT_CLASS_KEYFRAME | EVENT_SUBCLASS_KEYFRAME_FIRST) /* 0x0F000000 */
#define EVENT_KEYFRAME_LAST (EVENT_CLASS_KEYFRAME | EVENT_SUBCLASS_KEYFRAME_LAST)   /* 0x17000000 */

/* The queue field, 0..3. */
RT_API uint32_t event_queue_of(EventId id);
/* The id moved to the given queue (queue taken modulo 4). */
RT_API EventId event_with_queue(uint32_t queue, EventId id);
/* class | subclass | the low 24 bits of value. 0 when class is 0 or has bits
 * outside EVENT_CLASS_BITS, or subclass has bits outside
 * EVENT_SUBCLASS_BITS; subclass 0 is allowed. */
RT_API EventId event_id_compose(uint32_t class_bits, uint32_t subclass, uint32_t value);
/* class | subclass | (i1 + 1) << 16 | (i2 + 1) << 8 | (i3 + 1). 0 when class
 * or subclass is 0 or has bits outside its field, or an index is outside
 * -1..254. */
RT_API EventId event_id_make(uint32_t class_bits, uint32_t subclass, int32_t i1, int32_t i2, int32_t i3);
/* (a + 1) << 16 | (b + 1); 0 when either is outside -1..0xFFFE. */
RT_API uint32_t event_id_pack16(int32_t a, int32_t b);
/* (a + 1) << 24 | (b + 1) << 16 | (c + 1) << 8 | (d + 1); 0 when any is
 * outside -1..254. */
RT_API uint32_t event_id_pack4(int32_t a, int32_t b, int32_t c, int32_t d);
/* As event_id_pack4 but the low byte is d itself: 0 when a, b or c is
 * outside -1..254 or d, taken as unsigned, is above 255. */
RT_API uint32_t event_id_pack4_raw(int32_t a, int32_t b, int32_t c, int32_t d);
/* 1 when the pattern selects the event. Only content-queue ids take part; a
 * class bit must be shared and the subclasses equal. Subclass 0 compares the
 * non-zero 24-bit values; other subclasses compare index bytes from the top,
 * a zero pattern byte matching itself and every byte below it. */
RT_API int event_match(EventId pattern, EventId event);

RT_END_DECLS

#endif
