#include "engine/engine_parts.h"

#include "engine/engine_internal.h"
#include "engine/engine_queries.h"
#include "engine/engine_render.h"
#include "engine/layer_node.h"
#include "engine/state_node.h"

namespace {

using rt::engine_of;
using rt::list_child;

// The key-queue event that moves the focus by the content's own rules.
constexpr EventId kFocusByKeyEvent = 0x40011F00u;

uint32_t part_id(const StateNode *part) {
    return part->header.id & 0xFFFFu;
}

bool addressable(const StateNode *part) {
    return part_id(part) >= ENGINE_PART_ID_MIN;
}

StateNode *part_at(const ItemNode *item, uint32_t slot) {
    return slot < item->part_count && item->parts != nullptr ? rt::node_cast<StateNode>(item->parts[slot]) : nullptr;
}

// Whether a part is a widget of a kind the mask selects; mask 0 takes every
// part with rows, a non-zero mask only the three widget shapes.
bool selected(const StateNode *part, uint32_t kinds) {
    switch (part->row_count) {
        case 0:
            return false;
        case 5:
            return kinds == 0 || (kinds & ENGINE_PARTS_5_ROWS) != 0;
        case 6:
            return kinds == 0 || (kinds & ENGINE_PARTS_6_ROWS) != 0;
        case 8:
            return kinds == 0 || (kinds & ENGINE_PARTS_8_ROWS) != 0;
        default:
            return kinds == 0;
    }
}

// The widgets whose row carries the focus flag; rows outside a widget's
// rows carry none.
bool focused(const StateNode *part) {
    const int row = state_node_current_row(part);
    if (part->row_count == 5) {
        return row == 1 || row == 2 || row == 4;
    }
    return part->row_count == 8 && row >= 0 && row < 8 && (row & 1) != 0;
}

LayerNode *page_layer(EngineInstance *instance, uint32_t index) {
    RootNode *root = instance->player_ref != nullptr ? instance->player_ref->root : nullptr;
    PageNode *page = root != nullptr ? list_child<PageNode>(root->children, index) : nullptr;
    return page != nullptr ? list_child<LayerNode>(page->children, 0) : nullptr;
}

ItemNode *layer_item(LayerNode *layer) {
    return layer != nullptr ? list_child<ItemNode>(layer->items, 0) : nullptr;
}

// The item whose parts a page argument addresses (the handle is known to
// hold an instance).
rt_status page_parts(EngineHandle handle, int32_t page, ItemNode **item) {
    uint32_t index = 0;
    const rt_status status = rt::engine_page_index(handle, page, &index);
    if (status != STATUS_OK) {
        return status;
    }
    *item = layer_item(page_layer(engine_of(handle), index));
    return *item != nullptr ? STATUS_OK : STATUS_BAD_ARGUMENT;
}

// Queues the focus event of the first addressable part matching id's low
// 16 bits: its slot + 1 rides in the event's low byte.
rt_status queue_focus(LayerNode *layer, int32_t id) {
    ItemNode *item = layer_item(layer);
    if (item == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const uint32_t wanted = static_cast<uint32_t>(id) & 0xFFFFu;
    for (uint32_t slot = 0; slot < item->part_count; ++slot) {
        StateNode *part = part_at(item, slot);
        if (part != nullptr && addressable(part) && part_id(part) == wanted) {
            return layer_node_queue_push(layer, EVENT_WIDGET_FOCUS | ((slot + 1) & 0xFFu));
        }
    }
    return STATUS_NOT_FOUND;
}

// The checks both widget operations make, then the page index.
rt_status widget_target(EngineHandle handle, int32_t page, uint32_t mask, uint32_t *index) {
    if (engine_of(handle) == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (mask == 0) {
        return STATUS_RANGE;
    }
    const rt_status status = rt::engine_page_index(handle, page, index);
    if (status != STATUS_OK) {
        return status;
    }
    return engine_of(handle)->table_3 != nullptr ? STATUS_OK : STATUS_BAD_ARGUMENT;
}

// The checks both rectangle operations make, then the slot of the first
// part with rows whose id is id, compared as a whole 32-bit value.
rt_status rect_target(EngineHandle handle, int32_t page, int32_t id, const PartRect *rect, ItemNode **item,
                      uint32_t *slot) {
    if (engine_of(handle) == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (id == 0) {
        return STATUS_RANGE;
    }
    if (rect == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const rt_status status = page_parts(handle, page, item);
    if (status != STATUS_OK) {
        return status;
    }
    for (uint32_t i = 0; i < (*item)->part_count; ++i) {
        StateNode *part = part_at(*item, i);
        if (part != nullptr && part->row_count != 0 && addressable(part) &&
            part_id(part) == static_cast<uint32_t>(id)) {
            *slot = i;
            return STATUS_OK;
        }
    }
    return STATUS_NOT_FOUND;
}

// Marks a page box, moved by the display origin, for the coming draw.
void invalidate(EngineHandle handle, const ImageRec &origin, int32_t x, int32_t y, int32_t width, int32_t height) {
    ImageRec area{};
    area.origin_x = origin.origin_x;
    area.origin_y = origin.origin_y;
    area.clip_x = x;
    area.clip_y = y;
    area.clip_w = width;
    area.clip_h = height;
    dirty_invalidate(handle, &area, 0);
}

// The hit test's running choice. Boxes and distances are in 64 bits: a
// display origin near the limits of 32 bits must neither wrap a box nor
// let a far part win by overflow.
class HitSearch {
public:
    HitSearch(int32_t x, int32_t y, bool nearest)
        : x_(x), y_(y), nearest_(nearest), best_(nearest ? 0x7FFFFFFF : -2147483647) {}

    void offer(int32_t id, const PartRect &rect, int64_t origin_x, int64_t origin_y) {
        const bool hit_box = rect.kind == PART_SPEC_RECT_HIT;
        const int64_t width = hit_box ? rect.hit_width : rect.width;
        const int64_t height = hit_box ? rect.hit_height : rect.height;
        if (width <= 0 || height <= 0) {
            return;
        }
        const int64_t left = (hit_box ? rect.hit_x : rect.x) + origin_x;
        const int64_t top = (hit_box ? rect.hit_y : rect.y) + origin_y;
        const int64_t right = left + width - 1;
        const int64_t bottom = top + height - 1;
        const bool inside = left <= x_ && x_ <= right && top <= y_ && y_ <= bottom;
        if (inside) {
            // In nearest mode the first containing part wins over every
            // distance; after it, as in exact mode, only a higher z.
            if ((nearest_ && !contained_) || rect.z > best_) {
                contained_ = true;
                best_ = rect.z;
                result_ = id;
            }
            return;
        }
        if (!nearest_ || contained_) {
            return;
        }
        const int64_t dx = x_ < left ? left - x_ : x_ > right ? x_ - right : 0;
        const int64_t dy = y_ < top ? top - y_ : y_ > bottom ? y_ - bottom : 0;
        // Beyond 0xFFFF on one axis the squared distance alone passes the
        // starting best, so such parts never win and the sum cannot overflow.
        if (dx > 0xFFFF || dy > 0xFFFF) {
            return;
        }
        const int64_t d = dx * dx + dy * dy;
        if (d < best_) {
            best_ = d;
            result_ = id;
        }
    }

    int32_t result() const { return result_; }

private:
    int64_t x_, y_;
    bool nearest_;
    bool contained_ = false;
    int64_t best_;  // the winner's z once a part contains the point, else its squared distance
    int32_t result_ = 0;
};

}  // namespace

int32_t engine_focused_part(EngineHandle handle, int32_t page, int32_t) {
    if (engine_of(handle) == nullptr) {
        return 0;
    }
    ItemNode *item = nullptr;
    if (page_parts(handle, page, &item) != STATUS_OK) {
        return 0;
    }
    for (uint32_t slot = 0; slot < item->part_count; ++slot) {
        StateNode *part = part_at(item, slot);
        if (part != nullptr && focused(part) && addressable(part)) {
            return static_cast<int32_t>(part_id(part));
        }
    }
    return 0;
}

rt_status engine_focus_part(EngineHandle handle, int32_t page, int32_t, int32_t id) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (page < -1) {
        return STATUS_RANGE;
    }
    // 1-based from here on; no current page makes -1 resolve to 0.
    const int64_t current = static_cast<int64_t>(engine_current_page(handle)) + 1;
    const int64_t number = page == -1 ? current : page;
    if (number == 0) {
        return STATUS_RANGE;
    }
    if (id == -1) {
        if (number != current) {
            return STATUS_RANGE;
        }
        return engine_post_event(handle, kFocusByKeyEvent);
    }
    PlayerRec *player = instance->player_ref;
    if (player == nullptr || player->root == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (id == 0 && (player->flags & PLAYER_CONTENT_V104) == 0) {
        return STATUS_UNSUPPORTED;
    }
    LayerNode *layer = page_layer(instance, static_cast<uint32_t>(number - 1));
    if (layer == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    rt_status status = layer_node_queue_push(layer, EVENT_WIDGET_UNFOCUS);
    if (status != STATUS_OK || id == 0) {
        return status;
    }
    status = queue_focus(layer, id);
    if (status != STATUS_OK) {
        // An unfocus without its focus would leave the page with none.
        layer_node_queue_drop_last(layer, EVENT_QUEUE_CONTENT);
    }
    return status;
}

rt_status engine_set_widget_state(EngineHandle handle, int32_t page, int32_t id, uint32_t mask, uint32_t values) {
    // The state changes are posted: the event sink hears of them.
    rt::EngineGuard guard(handle);
    uint32_t index = 0;
    const rt_status status = widget_target(handle, page, mask, &index);
    if (status != STATUS_OK) {
        return status;
    }
    return widget_set_state(handle, engine_of(handle)->table_3, index, static_cast<uint32_t>(id),
                            rt::engine_widget_request(mask, values));
}

uint32_t engine_get_widget_state(EngineHandle handle, int32_t page, int32_t id, uint32_t mask) {
    uint32_t index = 0;
    uint32_t flags = 0;
    if (widget_target(handle, page, mask, &index) != STATUS_OK ||
        widget_get_state(engine_of(handle)->table_3, index, static_cast<uint32_t>(id), &flags) != STATUS_OK) {
        return 0;
    }
    return rt::engine_widget_bits(flags, mask);
}

rt_status engine_list_parts(EngineHandle handle, int32_t page, uint32_t kinds, uint32_t capacity, uint32_t *count,
                            int32_t *ids) {
    if (engine_of(handle) == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (capacity == 0) {
        return STATUS_RANGE;
    }
    if (count == nullptr || ids == nullptr) {
        return STATUS_NULL_OUTPUT;
    }
    *count = 0;
    ItemNode *item = nullptr;
    const rt_status status = page_parts(handle, page, &item);
    if (status != STATUS_OK) {
        return status;
    }
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < item->part_count && n < capacity; ++slot) {
        StateNode *part = part_at(item, slot);
        if (part == nullptr || !selected(part, kinds) || !addressable(part)) {
            continue;
        }
        const int32_t id = static_cast<int32_t>(part_id(part));
        bool listed = false;
        for (uint32_t i = 0; i < n && !listed; ++i) {
            listed = ids[i] == id;
        }
        if (!listed) {
            ids[n++] = id;
        }
    }
    *count = n;
    return STATUS_OK;
}

rt_status engine_get_part_rect(EngineHandle handle, int32_t page, int32_t id, PartRect *rect) {
    if (rect != nullptr) {
        *rect = PartRect{};
    }
    ItemNode *item = nullptr;
    uint32_t slot = 0;
    const rt_status status = rect_target(handle, page, id, rect, &item, &slot);
    return status != STATUS_OK ? status : item_node_read_rect(item, slot, rect);
}

rt_status engine_set_part_rect(EngineHandle handle, int32_t page, int32_t id, const PartRect *rect) {
    ItemNode *item = nullptr;
    uint32_t slot = 0;
    const rt_status status = rect_target(handle, page, id, rect, &item, &slot);
    if (status != STATUS_OK) {
        return status;
    }
    PartRect old{};
    const bool had_box = item_node_read_rect(item, slot, &old) == STATUS_OK;
    ImageRec display{};
    engine_get_display(handle, &display);
    if (had_box) {
        invalidate(handle, display, old.x, old.y, old.width, old.height);
    }
    invalidate(handle, display, rect->x, rect->y, rect->width, rect->height);
    return item_node_write_rect(item, slot, rect);
}

int32_t engine_hit_test(EngineHandle handle, int32_t page, uint32_t kinds, int32_t x, int32_t y, int32_t nearest) {
    ImageRec display{};
    int32_t ids[ENGINE_HIT_TEST_MAX];
    uint32_t count = 0;
    if (engine_get_display(handle, &display) != STATUS_OK ||
        engine_list_parts(handle, page, kinds, ENGINE_HIT_TEST_MAX, &count, ids) != STATUS_OK) {
        return 0;
    }
    HitSearch search(x, y, nearest != 0);
    for (uint32_t i = 0; i < count; ++i) {
        PartRect rect;
        if (engine_get_part_rect(handle, page, ids[i], &rect) == STATUS_OK) {
            search.offer(ids[i], rect, display.origin_x, display.origin_y);
        }
    }
    return search.result();
}

rt_status engine_get_display(EngineHandle handle, ImageRec *image) {
    EngineInstance *instance = engine_of(handle);
    if (image == nullptr || instance == nullptr || instance->player_ref == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // Without a graphics context the caller still gets a defined descriptor:
    // no pixels, no size, origin (0, 0).
    const ImageRec none{};
    const GfxContext *gfx = instance->player_ref->gfx;
    image_copy_desc(image, gfx != nullptr ? &gfx->surface : &none);
    return STATUS_OK;
}
