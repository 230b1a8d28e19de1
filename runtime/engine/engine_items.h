/* Element items: changing what the elements of a page show while content
 * runs. A resource node made from bytes, or an existing one, is put into
 * every matching element of table 6, the kind code of matching elements is
 * changed, and the 0xC101 / 0xC102 items of kind-2048 elements are handed
 * to the KindC0Handler.
 *
 * Elements are matched by page (-1 = the current page, 0 = every page,
 * p >= 1 = page p; below -1, or -1 without a current page: STATUS_RANGE),
 * element kind (0 = any) and element id (0 = any); no match is
 * STATUS_NOT_FOUND.
 *
 * Which child of an element an item goes into (engine_element_take_item):
 *   kind 1 (image)       one image: a kind with bit 0x1000 other than 0x1002
 *   kind 2 (masked)      slot 0 an image, slot 1 a mask (0x1002)
 *   kind 16 (text)       one text: a kind with bit 0x2000
 *   kind 128             one item sharing a bit with 0x4400
 *   kind 2048            one item per kind, each with a bit of 0xC000
 * Any other element kind, or an item kind outside the element's class,
 * answers STATUS_BAD_DATA. Storing a child adds a reference to the new node
 * and releases the old one.
 *
 * Every operation takes the handle first; a null handle or instance
 * answers STATUS_BAD_ARGUMENT. The operations that put items into elements
 * drop the display list kept for a later flush before they change an
 * element, and answer STATUS_BAD_ARGUMENT inside a frame
 * (engine/engine_instance.h). engine_element_take_item, which takes no
 * handle, is a change of the nodes themselves (graphics/display_list.h). */
#ifndef RT_ENGINE_ENGINE_ITEMS_H
#define RT_ENGINE_ENGINE_ITEMS_H

#include "engine/element_node.h"
#include "engine/engine_instance.h"
#include "engine/resource_node.h"

RT_BEGIN_DECLS

/* Makes a resource node of item_kind (0: STATUS_RANGE) and attaches it to
 * every matching element of table 6 (none or no allocator:
 * STATUS_BAD_ARGUMENT). With a size and bytes the node owns its bytes: a
 * copy when copy is non-zero (STATUS_NO_MEMORY when it cannot be made);
 * otherwise the caller's block itself, which must come from the instance's
 * allocator. Without either the node has no bytes.
 *
 * A block handed over (copy 0) always belongs to the call once the handle
 * holds an instance: on any failure it is freed, with the node when one was
 * made. Attaching is all or nothing (engine_attach_to_elements); a node
 * that no element took is destroyed with its bytes. *out_node (may be null)
 * receives the node when the call succeeded and an element holds it, else
 * null; the elements hold the references, the caller none. */
RT_API rt_status engine_add_item(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                 uint16_t item_kind, uint8_t copy, uint32_t size, uint8_t *bytes,
                                 ResourceNode **out_node);
/* engine_add_item with copy set and no out node. */
RT_API rt_status engine_add_item_copy(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                      uint16_t item_kind, uint32_t size, const uint8_t *bytes);
/* Attaches an existing node to every matching element of table 6. No table
 * 6 or allocator: STATUS_BAD_ARGUMENT; a null node or one of kind 0:
 * STATUS_RANGE. */
RT_API rt_status engine_attach_item(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                    ResourceNode *node);
/* Applies the slot rule to one element. A node without raw bytes (or a
 * null node) removes: the element's child of the node kind's class is
 * emptied, and nothing changes when it has none. Null element:
 * STATUS_BAD_ARGUMENT. */
RT_API rt_status engine_element_attach(EngineHandle handle, ElementNode *element, ResourceNode *node);
/* Stores the new kind code in the header of every matching element of table
 * 6 (no table: STATUS_BAD_ARGUMENT); their change flags are left alone, so
 * redraw tracking does not notice. */
RT_API rt_status engine_set_element_kind(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                         uint16_t new_kind);
/* Plays the items of every matching element of table 6 in order
 * (engine_element_play), stopping at the first element that answers
 * non-zero; that status, else 0. No table 6 or allocator, or a call
 * inside a frame (engine/engine_instance.h): STATUS_BAD_ARGUMENT. */
RT_API rt_status engine_play_items(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                   rt_word a, rt_word b, rt_word c, rt_word d, rt_word e, rt_word f);

/* The matching elements of a table, collected (engine_collect_elements)
 * and given the node in order. The first refusal empties the slot of the
 * node's class again in every element done before it, last first (their
 * previous occupants are not restored), and answers the refusal ORed with
 * those statuses. A null node: STATUS_RANGE. */
RT_API rt_status engine_attach_to_elements(EngineHandle handle, TableNode *table, int32_t page, uint32_t element_kind,
                                           uint32_t element_id, ResourceNode *node);
/* The slot rule: puts item (of item_kind) into the element's child of its
 * class, or with a null item empties that child. Kind-2 details: a same-
 * class child of kind 0x10C0 turns a 0x10A0 item into 0x10C0; a new mask
 * makes an image child of kind 0x10C0 release its decoded data (its own
 * alpha; other images keep theirs, such as a BMP's palette) and the old
 * mask its decoded image and raw bytes; a 0x10A0 image replacing the image
 * beside a mask whose decoded image has no pixels releases both decoded
 * results and becomes 0x10C0. Without a child of the class the first empty slot is
 * filled; a kind-2 element of fewer than two slots grows to two, the image
 * in slot 0 and the mask in slot 1; two full slots of other classes take
 * nothing and answer 0. A kind-2048 element grows by one slot when full. A
 * failed growth is answered with the element unchanged. */
RT_API rt_status engine_element_take_item(ElementNode *element, ResourceNode *item, uint16_t item_kind);
/* Hands the element's 0xC101 and 0xC102 items to KindC0Handler.load
 * (handler, descriptor, 1, f), the descriptor carrying a to e and each
 * item's decoded data with mode 16 (0xC101) or 32 (0xC102). Every such
 * item is first prepared through the frame handler's prepare_resource
 * (absent: skipped); once a status is non-zero the later items are
 * prepared but not played, and items without decoded data are skipped. The
 * OR of the statuses is answered. An element of another kind: 0, nothing
 * done. No player, no frame handler, null element or a call inside a frame
 * (engine/engine_instance.h): STATUS_BAD_ARGUMENT; no KindC0Handler or no
 * load operation: STATUS_BAD_DATA. */
RT_API rt_status engine_element_play(EngineHandle handle, ElementNode *element, rt_word a, rt_word b, rt_word c,
                                     rt_word d, rt_word e, rt_word f);

RT_END_DECLS

#ifdef __cplusplus
namespace rt {

// Gives the node to each element in order with the all-or-nothing undo of
// engine_attach_to_elements; null entries are refused as the slot rule
// refuses a null element.
rt_status elements_take_item(ElementNode *const *elements, uint32_t count, ResourceNode *node);

}  // namespace rt
#endif

#endif
