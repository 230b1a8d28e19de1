/* Drawing the display list: what the default frame handler's end_frame does
 * with the nodes a frame built (display_list.h).
 *
 * frame_handler_render walks the list from its head, at most node_count
 * nodes, and consumes each node it has handled. Per node, unless the frame
 * is FRAME_SKIP_DRAW: Kind08Handler.node_notice (handler, 1, tag) before a
 * kind-08 node, RenderHook.node_begin (hook, 1, tag), then, only while the
 * player is PLAYER_PLAYING, the abort poll of the engine instance that owns
 * the player; then the node's background fill (colour 2) and, when colour
 * 1's alpha is not 0, the drawer of its type. In a FRAME_PREPARE_ONLY frame
 * only the drawer runs, told to prepare: kind nodes hand their descriptor to
 * the handler's load, everything else does nothing. Without PLAYER_PLAYING,
 * or in FRAME_SKIP_DRAW frames, the list is consumed without drawing.
 * The plug-ins called for a node may run a frame of their own through the
 * player, which empties or refills the list: each node is drawn from a
 * copy, the list is read again after every call, and a node that no
 * longer heads it is not consumed; drawing goes on from the new head.
 *
 * Aborting. An abort answer ends the frame with STATUS_ABORTED before the
 * node is drawn; that node stays first in the list, so the next call draws
 * it and the rest, each once. The colour-key word is put back as it was at
 * the start of the call on every path; the alpha mode bits and the global
 * alpha are what the last drawn node left.
 *
 * Statuses of the drawers are ORed into the frame's answer and drawing goes
 * on; missing plug-ins or operations draw no content and answer 0.
 *
 * Kind descriptors. Kind nodes are handed to their plug-in as a descriptor
 * built on the spot for one call. The layouts below are shared with outside
 * plug-ins and fixed on the real platform, where every pointer is a 32-bit
 * word; the reserved bytes are zero and mean nothing. */
#ifndef RT_GRAPHICS_DISPLAY_DRAW_H
#define RT_GRAPHICS_DISPLAY_DRAW_H

#include "engine/layout.h"
#include "engine/player_rec.h"
#include "engine/resource_node.h"
#include "graphics/display_list.h"
#include "graphics/gfx_context.h"

RT_BEGIN_DECLS

/* Items of kind 0xC008 a KindC0Descriptor carries. */
#define KIND_C0_ITEMS_MAX 16u

/* Given to KindC0Handler.load and .draw: 196 bytes, little-endian. */
typedef struct KindC0Descriptor {
    /* Decoded data of the first 0xC001, 0xC002, 0xC101 or 0xC102 resource;
     * null: the node is not drawn. */
    void *primary;
    void *data_c004;                /* decoded data of the first 0xC004 resource */
    void *data_c180;                /* of the last 0xC180 resource, stored after its load */
    uint16_t mode;                  /* the last primary kind met: 0xC001 8, 0xC002 0, 0xC101 16, 0xC102 32 */
    uint16_t item_count;            /* 0xC008 items, at most KIND_C0_ITEMS_MAX */
    void *items[KIND_C0_ITEMS_MAX]; /* their decoded data, in order */
    void *data_c010;                /* of the first 0xC010 resource */
    uint32_t extra1;
    uint32_t rate;       /* (flags >> 12 with the sign kept) & 0x7FFFFFF0, or 1408 / 4096 */
    uint32_t rate_again; /* the same */
    uint8_t reserved96[4];
    int16_t clip_x;
    int16_t clip_y;
    uint16_t clip_w;
    uint16_t clip_h;
    /* Written only when an element is played by the engine, never by the
     * frame handler. */
    uint32_t play_args[5];
    uint8_t reserved128[28];
    int16_t fixed_rate; /* 0 from the frame handler; a load call may set it */
    uint8_t reserved158[8];
    int16_t x;
    int16_t y;
    uint8_t reserved170[12];
    uint16_t flags_high; /* flags >> 16, when the mode was not 0 */
    uint32_t extra2;     /* likewise */
    uint32_t colour2;
    uint32_t colour1;
} KindC0Descriptor;

