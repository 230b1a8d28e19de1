/* The engine instance: one playing copy of the runtime. It owns the player,
 * the display's graphics context, the loaded content set, the plug-ins the
 * embedding application supplies, the page-navigation state and the
 * embedder's callbacks.
 *
 * The caller owns an EngineHandle, a pointer-sized slot; engine_create
 * stores the new instance in it and every engine operation reads the
 * instance through it at each call. Several records keep the slot's address
 * (the listener, the frame handler, plug-ins given it at init), so the slot
 * stays at one address for the instance's whole life; engine_destroy nulls
 * it. The instance holds records whose own tables point into it (the
 * listener), so it is never copied or moved.
 *
 * This header declares the record and its life cycle: creation, plug-in
 * slots, plug-in binding and destruction. The other engine operations come
 * with their own headers. Fields hold pages as "page + 1" where noted: a
 * 0-based page index plus one, 0 meaning none.
 *
 * Calling order expected of the embedder: engine_create; engine_set_plugin
 * for each plug-in; engine_apply_plugins, which resets the play state, the
 * callbacks, the hooks and the table references, so all of those are set
 * after it; callbacks and hooks; the display target; a load; play and
 * steps; engine_unload; engine_destroy. A plug-in set after
 * engine_apply_plugins is seen by the engine's own uses of its slot but is
 * neither initialised nor bound to the player until apply runs again.
 *
 * Calls from inside the engine. The runtime calls out in the middle of its
 * own work: plug-ins, frame hooks, the event hook, user callbacks, the
 * abort poll, the dirty hook, the player's draw callback, the resolver, and
 * the reader and stream of a load. Such a call may call any public
 * operation. One rule, kept at one boundary, decides what each answers
 * there: every operation that can call out holds the instance's guard for
 * its whole run, taken at its entry, and so does every run of the
 * instance's player (a frame, a seek or an advance, posting or processing
 * events, its housekeeping) however it was started; a call made while the
 * guard is held comes from inside the engine, and is answered so:
 *
 *  - engine_destroy and standalone_page_destroy do nothing; the handle and
 *    the slot keep their records;
 *  - engine_unload, every load and engine_apply_plugins answer
 *    STATUS_BAD_ARGUMENT and change nothing;
 *  - engine_idle, engine_render_frame, engine_draw_clipped,
 *    engine_flush_draw and engine_render_standalone_page, which run or
 *    draw a frame, answer STATUS_BAD_ARGUMENT and draw nothing;
 *  - engine_start, engine_seek and engine_advance answer 0 and move
 *    nothing;
 *  - inside a frame (while a frame of the player is built or drawn, a
 *    deferred display list flushed, or resources prepared for
 *    engine_image_surface, engine_image_surface_pair or
 *    engine_element_play, whose plug-ins read what is prepared), the
 *    operations that release what a display list or a plug-in reads also
 *    answer STATUS_BAD_ARGUMENT and change nothing: engine_set_page,
 *    engine_release_page_images, engine_add_item and engine_add_item_copy
 *    (a handed-over block is freed, as on any failure), engine_attach_item,
 *    engine_element_attach, engine_attach_to_elements,
 *    engine_set_image_file, engine_set_data and engine_merge_part_rows.
 *    Elsewhere, inside a step for instance, they act, after dropping any
 *    display list kept for a later flush (graphics/display_list.h). So do
 *    the operations that prepare resources, since the one asked for may be
 *    the one being prepared: engine_image_surface (null),
 *    engine_image_surface_pair, engine_element_play and engine_play_items;
 *  - everything else acts as it does outside: queries, requests (a quit or
 *    a page request is how a callback ends play or changes page), posting
 *    and processing events, keys, user values and callbacks, element kinds
 *    and widget states, script calls, the display target, and
 *    engine_set_plugin, whose record the engine's own uses of the slot see
 *    at once and the player at the next apply.
 *
 * Records a caller may end. From inside the engine, none of the engine's:
 * not the instance, its player or what a frame has listed. The page's
 * lists, an item's parts and a part's timelines may be changed through the
 * node operations, since the walks hold the nodes they are in (and a frame
 * whose hold is the last drops its display list before letting go,
 * engine/player.h), as long as nothing the frame has already listed goes.
 * The caller's own records are used until the engine lets them go: a
 * plug-in record while it is in a slot or bound to the player (until
 * engine_destroy, or the engine_apply_plugins after its slot was changed)
 * and, when its slot is changed from inside the engine, until the
 * outermost operation in progress returns; a lazy load's stream until the
 * next unload; the display buffer until it is replaced or cleared. The Allocator's operations must not call the
 * engine at all. */
