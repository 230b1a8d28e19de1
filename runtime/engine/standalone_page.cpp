#include "engine/standalone_page.h"

#include "engine/engine_internal.h"
#include "engine/engine_play.h"
#include "engine/engine_step.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "loading/name_table.h"

namespace {

using rt::engine_of;

// The box a standalone page gets when neither page values nor a display
// say otherwise.
constexpr int32_t kFallbackWidth = 240;
constexpr int32_t kFallbackHeight = 320;

StandalonePage *record_of(EngineHandle handle, StandalonePageSlot slot) {
    return engine_of(handle) != nullptr && slot != nullptr ? *slot : nullptr;
}

// Tears the private tree down once. The links made at creation hold the
// only references on the embedded nodes, so destroying the page cascades
// through layer, item and state; each destroy leaves its node empty, which
// makes the later calls no-ops when the links existed and the real teardown
// when creation stopped before linking.
void destroy_tree(StandalonePage *record) {
    page_node_destroy(&record->page);
    layer_node_destroy(&record->layer);
    item_node_destroy(&record->item);
    state_node_destroy(&record->state);
}

rt_status make_tree(StandalonePage *record, Allocator *allocator) {
    page_node_create(&record->page, allocator);
    layer_node_create(&record->layer, allocator);
    item_node_create(&record->item, allocator);
    state_node_create(&record->state, allocator);
    rt_status status = page_node_set_child_count(&record->page, 1);
    if (status == STATUS_OK) {
        status = layer_node_set_child_count(&record->layer, 1);
    }
    if (status == STATUS_OK) {
        status = item_node_set_part_count(&record->item, 1);
    }
    if (status != STATUS_OK) {
        return status;
    }
    node_addref(RT_NODE(&record->page));
    status = page_node_set_child(&record->page, 0, RT_NODE(&record->layer));
    if (status == STATUS_OK) {
        status = layer_node_set_child(&record->layer, 0, RT_NODE(&record->item));
    }
    if (status == STATUS_OK) {
        status = item_node_set_part(&record->item, 0, RT_NODE(&record->state));
    }
    return status;
}

// The part's timelines (shared), rows and cells (copied with their times
// and flags) into copy.
rt_status copy_part(StateNode *copy, StateNode *part) {
    const uint32_t children = part->children.count;
    rt_status status = state_node_set_child_count(copy, children);
    for (uint32_t i = 0; status == STATUS_OK && i < children && part->children.slots != nullptr; ++i) {
        status = state_node_set_child(copy, i, part->children.slots[i]);
    }
    if (status == STATUS_OK) {
        status = state_node_set_row_count(copy, part->row_count);
    }
    if (status != STATUS_OK) {
        return status;
    }
    copy->current_row = part->current_row;
    // A row holds at most STATE_CELL_MAX cells, so one local array serves
    // every row.
    uint32_t indices[STATE_CELL_MAX];
    for (uint32_t row = 0; row < part->row_count; ++row) {
        const uint32_t n = state_node_cell_count(part, row);
        for (uint32_t c = 0; c < n; ++c) {
            indices[c] = state_node_cell_child(part, row, c);
        }
        status = state_node_set_cells(copy, row, n, indices);
        for (uint32_t c = 0; status == STATUS_OK && c < n; ++c) {
            status = state_node_set_cell_time(copy, row, c, state_node_cell_time(part, row, c));
            status |=
                state_node_set_cell_flags(copy, row, c, static_cast<uint32_t>(state_node_cell_flags(part, row, c)));
        }
        if (status != STATUS_OK) {
            return status;
        }
    }
    return STATUS_OK;
}

// The current page's geometry from its page values, else the display's
// origin and clip, else the fallback box.
PartRect initial_rect(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    PartRect rect{};
    rect.kind = PART_SPEC_RECT;
    const int32_t page = engine_current_page(handle);
    static constexpr uint32_t kOrder[] = {1, 2, 7, 6, 5, 8};
    uint32_t value[9] = {};
    bool read = page >= 0;
    for (uint32_t number : kOrder) {
        read = read && names_pq_value(instance, static_cast<uint32_t>(page), number, &value[number]) == STATUS_OK;
    }
    if (read) {
        rect.origin_x = static_cast<int32_t>(value[1]);
        rect.origin_y = static_cast<int32_t>(value[2]);
        rect.x = static_cast<int32_t>(value[7]);
        rect.y = static_cast<int32_t>(value[5]);
        rect.width = static_cast<int32_t>(value[6] - value[7]);
        rect.height = static_cast<int32_t>(value[8] - value[5]);
        return rect;
    }
    const ImageRec *display = instance->gfx_ref != nullptr ? &instance->gfx_ref->surface : nullptr;
    if (display != nullptr && display->pixels != nullptr) {
        rect.origin_x = display->origin_x;
        rect.origin_y = display->origin_y;
        rect.x = display->clip_x;
        rect.y = display->clip_y;
        rect.width = display->clip_w;
        rect.height = display->clip_h;
        return rect;
    }
    rect.width = kFallbackWidth;
    rect.height = kFallbackHeight;
    return rect;
}

}  // namespace