RT_LAYOUT_SIZE(KindC0Descriptor, 196);
RT_LAYOUT_OFFSET(KindC0Descriptor, primary, 0);
RT_LAYOUT_OFFSET(KindC0Descriptor, data_c004, 4);
RT_LAYOUT_OFFSET(KindC0Descriptor, data_c180, 8);
RT_LAYOUT_OFFSET(KindC0Descriptor, mode, 12);
RT_LAYOUT_OFFSET(KindC0Descriptor, item_count, 14);
RT_LAYOUT_OFFSET(KindC0Descriptor, items, 16);
RT_LAYOUT_OFFSET(KindC0Descriptor, data_c010, 80);
RT_LAYOUT_OFFSET(KindC0Descriptor, extra1, 84);
RT_LAYOUT_OFFSET(KindC0Descriptor, rate, 88);
RT_LAYOUT_OFFSET(KindC0Descriptor, rate_again, 92);
RT_LAYOUT_OFFSET(KindC0Descriptor, clip_x, 100);
RT_LAYOUT_OFFSET(KindC0Descriptor, clip_y, 102);
RT_LAYOUT_OFFSET(KindC0Descriptor, clip_w, 104);
RT_LAYOUT_OFFSET(KindC0Descriptor, clip_h, 106);
RT_LAYOUT_OFFSET(KindC0Descriptor, play_args, 108);
RT_LAYOUT_OFFSET(KindC0Descriptor, fixed_rate, 156);
RT_LAYOUT_OFFSET(KindC0Descriptor, x, 166);
RT_LAYOUT_OFFSET(KindC0Descriptor, y, 168);
RT_LAYOUT_OFFSET(KindC0Descriptor, flags_high, 182);
RT_LAYOUT_OFFSET(KindC0Descriptor, extra2, 184);
RT_LAYOUT_OFFSET(KindC0Descriptor, colour2, 188);
RT_LAYOUT_OFFSET(KindC0Descriptor, colour1, 192);

/* Given to the Kind44Handler: 60 bytes of 32-bit words. */
typedef struct Kind44Descriptor {
    void *primary;   /* decoded data of the first 0x4401, 0x4402, 0x4404, 0x4408 or 0x4410 resource */
    void *data_4480; /* of the last 0x4480 resource, stored after its load */
    uint32_t extra1;
    int32_t clip_x; /* sign-extended */
    int32_t clip_y;
    uint32_t clip_w;
    uint32_t clip_h;
    int32_t x; /* sign-extended */
    int32_t y;
    uint32_t extra2;
    uint32_t flags_high; /* flags >> 16 */
    uint32_t flags_low;  /* flags & 0xFFFF */
    uint32_t colour2;
    uint32_t colour1;
    uint32_t kind; /* the primary resource's kind */
} Kind44Descriptor;

RT_LAYOUT_SIZE(Kind44Descriptor, 60);
RT_LAYOUT_OFFSET(Kind44Descriptor, primary, 0);
RT_LAYOUT_OFFSET(Kind44Descriptor, data_4480, 4);
RT_LAYOUT_OFFSET(Kind44Descriptor, extra1, 8);
RT_LAYOUT_OFFSET(Kind44Descriptor, clip_x, 12);
RT_LAYOUT_OFFSET(Kind44Descriptor, clip_y, 16);
RT_LAYOUT_OFFSET(Kind44Descriptor, clip_w, 20);
RT_LAYOUT_OFFSET(Kind44Descriptor, clip_h, 24);
RT_LAYOUT_OFFSET(Kind44Descriptor, x, 28);
RT_LAYOUT_OFFSET(Kind44Descriptor, y, 32);
RT_LAYOUT_OFFSET(Kind44Descriptor, extra2, 36);
RT_LAYOUT_OFFSET(Kind44Descriptor, flags_high, 40);
RT_LAYOUT_OFFSET(Kind44Descriptor, flags_low, 44);
RT_LAYOUT_OFFSET(Kind44Descriptor, colour2, 48);
RT_LAYOUT_OFFSET(Kind44Descriptor, colour1, 52);
RT_LAYOUT_OFFSET(Kind44Descriptor, kind, 56);

/* Word k: the decoded data of the resource of kind 0x0801 + k, or null. */
typedef struct Kind08Slots {
    void *slot[8];
} Kind08Slots;

/* Given to the Kind08Handler: 80 bytes of 32-bit words. */
typedef struct Kind08Descriptor {
    Kind08Slots slots;
    uint32_t extra1_low; /* extra1 & 0xFFFF */
    int32_t clip_x;      /* sign-extended */
    int32_t clip_y;
    uint32_t clip_w;
    uint32_t clip_h;
    int32_t x; /* sign-extended */
    int32_t y;
    uint32_t extra2;
    uint32_t reference_id; /* (extra1 & 0xFFFF0000) | (flags >> 16) */
    uint32_t flags_low;    /* flags & 0xFFFF */
    uint32_t colour2;
    uint32_t colour1;
} Kind08Descriptor;