#ifndef RT_ENGINE_ENGINE_INSTANCE_H
#define RT_ENGINE_ENGINE_INSTANCE_H

#include "engine/containers.h"
#include "engine/event_id.h"
#include "engine/event_listener.h"
#include "engine/player_rec.h"
#include "engine/plugin.h"
#include "graphics/gfx_context.h"
#include "graphics/image.h"
#include "loading/content_set.h"

RT_BEGIN_DECLS

struct ElementNode;
/* The extra plug-in of the engine's rendering; its table pointer sits at
 * byte 16 of the record, not where a PluginHead keeps it. */
struct ExtraPlugin;

/* Play states. */
enum { PLAY_STOPPED = 0, PLAY_RUNNING = 1, PLAY_PAUSED = 2, PLAY_ENDED = 8 };

/* Plug-in types 1 to 11 have a slot each in EngineInstance.plugins. */
#define ENGINE_PLUGIN_SLOTS 11u
/* Pages the navigation history remembers. */
#define ENGINE_HISTORY_SIZE 10u
/* Embedder callbacks run by the control events of content. */
#define ENGINE_USER_CALLBACKS 4u

/* Embedder callback 0-3, given the handle. */
typedef void (*EngineUserCallback)(EngineHandle handle);
/* Consulted first for navigation events; non-zero = handled. */
typedef int (*EngineEventHook)(EngineHandle handle, EventId event);
/* Polled before each display node is drawn; non-zero stops the frame with
 * STATUS_ABORTED. */
typedef int (*EngineAbortFn)(rt_word context, rt_word argument);
/* The user's say on a drawn node's box: -1 = let the engine decide, else
 * bit 0 = dirty now, bit 1 = dirty in the next draw too. */
typedef int (*EngineDirtyHook)(rt_word context, const struct DrawRecord *record);
/* Fetches the bytes of a lazily loaded resource. The key is the resource's
 * NUL-terminated entry name or four bytes 0, 0, then (entry index + 1) high
 * byte first. Mode out: bit 0 = the caller must copy the bytes; non-zero =
 * the node owns the bytes it keeps; 0 = the bytes stay the resolver's. */
typedef rt_status (*EngineResolver)(rt_word context, const char *key, uint32_t *size, uint8_t **bytes, uint32_t *mode);

/* The fields are the system's, in its order; the record is 820 bytes on
 * the real (32-bit) platform, where hosts and modules read it by that fixed
 * layout (asserted below), and 1376 bytes in 64-bit builds. The two 16-bit
 * statuses are followed by two bytes of padding each. The described fields
 * end at byte 816, so the fixed size leaves exactly one word after them:
 * the runtime's own two guard counts share it, 16 bits each. Nothing else
 * of the runtime's fits in the record; keep it out of the fixed fields and
 * their padding. */
