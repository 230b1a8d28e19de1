/* The display list: one DisplayNode per visible element of a frame, sorted
 * by depth, drawn at the end of the frame and consumed from its head.
 *
 * Pool. Nodes come from a pool held in the PlayerRec (pool, pool_size), each
 * allocated separately, reused from frame to frame and never cleared: a
 * builder sets every field the drawer of its node type reads. The pool is
 * sized ahead from the player's cell_count, at least 64 nodes, and grows by
 * 32 when a frame needs more, so a frame allocates nothing once the pool is
 * large enough.
 *
 * List. node_count nodes chained by next from list_head to list_tail, in
 * ascending signed depth; a node goes after every listed node of equal
 * depth. list_head is also the drawing cursor: drawing consumes nodes from
 * the head, so an aborted draw resumes with the first undrawn node. New
 * nodes are handed out from the pool entry at pool_next, past every entry
 * still listed, so building on a partly drawn list never hands out a listed
 * node twice. The player record has no field for pool_next: it is kept in
 * a word in front of the entries, in the pool's own block, so the pool
 * array and that word are allocated and freed together and only here
 * (rt::display_list_free_pool for whoever frees a player's pool).
 *
 * Placement. An element's position is relative to its part's origin and its
 * clip rectangle relative to its own position; the part's box is absolute
 * and clips the element. Positions are in display coordinates, 32-bit
 * arithmetic wrapping, stored as 16-bit fields.
 *
 * What a node points at. Nodes hold no references: an image node points at
 * a resource's decoded images, a text node at its raw bytes and decoded
 * layout, a kind node at the element's child array (entries may be null or
 * of another node type; drawers take them through node_as). A list kept
 * past its frame (PLAYER_DEFER_DRAW, or the rest of a frame that stopped)
 * is therefore dropped, not drawn, by whatever releases such data: the
 * engine drops it before releasing page images, a lazy page switch that
 * releases them, an unload or load, element updates, data replacement,
 * images by name, row merges and the teardown of a standalone page. An
 * embedder who changes content nodes directly (a resource's data, an
 * element's children, a timeline's keys) drops the list first with
 * display_list_drop, or flushes it (engine_flush_draw); inside a frame
 * nothing the frame has listed may be released at all, which is why the
 * engine refuses those operations there (engine/engine_instance.h), and
 * why the frame walk drops the list when it holds the last reference to a
 * node a callback took out of the content. */
#ifndef RT_GRAPHICS_DISPLAY_LIST_H
#define RT_GRAPHICS_DISPLAY_LIST_H

#include "engine/element_attr.h"
#include "engine/layout.h"
#include "engine/player_rec.h"
#include "engine/resource_node.h"
#include "graphics/frame_handler.h"

RT_BEGIN_DECLS

/* DisplayNode.type. */
enum {
    DN_FILL = 1,      /* colour 2 over the clip rectangle */
    DN_IMAGE = 2,     /* data: ImageRec or null; aux: mask ImageRec or null */
    DN_TEXT_LINE = 4, /* data: text bytes, count: their length */
    DN_TEXT_BOX = 8,  /* the same; aux: the TextLayout or null */
    DN_KIND_C0 = 32,  /* data: the element's child array, count: its length */
    DN_KIND_44 = 64,  /* the same */
    DN_KIND_08 = 128  /* the same, or with count 0 one ResourceNode (or null) */
};

/* Pool sizing. */
#define DISPLAY_POOL_MIN 64u
#define DISPLAY_POOL_GROWTH 32u

/* Resource classes the builders test on a child's kind code. */
#define RES_CLASS_IMAGE_BIT 0x1000u
#define RES_CLASS_TEXT_BIT 0x2000u
#define RES_CLASS_REGISTRABLE_BITS 0x4100u

typedef struct DisplayNode {
    struct DisplayNode *next; /* next node of the list */
    int16_t x;                /* drawing position after anchoring */
    int16_t y;
    int16_t clip_x; /* clip rectangle, display coordinates */
    int16_t clip_y;
    uint16_t clip_w; /* never 0 in a listed node */
    uint16_t clip_h;
    uint32_t colour1; /* ARGB element colour 1; its alpha is the node's opacity */
    uint32_t colour2; /* ARGB background fill; colour-key partner of images */
    int16_t depth;    /* sort key: part z + element layer */
    uint16_t count;   /* resources (kind nodes) or text bytes (text nodes) */
    void *data;       /* by type, see DN_* */
    void *aux;        /* mask ImageRec (images), TextLayout (text boxes), else null */
    /* The element's flags: anchor bits 0-3, orientation bits 8-11, text
     * alignment bits 12-15, reference id bits 16-31. */
    uint32_t flags;
    int16_t type;    /* DN_* */
    uint32_t extra1; /* the element's extra words */
    uint32_t extra2; /* text nodes: the font id, 0 = take it from flags bits 16-31 */
    int16_t scale_x; /* the element's transform; all three 0 = none */
    int16_t scale_y;
    int16_t angle;
    int16_t tag; /* the player's display_tag at insertion */
} DisplayNode;

/* The natural layout; the system's description of a display node gives the
 * same 60 bytes on the real platform. */
RT_LAYOUT_SIZE(DisplayNode, 60);
RT_LAYOUT_OFFSET(DisplayNode, depth, 24);
RT_LAYOUT_OFFSET(DisplayNode, type, 40);
RT_LAYOUT_OFFSET(DisplayNode, extra1, 44);
RT_LAYOUT_OFFSET(DisplayNode, tag, 58);

