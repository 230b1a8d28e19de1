// What the engine's queries on parts, scripts and tables share: the two
// ways a page argument resolves, child slots read without side effects, and
// the mapping between public widget bits and widget state requests.
// Internal to the runtime.
#ifndef RT_ENGINE_ENGINE_QUERIES_H
#define RT_ENGINE_ENGINE_QUERIES_H

#include "engine/engine_parts.h"
#include "engine/engine_play.h"
#include "engine/engine_queues.h"
#include "engine/node_internal.h"
#include "engine/widget_state.h"

namespace rt {

// A page argument of the part and name queries: -1 the current page, p >= 1
// page index p - 1. 0, values below -1 and -1 without a current page are
// STATUS_RANGE. The index is not checked against the content's pages.
rt_status engine_page_index(EngineHandle handle, int32_t page, uint32_t *index);

// A page argument of the item and element searches as the group key of the
// page's group: -1 the current page (its index + 1), 0 every page, p >= 1
// page p. Values below -1 are STATUS_RANGE, and so is -1 without a current
// page, which must not widen the search to every page.
rt_status engine_page_key(EngineHandle handle, int32_t page, uint32_t *key);

// Slot i of a child list as node type T; null beyond the count, for an
// empty slot or a node of another type. Unlike the public getters it
// records nothing in the owner's sticky bits: a query that finds nothing
// has not failed the node.
template <class T>
T *list_child(const ChildList &list, uint32_t i) {
    return i < list.count && list.slots != nullptr ? node_cast<T>(list.slots[i]) : nullptr;
}

// The widget state request that sets the masked public bits to values.
constexpr uint32_t engine_widget_request(uint32_t mask, uint32_t values) {
    uint32_t request = 0;
    if ((mask & ENGINE_WIDGET_FLAG_1) != 0) {
        request |= (values & ENGINE_WIDGET_FLAG_1) != 0 ? WIDGET_REQ_SET_1 : WIDGET_REQ_CLEAR_1;
    }
    if ((mask & ENGINE_WIDGET_FOCUSED) != 0) {
        request |= (values & ENGINE_WIDGET_FOCUSED) != 0 ? WIDGET_REQ_FOCUS : WIDGET_REQ_UNFOCUS;
    }
    if ((mask & ENGINE_WIDGET_FLAG_5) != 0) {
        request |= (values & ENGINE_WIDGET_FLAG_5) != 0 ? WIDGET_REQ_SET_5 : WIDGET_REQ_CLEAR_5;
    }
    return request;
}

// The masked public bits of a widget's state flags.
constexpr uint32_t engine_widget_bits(uint32_t flags, uint32_t mask) {
    uint32_t bits = 0;
    if ((flags & WIDGET_FLAG_1) != 0) {
        bits |= ENGINE_WIDGET_FLAG_1;
    }
    if ((flags & WIDGET_FOCUSED) != 0) {
        bits |= ENGINE_WIDGET_FOCUSED;
    }
    if ((flags & WIDGET_FLAG_5) != 0) {
        bits |= ENGINE_WIDGET_FLAG_5;
    }
    return bits & mask;
}

}  // namespace rt

#endif