typedef struct EngineInstance {
    PlayerRec player;          /* first: the instance and its player share one address */
    GfxContext gfx;            /* the display context; its surface is the display */
    PlayerRec *player_ref;     /* &player once created, else null */
    GfxContext *gfx_ref;       /* &gfx once created, else null */
    uint32_t play_state;       /* PLAY_* */
    uint32_t quit_request;     /* requests collected during a step; bit 0 ends play */
    int32_t page_request;      /* requested page + 1 */
    uint32_t transition;       /* 0 or 1: which page-enter event the next page switch posts */
    int32_t idle_ticks;        /* successful idle frames, for housekeeping */
    EventId pending_key;       /* posted at the start of the next step; bit 30 set = pending */
    rt_status listener_status; /* statuses of events the listener posted, ORed; taken by the next step */
    EngineUserCallback user_callbacks[ENGINE_USER_CALLBACKS];
    rt_word user_value;                       /* kept for the embedder */
    PluginHead *output_device;                /* OutputDevice, type 12 */
    int32_t history[ENGINE_HISTORY_SIZE];     /* visited pages + 1, 0 = empty */
    int32_t history_move;                     /* -1 back, +1 forward, 0 none */
    int32_t history_pos;                      /* current history entry, 0-9 */
    int32_t marked_page;                      /* marked page + 1 */
    Allocator *allocator;                     /* every block of the instance comes from it */
    PluginHead *plugins[ENGINE_PLUGIN_SLOTS]; /* plug-in types 1 to 11, in type order */
    EventListener listener;                   /* the built-in event sink */
    TableNode *table_1;                       /* well-known tables of the loaded content */
    TableNode *table_2;
    TableNode *table_3;
    PluginHead *script_engine; /* ScriptEngine, type 13 */
    rt_status pending_status;  /* statuses of key handlers the listener ran, ORed; taken after each queue */
    TableNode *table_4;        /* the name table */
    TableNode *table_5;
    TableNode *table_6; /* the page's ElementNodes */
    TableNode *table_7;
    PluginHead *frame_hook_pre;                 /* FrameHookPre, type 30 */
    PluginHead *frame_hook_post;                /* FrameHookPost, type 31 */
    struct FrameHandler *default_frame_handler; /* the player's frame handler as created */
    FrameHandlerOps frame_hook_ops;             /* the table that wraps the frame handler */
    EngineEventHook event_hook;
    EngineAbortFn abort_fn; /* or null */
    rt_word abort_context;
    rt_word abort_argument;
    int32_t pending_focus;                /* part id to focus when a step ends without navigation */
    uint32_t collected_count;             /* elements gathered by the dirty-rectangle collector */
    struct ElementNode **collected_nodes; /* allocated array of them, or null */
    ImageRec dirty_a;                     /* clip = the area to repaint in the coming draw; width 0 = empty */
    ImageRec dirty_b;                     /* clip = what the draw after it must repaint too */
    rt_word dirty_hook_context;
    EngineDirtyHook dirty_hook;
    int32_t last_page; /* last rendered page + 1 */
    rt_word extra_value;
    struct ExtraPlugin *extra_plugin;
    TableNode *table_8;
    EngineResolver resolver; /* of lazily loaded resources, or null */
    rt_word resolver_context;
    ContentSet content; /* the loaded content */
    TableNode *table_9;
    TableNode *table_10; /* page image lists */

    /* Beyond the described fields, in the last word of the fixed size: the
     * runtime's own bookkeeping. Nesting is bounded by the stack long
     * before either count could reach 65536. */

    /* Guarded runs in progress (engine/engine_internal.h): public
     * operations that can call out, the player's frames, the built-in
     * listener's notices and the frame-hook chain. While it is non-zero a
     * call comes from inside the engine (see the header comment). */
    uint16_t busy_depth;
    /* Of those, the frames being built or drawn: player frames, the
     * flush of a deferred display list and the preparations that hand
     * resources to plug-ins as a frame does (engine_image_surface,
     * engine_image_surface_pair, engine_element_play). */
    uint16_t frame_depth;
} EngineInstance;