/* The decoded data of a RES_KIND_TEXT_BOX resource, when the embedding
 * supplies one: box width, box height (0 = 1024 when measuring) and
 * alignment. Drawing a box writes the laid-out height back into height. */
typedef struct TextLayout {
    int16_t width;
    int16_t height;
    int16_t alignment;
} TextLayout;

/* ---- Pool and list. ---------------------------------------------------- */

/* Empties the list. A pool of at least cell_count nodes stays; otherwise the
 * old pool is freed and, unless cell_count is 0, a new one of
 * max (cell_count, 64) nodes made (cell_count is raised to that size).
 * STATUS_NO_MEMORY leaves no pool. */
RT_API rt_status display_list_reset_pool(PlayerRec *player);
/* Empties the list without drawing it or touching the pool: what is kept
 * for a later flush is dropped. Null: nothing. */
RT_API void display_list_drop(PlayerRec *player);
/* The pool entry handed out next, not cleared, or null. Without a pool one
 * of 64 is made; a full pool grows by 32 nodes, and a failed growth keeps
 * the old pool and list. Insertion is what counts the node as used. */
RT_API DisplayNode *display_list_alloc_node(PlayerRec *player);
/* Stamps the node with the player's display_tag and links it in depth
 * order, after every node of equal depth. */
RT_API rt_status display_list_insert(PlayerRec *player, DisplayNode *node);
/* Links the node after the tail, or before the head, regardless of depth. */
RT_API rt_status display_list_append(PlayerRec *player, DisplayNode *node);
RT_API rt_status display_list_prepend(PlayerRec *player, DisplayNode *node);

/* ---- Geometry. --------------------------------------------------------- */

/* Sets the node's position, clip, colours, depth and transform from the
 * part rectangle and the attribute; 1 when the clip is empty (the node is
 * then not to be listed), else 0. Horizontally first: x = origin x + attr x,
 * left = x + clip x, right = left + clip width (clip height under
 * IMG_ROTATE_90), clip = [max (part x, left), min (part x + width, right));
 * vertically the same. */
RT_API int display_list_place_node(const PartRect *parent, const ElementAttrInfo *attr, DisplayNode *node);
/* Moves x and y, never the clip, by the anchor bits of flags: horizontally
 * 1 none, 2 the whole width, 0 or 3 half of it (rounded down); vertically 4
 * none, 8 the whole height, 0 or 12 half of it. */
RT_API void display_list_apply_anchor(DisplayNode *node, uint32_t width, uint32_t height);

/* ---- Node builders. -----------------------------------------------------
 * Each prepares the resources it uses through the player's frame handler
 * (STATUS_NO_PREPARE without one; a preparation failure is answered at once
 * and builds nothing), takes a node (STATUS_NO_MEMORY), places it against
 * the parent rectangle (an empty clip builds nothing and answers 0), sets
 * type, flags and extra words, anchors it and inserts it. Children that are
 * null or not ResourceNodes are passed over. */

/* Element kind 1: the first image-class child; the node's data is its image
 * (possibly null), anchored by the image's size. Without such a child a
 * fill node. prepare_only: prepare the child, build nothing. */
RT_API rt_status display_list_build_image_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                               ElementNode *element, int prepare_only);
/* Element kind 2: the first RES_KIND_MASK child is the mask, the first other
 * image-class child the image. For a RES_KIND_PNG_ALPHA image the mask
 * child shows the image's decoded alpha image; other masks are prepared
 * themselves. A mask child whose own image a node listed earlier in the
 * frame shows keeps that image (nodes hold no references): only the node
 * built here gets the alpha. */
RT_API rt_status display_list_build_masked_image_node(PlayerRec *player, const PartRect *parent,
                                                      const ElementAttrInfo *attr, ElementNode *element,
                                                      int prepare_only);
/* Element kind 16: the first text-class child; a RES_KIND_TEXT_LINE or
 * RES_KIND_TEXT_BOX child gives a text node measured through the player's
 * FontEngine (unless skip_measure), another text kind nothing. Without a
 * text child a fill node. */
RT_API rt_status display_list_build_text_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                              ElementNode *element, int skip_measure);
/* A fill of colour 2 over the clip; nothing when its alpha is 0. */
RT_API rt_status display_list_build_fill_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr);
/* Element kinds 2048, 128, 0x1100 and 0x1200: every child prepared, the node
 * carrying the child array, anchored by its clipped size. A 0x1100 element
 * stops at its first child and carries that one resource (count 0). */
RT_API rt_status display_list_build_kind_c0_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                                 ElementNode *element);
RT_API rt_status display_list_build_kind_44_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                                 ElementNode *element);
RT_API rt_status display_list_build_kind_08_node(PlayerRec *player, const PartRect *parent, const ElementAttrInfo *attr,
                                                 ElementNode *element);
/* Element kind 64: prepares the first registrable child, registers its raw
 * bytes with the player's ResourceRegistry once (the id is cached in the
 * child) and remembers the id in a free slot of the handler's two; a third
 * distinct id is not remembered. No node. */
RT_API rt_status display_list_register_resource(PlayerRec *player, FrameHandler *handler, ElementNode *element);

RT_END_DECLS

#ifdef __cplusplus
namespace rt {

// The pool entry handed out next (see Pool above); 0 without a pool.
uint32_t display_list_pool_next(const PlayerRec *player);
// Frees the pool's nodes and its block and leaves the player without a
// pool. Nothing for a null player, one without an allocator or a pool.
void display_list_free_pool(PlayerRec *player);

}  // namespace rt
#endif

#endif
