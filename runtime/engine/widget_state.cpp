/*
 * Reads and changes the flags that a widget's current row stands for. Both entry points first look
 * the widget up in the table by page and id, and a failed lookup ends the call before anything is
 * posted or moved. Reading then maps row count and row to flags; a request either becomes up to
 * three events, when the page is the engine's current one, or a new row computed step by step and
 * handed to the node's setter. The row tables in widget_state_flags and the move functions
 * describe the same encoding, so a change to one needs the matching change in the other.
 */
#include "engine/widget_state.h"

#include "engine/engine_internal.h"
#include "engine/engine_play.h"
#include "engine/engine_queues.h"
#include "engine/node_internal.h"

namespace {

// The node pointer is borrowed: the lookup adds no reference, so it is used only within the call
// that made it.
struct Widget {
    StateNode *node;
    uint32_t n;  // position in its group + 1, kept to 8 bits
};

// The first group keyed page + 1, then its first StateNode with the id.
rt_status find_widget(TableNode *table, int32_t page, uint32_t id, Widget *found) {
    // Groups are keyed page index + 1 >= 1: no page index below 0 has one,
    // and an unkeyed group is no page's.
    if (page < 0 || table->children.slots == nullptr) {
        return STATUS_NOT_FOUND;
    }
    // The cast comes before the addition, so the largest page index gives 0x80000000 instead of
    // overflowing a signed integer.
    const uint32_t key = static_cast<uint32_t>(page) + 1u;
    GroupNode *group = nullptr;
    // The search ends at the first group with the key. A later group with the same key is not
    // tried, even when the first lacks the widget.
    for (uint32_t g = 0; g < table->children.count && group == nullptr; ++g) {
        GroupNode *candidate = rt::node_cast<GroupNode>(table->children.slots[g]);
        if (candidate != nullptr && group_node_key(candidate) == key) {
            group = candidate;
        }
    }
    if (group == nullptr || group->children.slots == nullptr) {
        return STATUS_NOT_FOUND;
    }
    // The index counts children of every type, so a widget in slot 2 gets n = 3 whatever slots 0
    // and 1 hold. Slot 255 gives 256, which is cut to 0.
    for (uint32_t i = 0; i < group->children.count; ++i) {
        StateNode *node = rt::node_cast<StateNode>(group->children.slots[i]);
        if (node != nullptr && node->header.id == id) {
            *found = {node, (i + 1u) & 0xFFu};
            return STATUS_OK;
        }
    }
    return STATUS_NOT_FOUND;
}

constexpr bool has(uint32_t request, uint32_t bit) {
    return (request & bit) != 0;
}

// The events of a request on the playing page, in posting order; 0 = none.
void request_events(uint32_t request, uint32_t flags, uint32_t n, EventId events[3]) {
    events[0] = has(request, WIDGET_REQ_CLEAR_5) ? EVENT_WIDGET_CLEAR_5 | n
                : has(request, WIDGET_REQ_SET_5) ? EVENT_WIDGET_SET_5 | n
                                                 : 0;
    events[1] = has(request, WIDGET_REQ_FOCUS)                                   ? EVENT_WIDGET_FOCUS | n
                : has(request, WIDGET_REQ_UNFOCUS) && has(flags, WIDGET_FOCUSED) ? EVENT_WIDGET_UNFOCUS
                                                                                 : 0;
    events[2] = has(request, WIDGET_REQ_SET_1)                                  ? EVENT_WIDGET_SET_1 | n
                : has(request, WIDGET_REQ_CLEAR_1) && has(flags, WIDGET_FLAG_1) ? EVENT_WIDGET_CLEAR_1 | n
                                                                                : 0;
}

rt_status post_request(EngineHandle handle, const Widget &widget, uint32_t request) {
    EventId events[3];
    // All events are chosen from one reading of the flags before the first post, so no condition
    // depends on an earlier event of the same request.
    request_events(request, widget_state_flags(widget.node), widget.n, events);
    rt_status status = STATUS_OK;
    for (EventId event : events) {
        if (event == 0) {
            continue;
        }
        status = engine_post_event(handle, event);
        if (status != STATUS_OK) {
            return status;
        }
    }
    return status;
}

// Rows 0 to 2 are without flag 5, rows 3 and 4 with it. Each step works on the row the previous
// one left: focus, set 1 and set 5 together take row 0 to 1, 2 and 5, capped to 4.
int32_t five_row_move(int32_t r, uint32_t request) {
    if (has(request, WIDGET_REQ_FOCUS)) {
        r = r == 0 ? 1 : (r == 3 ? 4 : r);
    } else if (has(request, WIDGET_REQ_UNFOCUS)) {
        // Row 2 drops to 0, losing flag 1 as well, because no row of five has flag 1 without
        // focus.
        r = (r == 1 || r == 2) ? 0 : (r == 4 ? 3 : r);
    }
    if (has(request, WIDGET_REQ_SET_1)) {
        r = (r == 0 || r == 1) ? 2 : r;
    } else if (has(request, WIDGET_REQ_CLEAR_1)) {
        r = r == 2 ? 1 : r;
    }
    if (has(request, WIDGET_REQ_CLEAR_5)) {
        r = r >= 3 ? r - 3 : r;
    } else if (has(request, WIDGET_REQ_SET_5)) {
        r = (r >= 0 && r <= 2) ? r + 3 : r;
        r = r > 4 ? 4 : r;
    }
    return r;
}

// The order matters: set 1 with clear 5 on row 2 ends at 0, not 1, since set 1 finds row 2 and
// leaves it.
int32_t six_row_move(int32_t r, uint32_t request) {
    if (has(request, WIDGET_REQ_SET_1)) {
        r = r == 0 ? 1 : r;
    } else if (has(request, WIDGET_REQ_CLEAR_1)) {
        r = r == 1 ? 0 : r;
    }
    if (has(request, WIDGET_REQ_CLEAR_5)) {
        r = r == 2 ? 0 : r;
    } else if (has(request, WIDGET_REQ_SET_5)) {
        r = (r == 0 || r == 1) ? 2 : r;
    }
    return r;
}

// With both request bits present, clear_wins decides; with neither, the row comes back unchanged.
int32_t with_bit(int32_t r, uint32_t request, uint32_t set, uint32_t clear, int32_t bit, bool clear_wins) {
    const bool on = has(request, set) && !(clear_wins && has(request, clear));
    if (on) {
        return r | bit;
    }
    return has(request, clear) ? r & ~bit : r;
}

// 8 rows, and the first two bits of any other count.
int32_t bit_row_move(int32_t r, uint32_t request, bool flag_5) {
    // Unfocus with set 5 takes row 3 to 2, then to 6, which reads back as 0x22.
    r = with_bit(r, request, WIDGET_REQ_FOCUS, WIDGET_REQ_UNFOCUS, 1, false);
    r = with_bit(r, request, WIDGET_REQ_SET_1, WIDGET_REQ_CLEAR_1, 2, false);
    if (flag_5) {
        r = with_bit(r, request, WIDGET_REQ_SET_5, WIDGET_REQ_CLEAR_5, 4, true);
    }
    return r;
}

rt_status move_row(StateNode *widget, uint32_t request) {
    const int32_t r = state_node_current_row(widget);
    int32_t next = r;
    switch (state_node_row_count(widget)) {
        case 5:
            next = five_row_move(r, request);
            break;
        case 6:
            next = six_row_move(r, request);
            break;
        case 8:
            next = bit_row_move(r, request, true);
            break;
        default:
            next = bit_row_move(r, request, false);
            break;
    }
    return state_node_set_current_row(widget, next);
}

}  // namespace