StandalonePageSlot standalone_page_create(EngineHandle handle, Allocator *allocator, StandalonePageSlot slot,
                                          StateNode *part) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || part == nullptr) {
        return nullptr;
    }
    if (allocator == nullptr) {
        allocator = instance->allocator;
    }
    void *holder = nullptr;
    if (slot == nullptr) {
        holder = rt::heap_alloc(allocator, sizeof(StandalonePage *));
        if (holder == nullptr) {
            return nullptr;
        }
        slot = static_cast<StandalonePageSlot>(holder);
    }
    *slot = nullptr;
    auto *record = static_cast<StandalonePage *>(rt::heap_alloc(allocator, sizeof(StandalonePage)));
    if (record == nullptr) {
        rt::heap_free(allocator, holder);
        return nullptr;
    }
    mem_fill(record, 0, sizeof(StandalonePage));
    *slot = record;
    rt_status status = make_tree(record, allocator);
    if (status == STATUS_OK) {
        status = copy_part(&record->state, part);
    }
    if (status == STATUS_OK) {
        const PartRect rect = initial_rect(handle);
        status = item_node_write_rect(&record->item, 0, &rect);
    }
    if (status != STATUS_OK) {
        destroy_tree(record);
        rt::heap_free(allocator, record);
        *slot = nullptr;
        rt::heap_free(allocator, holder);
        return nullptr;
    }
    node_addref(RT_NODE(part));
    record->part = part;
    record->allocator = allocator;
    record->holder = holder;
    return slot;
}

void standalone_page_destroy(EngineHandle handle, StandalonePageSlot slot) {
    StandalonePage *record = record_of(handle, slot);
    rt::EngineGuard guard(handle);
    // From inside the engine the page may be the one a frame is walking.
    if (record == nullptr || !guard.outermost()) {
        return;
    }
    // The source part may go with the record, and with it what a kept
    // display list shows.
    rt::engine_drop_display_list(guard.instance());
    destroy_tree(record);
    if (record->part != nullptr) {
        node_release(RT_NODE(record->part));
        record->part = nullptr;
    }
    Allocator *allocator = record->allocator;
    void *holder = record->holder;
    // A caller's slot is emptied too, so that a second destroy through it
    // finds nothing instead of a freed record.
    *slot = nullptr;
    rt::heap_free(allocator, record);
    rt::heap_free(allocator, holder);
}

rt_status standalone_page_set_rect(EngineHandle handle, StandalonePageSlot slot, const PartRect *rect) {
    StandalonePage *record = record_of(handle, slot);
    if (record == nullptr || rect == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return item_node_write_rect(&record->item, 0, rect);
}

rt_status engine_render_standalone_page(EngineHandle handle, StandalonePageSlot slot, int32_t time) {
    StandalonePage *record = record_of(handle, slot);
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    // It runs a frame, and swapping the page under a step or frame in
    // progress would pull the nodes it walks out from under it.
    if (record == nullptr || !guard.outermost()) {
        return STATUS_BAD_ARGUMENT;
    }
    PlayerRec *player = instance->player_ref;
    RootNode *root = player != nullptr ? player->root : nullptr;
    if (root == nullptr) {
        return STATUS_BAD_DATA;
    }
    const uint32_t index = player->page;
    NodeHeader *old =
        index < root->children.count && root->children.slots != nullptr ? root->children.slots[index] : nullptr;
    // Both stay alive across the step whatever it does to the player.
    node_addref(RT_NODE(root));
    node_addref(old);
    rt_status status = root_node_set_child(root, index, RT_NODE(&record->page));
    if (status == STATUS_OK) {
        if (time == -1) {
            status = rt::engine_step(handle, 0, rt::STEP_SEEK, 0);
        } else if (time != 0) {
            status = rt::engine_step(handle, time, rt::STEP_ADVANCE, 0);
        }
        if (status == STATUS_OK) {
            player->flags |= PLAYER_DEFER_DRAW;
            status = rt::engine_idle_tick(instance);
        }
        status |= root_node_set_child(root, index, old);
    }
    node_release(old);
    node_release(RT_NODE(root));
    return status;
}
