/*
 * Keeps the player's display list, a singly linked chain of nodes taken from a pool that is reused
 * once the list is empty. A node is taken with display_list_alloc_node, given position and clip by
 * display_list_place_node, shifted by display_list_apply_anchor and linked by display_list_insert,
 * which orders by ascending depth. The pool index moves on at linking, not at allocation, so a
 * node that is never linked is simply handed out again. List ends, node count and pool belong to
 * the PlayerRec; the index sits in a word just before the pool entries.
 */
#include "graphics/display_list.h"

#include "engine/heap.h"
#include "graphics/image.h"

namespace {

// Adds in unsigned arithmetic because signed overflow is undefined: 0x7FFFFFFF + 1 wraps to the
// most negative value.
int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536.
int16_t low16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}

// The pool's block: one word holding the index of the entry handed out
// next (pool_next in the header), then the pool_size entries PlayerRec.pool
// points at. The player record has no field for the index.
struct PoolHead {
    // Pointer-sized, so that the entries behind it stay aligned and the size check below holds.
    uintptr_t next;
};
static_assert(sizeof(PoolHead) == sizeof(DisplayNode *), "the entries follow the head without a gap");

// The pool must be non-null and come from make_pool, since this steps back to the word in front of
// it.
PoolHead *pool_head(DisplayNode **pool) {
    return reinterpret_cast<PoolHead *>(pool) - 1;
}

uint32_t pool_next(const PlayerRec *player) {
    return player->pool != nullptr ? static_cast<uint32_t>(pool_head(player->pool)->next) : 0;
}

void set_pool_next(PlayerRec *player, uint32_t next) {
    if (player->pool != nullptr) {
        pool_head(player->pool)->next = next;
    }
}

// Frees pool[from .. to) and the pool's block.
void free_nodes(Allocator *allocator, DisplayNode **pool, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
        rt::heap_free(allocator, pool[i]);
    }
    // The allocation began at the head, so the head and not pool is the address to free.
    rt::heap_free(allocator, pool_head(pool));
}

// A pool of size entries whose first keep entries are copied from old and
// whose others hold new nodes, handing out entry next first; null when any
// allocation fails, with everything it made freed.
DisplayNode **make_pool(Allocator *allocator, DisplayNode **old, uint32_t keep, uint32_t size, uint32_t next) {
    // The extra element is the head word; adding it in 64 bits keeps the largest 32-bit size from
    // wrapping to 0.
    auto *head = static_cast<PoolHead *>(
        rt::heap_alloc_array(allocator, static_cast<uint64_t>(size) + 1, sizeof(DisplayNode *)));
    if (head == nullptr) {
        return nullptr;
    }
    head->next = next;
    auto **pool = reinterpret_cast<DisplayNode **>(head + 1);
    // With keep 0 the old array is never read and may be null.
    for (uint32_t i = 0; i < keep; ++i) {
        pool[i] = old[i];
    }
    for (uint32_t i = keep; i < size; ++i) {
        pool[i] = static_cast<DisplayNode *>(rt::heap_alloc(allocator, sizeof(DisplayNode)));
        if (pool[i] == nullptr) {
            // Entries below keep still belong to the old pool, so only the new nodes from keep up
            // to i are freed and the caller's pool stays usable.
            free_nodes(allocator, pool, keep, i);
            return nullptr;
        }
    }
    return pool;
}

// One more node in the list; when it is the entry handed out next, the
// next one is handed out after it.
void count_linked(PlayerRec *player, DisplayNode *node) {
    player->node_count += 1;
    const uint32_t next = pool_next(player);
    // A node that did not come from the current pool position leaves the index alone.
    if (next < player->pool_size && player->pool[next] == node) {
        set_pool_next(player, next + 1);
    }
}

