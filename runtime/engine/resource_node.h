/* Resource nodes (node type 1): one resource of the content, such as the
 * bytes of an image file, a raw image, a text, a string-pair table or data
 * that a kind-handler plug-in understands.
 *
 * A node keeps the raw bytes as loaded and, once the frame handler has
 * prepared it, the decoded result: an image and/or a decoded data block. The
 * header's kind word is the resource kind and its id the resource id. A
 * resource has no child list.
 *
 * Ownership: the raw bytes belong to the node only while RES_FLAG_OWNED is
 * set; then replacing them or destroying the node frees them. The image is
 * reference-counted. The data block is handed back by the class of the kind
 * word at the time it is released:
 *  1. image kinds (bit 0x1000): RES_KIND_PNG_ALPHA holds an ImageRec, which
 *     loses one reference; any other image kind's block is freed through the
 *     node's allocator;
 *  2. kind-handler classes ((kind & 0x4400) == 0x4400, bit 0x0800, or 0xC000
 *     and above): the block begins with a KindDataHead naming its handler,
 *     whose KIND_HANDLER_RELEASE operation gets (handler, kind, block); the
 *     node never frees such a block, and without a handler, table or release
 *     operation the block is dropped;
 *  3. any other kind: freed through the node's allocator.
 * The first rule that applies wins, so 0x1800 or 0x5400 count as image
 * kinds. A caller changes the kind only of a node that holds no data: the
 * data would otherwise be handed back by the wrong class.
 *
 * Destroying releases the image first, then frees owned raw bytes, since an
 * image may point into them (an 8-bit BMP is used in place).
 *
 * Setters ignore a null node; getters answer 0 or null for one. */
#ifndef RT_ENGINE_RESOURCE_NODE_H
#define RT_ENGINE_RESOURCE_NODE_H

#include "engine/node.h"
#include "graphics/image.h"

RT_BEGIN_DECLS

/* NodeHeader.flags of a resource node. */
enum {
    RES_FLAG_OWNED = 0x0001,   /* the raw bytes belong to the node */
    RES_FLAG_FETCHED = 0x0002, /* the bytes of a lazily loaded resource have been fetched */
    RES_FLAG_LOCKED = 0x0004,  /* transient engine mark: survives a page's release */
    /* Bits 3-15: (package entry index + 1) AND 0x1FFF for a lazily loaded
     * resource, 0 for one whose bytes are in memory. A flag word of 8 or more
     * therefore marks a lazily loaded resource. */
    RES_FLAG_ENTRY_SHIFT = 3,
    RES_FLAG_ENTRY_MASK = 0xFFF8
};

/* Resource kinds (NodeHeader.kind). */
enum {
    RES_KIND_RGB565 = 0x1001,       /* raw RGB565 image behind an 8-byte header */
    RES_KIND_MASK = 0x1002,         /* raw 1-, 4- or 8-bit mask behind the same header */
    RES_KIND_BMP = 0x1004,          /* BMP file */
    RES_KIND_STRING_PAIRS = 0x1080, /* string-pair table */
    RES_KIND_PNG = 0x10A0,          /* PNG file */
    RES_KIND_JPEG = 0x10B0,         /* JPEG file */
    RES_KIND_PNG_ALPHA = 0x10C0,    /* PNG file plus a separate alpha image, which is the decoded data */
    RES_KIND_PNG2 = 0x10D0,         /* PNG file, decoded like RES_KIND_PNG */
    RES_KIND_TEXT_LINE = 0x2100,    /* text drawn as one line */
    RES_KIND_TEXT_BOX = 0x2200      /* text laid out in a box */
};
/* Kind-handler classes: 0x0801-0x0808 (Kind08Handler); 0x4401, 0x4402, 0x4404,
 * 0x4408, 0x4410, 0x4480 (Kind44Handler); 0xC001, 0xC002, 0xC004, 0xC008,
 * 0xC010, 0xC101, 0xC102, 0xC180 (KindC0Handler). */
