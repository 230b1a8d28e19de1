/* The player record: the part of an engine that plays. It holds the content
 * root and the current page, the graphics context drawn into, one slot per
 * handler plug-in, the frame handler that turns elements into pixels, that
 * handler's display-list pool, the player flags and the draw callback.
 *
 * An engine instance embeds one PlayerRec at its start; a player can also be
 * made on its own from an Allocator (tests and standalone tools do).
 *
 * Attaching. Plug-ins and frame handlers are shared records: each keeps, in
 * its PluginHead, the list of players that use it (at most
 * PLUGIN_PLAYER_MAX), so that it can send notices to every player it serves
 * and so that it is closed or freed only when its last player leaves. The
 * list is allocated by the first attach and freed by the last detach; it
 * remembers the allocator it came from, so a plug-in shared by players of
 * different allocators frees its list through the right one.
 *
 * Ownership. The runtime never frees a plug-in record. The one record a
 * player owns is the FrameHandler that player_rec_create makes for it (its
 * own handler); the player frees it when it is destroyed and no other player
 * uses it, also after another handler took its slot. A frame handler an
 * embedder sets with player_set_frame_handler stays the embedder's:
 * destroying the player only detaches from it.
 *
 * Layout. The record is exactly the 25 fields below, in this order: 100
 * bytes on the real (32-bit) platform, where hosts and modules read it by
 * that fixed layout (asserted below), and 184 bytes in 64-bit builds.
 * Nothing of the runtime's own goes into it; the two bytes after
 * display_tag are padding. What the runtime keeps beyond the fields:
 *  - The player's own frame handler and the engine instance that owns the
 *    player (rt::player_own_frame_handler, rt::player_owner): in the
 *    handler's block, which player_rec_create allocates with room after the
 *    FrameHandler. The slot frame_handler cannot lead there, since an
 *    embedder may set another handler in it; self_block can, being written
 *    by player_rec_create only. A player player_rec_create allocated is its
 *    own self_block and finds the handler's block in a word after the
 *    record, in that same block. A player made in place (in the caller's
 *    storage, or at the start of an engine instance) has no room beside it,
 *    so its self_block holds the handler's block instead of staying null.
 *    Only engine_create records an owner; a player made on its own has
 *    none, and none is ever guessed from its address, so it is never
 *    aborted and nothing past its 100 bytes is read.
 *  - The display list's next pool entry: in a word in front of the pool's
 *    entries, in the pool's block (graphics/display_list.h).
 *
 * Every operation accepts a null player: status operations answer
 * STATUS_BAD_ARGUMENT, the others do nothing or answer null. */
#ifndef RT_ENGINE_PLAYER_REC_H
#define RT_ENGINE_PLAYER_REC_H

#include "engine/containers.h"
#include "engine/plugin.h"

RT_BEGIN_DECLS

struct DisplayNode;
struct EngineInstance;
struct FrameHandler;
/* What the draw callback is told of each newly drawn node; defined with the
 * timeline player, which fills it. */
struct DrawRecord;

/* PlayerRec.flags. */
enum {
    PLAYER_DEFER_DRAW = 0x0001,   /* frames build their display list but leave it for a later flush */
    PLAYER_OLD_CONTENT = 0x0002,  /* content of stream version 0x100 or earlier */
    PLAYER_CONTENT_V104 = 0x0004, /* content of stream version 0x104 or later */
    PLAYER_UNVERIFIED = 0x0008,   /* content was loaded without CRC checks */
    PLAYER_PLAYING = 0x1000       /* play is on: nodes are drawn and the abort poll runs */
};

/* The draw callback: told (context, record) of each node a frame adds; a
 * non-zero status ends the frame. */
typedef rt_status (*PlayerDrawCallback)(rt_word context, const struct DrawRecord *record);

