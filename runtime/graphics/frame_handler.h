/* The default frame handler: what the player reports each frame's walk to,
 * and what turns the page's elements into a depth-sorted display list.
 *
 * Every frame the player calls, in order: begin_frame (mode), enter_root,
 * enter_page, then for each item and part enter_part followed by draw_node
 * for each element shown, and end_frame, which draws the list
 * (FrameHandlerOps in engine/plugin.h has the slots and arguments). The
 * default handler's operations are the frame_handler_* functions below;
 * enter_root and enter_item are absent.
 *
 *  - enter_page copies the player's ImageDecoder and kind handlers into the
 *    handler and the context's depth bias, then empties the display list
 *    unless the player defers drawing (PLAYER_DEFER_DRAW), in which case
 *    the nodes of several frames gather until the engine flushes them;
 *  - enter_part reads the part's rectangle (the parent of the part's
 *    elements) into part_rect_store, offset by the display origin;
 *  - draw_node builds the element's display node (display_list.h).
 *
 * Slot 0, prepare_resource, fetches and decodes a resource the first time an
 * element needs it (frame_handler_prepare_resource, graphics/resource_prep.h);
 * the node builders call it through the table head points at. While the
 * frame-hook chain runs draw_node it points head at default_ops, so that
 * nested preparation is not hooked. Slot 2, end_frame, draws the list
 * (frame_handler_render, graphics/display_draw.h).
 *
 * Null handlers and players answer STATUS_BAD_ARGUMENT unless said
 * otherwise. */
#ifndef RT_GRAPHICS_FRAME_HANDLER_H
#define RT_GRAPHICS_FRAME_HANDLER_H

#include "engine/element_node.h"
#include "engine/item_node.h"
#include "engine/part_spec.h"
#include "engine/player_rec.h"
#include "engine/plugin.h"

RT_BEGIN_DECLS

/* Frame modes: the byte given to begin_frame. The player passes
 * FRAME_PREPARE_ONLY for the frame that ends a seek or an advance, and the
 * engine's redraw collection passes FRAME_SKIP_DRAW. */
enum {
    /* Only image, masked-image, kind-44 and kind-C0 elements are handled:
     * images get their resources prepared but no node, kind-handler nodes are
     * built and handed to their handler's load at the end of the frame;
     * nothing is drawn. */
    FRAME_PREPARE_ONLY = 0x01,
    /* Nodes are built as usual, text unmeasured, and the end of the frame
     * consumes the list without drawing. */
    FRAME_SKIP_DRAW = 0x02
};

/* Registry ids a handler remembers for kind-64 elements. */
#define FRAME_HANDLER_REGISTERED_IDS 2u

/* Status of a node builder that finds no frame handler, or one without
 * prepare_resource. */
#define STATUS_NO_PREPARE (STATUS_NOT_FOUND | STATUS_NO_OPERATION)

typedef struct FrameHandler {
    /* Player count and list, and the table in use: default_ops, until the
     * frame-hook chain points it at the engine's forwarding table. */
    PluginHead head;
    FrameHandlerOps default_ops; /* the defaults; the frame-hook chain calls the handler through them */
    PartRect *part_rect;         /* the current part rectangle: always &part_rect_store */
    Allocator *allocator;        /* the player's */
    /* The current part rectangle; only kind, origin, x, y, width, height and
     * z are used. */
    PartRect part_rect_store;
    PluginHead *image_decoder;   /* copied from the player at every enter_page; also slot 11 */
    int16_t *registered_ids;     /* FRAME_HANDLER_REGISTERED_IDS ids, 0 = free; allocated at init */
    PluginHead *kind_c0_handler; /* copied from the player at every enter_page */
    PluginHead *kind44_handler;
    PluginHead *kind08_handler;
    int32_t depth_bias; /* the context's depth bias, added to every part's z */
    /* Set by the frame-hook chain, never by frame_handler_init; the resource
     * fetch reads the engine instance through it. */
    EngineHandle engine_handle;
    uint32_t mode; /* FRAME_* of the current frame (one byte) */
} FrameHandler;