#define RES_CLASS_08 0x0800u
#define RES_CLASS_44 0x4400u
#define RES_CLASS_C0 0xC000u

typedef struct ResourceNode {
    NodeHeader header;  /* kind: the resource kind; id: the resource id */
    uint32_t raw_size;  /* number of raw bytes */
    uint8_t *raw_bytes; /* the resource as stored; freed with the node only when owned */
    ImageRec *image;    /* the decoded image, one reference held; null until decoded */
    void *data;         /* the decoded data block, released by kind */
    /* The id the resource registry gave for the raw bytes, 0 until
     * registered. Set and read by the frame handler directly. */
    int16_t registered_id;
    /* A NUL-terminated copy of the package entry name of a lazily loaded
     * resource whose entry index does not fit the flag word; owned by the
     * node. Set and read by the lazy loader directly. */
    char *entry_name;
} ResourceNode;

RT_API ResourceNode *resource_node_create(ResourceNode *node, Allocator *allocator);
RT_API void resource_node_clear(ResourceNode *node);
RT_API void resource_node_free_self(ResourceNode *node);
/* Releases the image, frees owned raw bytes, releases the data by its kind,
 * frees the entry name and then the self block. The registered id is not
 * handed back here: the frame handler releases its ids itself. */
RT_API void resource_node_destroy(ResourceNode *node);

/* Frees the old raw bytes when the node owns them, then stores size and
 * bytes; the owned mark stays as it is, so new bytes of an owning node are
 * owned too. Storing the bytes already held frees nothing. An owning node
 * without an allocator cannot free its old bytes: it records STATUS_MISSING
 * and keeps them. */
RT_API void resource_node_set_raw(ResourceNode *node, uint32_t size, uint8_t *bytes);
RT_API uint32_t resource_node_raw_size(const ResourceNode *node);
RT_API uint8_t *resource_node_raw_data(const ResourceNode *node);
/* Frees the raw bytes when owned and in every case empties them. Without an
 * allocator it records STATUS_MISSING and changes nothing. The caller
 * releases an image that points into the bytes first. */
RT_API void resource_node_free_raw(ResourceNode *node);
RT_API void resource_node_set_owned(ResourceNode *node);
RT_API void resource_node_clear_owned(ResourceNode *node);

RT_API void resource_node_set_kind(ResourceNode *node, uint16_t kind);
/* The kind, 0 to 65535; 0 for null. */
RT_API uint16_t resource_node_kind(const ResourceNode *node);
RT_API void resource_node_set_id(ResourceNode *node, uint32_t id);
RT_API uint32_t resource_node_id(const ResourceNode *node);

/* Adds a reference to the new image (null allowed), releases the stored one,
 * stores the new one; storing the image already held keeps it. */
RT_API void resource_node_set_image(ResourceNode *node, ImageRec *image);
RT_API void resource_node_free_image(ResourceNode *node);
RT_API ImageRec *resource_node_image(const ResourceNode *node);

/* When data differs from the stored block: releases the old block by its
 * kind, then stores the new one. The same block again does nothing. */
RT_API void resource_node_set_data(ResourceNode *node, void *data);
RT_API void resource_node_free_data(ResourceNode *node);
RT_API void *resource_node_data(const ResourceNode *node);

RT_END_DECLS

#ifdef __cplusplus
template <>
struct NodeTypeOf<ResourceNode> {
    static constexpr int value = NODE_RESOURCE;
};

namespace rt {

// The package entry key of a lazily loaded resource: entry index + 1, or 0
// for a resource whose bytes are in memory (or that is bound by name).
inline uint32_t resource_entry_key(const ResourceNode *node) {
    return static_cast<uint32_t>(node->header.flags) >> RES_FLAG_ENTRY_SHIFT;
}

}  // namespace rt
#endif

#endif
