// Event identifiers: builders, packers and the pattern match. Every shift is
// done on unsigned values: a class or queue in the top bits overflows int.

#include "engine/event_id.h"

namespace {

// index + 1 when it lies in 0..limit, else -1. Index -1 ("none") gives 0;
// the sum is taken in 64 bits so the largest index cannot wrap.
int64_t index_field(int32_t index, int64_t limit) {
    const int64_t field = static_cast<int64_t>(index) + 1;
    return field >= 0 && field <= limit ? field : -1;
}

// index + 1 as a byte field, or -1 when it does not fit one.
int64_t byte_field(int32_t index) {
    return index_field(index, 0xFF);
}

bool class_ok(uint32_t class_bits) {
    return class_bits != 0 && (class_bits & ~EVENT_CLASS_BITS) == 0;
}

bool subclass_ok(uint32_t subclass) {
    return (subclass & ~EVENT_SUBCLASS_BITS) == 0;
}

// Three byte fields packed as bits 16-23, 8-15 and 0-7, or 0 when any of
// them is out of range; ok is cleared in that case.
uint32_t pack_bytes(int64_t hi, int64_t mid, int64_t lo, bool *ok) {
    if (hi < 0 || mid < 0 || lo < 0) {
        *ok = false;
        return 0;
    }
    return static_cast<uint32_t>(hi) << 16 | static_cast<uint32_t>(mid) << 8 | static_cast<uint32_t>(lo);
}

}  // namespace

uint32_t event_queue_of(EventId id) {
    return (id >> EVENT_QUEUE_SHIFT) & 3u;
}

EventId event_with_queue(uint32_t queue, EventId id) {
    return (queue & 3u) << EVENT_QUEUE_SHIFT | (id & EVENT_PAYLOAD_BITS);
}

EventId event_id_compose(uint32_t class_bits, uint32_t subclass, uint32_t value) {
    if (!class_ok(class_bits) || !subclass_ok(subclass)) {
        return 0;
    }
    return class_bits | subclass | (value & EVENT_VALUE_BITS);
}

EventId event_id_make(uint32_t class_bits, uint32_t subclass, int32_t i1, int32_t i2, int32_t i3) {
    if (!class_ok(class_bits) || subclass == 0 || !subclass_ok(subclass)) {
        return 0;
    }
    bool ok = true;
    const uint32_t indices = pack_bytes(byte_field(i1), byte_field(i2), byte_field(i3), &ok);
    return ok ? class_bits | subclass | indices : 0;
}

uint32_t event_id_pack16(int32_t a, int32_t b) {
    const int64_t hi = index_field(a, 0xFFFF);
    const int64_t lo = index_field(b, 0xFFFF);
    if (hi < 0 || lo < 0) {
        return 0;
    }
    return static_cast<uint32_t>(hi) << 16 | static_cast<uint32_t>(lo);
}

uint32_t event_id_pack4(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int64_t top = byte_field(a);
    bool ok = top >= 0;
    const uint32_t low = pack_bytes(byte_field(b), byte_field(c), byte_field(d), &ok);
    return ok ? static_cast<uint32_t>(top) << 24 | low : 0;
}

uint32_t event_id_pack4_raw(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int64_t top = byte_field(a);
    // d is stored as it is; taken as unsigned, so -1 is rejected too.
    const uint32_t raw = static_cast<uint32_t>(d);
    bool ok = top >= 0 && raw <= 0xFF;
    const uint32_t low = pack_bytes(byte_field(b), byte_field(c), raw, &ok);
    return ok ? static_cast<uint32_t>(top) << 24 | low : 0;
}

int event_match(EventId pattern, EventId event) {
    if ((pattern & EVENT_QUEUE_BITS) != 0 || (event & EVENT_QUEUE_BITS) != 0) {
        return 0;
    }
    if ((pattern & event & EVENT_CLASS_BITS) == 0) {
        return 0;
    }
    if ((pattern & EVENT_SUBCLASS_BITS) != (event & EVENT_SUBCLASS_BITS)) {
        return 0;
    }
    const uint32_t pattern_value = pattern & EVENT_VALUE_BITS;
    const uint32_t event_value = event & EVENT_VALUE_BITS;
    if ((pattern & EVENT_SUBCLASS_BITS) == 0) {
        return pattern_value != 0 && pattern_value == event_value ? 1 : 0;
    }
    // From the top byte down: a zero pattern byte accepts it and everything
    // below; the first differing byte rejects.
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t want = (pattern_value >> shift) & 0xFFu;
        if (want == 0) {
            return 1;
        }
        if (want != ((event_value >> shift) & 0xFFu)) {
            return 0;
        }
    }
    return 1;
}