/* Null handler or allocator: STATUS_BAD_ARGUMENT. Stores the allocator,
 * fills default_ops and points head at it, zeroes the player count and
 * list, image_decoder, the kind handlers, depth_bias and mode, points
 * part_rect at part_rect_store and allocates the registered ids, both 0
 * (STATUS_NO_MEMORY). engine_handle is left as it is, so a handler in fresh
 * storage is zeroed first. */
RT_API rt_status frame_handler_init(FrameHandler *handler, Allocator *allocator);
/* Before the handler's block is freed: clears the table pointer and
 * part_rect, frees the registered ids and forgets them and the allocator.
 * Null: nothing. */
RT_API void frame_handler_release(FrameHandler *handler);
/* Hands each non-zero registered id back through ResourceRegistry.release
 * (registry, id) and sets it to 0. Nothing for a null handler or registry,
 * no ids, or a registry without that operation. */
RT_API void frame_handler_release_registered(FrameHandler *handler, PluginHead *registry);

/* ---- The default operations (slots of FrameHandlerOps). -------------- */

/* Slot 8, begin_frame: stores the low byte of mode. */
RT_API rt_status frame_handler_set_mode(PluginHead *handler, uint32_t mode, rt_word zero1, rt_word zero2);
/* Slot 4, enter_page: copies the player's ImageDecoder, KindC0, Kind44 and
 * Kind08 handlers and, with a context, its depth bias; then empties the
 * display list (its status) unless the player holds PLAYER_DEFER_DRAW. */
RT_API rt_status frame_handler_begin_page(PluginHead *handler, PlayerRec *player, struct PageNode *page);
/* Slot 6, enter_part: a player without a context answers
 * STATUS_BAD_ARGUMENT; otherwise part index of the item becomes the current
 * part rectangle, offset by the context surface's origin, its z raised by
 * depth_bias. The part node is not read. */
RT_API rt_status frame_handler_set_part(PluginHead *handler, PlayerRec *player, ItemNode *item, uint32_t index,
                                        struct StateNode *part);
/* Slot 7, draw_node: decodes the element's attribute and builds its node by
 * element kind and frame mode (display_list.h); the builder's status. The
 * item is not read. */
RT_API rt_status frame_handler_build_element(PluginHead *handler, PlayerRec *player, ItemNode *item,
                                             ElementNode *element);
/* Slots 11 and 12. A null handler stores nothing and answers null. */
RT_API void frame_handler_set_image_decoder(PluginHead *handler, PluginHead *decoder);
RT_API PluginHead *frame_handler_get_image_decoder(PluginHead *handler);

/* ---- Part rectangles. ---------------------------------------------------
 * A spec of at least 15 bytes whose kind byte has bit 0 set (kinds 1 and 3)
 * gives kind, origin (the given origin plus bytes 1 and 3), x and y (the
 * given origin plus bytes 5 and 7), width, height and z (bytes 9, 11, 13),
 * all signed 16-bit, so widths above 0x7FFF read negative and the part
 * shows nothing. Any other part gets kind 1 with the given origin and the
 * box (-0x4000, -0x4000, 0x8000 x 0x8000), which the origin does not move.
 * The rectangle is zeroed first; its hit box stays 0. Sums wrap at 32 bits.
 * A null rectangle is ignored. */
RT_API void frame_handler_read_part_rect(ItemNode *item, uint32_t index, PartRect *rect, int32_t origin_x,
                                         int32_t origin_y);

RT_END_DECLS

#ifdef __cplusplus
namespace rt {

// The default handler behind a frame handler's head. Only the default
// operations call it, and only a FrameHandler's table holds them.
inline FrameHandler *frame_handler_of(PluginHead *head) {
    return reinterpret_cast<FrameHandler *>(head);
}

}  // namespace rt
#endif

#endif