typedef struct PlayerRec {
    PluginHead *event_sink;        /* EventSink (attached) */
    struct RootNode *root;         /* the content root, one reference held */
    uint32_t page;                 /* current page: 0-based index into the root's pages */
    struct GfxContext *gfx;        /* drawn into; neither owned nor attached */
    PluginHead *kind_c0_handler;   /* KindC0Handler (attached) */
    PluginHead *kind44_handler;    /* Kind44Handler (attached) */
    PluginHead *font_engine;       /* FontEngine (attached) */
    PluginHead *kind08_handler;    /* Kind08Handler (attached) */
    PluginHead *image_decoder;     /* ImageDecoder (attached) */
    PluginHead *command_sink;      /* CommandSink (attached) */
    PluginHead *key_source;        /* KeySource (attached) */
    PluginHead *resource_registry; /* ResourceRegistry (attached) */
    /* The frame handler whose operations draw this player's frames: the head
     * of a FrameHandler, or of an embedder's record with the same table. The
     * handler player_rec_create makes is stored here without attaching. */
    PluginHead *frame_handler;
    /* Display list (graphics/display_list.h has the rules). */
    uint32_t cell_count;              /* cells the last seek or advance touched: the wanted pool size */
    uint32_t pool_size;               /* DisplayNode blocks in the pool */
    uint32_t node_count;              /* nodes in the list */
    struct DisplayNode **pool;        /* pool_size separately allocated nodes */
    struct DisplayNode *list_head;    /* first node not yet drawn: the drawing cursor */
    struct DisplayNode *list_tail;    /* last node of the list */
    uint32_t flags;                   /* PLAYER_* */
    int16_t display_tag;              /* copied into every inserted node; 0 at creation */
    rt_word draw_context;             /* passed to draw_callback */
    PlayerDrawCallback draw_callback; /* or null */
    Allocator *allocator;             /* of the player, its lists, its pool and its own frame handler */
    /* The record's block when player_rec_create allocated it; for a record
     * made in place, the block of its own frame handler (see Layout). */
    void *self_block;
} PlayerRec;

/* The system's description of the player record fixes its 100 bytes on the
 * real platform. */
RT_LAYOUT_SIZE(PlayerRec, 100);
RT_LAYOUT_OFFSET(PlayerRec, event_sink, 0);
RT_LAYOUT_OFFSET(PlayerRec, root, 4);
RT_LAYOUT_OFFSET(PlayerRec, page, 8);
RT_LAYOUT_OFFSET(PlayerRec, gfx, 12);
RT_LAYOUT_OFFSET(PlayerRec, kind_c0_handler, 16);
RT_LAYOUT_OFFSET(PlayerRec, kind44_handler, 20);
RT_LAYOUT_OFFSET(PlayerRec, font_engine, 24);
RT_LAYOUT_OFFSET(PlayerRec, kind08_handler, 28);
RT_LAYOUT_OFFSET(PlayerRec, image_decoder, 32);
RT_LAYOUT_OFFSET(PlayerRec, command_sink, 36);
RT_LAYOUT_OFFSET(PlayerRec, key_source, 40);
RT_LAYOUT_OFFSET(PlayerRec, resource_registry, 44);
RT_LAYOUT_OFFSET(PlayerRec, frame_handler, 48);
RT_LAYOUT_OFFSET(PlayerRec, cell_count, 52);
RT_LAYOUT_OFFSET(PlayerRec, pool_size, 56);
RT_LAYOUT_OFFSET(PlayerRec, node_count, 60);
RT_LAYOUT_OFFSET(PlayerRec, pool, 64);
RT_LAYOUT_OFFSET(PlayerRec, list_head, 68);
RT_LAYOUT_OFFSET(PlayerRec, list_tail, 72);
RT_LAYOUT_OFFSET(PlayerRec, flags, 76);
RT_LAYOUT_OFFSET(PlayerRec, display_tag, 80);
RT_LAYOUT_OFFSET(PlayerRec, draw_context, 84);
RT_LAYOUT_OFFSET(PlayerRec, draw_callback, 88);
RT_LAYOUT_OFFSET(PlayerRec, allocator, 92);
RT_LAYOUT_OFFSET(PlayerRec, self_block, 96);

/* ---- Life cycle. ------------------------------------------------------- */

/* Null allocator: null. Null record: one block from the allocator (null on
 * failure), remembered as self_block; a given record is used in place. The
 * record is cleared, the allocator stored, and a FrameHandler allocated from
 * the same allocator, initialised (frame_handler_init) and stored in
 * frame_handler without attaching the player to it; a record used in place
 * keeps the handler's block in self_block. When the handler cannot be
 * allocated or initialised, everything made is freed, a given record is
 * left cleared, and the answer is null. */