RT_LAYOUT_SIZE(Kind08Slots, 32);
RT_LAYOUT_SIZE(Kind08Descriptor, 80);
RT_LAYOUT_OFFSET(Kind08Descriptor, slots, 0);
RT_LAYOUT_OFFSET(Kind08Descriptor, extra1_low, 32);
RT_LAYOUT_OFFSET(Kind08Descriptor, clip_x, 36);
RT_LAYOUT_OFFSET(Kind08Descriptor, clip_y, 40);
RT_LAYOUT_OFFSET(Kind08Descriptor, clip_w, 44);
RT_LAYOUT_OFFSET(Kind08Descriptor, clip_h, 48);
RT_LAYOUT_OFFSET(Kind08Descriptor, x, 52);
RT_LAYOUT_OFFSET(Kind08Descriptor, y, 56);
RT_LAYOUT_OFFSET(Kind08Descriptor, extra2, 60);
RT_LAYOUT_OFFSET(Kind08Descriptor, reference_id, 64);
RT_LAYOUT_OFFSET(Kind08Descriptor, flags_low, 68);
RT_LAYOUT_OFFSET(Kind08Descriptor, colour2, 72);
RT_LAYOUT_OFFSET(Kind08Descriptor, colour1, 76);

/* ---- End of frame. ------------------------------------------------------ */

/* Slot 2 of the frame handler's table (above). STATUS_BAD_ARGUMENT for a
 * null handler or player, or a player without a graphics context; 0 with
 * the list untouched when the player holds PLAYER_DEFER_DRAW (the engine
 * flushes it later). */
RT_API rt_status frame_handler_render(PluginHead *handler, PlayerRec *player);

/* ---- Drawers: (player, node, prepare), prepare being the frame's
 * FRAME_PREPARE_ONLY bit. Each draws into the player's graphics context. */

/* An image node: nothing when preparing, without an image, or with colour
 * 1's alpha 0. The image record (shared by every element showing the
 * resource) gets origin 0, the node's clip and flags; colour 1's alpha is
 * the global alpha; aux is the mask when it has pixels and a mask format
 * (pixel alpha on), else pixel alpha goes off. Unless the context's key
 * word holds COLOR_KEY_FIXED, a node without a mask whose colours share
 * their RGB keys out that colour (COLOR_KEY_ON | its RGB565 form); in every
 * other case the key goes off. A transform is drawn transformed unless the
 * call declines with bit STATUS_UNSUPPORTED, and then drawn plainly. */
RT_API rt_status display_list_draw_image(PlayerRec *player, DisplayNode *node, int prepare);
/* Text through the player's FontEngine, drawn into a copy of the surface
 * whose clip is the surface's clip, bounded to the surface, met with the
 * node's clip; its palette points at two 32-bit ARGB words, colour 1 then
 * colour 2, and its flags are the node's. The font is selected by extra2,
 * or flags >> 16 when that is 0. Nothing without the engine, its draw
 * operation, text bytes (lines only) or an overlap; a select_font or
 * draw_line answer with bit STATUS_UNSUPPORTED counts as success. */
RT_API rt_status display_list_draw_text_line(PlayerRec *player, DisplayNode *node, int prepare);
/* A box is laid out in the TextLayout in aux (whose height then receives
 * draw_box's answer) or, without one, in the node's clip size with the
 * alignment in flags bits 12-15. A negative draw_box answer is
 * STATUS_NULL_NODE. */
RT_API rt_status display_list_draw_text_box(PlayerRec *player, DisplayNode *node, int prepare);
/* Kind nodes: their descriptor goes to the player's handler of the class;
 * nothing unless that handler has both load and draw. Loads of 0xC180,
 * 0x4480 and 0x0803 resources come while the descriptor is filled; a
 * failing load answers its status at once. Preparing ends with load
 * (handler, descriptor, 0, null), drawing with draw (handler, context,
 * descriptor). */
RT_API rt_status display_list_draw_kind_c0(PlayerRec *player, DisplayNode *node, int prepare);
RT_API rt_status display_list_draw_kind_44(PlayerRec *player, DisplayNode *node, int prepare);
RT_API rt_status display_list_draw_kind_08(PlayerRec *player, DisplayNode *node, int prepare);

/* The background: colour 2 over the node's clip when its alpha is not 0,
 * with global alpha off and pixel alpha on, so the colour's own alpha
 * blends it. */
RT_API rt_status display_list_draw_fill(GfxContext *context, DisplayNode *node);
/* 1 when the image's clip and the node's clip do not overlap (rectangles
 * that only touch do, with a width or height of 0); else 0 with the image's
 * clip narrowed to both. */
RT_API int display_list_clip_to_node(ImageRec *image, const DisplayNode *node);
/* Stores the resource's decoded data in its slot (kinds 0x0801-0x0808) and
 * answers the resource when its kind is 0x0803, else null. */
RT_API ResourceNode *display_list_fill_kind08_slots(Kind08Slots *slots, ResourceNode *resource);

RT_END_DECLS

#endif
