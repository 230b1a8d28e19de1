#include "engine/event_process.h"

#include "engine/engine_internal.h"
#include "engine/event_sink_call.h"
#include "engine/page_walk.h"

namespace {

// ItemRule patterns with this class bit carry cell actions.
constexpr uint32_t kCellActionClass = 0x02000000u;

constexpr uint32_t byte_of(uint32_t action, int shift) {
    return (action >> shift) & 0xFFu;
}

// Event e of queue q as the queue holds it now; false once e lies past
// the queue, which a callback may have shortened or cleared.
bool queued_event(LayerNode *layer, uint32_t q, uint32_t e, EventId *event) {
    const EventId *queue = layer_node_queue(layer, q);
    if (queue == nullptr || e >= layer_node_queue_length(layer, q)) {
        return false;
    }
    *event = queue[e];
    return true;
}

bool is_empty_event(EventId id) {
    return (id & EVENT_PAYLOAD_BITS) == 0;
}

// One fired EventRule over the layer's items: each item that meets the
// required state (compared sign-extended) takes the new state as pending;
// the follow-up is posted once for every item the rule reached. Posting
// runs the sink, which may change the item list, so it is re-read each time.
void fire_event_rule(PlayerRec *player, LayerNode *layer, const EventRule &rule) {
    const uint32_t next = rule.action & 0xFFFFu;
    const uint32_t required = rule.action >> 16;
    for (uint32_t i = 0; i < layer->items.count; ++i) {
        ItemNode *item = rt::layer_item(layer, i);
        if (item == nullptr) {
            continue;
        }
        if (next != 0) {
            if (required != 0 && static_cast<int32_t>(required - 1) != item_node_state(item)) {
                continue;
            }
            item->pending_state = static_cast<uint16_t>(next - 1);
        }
        if (rule.follow_up != 0) {
            event_post(player, rule.follow_up);
        }
    }
}

void commit_pending_states(LayerNode *layer) {
    for (uint32_t i = 0; i < layer->items.count; ++i) {
        if (ItemNode *item = rt::layer_item(layer, i)) {
            item->state = item->pending_state;
        }
    }
}

// The layer's EventRules over events 0 .. length - 1: the content queue
// matches patterns, the other queues compare ids. Pending states are
// committed after each event, so every rule sees the states from before it.
void apply_event_rules(PlayerRec *player, LayerNode *layer, uint32_t q, uint32_t length) {
    for (uint32_t e = 0; e < length; ++e) {
        EventId event = 0;
        if (!queued_event(layer, q, e, &event)) {
            return;
        }
        if (is_empty_event(event)) {
            continue;
        }
        for (uint32_t r = 0; r < layer->rule_count && layer->rules != nullptr; ++r) {
            // A copy: a follow-up's sink may change the rules.
            const EventRule rule = layer->rules[r];
            if (!queued_event(layer, q, e, &event)) {
                break;
            }
            if (is_empty_event(rule.pattern)) {
                continue;
            }
            const bool fires = q == EVENT_QUEUE_CONTENT ? event_match(rule.pattern, event) != 0 : rule.pattern == event;
            if (fires) {
                fire_event_rule(player, layer, rule);
            }
        }
        commit_pending_states(layer);
    }
}

void apply_item_rules(LayerNode *layer, uint32_t length) {
    for (uint32_t i = 0; i < layer->items.count; ++i) {
        ItemNode *item = rt::layer_item(layer, i);
        EventId event = 0;
        for (uint32_t e = 0; item != nullptr && e < length && queued_event(layer, EVENT_QUEUE_CONTENT, e, &event);
             ++e) {
            for (uint32_t r = 0; r < item->rule_count && item->rules != nullptr; ++r) {
                const ItemRule rule = item->rules[r];
                if (event_match(rule.pattern, event) == 0) {
                    continue;
                }
                if ((rule.pattern & kCellActionClass) != 0) {
                    event_action_cells(rule.action, item);
                } else {
                    event_action_state(rule.action, item);
                }
            }
        }
    }
}

// Keeps only the events posted while the queue was processed, moved to
// its front in order. The ranges overlap when more were posted than were
// processed; a forward copy reads each event before it is overwritten.
void keep_new_events(LayerNode *layer, uint32_t q, uint32_t processed) {
    const uint32_t length = layer_node_queue_length(layer, q);
    EventId *queue = layer_node_queue(layer, q);
    if (length <= processed || queue == nullptr) {
        layer_node_queue_clear(layer, q);
        return;
    }
    const uint32_t kept = length - processed;
    for (uint32_t i = 0; i < kept; ++i) {
        queue[i] = queue[processed + i];
    }
    for (uint32_t i = kept; i < length; ++i) {
        queue[i] = 0;
    }
    layer_node_set_queue_length(layer, q, kept);
}

rt_status process_layer(PlayerRec *player, LayerNode *layer, uint32_t q) {
    node_clear_error(&layer->header);
    const uint32_t length = layer_node_queue_length(layer, q);
    if (length == 0) {
        // Only a queue number above 3 leaves an error here.
        return node_error(&layer->header);
    }
    if (layer_node_queue(layer, q) == nullptr) {
        return STATUS_OK;
    }
    // A layer without EventRules applies no ItemRules either.
    if (layer->rule_count != 0 && layer->rules != nullptr) {
        apply_event_rules(player, layer, q, length);
        if (q == EVENT_QUEUE_CONTENT) {
            apply_item_rules(layer, length);
        }
    }
    keep_new_events(layer, q, length);
    return STATUS_OK;
}

// The time a cell action's time operation gives a cell.
uint32_t action_time(StateNode *part, uint32_t row, uint32_t cell, uint32_t operation) {
    TimelineNode *timeline = rt::cell_timeline(part, row, cell);
    const uint32_t keys = timeline != nullptr ? timeline_node_key_count(timeline) : 0;
    switch (operation & 3u) {
        case 1:
            return keys != 0 ? timeline_node_key_time(timeline, 0) : 0;
        case 3:
            return keys != 0 ? timeline_node_key_time(timeline, keys - 1) : 0;
        default:
            return 0;
    }
}

bool has_flag_operation(uint32_t operation) {
    const uint32_t visibility = operation & 0x0Cu;
    const uint32_t pause = operation & 0x30u;
    return visibility == 0x04u || visibility == 0x08u || pause == 0x10u || pause == 0x20u;
}

// Calls fn (row, cell) for every cell a cell action reaches in the part:
// with a row (B) only when it is the part's current row, then one cell (C)
// or the row's cells; without a row every cell of every row.
template <class CellFn>
void for_each_action_cell(StateNode *part, uint32_t row_byte, uint32_t cell_byte, CellFn fn) {
    if (row_byte != 0) {
        const uint32_t row = row_byte - 1;
        if (state_node_current_row(part) != static_cast<int>(row)) {
            return;
        }
        if (cell_byte != 0) {
            fn(row, cell_byte - 1);
            return;
        }
        for (uint32_t cell = 0; cell < rt::row_cell_count(part, row); ++cell) {
            fn(row, cell);
        }
        return;
    }
    for (uint32_t row = 0; row < part->row_count; ++row) {
        for (uint32_t cell = 0; cell < rt::row_cell_count(part, row); ++cell) {
            fn(row, cell);
        }
    }
}

void cell_action_on_part(StateNode *part, uint32_t action) {
    const uint32_t row_byte = byte_of(action, 16);
    const uint32_t cell_byte = byte_of(action, 8);
    const uint32_t operation = byte_of(action, 0);
    if ((operation & 3u) != 0) {
        for_each_action_cell(part, row_byte, cell_byte, [&](uint32_t row, uint32_t cell) {
            state_node_set_cell_time(part, row, cell, action_time(part, row, cell, operation));
        });
    }
    if (has_flag_operation(operation)) {
        for_each_action_cell(part, row_byte, cell_byte,
                             [&](uint32_t row, uint32_t cell) { event_set_cell_flags(part, row, cell, operation); });
    }
}

}  // namespace

