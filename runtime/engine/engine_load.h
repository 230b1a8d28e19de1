/* Bringing content into an engine instance and taking it out again.
 *
 * Unloading empties the content set (its objects released, a package kept
 * open by a lazy load closed), releases the ten well-known tables, closes the
 * ScriptEngine's content, frees the collected nodes, tells the RenderHook
 * that the page changed and takes the root away from the player. The play
 * state, the requests, the history and the resolver are left alone. */
#ifndef RT_ENGINE_ENGINE_LOAD_H
#define RT_ENGINE_ENGINE_LOAD_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* Load flags, the last argument of the load operations. Either lazy flag
 * selects lazy loading. */
enum {
    LOAD_UNVERIFIED = 0x1,  /* entries read without CRC check; the player gets PLAYER_UNVERIFIED */
    LOAD_LAZY_LOCK = 0x2,   /* on a page switch the new page's images are protected while the old page's go */
    LOAD_LAZY_RELEASE = 0x4 /* on a page switch the old page's decoded images are released */
};

/* Null handle or empty slot, or a call from inside a step:
 * STATUS_BAD_ARGUMENT. Otherwise content set reset; tables 1-10 released
 * and cleared; ScriptEngine.close (engine) when offered; collected nodes
 * freed and their count 0; last_page 0; RenderHook.page_changed (hook, 0)
 * when a RenderHook is set; then player_set_root (player, null), whose
 * status is the answer. */
RT_API rt_status engine_unload(EngineHandle handle);

RT_END_DECLS

#endif
