/* Standalone pages: one part shown on its own, in place of the current
 * page, without touching the page it came from.
 *
 * A StandalonePage is a small private content tree made in place inside one
 * record: a PageNode with one LayerNode holding one ItemNode whose only
 * part is a copy of the source part. The copy shares the source's
 * TimelineNodes but keeps its own rows, so the times and flags it plays
 * leave the source's cells untouched. The page holds one reference on
 * itself, so a content root that held it and lets it go never destroys it.
 *
 * A standalone page is addressed through a slot: a pointer-sized cell
 * holding the record's address, given by the caller or allocated by create
 * (and then freed by destroy). Every operation takes the EngineHandle first
 * and then the slot. */
#ifndef RT_ENGINE_STANDALONE_PAGE_H
#define RT_ENGINE_STANDALONE_PAGE_H

#include "engine/containers.h"
#include "engine/engine_instance.h"
#include "engine/item_node.h"
#include "engine/layer_node.h"
#include "engine/part_spec.h"
#include "engine/state_node.h"

RT_BEGIN_DECLS

typedef struct StandalonePage {
    StateNode state;      /* the copy of the part; its children are the source's */
    ItemNode item;        /* holds state as part 0; its spec 0 is the rectangle */
    StateNode *part;      /* the source part, one reference held */
    Allocator *allocator; /* made the record */
    void *holder;         /* the slot block create allocated, or null for a caller's slot */
    PageNode page;        /* put into the content root while rendering; holds one reference of its own */
    LayerNode layer;      /* holds item as its only item */
} StandalonePage;

/* The slot a standalone page is reached through. */
typedef StandalonePage **StandalonePageSlot;

/* Builds a standalone page of part with the allocator (null: the
 * instance's) and stores it in slot (null: a slot block is allocated). The
 * rectangle is the current page's geometry from its page values 1, 2, 7, 6,
 * 5, 8; when a value is missing, the display's origin and clip, and without
 * a display origin (0, 0) and the box (0, 0, 240, 320). Answers the slot, or
 * null when the handle holds no instance, part is null or a step fails;
 * then nothing is left behind and a caller's slot is null. */
RT_API StandalonePageSlot standalone_page_create(EngineHandle handle, Allocator *allocator, StandalonePageSlot slot,
                                                 StateNode *part);
/* Drops the kept display list, which may show the source part's
 * elements; tears the private tree down once, through its top, releases the
 * source part and frees the record, then the slot block when create made
 * it. A caller's slot is left to the caller, emptied, so that a second
 * destroy through it does nothing. Nothing for a null handle, instance,
 * slot or record, nor from inside the engine, where the page may be the one
 * a frame walks. */
RT_API void standalone_page_destroy(EngineHandle handle, StandalonePageSlot slot);
/* Writes the rectangle as the item's part 0 (item_node_write_rect). Null
 * handle, instance, slot, record or rectangle: STATUS_BAD_ARGUMENT. */
RT_API rt_status standalone_page_set_rect(EngineHandle handle, StandalonePageSlot slot, const PartRect *rect);
/* Puts the standalone page into the content root at the player's page
 * index for one frame, then the real page back. time -1 seeks to time 0, 0
 * moves no time, any other value advances by it; then PLAYER_DEFER_DRAW is
 * set and one idle tick builds the display list, which engine_flush_draw
 * draws later. A stopped engine runs no frame and lists nothing, while the
 * flag stays set until the next flush, so every later frame is deferred
 * too: the embedder flushes after each render. A failing seek or advance
 * sets no flag. Null handle, instance, slot or record, or a call from
 * inside the engine (engine/engine_instance.h): STATUS_BAD_ARGUMENT; no player or no content
 * root: STATUS_BAD_DATA; no page slot at the player's index: the root's
 * status. The root is as before the call whatever the answer. */
RT_API rt_status engine_render_standalone_page(EngineHandle handle, StandalonePageSlot slot, int32_t time);

RT_END_DECLS

#endif
