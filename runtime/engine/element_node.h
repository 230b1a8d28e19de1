/* ElementNode (4): one drawable thing, the key object of a timeline.
 *
 *  - NodeHeader.kind is the element kind the frame handler draws by
 *    (ELEM_KIND_*); NodeHeader.id is its id.
 *  - The children are its resources (ResourceNodes), a standard child list.
 *  - The attribute is a byte-packed ElementAttr blob owned by the node
 *    (element_attr.h); a node without a valid blob reads as the default
 *    attribute.
 *  - The box is where the element was last drawn. Only the engine's redraw
 *    tracking writes and reads it (and the DRAWN / WAS_DRAWN flag bits); the
 *    operations here leave it alone, create zeroes it.
 *
 * The tween of the timeline player builds a short-lived element in its own
 * storage for each tweened key: it borrows the key's children without
 * references and points its attribute at the tween's scratch buffer. Such an
 * element is only drawn. It must never reach element_node_set_attr,
 * element_node_set_child, a child-count change or a destroy, which would
 * free or release what it does not own. */
#ifndef RT_ENGINE_ELEMENT_NODE_H
#define RT_ENGINE_ELEMENT_NODE_H

#include "engine/node.h"

RT_BEGIN_DECLS

/* Element kinds, in NodeHeader.kind: what the frame handler draws. */
#define ELEM_KIND_IMAGE 1u
#define ELEM_KIND_MASKED_IMAGE 2u
#define ELEM_KIND_TEXT 16u          /* keeps a font id as its reference id */
#define ELEM_KIND_REGISTERED 64u    /* registers a resource; draws nothing */
#define ELEM_KIND_44 128u           /* drawn by the kind-0x44 handler */
#define ELEM_KIND_C0 2048u          /* drawn by the kind-0xC0 handler */
#define ELEM_KIND_08_SINGLE 0x1100u /* kind-0x08 handler, first resource; keeps a reference id */
#define ELEM_KIND_08 0x1200u        /* kind-0x08 handler, all resources */

/* Flag bits of an element's NodeHeader.flags. */
#define ELEM_FLAG_DRAWN 0x0001u        /* box recorded in the current redraw pass */
#define ELEM_FLAG_WAS_DRAWN 0x0002u    /* drawn in the previous pass */
#define ELEM_FLAG_CHANGED 0x0004u      /* kind, id, a child or the attribute changed */
#define ELEM_FLAG_ATTR_CHANGED 0x0008u /* the attribute changed: the old box needs redrawing too */

typedef struct ElementNode {
    NodeHeader header;
    ChildList children;   /* resources */
    uint16_t attr_length; /* bytes in attr; 0 when there is none */
    uint8_t *attr;        /* the ElementAttr blob, owned */
    int16_t box_x;        /* the box last drawn in, for redraw tracking */
    int16_t box_y;
    uint16_t box_width;
    uint16_t box_height;
} ElementNode;

RT_API ElementNode *element_node_create(ElementNode *node, Allocator *allocator);
RT_API void element_node_clear(ElementNode *node);
RT_API void element_node_free_self(ElementNode *node);
/* Releases the children, frees the attribute blob and the child array, then
 * the self block. */
RT_API void element_node_destroy(ElementNode *node);

RT_API rt_status element_node_set_child_count(ElementNode *node, uint32_t count);
RT_API uint32_t element_node_child_count(const ElementNode *node);
/* The standard store; a success also sets ELEM_FLAG_CHANGED. */
RT_API rt_status element_node_set_child(ElementNode *node, uint32_t index, NodeHeader *child);
RT_API NodeHeader *element_node_child(ElementNode *node, uint32_t index);

/* Copies length bytes as the node's attribute blob. A length of 0 or null
 * bytes frees the blob. A blob no longer than the current one reuses its
 * buffer (which is not shrunk; a later longer blob allocates anew); a longer
 * one needs a new buffer of exactly length bytes, at most 0xFFFF.
 * Success sets ELEM_FLAG_CHANGED | ELEM_FLAG_ATTR_CHANGED. Failures
 * (STATUS_MISSING without an allocator, STATUS_RANGE, STATUS_NO_MEMORY) are
 * recorded and leave the blob and flags as they were; a null node answers
 * STATUS_NULL_NODE. */
RT_API rt_status element_node_set_attr(ElementNode *node, uint32_t length, const uint8_t *bytes);
/* The attribute length; 0 for null. */
RT_API uint32_t element_node_attr_size(const ElementNode *node);
/* The attribute blob; null for null or when there is none. */
RT_API const uint8_t *element_node_attr(const ElementNode *node);

/* Kind and id; a change sets ELEM_FLAG_CHANGED. Null is ignored; the getters
 * answer 0 for null. */
RT_API void element_node_set_kind(ElementNode *node, uint16_t kind);
RT_API uint16_t element_node_kind(const ElementNode *node);
RT_API void element_node_set_id(ElementNode *node, uint32_t id);
RT_API uint32_t element_node_id(const ElementNode *node);

RT_END_DECLS

#ifdef __cplusplus
template <>
struct NodeTypeOf<ElementNode> {
    static constexpr int value = NODE_ELEMENT;
};
#endif

#endif
