// Moving the cells of the current page along their timelines: seek to a
// time, advance by a delta, the keyframe events they post and the notices
// the event sink gets of them.
//
// Times are signed 32-bit values. Sums and differences are formed in 64
// bits and cut back to 32, so a time that runs past the range wraps as the
// content format expects instead of being undefined.

#include "engine/engine_internal.h"
#include "engine/event_sink_call.h"
#include "engine/page_walk.h"
#include "engine/player.h"
#include "graphics/frame_handler.h"

namespace {

int32_t low32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int32_t key_time(TimelineNode *timeline, uint32_t k) {
    return static_cast<int32_t>(timeline_node_key_time(timeline, k));
}

// The queue lengths of a layer before its items were moved: the events
// past them are the ones this pass posted.
struct QueueMarks {
    uint32_t length[EVENT_QUEUE_COUNT];
};

QueueMarks mark_queues(LayerNode *layer) {
    QueueMarks marks;
    for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
        marks.length[q] = layer_node_queue_length(layer, q);
    }
    return marks;
}

void drop_new_events(LayerNode *layer, const QueueMarks &marks) {
    for (uint32_t q = 0; q < EVENT_QUEUE_COUNT; ++q) {
        for (uint32_t n = layer_node_queue_length(layer, q); n > marks.length[q]; --n) {
            layer_node_queue_drop_last(layer, q);
        }
    }
}

// Where a key's events go: the layer holding the item, and the part, row
// and cell that name the keyframe events.
struct CellPlace {
    LayerNode *layer;
    uint32_t part;
    uint32_t row;
    uint32_t cell;
};

rt_status push_keyframe_event(const CellPlace &at, uint32_t subclass) {
    const auto index = [](uint32_t v) { return static_cast<int32_t>(v); };
    return layer_node_queue_push(
        at.layer, event_id_make(EVENT_CLASS_KEYFRAME, subclass, index(at.part), index(at.row), index(at.cell)));
}

// The first key posts the first-keyframe event, the last key the
// last-keyframe event (a single key both), then the key its own event,
// whose queue field picks the queue.
rt_status post_key_events(const CellPlace &at, TimelineNode *timeline, uint32_t k) {
    if (k == 0) {
        if (rt_status status = push_keyframe_event(at, EVENT_SUBCLASS_KEYFRAME_FIRST)) {
            return status;
        }
    }
    if (k + 1 == timeline_node_key_count(timeline)) {
        if (rt_status status = push_keyframe_event(at, EVENT_SUBCLASS_KEYFRAME_LAST)) {
            return status;
        }
    }
    const EventId own = timeline_node_key_event(timeline, k);
    if (own == 0) {
        return STATUS_OK;
    }
    return layer_node_queue_push(at.layer, own);
}

// Calls fn (place, part, timeline) for every cell of the item's parts in
// play that has a timeline; the first non-zero status ends the walk.
template <class CellFn>
rt_status for_each_cell(LayerNode *layer, ItemNode *item, CellFn fn) {
    for (uint32_t i = 0; i < rt::item_part_count(item); ++i) {
        StateNode *part = rt::item_part(item, i);
        uint32_t row = 0;
        if (part == nullptr || !rt::part_row_in_play(part, &row)) {
            continue;
        }
        for (uint32_t j = 0; j < rt::row_cell_count(part, row); ++j) {
            if (rt_status status = fn(CellPlace{layer, i, row, j}, part)) {
                return status;
            }
        }
    }
    return STATUS_OK;
}

rt_status player_seek_item(LayerNode *layer, ItemNode *item, int32_t t, uint32_t *count, bool skip) {
    return for_each_cell(layer, item, [&](const CellPlace &at, StateNode *part) -> rt_status {
        if (skip && (state_node_cell_flags(part, at.row, at.cell) & CELL_SEEK_FIXED) != 0) {
            return STATUS_OK;
        }
        TimelineNode *timeline = rt::cell_timeline(part, at.row, at.cell);
        if (timeline == nullptr) {
            return STATUS_OK;
        }
        for (uint32_t k = 0; k < timeline_node_key_count(timeline); ++k) {
            if (key_time(timeline, k) == t) {
                if (rt_status status = post_key_events(at, timeline, k)) {
                    return status;
                }
            }
        }
        state_node_set_cell_time(part, at.row, at.cell, static_cast<uint32_t>(t));
        *count += 1;
        return STATUS_OK;
    });
}

// Where the cell goes once its key walk stopped at time b with the flags
// of that key (or of the last key).
int32_t end_mode_time(TimelineNode *timeline, int flags, int32_t b, int32_t e) {
    switch (static_cast<uint32_t>(flags) & KEY_END_MASK) {
        case KEY_END_REWIND:
            return 0;
        case KEY_END_FIRST:
            return key_time(timeline, 0);
        case KEY_END_LOOP: {
            const int32_t first = key_time(timeline, 0);
            if (b == first) {
                return first;
            }
            // C's remainder takes the sign of the dividend, as the loop
            // wants; 64 bits keep unsorted keys from dividing INT_MIN by -1.
            return low32(first + (static_cast<int64_t>(e) - b) % (static_cast<int64_t>(b) - first));
        }
        case KEY_END_LAST:
            return key_time(timeline, timeline_node_key_count(timeline) - 1u);
        default:
            return e;
    }
}

