/* Navigation requests: plain stores into the instance that the next step
 * carries out (a quit, a move in the page history, a jump to a page, a
 * focus change). The built-in listener makes them from the navigation and
 * control events of content; an embedder may make them between steps.
 * Each does nothing for a null handle or an empty slot. */
#ifndef RT_ENGINE_ENGINE_REQUESTS_H
#define RT_ENGINE_ENGINE_REQUESTS_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* page_request = page + 1; page is a 0-based page index. */
RT_API void engine_request_page(EngineHandle handle, int32_t page);
/* history_move = -1. */
RT_API void engine_request_back(EngineHandle handle);
/* history_move = +1. */
RT_API void engine_request_forward(EngineHandle handle);
/* marked_page = the player's current page + 1. */
RT_API void engine_mark_page(EngineHandle handle);
/* Searches the history from the current entry down to entry 1 for the
 * marked page. Found at entry i: the position becomes i - 1; not found:
 * entry 0 is emptied and the position becomes 0. Either way the marked
 * page is requested and forgotten, so the next step's switch records it
 * once: at entry i again, or at entry 1. Nothing without a marked page. */
RT_API void engine_return_to_marked_page(EngineHandle handle);

/* transition = 1 for a non-zero flag, else 0: the next page switch posts
 * EVENT_PAGE_ENTER_TRANSITION instead of EVENT_PAGE_ENTER. */
RT_API void engine_set_transition(EngineHandle handle, uint32_t flag);
/* quit_request |= bits; bit 0 ends play at the next decision. */
RT_API void engine_request_quit(EngineHandle handle, uint32_t bits);
/* pending_focus = id: the part the step focuses on the current page when it
 * ends without navigating. */
RT_API void engine_request_focus(EngineHandle handle, int32_t id);

RT_END_DECLS

#endif