// One half of the placement: the node's position along one axis and the
// clip span [max (box, start), min (box end, start + extent)).
bool place_axis(int32_t origin, int32_t offset, int32_t clip_offset, uint32_t clip_extent, int32_t box,
                int32_t box_extent, int32_t *position, int32_t *clip, int32_t *clip_size) {
    *position = add32(origin, offset);
    // Example: origin 10, offset 5, clip offset 0 and extent 20 give the span 15 to 35; a box from
    // 0 to 30 cuts it to clip 15, size 15.
    int32_t start = add32(*position, clip_offset);
    int32_t end = add32(start, static_cast<int32_t>(clip_extent));
    int32_t low = box > start ? box : start;
    int32_t box_end = add32(box, box_extent);
    int32_t high = box_end < end ? box_end : end;
    *clip = low;
    *clip_size = sub32(high, low);
    // Spans that merely touch give size 0 and count as invisible.
    return *clip_size > 0;
}

}  // namespace

// Empties the list and makes sure of a pool of at least cell_count entries. A large enough pool is
// kept with its nodes; a smaller one is freed and rebuilt, and if that fails the player is left
// without a pool.
rt_status display_list_reset_pool(PlayerRec *player) {
    if (player == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    player->node_count = 0;
    set_pool_next(player, 0);
    player->list_head = nullptr;
    player->list_tail = nullptr;
    if (player->pool != nullptr && player->pool_size >= player->cell_count) {
        return STATUS_OK;
    }
    if (player->pool != nullptr) {
        free_nodes(player->allocator, player->pool, 0, player->pool_size);
    }
    player->pool = nullptr;
    player->pool_size = 0;
    // Reached without a pool only, as any existing pool already satisfies a count of 0.
    if (player->cell_count == 0) {
        return STATUS_OK;
    }
    if (player->cell_count < DISPLAY_POOL_MIN) {
        player->cell_count = DISPLAY_POOL_MIN;
    }
    DisplayNode **pool = make_pool(player->allocator, nullptr, 0, player->cell_count, 0);
    if (pool == nullptr) {
        return STATUS_NO_MEMORY;
    }
    player->pool = pool;
    player->pool_size = player->cell_count;
    return STATUS_OK;
}

void display_list_drop(PlayerRec *player) {
    if (player == nullptr) {
        return;
    }
    // An empty list frees every pool entry again (display_list_alloc_node).
    player->node_count = 0;
    player->list_head = nullptr;
    player->list_tail = nullptr;
}

// Peeks at the next free entry without claiming it: two calls with no linking between them return
// the same node. A reused node still holds its old field values. Null means that memory or the
// 32-bit size ran out.
DisplayNode *display_list_alloc_node(PlayerRec *player) {
    if (player == nullptr) {
        return nullptr;
    }
    if (player->pool == nullptr) {
        player->cell_count = DISPLAY_POOL_MIN;
        if (display_list_reset_pool(player) != STATUS_OK) {
            return nullptr;
        }
    }
    // Every entry is free again once the list is empty.
    if (player->node_count == 0) {
        // The count also falls as frame_handler_render consumes nodes, but entries of consumed
        // nodes are not reused until the whole list is empty.
        set_pool_next(player, 0);
    }
    const uint32_t next = pool_next(player);
    if (next >= player->pool_size) {
        uint64_t size = static_cast<uint64_t>(next) + DISPLAY_POOL_GROWTH;
        if (size > UINT32_MAX) {
            return nullptr;
        }
        // Only the array of pointers is replaced; the nodes keep their addresses, so those already
        // linked stay valid.
        DisplayNode **pool =
            make_pool(player->allocator, player->pool, player->pool_size, static_cast<uint32_t>(size), next);
        if (pool == nullptr) {
            return nullptr;
        }
        // Frees the old block alone, because its nodes now belong to the new pool.
        rt::heap_free(player->allocator, pool_head(player->pool));
        player->pool = pool;
        player->pool_size = static_cast<uint32_t>(size);
    }
    return player->pool[next];
}

namespace rt {

uint32_t display_list_pool_next(const PlayerRec *player) {
    return player != nullptr ? pool_next(player) : 0;
}

void display_list_free_pool(PlayerRec *player) {
    if (player == nullptr || player->allocator == nullptr || player->pool == nullptr) {
        return;
    }
    free_nodes(player->allocator, player->pool, 0, player->pool_size);
    player->pool = nullptr;
    player->pool_size = 0;
}

}  // namespace rt

rt_status display_list_append(PlayerRec *player, DisplayNode *node) {
    if (player == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    node->next = nullptr;
    // Either end being null starts a new list.
    if (player->list_tail == nullptr || player->list_head == nullptr) {
        player->list_head = node;
    } else {
        player->list_tail->next = node;
    }
    player->list_tail = node;
    count_linked(player, node);
    return STATUS_OK;
}

rt_status display_list_prepend(PlayerRec *player, DisplayNode *node) {
    if (player == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    node->next = player->list_head;
    player->list_head = node;
    if (player->list_tail == nullptr) {
        player->list_tail = node;
    }
    count_linked(player, node);
    return STATUS_OK;
}

// Nodes of equal depth keep their order of insertion: a 3 added to depths 1, 3, 5 lands between 3
// and 5. The tag is stamped here, not by append or prepend.
rt_status display_list_insert(PlayerRec *player, DisplayNode *node) {
    if (player == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    node->tag = player->display_tag;
    DisplayNode *head = player->list_head;
    // Testing the tail first spares the walk when nodes arrive in depth order.
    if (head == nullptr || player->list_tail->depth <= node->depth) {
        return display_list_append(player, node);
    }
    if (node->depth < head->depth) {
        return display_list_prepend(player, node);
    }
    // The tail is deeper than the node, so the walk ends before it.
    DisplayNode *at = head;
    while (at->next != nullptr && at->next->depth <= node->depth) {
        at = at->next;
    }
    node->next = at->next;
    at->next = node;
    // The node went in before the tail, so list_tail needs no update.
    count_linked(player, node);
    return STATUS_OK;
}

// Answers 1 when the clipped area is empty on either axis, and the node is then untouched because
// it is written after both tests.
int display_list_place_node(const PartRect *parent, const ElementAttrInfo *attr, DisplayNode *node) {
    if (parent == nullptr || attr == nullptr || node == nullptr) {
        return 1;
    }
    // A quarter turn swaps width and height, so each axis takes the other's clip extent.
    const bool turned = (attr->flags & IMG_ROTATE_90) != 0;
    int32_t x, y, clip_x, clip_y, clip_w, clip_h;
    if (!place_axis(parent->origin_x, attr->x, attr->clip_x, turned ? attr->clip_height : attr->clip_width, parent->x,
                    parent->width, &x, &clip_x, &clip_w)) {
        return 1;
    }
    if (!place_axis(parent->origin_y, attr->y, attr->clip_y, turned ? attr->clip_width : attr->clip_height, parent->y,
                    parent->height, &y, &clip_y, &clip_h)) {
        return 1;
    }
    node->x = low16(x);
    node->y = low16(y);
    node->clip_x = low16(clip_x);
    node->clip_y = low16(clip_y);
    node->clip_w = static_cast<uint16_t>(clip_w);
    node->clip_h = static_cast<uint16_t>(clip_h);
    node->colour1 = attr->colour1;
    node->colour2 = attr->colour2;
    // The sum is cut to 16 signed bits, and that value is what the list is sorted by.
    node->depth = low16(add32(parent->z, attr->layer));
    node->scale_x = low16(attr->scale_x);
    node->scale_y = low16(attr->scale_y);
    node->angle = low16(attr->angle);
    return 0;
}

// Reads the anchor bits from node->flags, which display_list_place_node does not set, so they must
// be filled in first. Only the position moves; the clip stays.
void display_list_apply_anchor(DisplayNode *node, uint32_t width, uint32_t height) {
    if (node == nullptr) {
        return;
    }
    int32_t x = node->x;
    int32_t y = node->y;
    switch (node->flags & 0x3u) {
        case ANCHOR_LEFT:
            break;
        case ANCHOR_RIGHT:
            x = sub32(x, static_cast<int32_t>(width));
            break;
        // Any other horizontal bits centre the node, the half rounding down: x 100 with width 51
        // becomes 75.
        default:
            x = sub32(x, static_cast<int32_t>(width / 2));
            break;
    }
    switch (node->flags & 0xCu) {
        case ANCHOR_TOP:
            break;
        case ANCHOR_BOTTOM:
            y = sub32(y, static_cast<int32_t>(height));
            break;
        default:
            y = sub32(y, static_cast<int32_t>(height / 2));
            break;
    }
    node->x = low16(x);
    node->y = low16(y);
}
