// Element items: resources added to and attached to the elements of a page,
// element kinds changed, and kind-2048 items played.

#include "engine/engine_items.h"

#include "engine/engine_internal.h"
#include "engine/engine_tables.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "engine/page_walk.h"
#include "graphics/display_draw.h"

namespace {

// Id filter that collect passes for every lookup; only the page, the element kind and the element
// id narrow the match.
constexpr uint32_t kAllIds = 0xFFFFFFFFu;
constexpr uint16_t kPlayFirst = 0xC101;
constexpr uint16_t kPlaySecond = 0xC102;

// The elements table 6 holds for the arguments; *status says why there are
// none. The caller frees the array through the instance's allocator.
ElementNode **collect(EngineHandle handle, TableNode *table, int32_t page, uint32_t element_kind, uint32_t element_id,
                      uint32_t *count, rt_status *status) {
    // Not tested for null here: each caller has already refused a null instance.
    EngineInstance *instance = rt::engine_of(handle);
    // The collector takes the element id before the element kind, the reverse of this function's
    // own parameters; both are uint32_t, so the compiler would not notice a swap.
    ElementNode **elements =
        engine_collect_elements(handle, table, page, kAllIds, element_id, element_kind, count, status);
    // An empty match becomes a failure, so callers need only test the returned pointer: null
    // always comes with a non-zero status.
    if (*status == STATUS_OK && elements == nullptr) {
        *status = STATUS_NOT_FOUND;
    }
    if (*status != STATUS_OK) {
        // A failing lookup may still have left an array; it is freed here because the caller sees
        // only null.
        rt::heap_free(instance->allocator, elements);
        return nullptr;
    }
    return elements;
}

// The raw bytes the new node gets: a copy, the caller's block, or none.
// Null with *status set when a copy cannot be made.
uint8_t *item_bytes(Allocator *allocator, uint8_t copy, uint32_t size, uint8_t *bytes, rt_status *status) {
    *status = STATUS_OK;
    // Size and bytes count only together: a block with size 0, or a size of 64 with null bytes,
    // gives a node without raw data.
    if (size == 0 || bytes == nullptr) {
        if (copy == 0) {
            rt::heap_free(allocator, bytes);  // handed over, but nothing to keep
        }
        // Null with STATUS_OK: not a failure, so the caller has to judge by the status and not by
        // the pointer.
        return nullptr;
    }
    if (copy == 0) {
        // Ownership moves with the pointer: from here engine_add_item, and later the node, must
        // see that the block is freed.
        return bytes;
    }
    auto *block = static_cast<uint8_t *>(rt::heap_alloc(allocator, size));
    if (block == nullptr) {
        *status = STATUS_NO_MEMORY;
        return nullptr;
    }
    mem_copy(block, bytes, size);
    return block;
}

// Null stands for an empty slot in an element's child list and is simply not playable.
bool playable(const ResourceNode *child) {
    return child != nullptr && (child->header.kind == kPlayFirst || child->header.kind == kPlaySecond);
}

}  // namespace

namespace rt {

// Works through the elements in order and undoes its own work on the first refusal. If the element
// at index 2 refuses, the loop below empties index 1, then index 0, and leaves index 2 alone; a
// refusal at index 0 has nothing to undo.
rt_status elements_take_item(ElementNode *const *elements, uint32_t count, ResourceNode *node) {
    for (uint32_t i = 0; i < count; ++i) {
        // The node's kind is read at each use: a masked element may have
        // turned a plain PNG into one with alpha.
        rt_status status = engine_element_take_item(elements[i], node, resource_node_kind(node));
        if (status == STATUS_OK) {
            continue;
        }
        for (uint32_t j = i; j-- > 0;) {
            // A null item asks for removal, and the kind tells which class of child to empty, so
            // the node must still be alive here. The undo goes on even when one removal fails, its
            // status joining the refusal.
            status |= engine_element_take_item(elements[j], nullptr, resource_node_kind(node));
        }
        return status;
    }
    return STATUS_OK;
}

}  // namespace rt

rt_status engine_attach_to_elements(EngineHandle handle, TableNode *table, int32_t page, uint32_t element_kind,
                                    uint32_t element_id, ResourceNode *node) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    // Inside a frame the display list shows what the elements hold now.
    if (instance == nullptr || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    if (node == nullptr) {
        return STATUS_RANGE;
    }
    uint32_t count = 0;
    rt_status status = STATUS_OK;
    ElementNode **elements = collect(handle, table, page, element_kind, element_id, &count, &status);
    if (elements == nullptr) {
        return status;
    }
    rt::engine_drop_display_list(instance);
    status = rt::elements_take_item(elements, count, node);
    rt::heap_free(instance->allocator, elements);
    return status;
}

rt_status engine_add_item(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                          uint16_t item_kind, uint8_t copy, uint32_t size, uint8_t *bytes, ResourceNode **out_node) {
    if (out_node != nullptr) {
        *out_node = nullptr;
    }
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;  // nothing to free a handed-over block with: it stays the caller's
    }
    Allocator *allocator = instance->allocator;
    rt_status status = STATUS_OK;
    if (instance->table_6 == nullptr || !rt::heap_usable(allocator) || guard.in_frame()) {
        status = STATUS_BAD_ARGUMENT;
    } else if (item_kind == 0) {
        status = STATUS_RANGE;
    }
    if (status != STATUS_OK) {
        if (copy == 0) {
            rt::heap_free(allocator, bytes);
        }
        return status;
    }
    uint8_t *raw = item_bytes(allocator, copy, size, bytes, &status);
    if (status != STATUS_OK) {
        return status;
    }
    ResourceNode *node = resource_node_create(nullptr, allocator);
    if (node == nullptr) {
        rt::heap_free(allocator, raw);
        return STATUS_NO_MEMORY;
    }
    resource_node_set_raw(node, raw != nullptr ? size : 0, raw);
    resource_node_set_kind(node, item_kind);
    resource_node_set_owned(node);

    node_addref(&node->header);
    status = engine_attach_to_elements(handle, instance->table_6, page, element_kind, element_id, node);
    // Only a node some element keeps outlives the release below.
    const bool kept = node->header.refs > 1;
    if (status == STATUS_OK && kept && out_node != nullptr) {
        *out_node = node;
    }
    node_release(&node->header);
    return status;
}

