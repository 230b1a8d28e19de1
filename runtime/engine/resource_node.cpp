#include "engine/resource_node.h"

#include "engine/heap.h"
#include "engine/node_internal.h"
#include "engine/plugin.h"

namespace {

enum class DataClass { Image, Handler, Plain };

// The class a kind's decoded data is handed back by; the first rule that
// applies wins, so the image bit beats the handler bits.
DataClass data_class(uint32_t kind) {
    if ((kind & 0x1000u) != 0) {
        return DataClass::Image;
    }
    if ((kind & RES_CLASS_44) == RES_CLASS_44 || (kind & RES_CLASS_08) != 0 || kind >= RES_CLASS_C0) {
        return DataClass::Handler;
    }
    return DataClass::Plain;
}

// Hands a decoded block back by the node's current kind. The slot is
// emptied before anything is called, so a handler that looks at the node
// meanwhile sees no data and nothing can hand the block back twice.
void release_data(ResourceNode *node) {
    void *block = node->data;
    if (block == nullptr) {
        return;
    }
    node->data = nullptr;
    const uint32_t kind = node->header.kind;
    switch (data_class(kind)) {
        case DataClass::Image:
            if (kind == RES_KIND_PNG_ALPHA) {
                image_release(static_cast<ImageRec *>(block));
            } else {
                rt::heap_free(node->header.allocator, block);
            }
            break;
        case DataClass::Handler: {
            // The block names the handler that made it. A missing handler,
            // table or release operation drops the block: it is not the
            // node's to free.
            PluginHead *handler = static_cast<KindDataHead *>(block)->handler;
            if (auto release = rt::plugin_fn<rt::op::KindRelease>(handler)) {
                release(handler, kind, block);
            }
            break;
        }
        case DataClass::Plain:
            rt::heap_free(node->header.allocator, block);
            break;
    }
}

}  // namespace

ResourceNode *resource_node_create(ResourceNode *node, Allocator *allocator) {
    return rt::typed_node_create(node, allocator);
}

void resource_node_clear(ResourceNode *node) {
    rt::typed_node_clear(node);
}

void resource_node_free_self(ResourceNode *node) {
    rt::typed_node_free_self(node);
}

void resource_node_destroy(ResourceNode *node) {
    if (node == nullptr) {
        return;
    }
    NodeHeader *header = &node->header;
    // The image first: an image may point into the raw bytes.
    resource_node_free_image(node);
    if ((header->flags & RES_FLAG_OWNED) != 0) {
        rt::heap_free(header->allocator, node->raw_bytes);
    }
    node->raw_bytes = nullptr;
    node->raw_size = 0;
    release_data(node);
    rt::heap_free(header->allocator, node->entry_name);
    node->entry_name = nullptr;
    rt::node_free_self(header);
}

void resource_node_set_raw(ResourceNode *node, uint32_t size, uint8_t *bytes) {
    if (node == nullptr) {
        return;
    }
    NodeHeader *header = &node->header;
    // Freeing the bytes being stored again would leave the node holding
    // freed memory, freed a second time at destroy.
    uint8_t *old = node->raw_bytes;
    if ((header->flags & RES_FLAG_OWNED) != 0 && old != nullptr && old != bytes) {
        if (header->allocator == nullptr) {
            rt::node_fail(header, STATUS_MISSING);
            return;
        }
        rt::heap_free(header->allocator, old);
    }
    node->raw_size = size;
    node->raw_bytes = bytes;
}

uint32_t resource_node_raw_size(const ResourceNode *node) {
    return node != nullptr ? node->raw_size : 0;
}

uint8_t *resource_node_raw_data(const ResourceNode *node) {
    return node != nullptr ? node->raw_bytes : nullptr;
}

void resource_node_free_raw(ResourceNode *node) {
    if (node == nullptr) {
        return;
    }
    NodeHeader *header = &node->header;
    if (header->allocator == nullptr) {
        rt::node_fail(header, STATUS_MISSING);
        return;
    }
    if ((header->flags & RES_FLAG_OWNED) != 0) {
        rt::heap_free(header->allocator, node->raw_bytes);
    }
    node->raw_bytes = nullptr;
    node->raw_size = 0;
}

void resource_node_set_owned(ResourceNode *node) {
    if (node != nullptr) {
        node->header.flags = static_cast<uint16_t>(node->header.flags | RES_FLAG_OWNED);
    }
}

void resource_node_clear_owned(ResourceNode *node) {
    if (node != nullptr) {
        node->header.flags = static_cast<uint16_t>(node->header.flags & ~RES_FLAG_OWNED);
    }
}

void resource_node_set_kind(ResourceNode *node, uint16_t kind) {
    if (node != nullptr) {
        node->header.kind = kind;
    }
}

uint16_t resource_node_kind(const ResourceNode *node) {
    return node != nullptr ? node->header.kind : 0;
}

void resource_node_set_id(ResourceNode *node, uint32_t id) {
    if (node != nullptr) {
        node->header.id = id;
    }
}

uint32_t resource_node_id(const ResourceNode *node) {
    return node != nullptr ? node->header.id : 0;
}

void resource_node_set_image(ResourceNode *node, ImageRec *image) {
    if (node == nullptr) {
        return;
    }
    // The new reference comes first, so storing the image already held
    // never destroys it.
    image_addref(image);
    resource_node_free_image(node);
    node->image = image;
}

void resource_node_free_image(ResourceNode *node) {
    if (node == nullptr) {
        return;
    }
    ImageRec *image = node->image;
    node->image = nullptr;
    image_release(image);
}

ImageRec *resource_node_image(const ResourceNode *node) {
    return node != nullptr ? node->image : nullptr;
}

void resource_node_set_data(ResourceNode *node, void *data) {
    if (node == nullptr || node->data == data) {
        return;
    }
    release_data(node);
    node->data = data;
}

void resource_node_free_data(ResourceNode *node) {
    if (node != nullptr) {
        release_data(node);
    }
}

void *resource_node_data(const ResourceNode *node) {
    return node != nullptr ? node->data : nullptr;
}