rt_status event_post(PlayerRec *player, EventId id) {
    if (player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PageNode *page = player_current_page(player);
    if (page == nullptr) {
        return STATUS_OK;
    }
    // The sink told below runs inside the engine (engine/engine_instance.h).
    rt::EngineGuard guard(rt::engine_instance_of(player));
    rt::NodeHold hold_page(page);
    for (uint32_t l = 0; l < page->children.count; ++l) {
        LayerNode *layer = rt::page_layer(page, l);
        if (layer == nullptr) {
            continue;
        }
        if (rt_status status = layer_node_queue_push(layer, id)) {
            for (uint32_t earlier = 0; earlier < l; ++earlier) {
                layer_node_queue_drop_last(rt::page_layer(page, earlier), event_queue_of(id));
            }
            return status;
        }
    }
    for (uint32_t l = 0; l < page->children.count; ++l) {
        LayerNode *layer = rt::page_layer(page, l);
        if (layer != nullptr) {
            rt::NodeHold hold_layer(layer);
            event_notify(player, layer, id);
        }
    }
    return STATUS_OK;
}

void event_notify(PlayerRec *player, LayerNode *layer, EventId id) {
    if (player == nullptr || player->event_sink == nullptr) {
        return;
    }
    rt::event_sink_tell(player, EVENT_SINK_ON_EVENT, layer, id);
    rt::event_sink_tell(player, rt::event_sink_queue_slot(event_queue_of(id)), layer, id);
}

rt_status event_process_queue(PlayerRec *player, uint32_t q) {
    if (player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PageNode *page = player_current_page(player);
    if (page == nullptr) {
        return STATUS_OK;
    }
    rt::EngineGuard guard(rt::engine_instance_of(player));
    rt::NodeHold hold_page(page);
    for (uint32_t l = 0; l < page->children.count; ++l) {
        LayerNode *layer = rt::page_layer(page, l);
        if (layer == nullptr || !rt::layer_has_items(layer)) {
            continue;
        }
        rt::NodeHold hold_layer(layer);
        if (rt_status status = process_layer(player, layer, q)) {
            return status;
        }
    }
    return STATUS_OK;
}

rt_status event_clear_queue(PlayerRec *player, uint32_t q) {
    if (player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PageNode *page = player_current_page(player);
    rt_status status = STATUS_OK;
    for (uint32_t l = 0; page != nullptr && l < page->children.count; ++l) {
        if (LayerNode *layer = rt::page_layer(page, l)) {
            status = static_cast<rt_status>(status | layer_node_queue_clear(layer, q));
        }
    }
    return status;
}

void event_action_state(uint32_t action, ItemNode *item) {
    if (item == nullptr) {
        return;
    }
    const uint32_t condition_part = byte_of(action, 24);
    const uint32_t condition_row = byte_of(action, 16);
    const uint32_t target = byte_of(action, 8);
    const uint32_t row = byte_of(action, 0);
    if (condition_part != 0) {
        StateNode *part = rt::item_part(item, condition_part - 1);
        if (part == nullptr ||
            (condition_row != 0 && state_node_current_row(part) != static_cast<int>(condition_row - 1))) {
            return;
        }
    }
    if (row == 0) {
        return;
    }
    if (target != 0) {
        if (StateNode *part = rt::item_part(item, target - 1)) {
            rt::state_node_set_current_row_raw(part, row - 1);
        }
        return;
    }
    for (uint32_t i = 0; i < rt::item_part_count(item); ++i) {
        if (StateNode *part = rt::item_part(item, i)) {
            rt::state_node_set_current_row_raw(part, row - 1);
        }
    }
}

void event_action_cells(uint32_t action, ItemNode *item) {
    if (item == nullptr) {
        return;
    }
    const uint32_t part_byte = byte_of(action, 24);
    if (part_byte != 0) {
        if (StateNode *part = rt::item_part(item, part_byte - 1)) {
            cell_action_on_part(part, action);
        }
        return;
    }
    for (uint32_t i = 0; i < rt::item_part_count(item); ++i) {
        if (StateNode *part = rt::item_part(item, i)) {
            cell_action_on_part(part, action);
        }
    }
}

void event_set_cell_flags(StateNode *part, uint32_t row, uint32_t cell, uint32_t operation) {
    if (part == nullptr || cell >= rt::row_cell_count(part, row)) {
        return;
    }
    uint32_t flags = static_cast<uint8_t>(state_node_cell_flags(part, row, cell));
    switch (operation & 0x0Cu) {
        case 0x04u:
            flags &= ~CELL_HIDDEN;
            break;
        case 0x08u:
            flags |= CELL_HIDDEN;
            break;
        default:
            break;
    }
    switch (operation & 0x30u) {
        case 0x10u:
            flags |= CELL_PAUSED;
            break;
        case 0x20u:
            flags &= ~CELL_PAUSED;
            break;
        default:
            break;
    }
    state_node_set_cell_flags(part, row, cell, flags);
}