uint32_t widget_state_flags(const StateNode *widget) {
    if (widget == nullptr) {
        return 0;
    }
    static constexpr uint8_t kFive[] = {0, 0x01, 0x03, 0x20, 0x21};
    static constexpr uint8_t kSix[] = {0, 0x02, 0x20, 0, 0, 0};
    static constexpr uint8_t kEight[] = {0, 0x01, 0x02, 0x03, 0x20, 0x21, 0x22, 0x23};
    const int32_t row = state_node_current_row(widget);
    // The pointer carries no array length, so rows must match the table passed in.
    const auto lookup = [row](const uint8_t *flags, int32_t rows) -> uint32_t {
        return row >= 0 && row < rows ? flags[row] : 0u;
    };
    switch (widget->row_count) {
        case 5:
            return lookup(kFive, 5);
        case 6:
            return lookup(kSix, 6);
        case 8:
            return lookup(kEight, 8);
        default:
            return static_cast<uint32_t>(row) & 3u;
    }
}

rt_status widget_get_state(TableNode *table, int32_t page, uint32_t id, uint32_t *flags) {
    if (table == nullptr || flags == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    Widget widget{};
    if (rt_status status = find_widget(table, page, id, &widget)) {
        return status;
    }
    *flags = widget_state_flags(widget.node);
    return STATUS_OK;
}

rt_status widget_set_state(EngineHandle handle, TableNode *table, int32_t page, uint32_t id, uint32_t request) {
    if (rt::engine_of(handle) == nullptr || table == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    Widget widget{};
    if (rt_status status = find_widget(table, page, id, &widget)) {
        return status;
    }
    request &= 0x3Fu;
    if (page == engine_current_page(handle)) {
        return post_request(handle, widget, request);
    }
    return move_row(widget.node, request);
}
