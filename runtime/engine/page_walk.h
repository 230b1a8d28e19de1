// Walking the current page: its layers, a layer's items, an item's parts,
// a part's current row and cells, and the timelines the cells play. Every
// child is taken through its type, so a slot that content filled with a node
// of another type reads as empty. Indices are checked against the counts
// before each read, so a walk records no sticky errors of its own, and
// counts are read afresh at every step, so a callback that changes a list
// ends or shortens the walk instead of sending it past the list. Internal
// to the runtime.
#ifndef RT_ENGINE_PAGE_WALK_H
#define RT_ENGINE_PAGE_WALK_H

#include "engine/containers.h"
#include "engine/item_node.h"
#include "engine/layer_node.h"
#include "engine/node_internal.h"
#include "engine/state_node.h"
#include "engine/timeline_node.h"

namespace rt {

// One reference on a node for the length of a scope. A walk that calls out
// holds the page and the layer or item it is in, so that a callback which
// drops them from their lists cannot free them under the walk.
class NodeHold {
public:
    explicit NodeHold(void *node) : node_(static_cast<NodeHeader *>(node)) {
        if (node_ != nullptr) {
            node_addref(node_);
        }
    }
    ~NodeHold() {
        if (node_ != nullptr) {
            node_release(node_);
        }
    }
    NodeHold(const NodeHold &) = delete;
    NodeHold &operator=(const NodeHold &) = delete;

private:
    NodeHeader *node_;
};

// Slot i of a list as a node of type T; null past the count, for an empty
// slot or for another type.
template <class T>
T *list_child_as(const ChildList &list, uint32_t i) {
    if (i >= list.count || list.slots == nullptr) {
        return nullptr;
    }
    return node_cast<T>(list.slots[i]);
}

inline LayerNode *page_layer(const PageNode *page, uint32_t i) {
    return list_child_as<LayerNode>(page->children, i);
}

// Whether the walks look into the layer at all: it has items and an array.
inline bool layer_has_items(const LayerNode *layer) {
    return layer->items.count != 0 && layer->items.slots != nullptr;
}

inline ItemNode *layer_item(const LayerNode *layer, uint32_t i) {
    return list_child_as<ItemNode>(layer->items, i);
}

inline uint32_t item_part_count(const ItemNode *item) {
    return item->parts != nullptr ? item->part_count : 0;
}

inline StateNode *item_part(const ItemNode *item, uint32_t i) {
    return i < item_part_count(item) ? node_cast<StateNode>(item->parts[i]) : nullptr;
}

// The part's current row when it is in play: taken as unsigned below the
// row count. A row left beyond the count (after the count dropped, or
// written by a state action) plays nothing.
inline bool part_row_in_play(const StateNode *part, uint32_t *row) {
    *row = static_cast<uint32_t>(state_node_current_row(part));
    return *row < part->row_count && part->cell_counts != nullptr;
}

inline uint32_t row_cell_count(const StateNode *part, uint32_t row) {
    return row < part->row_count && part->cell_counts != nullptr ? part->cell_counts[row] : 0;
}

// Writes a part's current row as it is, without the row-count check of
// state_node_set_current_row: state actions of content may name any row.
inline void state_node_set_current_row_raw(StateNode *part, uint32_t row) {
    part->current_row = static_cast<uint8_t>(row);
}

// The TimelineNode cell j of the row plays, or null.
inline TimelineNode *cell_timeline(const StateNode *part, uint32_t row, uint32_t cell) {
    if (cell >= row_cell_count(part, row) || part->cell_children == nullptr || part->cell_children[row] == nullptr) {
        return nullptr;
    }
    return list_child_as<TimelineNode>(part->children, part->cell_children[row][cell]);
}

}  // namespace rt

#endif
