#include "engine/engine_content.h"

#include "engine/engine_internal.h"
#include "engine/engine_services.h"
#include "engine/engine_tables.h"
#include "engine/heap.h"
#include "engine/image_list.h"
#include "engine/memory.h"
#include "engine/page_walk.h"
#include "engine/resource_node.h"

namespace rt {

namespace {

constexpr uint32_t kAllIds = 0xFFFFFFFFu;
constexpr uint32_t kImageKindBit = 0x1000;
// Sits just above the 16 id bits that lookups keep, so a twin's key cannot collide with a plain
// id.
constexpr uint32_t kAlphaTwinBit = 0x10000;
constexpr uint32_t kDataKinds = 0x2000;
constexpr int32_t kCurrentPage = -1;
constexpr int32_t kDataItemTable = 0;

// Callers pass the result of node_as untested, so a null resource has to count as no image here.
bool is_image(const ResourceNode *resource) {
    return (resource_node_kind(resource) & kImageKindBit) != 0;
}

// A match of another kind is answered as null, the same as no match; the search does not go on to
// a further resource with that key.
ResourceNode *image_in(TableNode *table, uint32_t group, uint32_t key) {
    auto *resource = static_cast<ResourceNode *>(node_as(table_node_find_resource(table, group, key), NODE_RESOURCE));
    return is_image(resource) ? resource : nullptr;
}

// Prepares the resource through the handler's table, hooks included.
rt_status prepare(PluginHead *handler, PluginHead *player_decoder, ResourceNode *resource) {
    // The handler takes the player's decoder when a page begins; before the
    // first frame it has none, and an image asked for then would stay
    // undecoded.
    auto get_decoder = plugin_fn<op::FrameImageDecoder>(handler);
    auto set_decoder = plugin_fn<op::FrameSetImageDecoder>(handler);
    // A decoder the handler already holds is kept; the player's is handed over only when the
    // handler can both report and take one.
    if (get_decoder != nullptr && set_decoder != nullptr && get_decoder(handler) == nullptr) {
        set_decoder(handler, player_decoder);
    }
    auto prepare_resource = plugin_fn<op::FramePrepareResource>(handler);
    return prepare_resource != nullptr ? prepare_resource(handler, resource) : rt_status{STATUS_NO_OPERATION};
}

// The image resource of table_2 with the key, prepared through the player's
// frame handler; *resource null when there is none or no handler, or when
// the table no longer holds it once prepared.
rt_status prepared_image(EngineInstance *instance, uint32_t group, uint32_t key, ResourceNode **resource) {
    *resource = image_in(instance->table_2, group, key);
    if (*resource == nullptr) {
        return STATUS_NOT_FOUND;
    }
    PlayerRec *player = instance->player_ref;
    if (player == nullptr || player->frame_handler == nullptr) {
        *resource = nullptr;
        return STATUS_BAD_ARGUMENT;
    }
    // The decoder and the hooks may prune the table meanwhile: the resource
    // is held across the preparation and looked up again after it.
    NodeHold hold(*resource);
    const rt_status status = prepare(player->frame_handler, player->image_decoder, *resource);
    if (image_in(instance->table_2, group, key) != *resource) {
        *resource = nullptr;
        return STATUS_NOT_FOUND;
    }
    return status;
}

// engine_image_surface without its guard.
ImageRec *surface_of(EngineInstance *instance, uint32_t group, uint32_t id, uint8_t alpha, rt_status *status) {
    ResourceNode *resource = nullptr;
    *status = prepared_image(instance, group, (id & 0xFFFFu) | (alpha != 0 ? kAlphaTwinBit : 0), &resource);
    ImageRec *image = resource_node_image(resource);
    if (image != nullptr) {
        image->flags = ANCHOR_LEFT | ANCHOR_TOP;
    }
    return image;
}

// The player's page as the 0-based index of a current page, or -1.
int32_t current_page(EngineInstance *instance) {
    // player->page is read only once player_current_page has found a page; a number without a page
    // behind it answers -1.
    PlayerRec *player = instance->player_ref;
    return player_current_page(player) != nullptr ? static_cast<int32_t>(player->page) : -1;
}

// The list found as a page switch finds it, so that both release the same
// images.
void release_list(TableNode *lists, uint32_t index) {
    engine_image_list_release(image_list_of_page(lists, index));
}

// Marks the current page's text elements of the id for layout again.
rt_status mark_text_changed(EngineHandle handle, EngineInstance *instance, uint32_t id) {
    uint32_t count = 0;
    rt_status status = STATUS_OK;
    ElementNode **elements =
        engine_collect_elements(handle, instance->table_6, kCurrentPage, kAllIds, id, ELEM_KIND_TEXT, &count, &status);
    for (uint32_t i = 0; elements != nullptr && i < count; ++i) {
        // Adds the one bit and leaves the element's other flags as they are.
        elements[i]->header.flags |= ELEM_FLAG_CHANGED;
    }
    engine_free(handle, elements);
    // Only a lack of memory counts; anything else means no element to mark.
    return status == STATUS_NO_MEMORY ? STATUS_NO_MEMORY : STATUS_OK;
}

}  // namespace

}  // namespace rt

