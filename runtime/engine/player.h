/* The timeline player: plays the current page of a PlayerRec.
 *
 * A frame walks the page's layers, their items, each item's parts (their
 * current rows) and each row's cells, and hands every visible key object to
 * the player's frame handler (FrameHandlerOps in engine/plugin.h): the keys
 * at exactly the cell's time, or else the last key before it, tweened
 * towards the next key when the key asks for it. Between frames, seek and
 * advance move the cells along their timelines, apply the keys' stop,
 * exact-only, end-mode and repost rules, queue the events of the keys they
 * reach in the layer holding the item and tell the event sink about them.
 *
 * The player keeps no state of its own: cell times and queues live in the
 * nodes, everything else in the PlayerRec. A player that is walked while
 * PLAYER_PLAYING is set polls its engine instance's abort callback before
 * each node it draws; a player made on its own has no instance and is
 * never aborted.
 *
 * Callbacks (frame-handler operations, the draw callback, the abort poll,
 * event-sink operations) may post and drop events and change the page's
 * lists, an item's parts and a part's timelines; the walks re-read every
 * list after each callback and hold a reference on the page, layer, item,
 * part, timeline and key object they are in; a frame whose hold turns out
 * to be a node's last reference drops its display list before letting the
 * node go. A frame, a seek or an advance
 * of an instance's player holds the instance's guard
 * (engine/engine_instance.h), so what a callback may call on the engine
 * from inside it is written there.
 * Callbacks must not destroy the player, nor release what the frame has
 * listed (graphics/display_list.h).
 *
 * Key times and cell times are compared as signed 32-bit values. */
#ifndef RT_ENGINE_PLAYER_H
#define RT_ENGINE_PLAYER_H

#include "engine/element_node.h"
#include "engine/player_rec.h"

RT_BEGIN_DECLS

/* What the draw callback learns of a node a frame adds: the newest display
 * node's clip rectangle, depth, extra word 1 and flags, and the element that
 * was drawn. The record and a tweened element live only for the callback. */
typedef struct DrawRecord {
    int32_t clip_x;
    int32_t clip_y;
    uint32_t clip_width;
    uint32_t clip_height;
    int32_t depth;
    uint32_t extra1;
    uint32_t flags;
    /* The element given to draw_node, not counted: for a tweened key a
     * temporary that borrows the key object's children. */
    struct ElementNode *node;
    uint8_t tweened; /* 1 when node is a tween result */
} DrawRecord;

/* One frame: begin_frame (mode), enter_root, enter_page, then per item
 * enter_item and per part in play enter_part and draw_node for every key
 * object shown, and end_frame. The first non-zero status of an operation,
 * of the draw callback or of the abort poll (STATUS_ABORTED) ends the frame
 * without end_frame and is answered. A null player or one without a
 * graphics context: STATUS_BAD_ARGUMENT; no current page:
 * STATUS_BAD_ARGUMENT after begin_frame and enter_root.
 *
 * With PLAYER_PLAYING clear every operation but draw_node is still called.
 * When mode has FRAME_SKIP_DRAW and a draw callback is set, the callback is
 * told of each display node a draw_node adds. */
RT_API rt_status player_run_frame(PlayerRec *player, uint32_t mode);
/* A frame in mode 0, the idle tick's. */
RT_API rt_status player_step(PlayerRec *player);
/* A frame in mode & 0xFF. */
RT_API rt_status player_step_mode(PlayerRec *player, uint32_t mode);
/* Stores the callback and its context; null fn removes it. Nothing for a
 * null player. */
RT_API void player_set_draw_callback(PlayerRec *player, rt_word context, PlayerDrawCallback fn);

/* Seeks every cell in play on the current page to time t: each key at t
 * posts its events (in key order), then the cell takes the time. With skip
 * non-zero, cells flagged CELL_SEEK_FIXED are left alone. cell_count
 * becomes the number of cells moved, and a FRAME_PREPARE_ONLY frame ends
 * the seek (its status is answered).
 *
 * Events go into the layer that holds the item; after each layer the event
 * sink is told of its new events. A failed push (STATUS_RANGE for a full
 * queue, STATUS_NO_MEMORY) removes the events this layer gained, keeps
 * those of earlier layers and is answered at once: no notice for the layer,
 * no frame. No current page: 0, nothing done. Null player:
 * STATUS_BAD_ARGUMENT. */
RT_API rt_status player_seek(PlayerRec *player, int32_t t, uint32_t skip);
RT_API rt_status player_seek_to(PlayerRec *player, int32_t t);
RT_API rt_status player_seek_layers(PlayerRec *player, int32_t t, uint32_t skip);
/* Advances every cell in play on the current page by dt, as player_seek
 * does with a time: keys passed or landed on post their events (passed
 * KEY_EXACT_ONLY keys excepted), KEY_STOP stops the cell at its key, and the
 * flags of the key where the walk stopped choose the end mode and repost.
 * Paused cells are left alone and not counted. Null player or no current
 * page: STATUS_BAD_ARGUMENT. */
RT_API rt_status player_advance(PlayerRec *player, int32_t dt);

/* Housekeeping: hands the frame handler's registered resource ids back to
 * the resource registry when the registry offers ResourceRegistry.release.
 * Only a frame handler of the runtime's own (the player's, or its engine's
 * default one) keeps such ids. Null: STATUS_BAD_ARGUMENT; otherwise 0. */
RT_API rt_status player_cleanup(PlayerRec *player);
/* STATUS_BAD_ARGUMENT for a null player or one without resource registry,
 * else STATUS_UNSUPPORTED. */
RT_API rt_status player_unsupported(PlayerRec *player);
/* Store and read PlayerRec.flags; the getter answers 0 for null. */
RT_API void player_set_flags(PlayerRec *player, uint32_t flags);
RT_API uint32_t player_flags(const PlayerRec *player);

RT_END_DECLS

#endif