RT_API PlayerRec *player_rec_create(PlayerRec *player, Allocator *allocator);
/* Detaches the player from its event sink, KindC0, Kind44, font engine,
 * Kind08, image decoder, command sink, key source and resource registry, in
 * this order; sends ResourceRegistry.close (registry, 0) when the registry
 * now has no players; detaches from the frame handler and frees the
 * player's own frame handler when no player uses it any more; frees the
 * pool's nodes and array; releases the root; clears the record and frees its
 * self block when that is the record's own. Null: nothing. */
RT_API void player_rec_destroy(PlayerRec *player);
/* Zeroes every field and releases nothing: for fresh storage only. */
RT_API void player_rec_clear(PlayerRec *player);

/* ---- Player lists of plug-in records. -------------------------------- */

/* Puts the player into the record's list. Null record: 0, nothing done.
 * A record without a list gets one from the player's allocator
 * (STATUS_BAD_ARGUMENT when the player has none, STATUS_NO_MEMORY). A player
 * already listed: 0. A full list: STATUS_INDEX. */
RT_API rt_status player_rec_attach(PlayerRec *player, PluginHead *record);
/* Removes the first entry equal to the player, moving later ones down; a
 * player not listed changes nothing. The detach that leaves the list empty
 * frees it. A record without a list just gets count 0. Null player or
 * record: nothing. */
RT_API void player_rec_detach(PlayerRec *player, PluginHead *record);

/* ---- Content, page and drawing target. ------------------------------- */

/* Adds a reference to the new root (null allowed), releases the old one,
 * stores the new one and goes to page 0. */
RT_API rt_status player_set_root(PlayerRec *player, struct RootNode *root);
/* No root: STATUS_BAD_ARGUMENT. An index (read unsigned) at or beyond the
 * root's page count: STATUS_INDEX. No PageNode in that slot:
 * STATUS_BAD_ARGUMENT. Any failure keeps the old page. */
RT_API rt_status player_set_page(PlayerRec *player, int32_t index);
/* The PageNode at page, or null (no root, no such slot, or a node of
 * another type in it). No reference is added. */
RT_API struct PageNode *player_current_page(PlayerRec *player);
/* Null context: STATUS_BAD_ARGUMENT. */
RT_API rt_status player_set_gfx(PlayerRec *player, struct GfxContext *gfx);

/* ---- Handler slots. ----------------------------------------------------
 * Every setter works alike on its own slot: a null player, or a record whose
 * operation-table pointer is null, answers STATUS_BAD_ARGUMENT. The record
 * already in the slot answers 0 and changes nothing. Otherwise the player is
 * attached to the new record (a failure answers its status and leaves the
 * slot as it was), detached from the old one, and the new record stored;
 * null empties the slot. */
RT_API rt_status player_set_event_sink(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_kind_c0_handler(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_kind44_handler(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_font_engine(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_kind08_handler(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_image_decoder(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_command_sink(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_key_source(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_resource_registry(PlayerRec *player, PluginHead *record);
RT_API rt_status player_set_frame_handler(PlayerRec *player, PluginHead *record);

RT_END_DECLS

#ifdef __cplusplus
namespace rt {

// The runtime's bookkeeping of a player, kept with the frame handler
// player_rec_create made for it (see Layout above). A record that
// player_rec_create did not make, or one cleared or destroyed, has none:
// the getters answer null and player_set_owner does nothing.

// The FrameHandler player_rec_create made for the player, wherever its
// frame_handler slot points now.
FrameHandler *player_own_frame_handler(const PlayerRec *player);
// The engine instance that owns the player, or null. The rest of the
// runtime asks rt::engine_instance_of (engine/engine_instance.h) instead.
EngineInstance *player_owner(const PlayerRec *player);
// Stored by engine_create for the player at the start of its instance, and
// by test rigs that stand in for an engine; null forgets the owner.
void player_set_owner(PlayerRec *player, EngineInstance *instance);

}  // namespace rt
#endif

#endif