RT_LAYOUT_SIZE(EngineInstance, 820);
RT_LAYOUT_OFFSET(EngineInstance, player, 0);
RT_LAYOUT_OFFSET(EngineInstance, gfx, 100);
RT_LAYOUT_OFFSET(EngineInstance, player_ref, 200);
RT_LAYOUT_OFFSET(EngineInstance, gfx_ref, 204);
RT_LAYOUT_OFFSET(EngineInstance, play_state, 208);
RT_LAYOUT_OFFSET(EngineInstance, quit_request, 212);
RT_LAYOUT_OFFSET(EngineInstance, page_request, 216);
RT_LAYOUT_OFFSET(EngineInstance, transition, 220);
RT_LAYOUT_OFFSET(EngineInstance, idle_ticks, 224);
RT_LAYOUT_OFFSET(EngineInstance, pending_key, 228);
RT_LAYOUT_OFFSET(EngineInstance, listener_status, 232);
RT_LAYOUT_OFFSET(EngineInstance, user_callbacks, 236);
RT_LAYOUT_OFFSET(EngineInstance, user_value, 252);
RT_LAYOUT_OFFSET(EngineInstance, output_device, 256);
RT_LAYOUT_OFFSET(EngineInstance, history, 260);
RT_LAYOUT_OFFSET(EngineInstance, history_move, 300);
RT_LAYOUT_OFFSET(EngineInstance, history_pos, 304);
RT_LAYOUT_OFFSET(EngineInstance, marked_page, 308);
RT_LAYOUT_OFFSET(EngineInstance, allocator, 312);
RT_LAYOUT_OFFSET(EngineInstance, plugins, 316);
RT_LAYOUT_OFFSET(EngineInstance, listener, 360);
RT_LAYOUT_OFFSET(EngineInstance, table_1, 428);
RT_LAYOUT_OFFSET(EngineInstance, table_2, 432);
RT_LAYOUT_OFFSET(EngineInstance, table_3, 436);
RT_LAYOUT_OFFSET(EngineInstance, script_engine, 440);
RT_LAYOUT_OFFSET(EngineInstance, pending_status, 444);
RT_LAYOUT_OFFSET(EngineInstance, table_4, 448);
RT_LAYOUT_OFFSET(EngineInstance, table_5, 452);
RT_LAYOUT_OFFSET(EngineInstance, table_6, 456);
RT_LAYOUT_OFFSET(EngineInstance, table_7, 460);
RT_LAYOUT_OFFSET(EngineInstance, frame_hook_pre, 464);
RT_LAYOUT_OFFSET(EngineInstance, frame_hook_post, 468);
RT_LAYOUT_OFFSET(EngineInstance, default_frame_handler, 472);
RT_LAYOUT_OFFSET(EngineInstance, frame_hook_ops, 476);
RT_LAYOUT_OFFSET(EngineInstance, event_hook, 528);
RT_LAYOUT_OFFSET(EngineInstance, abort_fn, 532);
RT_LAYOUT_OFFSET(EngineInstance, abort_context, 536);
RT_LAYOUT_OFFSET(EngineInstance, abort_argument, 540);
RT_LAYOUT_OFFSET(EngineInstance, pending_focus, 544);
RT_LAYOUT_OFFSET(EngineInstance, collected_count, 548);
RT_LAYOUT_OFFSET(EngineInstance, collected_nodes, 552);
RT_LAYOUT_OFFSET(EngineInstance, dirty_a, 556);
RT_LAYOUT_OFFSET(EngineInstance, dirty_b, 624);
RT_LAYOUT_OFFSET(EngineInstance, dirty_hook_context, 692);
RT_LAYOUT_OFFSET(EngineInstance, dirty_hook, 696);
RT_LAYOUT_OFFSET(EngineInstance, last_page, 700);
RT_LAYOUT_OFFSET(EngineInstance, extra_value, 704);
RT_LAYOUT_OFFSET(EngineInstance, extra_plugin, 708);
RT_LAYOUT_OFFSET(EngineInstance, table_8, 712);
RT_LAYOUT_OFFSET(EngineInstance, resolver, 716);
RT_LAYOUT_OFFSET(EngineInstance, resolver_context, 720);
RT_LAYOUT_OFFSET(EngineInstance, content, 724);
RT_LAYOUT_OFFSET(EngineInstance, table_9, 808);
RT_LAYOUT_OFFSET(EngineInstance, table_10, 812);
RT_LAYOUT_OFFSET(EngineInstance, busy_depth, 816);
RT_LAYOUT_OFFSET(EngineInstance, frame_depth, 818);

