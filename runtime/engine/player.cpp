// The frame walk of the timeline player, its drawing of key objects and the
// small operations on the player record. Seek and advance are in
// player_time.cpp.

#include "engine/player.h"

#include <string.h>

#include "engine/engine_internal.h"
#include "engine/page_walk.h"
#include "engine/tween.h"
#include "graphics/display_list.h"
#include "graphics/frame_handler.h"

namespace {

// A reference the frame walk holds on a node it is in: a callback may take
// the node out of the content while the frame runs. When the hold turns
// out to be the node's last reference, what the frame has listed from it
// would go with it, so the display list is dropped before the node is let
// go (graphics/display_list.h).
class FrameHold {
public:
    FrameHold(PlayerRec *player, void *node) : player_(player), node_(static_cast<NodeHeader *>(node)) {
        if (node_ != nullptr) {
            node_addref(node_);
        }
    }
    ~FrameHold() {
        if (node_ == nullptr) {
            return;
        }
        if (node_->refs == 1) {
            display_list_drop(player_);
        }
        node_release(node_);
    }
    FrameHold(const FrameHold &) = delete;
    FrameHold &operator=(const FrameHold &) = delete;

private:
    PlayerRec *player_;
    NodeHeader *node_;
};

// Whether a frame tells the draw callback of the nodes it adds: only frames
// that collect redraw areas do, and only through a frame handler. The
// default handler keeps this same mode byte from begin_frame; the frame's
// own mode is read because the handler slot may hold an embedder's record.
bool frame_reports(const PlayerRec *player, uint32_t mode) {
    return player->frame_handler != nullptr && (mode & FRAME_SKIP_DRAW) != 0;
}

// The newest display node is the pool entry handed out last: new nodes
// come from pool_next, which moves on as each one is listed.
bool player_fill_draw_record(const PlayerRec *player, ElementNode *node, bool tweened, DrawRecord *record) {
    const uint32_t next = rt::display_list_pool_next(player);
    if (player->pool == nullptr || next == 0 || next > player->pool_size) {
        return false;
    }
    const DisplayNode *newest = player->pool[next - 1];
    if (newest == nullptr) {
        return false;
    }
    // One record per node of a collecting frame: a fixed-size clear the
    // compiler expands in place.
    memset(record, 0, sizeof(*record));
    record->clip_x = newest->clip_x;
    record->clip_y = newest->clip_y;
    record->clip_width = newest->clip_w;
    record->clip_height = newest->clip_h;
    record->depth = newest->depth;
    record->extra1 = newest->extra1;
    record->flags = newest->flags;
    record->node = node;
    record->tweened = tweened ? 1 : 0;
    return true;
}

rt_status player_draw_node(PlayerRec *player, ItemNode *item, ElementNode *node) {
    if ((player->flags & PLAYER_PLAYING) == 0) {
        return STATUS_OK;
    }
    if (rt::engine_abort_requested(player)) {
        return STATUS_ABORTED;
    }
    PluginHead *handler = player->frame_handler;
    if (handler == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    auto draw = rt::plugin_fn<rt::op::FrameDrawNode>(handler);
    if (draw == nullptr) {
        return STATUS_UNSUPPORTED;
    }
    return draw(handler, player, item, node);
}

// Draws one key object (or tween result) and, in a reporting frame, tells
// the draw callback of the node it added. A draw that added nothing, or
// that a nested flush left with fewer nodes, is not reported.
rt_status player_show(PlayerRec *player, uint32_t mode, ItemNode *item, ElementNode *node, bool tweened) {
    const uint32_t nodes_before = player->node_count;
    if (rt_status status = player_draw_node(player, item, node)) {
        return status;
    }
    if (!frame_reports(player, mode) || player->node_count <= nodes_before || player->draw_callback == nullptr) {
        return STATUS_OK;
    }
    DrawRecord record;
    if (!player_fill_draw_record(player, node, tweened, &record)) {
        return STATUS_OK;
    }
    return player->draw_callback(player->draw_context, &record);
}

ElementNode *key_element(TimelineNode *timeline, uint32_t k) {
    if (k >= timeline_node_key_count(timeline)) {
        return nullptr;
    }
    return rt::node_cast<ElementNode>(timeline_node_key_object(timeline, k));
}

int32_t key_time(TimelineNode *timeline, uint32_t k) {
    return static_cast<int32_t>(timeline_node_key_time(timeline, k));
}

// One cell: every key at exactly the cell's time is drawn as it is;
// without one, the last earlier key that may be held is drawn, tweened
// towards the next key when it asks for it.
rt_status player_eval_cell(PlayerRec *player, uint32_t mode, ItemNode *item, StateNode *part, uint32_t row,
                           uint32_t cell) {
    if ((state_node_cell_flags(part, row, cell) & CELL_HIDDEN) != 0) {
        return STATUS_OK;
    }
    TimelineNode *timeline = rt::cell_timeline(part, row, cell);
    if (timeline == nullptr) {
        return STATUS_OK;
    }
    // Every callback below may empty the part's slot of this timeline.
    FrameHold hold_timeline(player, timeline);
    const int32_t t = static_cast<int32_t>(state_node_cell_time(part, row, cell));
    const uint32_t none = UINT32_MAX;
    uint32_t held = none;
    for (uint32_t k = 0; k < timeline_node_key_count(timeline); ++k) {
        const int32_t time = key_time(timeline, k);
        if (time > t) {
            break;
        }
        if (time < t) {
            if ((timeline_node_key_flags(timeline, k) & KEY_EXACT_ONLY) == 0) {
                held = k;
            }
            continue;
        }
        if (ElementNode *object = key_element(timeline, k)) {
            FrameHold hold_object(player, object);
            if (rt_status status = player_show(player, mode, item, object, false)) {
                return status;
            }
            held = none;
        }
    }
    ElementNode *object = held != none ? key_element(timeline, held) : nullptr;
    if (object == nullptr) {
        return STATUS_OK;
    }
    FrameHold hold_object(player, object);
    if ((timeline_node_key_flags(timeline, held) & KEY_TWEEN) != 0) {
        rt::TweenStorage storage;
        const bool old_content = (player->flags & PLAYER_OLD_CONTENT) != 0;
        if (ElementNode *tween = rt::keyframe_tween(&storage, object, timeline, held, t, old_content)) {
            return player_show(player, mode, item, tween, true);
        }
    }
    return player_show(player, mode, item, object, false);
}

rt_status player_eval_item(PlayerRec *player, uint32_t mode, ItemNode *item) {
    if (rt::item_part_count(item) == 0) {
        return STATUS_OK;
    }
    PluginHead *handler = player->frame_handler;
    if (auto enter_item = rt::plugin_fn<rt::op::FrameEnterItem>(handler)) {
        if (rt_status status = enter_item(handler, player, item)) {
            return status;
        }
    }
    for (uint32_t i = 0; i < rt::item_part_count(item); ++i) {
        StateNode *part = rt::item_part(item, i);
        uint32_t row = 0;
        if (part == nullptr || !rt::part_row_in_play(part, &row)) {
            continue;
        }
        // enter_part and the cells' callbacks may empty the item's slot.
        FrameHold hold_part(player, part);
        handler = player->frame_handler;
        if (auto enter_part = rt::plugin_fn<rt::op::FrameEnterPart>(handler)) {
            if (rt_status status = enter_part(handler, player, item, i, part)) {
                return status;
            }
        }
        for (uint32_t cell = 0; cell < rt::row_cell_count(part, row); ++cell) {
            if (rt_status status = player_eval_cell(player, mode, item, part, row, cell)) {
                return status;
            }
        }
    }
    return STATUS_OK;
}

rt_status player_walk_page(PlayerRec *player, uint32_t mode, PageNode *page) {
    for (uint32_t l = 0; l < page->children.count; ++l) {
        LayerNode *layer = rt::page_layer(page, l);
        if (layer == nullptr || !rt::layer_has_items(layer)) {
            continue;
        }
        FrameHold hold_layer(player, layer);
        for (uint32_t i = 0; i < layer->items.count; ++i) {
            ItemNode *item = rt::layer_item(layer, i);
            if (item == nullptr) {
                continue;
            }
            FrameHold hold_item(player, item);
            if (rt_status status = player_eval_item(player, mode, item)) {
                return status;
            }
        }
    }
    return STATUS_OK;
}

// A frame handler whose record the runtime knows to be a FrameHandler: the
// one the player made, or its engine's default. Only those keep registered
// resource ids; another record in the slot has a layout of its own.
FrameHandler *runtime_frame_handler(PlayerRec *player) {
    PluginHead *slot = player->frame_handler;
    if (slot == nullptr) {
        return nullptr;
    }
    FrameHandler *own = rt::player_own_frame_handler(player);
    if (own != nullptr && slot == &own->head) {
        return own;
    }
    EngineInstance *instance = rt::engine_instance_of(player);
    if (instance != nullptr && instance->default_frame_handler != nullptr &&
        slot == &instance->default_frame_handler->head) {
        return instance->default_frame_handler;
    }
    return nullptr;
}

}  // namespace

rt_status player_run_frame(PlayerRec *player, uint32_t mode) {
    if (player == nullptr || player->gfx == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // A frame of an instance's player holds the instance's guard, however
    // it was started: its callbacks cannot end what it walks.
    rt::EngineGuard frame(rt::engine_instance_of(player), rt::EngineGuard::frame);
    PluginHead *handler = player->frame_handler;
    if (handler != nullptr) {
        if (auto begin = rt::plugin_fn<rt::op::FrameBeginFrame>(handler)) {
            if (rt_status status = begin(handler, mode, 0, 0)) {
                return status;
            }
        }
        handler = player->frame_handler;
        if (auto enter_root = rt::plugin_fn<rt::op::FrameEnterRoot>(handler)) {
            if (rt_status status = enter_root(handler, player, player->root)) {
                return status;
            }
        }
    }
    PageNode *page = player_current_page(player);
    if (page == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    FrameHold hold_page(player, page);
    handler = player->frame_handler;
    if (auto enter_page = rt::plugin_fn<rt::op::FrameEnterPage>(handler)) {
        if (rt_status status = enter_page(handler, player, page)) {
            return status;
        }
    }
    if (rt_status status = player_walk_page(player, mode, page)) {
        return status;
    }
    handler = player->frame_handler;
    if (auto end = rt::plugin_fn<rt::op::FrameEndFrame>(handler)) {
        return end(handler, player);
    }
    return STATUS_OK;
}

rt_status player_step(PlayerRec *player) {
    return player_run_frame(player, 0);
}

rt_status player_step_mode(PlayerRec *player, uint32_t mode) {
    return player_run_frame(player, mode & 0xFFu);
}

void player_set_draw_callback(PlayerRec *player, rt_word context, PlayerDrawCallback fn) {
    if (player == nullptr) {
        return;
    }
    player->draw_context = context;
    player->draw_callback = fn;
}

rt_status player_cleanup(PlayerRec *player) {
    if (player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // The registry's release runs inside the engine, as in a frame.
    rt::EngineGuard guard(rt::engine_instance_of(player));
    PluginHead *registry = player->resource_registry;
    if (registry != nullptr && rt::plugin_fn<rt::op::RegistryRelease>(registry) != nullptr) {
        if (FrameHandler *handler = runtime_frame_handler(player)) {
            frame_handler_release_registered(handler, registry);
        }
    }
    return STATUS_OK;
}

rt_status player_unsupported(PlayerRec *player) {
    if (player == nullptr || player->resource_registry == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return STATUS_UNSUPPORTED;
}

void player_set_flags(PlayerRec *player, uint32_t flags) {
    if (player != nullptr) {
        player->flags = flags;
    }
}

uint32_t player_flags(const PlayerRec *player) {
    return player != nullptr ? player->flags : 0;
}