using namespace rt;

rt_status engine_release_page_images(EngineHandle handle, int32_t page) {
    EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    // Inside a frame the display list shows these images.
    if (instance == nullptr || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    if (page < kCurrentPage) {
        return STATUS_RANGE;
    }
    TableNode *lists = instance->table_10;
    if (lists == nullptr) {
        return STATUS_UNSUPPORTED;
    }
    if (instance->player_ref == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    engine_drop_display_list(instance);
    if (page == 0) {
        for (uint32_t i = 0; i < lists->children.count; ++i) {
            engine_image_list_release(static_cast<GroupNode *>(node_as(lists->children.slots[i], NODE_GROUP)));
        }
        return STATUS_OK;
    }
    if (page == kCurrentPage) {
        page = current_page(instance) + 1;
        if (page == 0) {
            return STATUS_RANGE;
        }
    }
    release_list(lists, static_cast<uint32_t>(page - 1));
    return STATUS_OK;
}

rt_status engine_find_elements(EngineHandle handle, int32_t page, uint32_t id, uint32_t *count,
                               ElementNode **elements) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (id == 0) {
        return STATUS_RANGE;
    }
    if (count == nullptr || elements == nullptr) {
        return STATUS_NULL_OUTPUT;
    }
    if (instance->table_6 == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    uint32_t n = 0;
    rt_status status = STATUS_OK;
    // Page -1 is passed on as it is, for the collection to resolve. The results go to locals, so a
    // failure leaves the caller's count and array unwritten.
    ElementNode **found = engine_collect_elements(handle, instance->table_6, page, kAllIds, id, 0, &n, &status);
    if (status != STATUS_OK) {
        return status;
    }
    // Only pointers are copied. The temporary array is freed below, while the nodes remain those
    // of the table.
    for (uint32_t i = 0; i < n; ++i) {
        elements[i] = found[i];
    }
    engine_free(handle, found);
    *count = n;
    return STATUS_OK;
}

TableNode *engine_prune_image_table(EngineHandle handle) {
    // A resource only the table held goes, and with it its handler's data.
    EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    TableNode *table = instance != nullptr ? instance->table_2 : nullptr;
    if (table == nullptr) {
        return nullptr;
    }
    for (uint32_t g = 0; g < table->children.count; ++g) {
        auto *group = static_cast<GroupNode *>(node_as(table->children.slots[g], NODE_GROUP));
        for (uint32_t i = 0; group != nullptr && i < group->children.count; ++i) {
            NodeHeader *child = group->children.slots[i];
            auto *resource = static_cast<ResourceNode *>(node_as(child, NODE_RESOURCE));
            // Through the setter, which releases the table's reference.
            if (child != nullptr && (!is_image(resource) || resource_node_id(resource) == 0)) {
                group_node_set_resource(group, i, nullptr);
            }
        }
    }
    return table;
}

ImageRec *engine_image_surface(EngineHandle handle, uint32_t group, uint32_t id, uint8_t alpha, rt_status *status) {
    // The decoder reads the resource's bytes: as in a frame, nothing may
    // release them meanwhile. Inside a frame or another preparation the
    // resource may be the one being decoded, whose bytes a second
    // preparation would replace: nothing is prepared there.
    EngineGuard guard(handle, EngineGuard::frame);
    EngineInstance *instance = guard.instance();
    rt_status result = STATUS_BAD_ARGUMENT;
    ImageRec *image = nullptr;
    if (instance != nullptr && !guard.in_frame()) {
        image = surface_of(instance, group, id, alpha, &result);
    }
    if (status != nullptr) {
        *status = result;
    }
    return image;
}

rt_status engine_image_surface_pair(EngineHandle handle, uint32_t group, uint32_t id, ImageRec **image,
                                    ImageRec **alpha) {
    if (image == nullptr || alpha == nullptr) {
        return STATUS_NULL_OUTPUT;
    }
    *image = nullptr;
    *alpha = nullptr;
    EngineGuard guard(handle, EngineGuard::frame);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;  // as engine_image_surface
    }
    rt_status status = STATUS_OK;
    ImageRec *surface = surface_of(instance, group, id, 0, &status);
    if (surface == nullptr) {
        return status;
    }
    *image = surface;
    auto *resource = static_cast<ResourceNode *>(
        node_as(table_node_find_resource(instance->table_2, group, id & 0xFFFFu), NODE_RESOURCE));
    if (resource_node_kind(resource) == RES_KIND_PNG_ALPHA) {
        *alpha = static_cast<ImageRec *>(resource_node_data(resource));
        return status;
    }
    ResourceNode *twin = nullptr;
    const rt_status twin_status = prepared_image(instance, group, (id & 0xFFFFu) | kAlphaTwinBit, &twin);
    // The twin's preparation may have pruned the image itself.
    if (resource_node_image(image_in(instance->table_2, group, id & 0xFFFFu)) != surface) {
        *image = nullptr;
        return STATUS_NOT_FOUND;
    }
    if (twin != nullptr) {
        status = twin_status;
        *alpha = resource_node_image(twin);
    }
    return status;
}

rt_status engine_set_data(EngineHandle handle, int32_t page, uint32_t id, uint32_t size, const uint8_t *bytes) {
    EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    // Copying from null would read nothing sensible: refused before anything
    // changes. Inside a frame the display list shows the old bytes.
    if (instance == nullptr || instance->allocator == nullptr || (size != 0 && bytes == nullptr) || guard.in_frame()) {
        return STATUS_BAD_ARGUMENT;
    }
    uint32_t count = 0;
    rt_status status = STATUS_OK;
    ResourceNode **items = engine_collect_items(handle, page, kAllIds, id, kDataKinds, kDataItemTable, &count, &status);
    if (status != STATUS_OK) {
        return status;
    }
    // Every copy is made before any item changes, so a failure changes none.
    uint8_t **blocks = nullptr;
    if (size != 0) {
        blocks = static_cast<uint8_t **>(heap_alloc_array(instance->allocator, count, sizeof(uint8_t *)));
        uint32_t made = 0;
        for (; blocks != nullptr && made < count; ++made) {
            blocks[made] = static_cast<uint8_t *>(heap_alloc(items[made]->header.allocator, size));
            if (blocks[made] == nullptr) {
                break;
            }
            mem_copy(blocks[made], bytes, size);
        }
        if (blocks == nullptr || made < count) {
            for (uint32_t i = 0; blocks != nullptr && i < made; ++i) {
                heap_free(items[i]->header.allocator, blocks[i]);
            }
            heap_free(instance->allocator, blocks);
            engine_free(handle, items);
            return STATUS_NO_MEMORY;
        }
    }
    engine_drop_display_list(instance);
    for (uint32_t i = 0; i < count; ++i) {
        resource_node_set_raw(items[i], size, blocks != nullptr ? blocks[i] : nullptr);
        resource_node_set_owned(items[i]);
    }
    heap_free(instance->allocator, blocks);
    engine_free(handle, items);
    if (page == kCurrentPage || (current_page(instance) >= 0 && page == current_page(instance) + 1)) {
        return mark_text_changed(handle, instance, id);
    }
    return STATUS_OK;
}