/* ---- Life cycle and plug-in slots. --------------------------------------
 * Every operation takes the handle first. A null handle, or a handle whose
 * slot holds no instance, makes status operations answer
 * STATUS_BAD_ARGUMENT, getters null, and the others do nothing. */

/* Null handle or allocator: STATUS_BAD_ARGUMENT, the handle untouched.
 * Otherwise the instance is allocated from the allocator and stored in the
 * handle at once; the player, its frame handler and the graphics context are
 * made in place, the frame-hook table is installed over the frame handler
 * and the built-in listener fills the event-sink slot (type 5); every other
 * slot is empty and the play state is reset. Any allocation failing:
 * STATUS_NO_MEMORY, everything made freed and the handle null. */
RT_API rt_status engine_create(EngineHandle handle, Allocator *allocator);
/* From inside the engine nothing is done and the handle stays. Otherwise
 * the guard is held throughout, so that the calls below cannot destroy or
 * unload again: unloads first, then the player (detached from every
 * plug-in) and the graphics context go, the ImageDecoder, kind handlers and
 * OutputDevice are closed when they offer close, the ScriptEngine is bound
 * and closed, the record is freed and the handle nulled. Plug-in records
 * themselves stay the embedder's. */
RT_API void engine_destroy(EngineHandle handle);
/* Stores the record unchecked in the slot of the type (PLUGIN_*; null
 * empties it): 0, or STATUS_RANGE for a type without a slot. */
RT_API rt_status engine_set_plugin(EngineHandle handle, uint32_t type, PluginHead *plugin);
/* The record in the type's slot; null for a type without a slot. */
RT_API PluginHead *engine_get_plugin(EngineHandle handle, uint32_t type);
/* Initialises and binds the plug-ins, in this order: ImageDecoder init
 * (decoder, argument, 0, 0); KindC0 and Kind44 init (handler, argument),
 * Kind08 init (handler, argument, handle); the RenderHook into the graphics
 * context; ScriptEngine init (engine, argument, handle); the event sink into
 * the player, the listener then acting on this handle; the player's command
 * sink, key source, registry, font engine, decoder and kind handlers. Last
 * the table references are released and the play state is reset. Answers
 * the OR of every init and binding status; a failing step does not stop the
 * later ones. */
RT_API rt_status engine_apply_plugins(EngineHandle handle, rt_word argument);
/* Consulted first for navigation events (engine/event_listener.h); null
 * removes it. */
RT_API void engine_set_event_hook(EngineHandle handle, EngineEventHook hook);
/* Polled with (context, argument) before each node is drawn; non-zero ends
 * the frame with STATUS_ABORTED. A null function removes it. */
RT_API void engine_set_abort_callback(EngineHandle handle, EngineAbortFn fn, rt_word context, rt_word argument);

RT_END_DECLS

#ifdef __cplusplus
namespace rt {

static_assert(offsetof(EngineInstance, player) == 0, "the player starts the instance");

// The instance that owns a player: the one engine_create recorded for the
// player at its start, or null for a player made on its own (the record
// keeps no owner field; engine/player_rec.h says where it is kept). The
// player reaches the abort poll and the resource resolver only through this.
inline EngineInstance *engine_instance_of(const PlayerRec *player) {
    return player_owner(player);
}

// True when the owning instance has an abort callback and it answers
// non-zero; the frame then ends with STATUS_ABORTED.
inline bool engine_abort_requested(const PlayerRec *player) {
    EngineInstance *instance = engine_instance_of(player);
    return instance != nullptr && instance->abort_fn != nullptr &&
           instance->abort_fn(instance->abort_context, instance->abort_argument) != 0;
}

}  // namespace rt
#endif

#endif