rt_status engine_add_item_copy(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                               uint16_t item_kind, uint32_t size, const uint8_t *bytes) {
    // With copy set the bytes are only read.
    return engine_add_item(handle, page, element_kind, element_id, item_kind, 1, size, const_cast<uint8_t *>(bytes),
                           nullptr);
}

rt_status engine_attach_item(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                             ResourceNode *node) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr || instance->table_6 == nullptr || !rt::heap_usable(instance->allocator) ||
        guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    if (resource_node_kind(node) == 0) {
        return STATUS_RANGE;
    }
    return engine_attach_to_elements(handle, instance->table_6, page, element_kind, element_id, node);
}

rt_status engine_element_attach(EngineHandle handle, ElementNode *element, ResourceNode *node) {
    rt::EngineGuard guard(handle);
    if (guard.instance() == nullptr || element == nullptr || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    rt::engine_drop_display_list(guard.instance());
    const uint16_t kind = resource_node_kind(node);
    if (resource_node_raw_data(node) == nullptr || resource_node_raw_size(node) == 0) {
        return engine_element_take_item(element, nullptr, kind);
    }
    return engine_element_take_item(element, node, kind);
}

rt_status engine_set_element_kind(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                  uint16_t new_kind) {
    EngineInstance *instance = rt::engine_of(handle);
    if (instance == nullptr || instance->table_6 == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    uint32_t count = 0;
    rt_status status = STATUS_OK;
    ElementNode **elements = collect(handle, instance->table_6, page, element_kind, element_id, &count, &status);
    if (elements == nullptr) {
        return status;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (elements[i] != nullptr) {
            // Only the code changes. Children attached under the old kind stay in their slots,
            // even if the new kind takes other classes of item.
            elements[i]->header.kind = new_kind;
        }
    }
    rt::heap_free(instance->allocator, elements);
    return STATUS_OK;
}

rt_status engine_play_items(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id, rt_word a,
                            rt_word b, rt_word c, rt_word d, rt_word e, rt_word f) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    // As engine_element_play, nothing is played inside a frame.
    if (instance == nullptr || instance->table_6 == nullptr || !rt::heap_usable(instance->allocator) ||
        guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    uint32_t count = 0;
    rt_status status = STATUS_OK;
    ElementNode **elements = collect(handle, instance->table_6, page, element_kind, element_id, &count, &status);
    if (elements == nullptr) {
        return status;
    }
    for (uint32_t i = 0; i < count && status == STATUS_OK; ++i) {
        status = engine_element_play(handle, elements[i], a, b, c, d, e, f);
    }
    rt::heap_free(instance->allocator, elements);
    return status;
}

rt_status engine_element_play(EngineHandle handle, ElementNode *element, rt_word a, rt_word b, rt_word c, rt_word d,
                              rt_word e, rt_word f) {
    // The kind handler decodes the items' bytes and loads their decoded
    // data: as in a frame, nothing may release them meanwhile. Inside a
    // frame or another preparation an item may be the one being decoded,
    // whose bytes a second preparation would replace: nothing is played.
    rt::EngineGuard guard(handle, rt::EngineGuard::frame);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr || element == nullptr || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    if (element->header.kind != ELEM_KIND_C0) {
        return STATUS_OK;
    }
    PlayerRec *player = instance->player_ref;
    if (player == nullptr || player->frame_handler == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PluginHead *handler = rt::engine_plugin(instance, PLUGIN_KIND_C0);
    auto load = rt::plugin_fn<rt::op::KindLoad>(handler);
    if (load == nullptr) {
        return STATUS_BAD_DATA;
    }
    KindC0Descriptor descriptor;
    mem_fill(&descriptor, 0, sizeof(descriptor));
    const rt_word values[] = {a, b, c, d, e};
    for (uint32_t k = 0; k < 5; ++k) {
        descriptor.play_args[k] = static_cast<uint32_t>(values[k]);
    }
    rt::NodeHold hold_element(element);
    rt_status result = STATUS_OK;
    // Preparation and the handler may change the element's list: its count
    // and slots are read afresh for every child.
    for (uint32_t i = 0; i < element->children.count; ++i) {
        ResourceNode *child = rt::list_child_as<ResourceNode>(element->children, i);
        if (!playable(child)) {
            continue;
        }
        rt::NodeHold hold_child(child);
        PluginHead *frame_handler = player->frame_handler;
        if (auto prepare = rt::plugin_fn<rt::op::FramePrepareResource>(frame_handler)) {
            result |= prepare(frame_handler, child);
        }
        if (result != STATUS_OK || child->data == nullptr) {
            continue;
        }
        descriptor.primary = child->data;
        descriptor.mode = child->header.kind == kPlayFirst ? 16 : 32;
        result |= load(handler, &descriptor, 1, reinterpret_cast<const void *>(f));
    }
    return result;
}