// After the end mode, the first key at the new time posts its own event
// again (exact-only keys excepted); keyframe events are not reposted.
rt_status repost_at(LayerNode *layer, TimelineNode *timeline, int32_t e) {
    for (uint32_t k = 0; k < timeline_node_key_count(timeline); ++k) {
        const int32_t time = key_time(timeline, k);
        if (time > e) {
            break;
        }
        if (time == e) {
            const EventId own = timeline_node_key_event(timeline, k);
            if (own == 0 || (timeline_node_key_flags(timeline, k) & KEY_EXACT_ONLY) != 0) {
                return STATUS_OK;
            }
            return layer_node_queue_push(layer, own);
        }
    }
    return STATUS_OK;
}

rt_status player_advance_item(LayerNode *layer, ItemNode *item, int32_t dt, uint32_t *count) {
    return for_each_cell(layer, item, [&](const CellPlace &at, StateNode *part) -> rt_status {
        if ((state_node_cell_flags(part, at.row, at.cell) & CELL_PAUSED) != 0) {
            return STATUS_OK;
        }
        TimelineNode *timeline = rt::cell_timeline(part, at.row, at.cell);
        if (timeline == nullptr) {
            return STATUS_OK;
        }
        const int32_t d = static_cast<int32_t>(state_node_cell_time(part, at.row, at.cell));
        int32_t e = low32(static_cast<int64_t>(d) + dt);
        int flags = 0;
        int32_t b = 0;
        const uint32_t keys = timeline_node_key_count(timeline);
        for (uint32_t k = 0; k < keys; ++k) {
            flags = 0;
            b = key_time(timeline, k);
            if (e < b) {
                break;
            }
            if (e != b && b <= d) {
                // At or before the old time: only the last key matters,
                // holding a cell that already reached the end.
                if (k + 1 == keys) {
                    flags = timeline_node_key_flags(timeline, k);
                    e = b;
                    break;
                }
                continue;
            }
            flags = timeline_node_key_flags(timeline, k);
            if (e != b && (flags & KEY_EXACT_ONLY) != 0) {
                continue;
            }
            if (rt_status status = post_key_events(at, timeline, k)) {
                return status;
            }
            if ((flags & KEY_STOP) != 0) {
                e = b;
                break;
            }
        }
        e = end_mode_time(timeline, flags, b, e);
        if ((flags & KEY_REPOST) != 0) {
            if (rt_status status = repost_at(layer, timeline, e)) {
                return status;
            }
        }
        state_node_set_cell_time(part, at.row, at.cell, static_cast<uint32_t>(e));
        *count += 1;
        return STATUS_OK;
    });
}

// Tells the sink of the events the layer's queues gained, queue 3 first:
// on_event for each, then the queue's own slot for each. Each event is read
// when its call comes, since an operation may post (moving the queue's
// buffer) or drop events; events posted meanwhile are not part of it.
void player_notify_new_events(PlayerRec *player, LayerNode *layer, const QueueMarks &marks) {
    if (player->event_sink == nullptr) {
        return;
    }
    for (uint32_t q = EVENT_QUEUE_COUNT; q-- > 0;) {
        const uint32_t end = layer_node_queue_length(layer, q);
        const uint32_t slots[] = {EVENT_SINK_ON_EVENT, rt::event_sink_queue_slot(q)};
        for (uint32_t slot : slots) {
            for (uint32_t e = marks.length[q]; e < end && e < layer_node_queue_length(layer, q); ++e) {
                rt::event_sink_tell(player, slot, layer, layer_node_queue(layer, q)[e]);
            }
        }
    }
}

// The pass seek and advance share: each layer's items in order, then the
// sink's notices for the layer; a failure takes back what the failing
// layer posted. The frame that ends a completed pass only lays out.
template <class ItemFn>
rt_status player_move_cells(PlayerRec *player, PageNode *page, ItemFn move_item) {
    // Like a frame, the pass holds the guard of the player's instance: the
    // sink it tells cannot end what it walks.
    rt::EngineGuard guard(rt::engine_instance_of(player));
    uint32_t count = 0;
    {
        rt::NodeHold hold_page(page);
        for (uint32_t l = 0; l < page->children.count; ++l) {
            LayerNode *layer = rt::page_layer(page, l);
            if (layer == nullptr || !rt::layer_has_items(layer)) {
                continue;
            }
            rt::NodeHold hold_layer(layer);
            const QueueMarks marks = mark_queues(layer);
            for (uint32_t i = 0; i < layer->items.count; ++i) {
                ItemNode *item = rt::layer_item(layer, i);
                if (item == nullptr) {
                    continue;
                }
                if (rt_status status = move_item(layer, item, &count)) {
                    drop_new_events(layer, marks);
                    return status;
                }
            }
            player_notify_new_events(player, layer, marks);
        }
    }
    player->cell_count = count;
    return player_run_frame(player, FRAME_PREPARE_ONLY);
}

}  // namespace

rt_status player_seek(PlayerRec *player, int32_t t, uint32_t skip) {
    return player_seek_layers(player, t, skip);
}

rt_status player_seek_to(PlayerRec *player, int32_t t) {
    return player_seek_layers(player, t, 0);
}

rt_status player_seek_layers(PlayerRec *player, int32_t t, uint32_t skip) {
    if (player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PageNode *page = player_current_page(player);
    if (page == nullptr) {
        return STATUS_OK;
    }
    return player_move_cells(player, page, [&](LayerNode *layer, ItemNode *item, uint32_t *count) {
        return player_seek_item(layer, item, t, count, skip != 0);
    });
}

rt_status player_advance(PlayerRec *player, int32_t dt) {
    PageNode *page = player_current_page(player);
    if (page == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return player_move_cells(player, page, [&](LayerNode *layer, ItemNode *item, uint32_t *count) {
        return player_advance_item(layer, item, dt, count);
    });
}
