/*
 * Gives rendering an idle step and an element query for as long as a ScopedRenderStandIns lives.
 * Its constructor installs the two functions and keeps what was installed before; its destructor
 * puts that back, so nested scopes must end in reverse order. The query counts, allocates,
 * collects and then filters, and the caller owns the array it gets.
 */
#include "support/render_stand_ins.h"

#include "runtime.h"

namespace testkit {

namespace {

const rt::RenderStandIns kStandIns = {stand_in_idle, stand_in_collect_elements};

}  // namespace

rt_status stand_in_idle(EngineHandle handle) {
    EngineInstance *instance = handle != nullptr ? *handle : nullptr;
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (instance->play_state == PLAY_STOPPED) {
        return STATUS_OK;
    }
    return player_step(instance->player_ref);
}

ElementNode **stand_in_collect_elements(EngineHandle handle, TableNode *table, int32_t page, uint32_t id_mask,
                                        uint32_t element_id, uint32_t element_kind, uint32_t *count,
                                        rt_status *status) {
    EngineInstance *instance = handle != nullptr ? *handle : nullptr;
    if (status == nullptr) {
        return nullptr;
    }
    if (instance == nullptr || count == nullptr || table == nullptr) {
        *status = STATUS_BAD_ARGUMENT;
        return nullptr;
    }
    *count = 0;
    // Groups are keyed page + 1, so player page 2 looks up key 3; with no current page, -2 falls
    // into the range check below.
    if (page == -1) {
        PlayerRec *player = instance->player_ref;
        page = player_current_page(player) != nullptr ? static_cast<int32_t>(player->page) + 1 : -2;
    }
    if (page < 0) {
        *status = STATUS_RANGE;
        return nullptr;
    }
    const uint32_t key = static_cast<uint32_t>(page);
    const uint32_t n = table_node_count_nodes(table, key, NODE_ELEMENT, id_mask);
    if (n == 0) {
        *status = STATUS_NOT_FOUND;
        return nullptr;
    }
    Allocator *allocator = instance->allocator;
    auto **nodes = static_cast<NodeHeader **>(allocator->ops->alloc(allocator, n * sizeof(NodeHeader *)));
    if (nodes == nullptr) {
        *status = STATUS_NO_MEMORY;
        return nullptr;
    }
    // The array was sized by the count, so a different number collected means the two walks
    // disagree and the array is given up.
    if (table_node_collect_nodes(table, key, NODE_ELEMENT, id_mask, n, nodes) != n) {
        allocator->ops->free(allocator, nodes);
        *status = STATUS_MISSING;
        return nullptr;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if ((element_kind == 0 || nodes[i]->kind == element_kind) && (element_id == 0 || nodes[i]->id == element_id)) {
            // Packed in place: kept never passes i, so no entry is overwritten before it is read.
            // If 3 nodes are collected and the second is refused, count is 2 and the third slot is
            // left over.
            nodes[kept++] = nodes[i];
        }
    }
    if (kept == 0) {
        allocator->ops->free(allocator, nodes);
        *status = STATUS_NOT_FOUND;
        return nullptr;
    }
    *count = kept;
    *status = STATUS_OK;
    return reinterpret_cast<ElementNode **>(nodes);
}

ScopedRenderStandIns::ScopedRenderStandIns() : before_(rt::render_forward_stand_ins(&kStandIns)) {}

ScopedRenderStandIns::~ScopedRenderStandIns() {
    rt::render_forward_stand_ins(before_);
}

}  // namespace testkit
