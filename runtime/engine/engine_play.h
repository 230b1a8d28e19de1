/* Play control: the engine's main loop and the operations around it.
 *
 * The embedding application starts play, then calls engine_advance once per
 * tick with the time that passed, and engine_idle whenever it wants a frame
 * drawn. One step moves the timeline, lets the script engine poll, processes
 * the current page's event queues in the order 0, 3, 2, 1, 0 and then
 * carries out at most one navigation request (engine/engine_requests.h): a
 * quit, a move back or forward in the ten-entry page history, or a jump to a
 * page. A page switch clears the old page's queues, makes the new page
 * current, restarts its timeline, posts EVENT_PAGE_ENTER (or
 * EVENT_PAGE_ENTER_TRANSITION after engine_set_transition (1)) and gives the
 * new page a nested step of its own; a chain of more than three switches in
 * one step is refused with STATUS_BAD_DATA, the pages switched so far
 * staying switched.
 *
 * Play states and the player flag PLAYER_PLAYING:
 *
 *   state         PLAYING  steps  events posted  idle frames
 *   PLAY_STOPPED  clear    no     dropped        none
 *   PLAY_RUNNING  set      yes    queued         drawn
 *   PLAY_PAUSED   clear    no     dropped        run, elements not drawn
 *   PLAY_ENDED    clear    no     dropped        run, elements not drawn
 *
 * Statuses that arise outside a step (events the built-in listener posted,
 * key handlers it ran) are kept in the instance and answered by the next
 * step.
 *
 * What these operations answer when a plug-in or callback calls them from
 * inside the engine is written once, at the top of engine/engine_instance.h.
 *
 * Every operation takes the handle first. For a null handle or an empty
 * slot the status operations answer STATUS_BAD_ARGUMENT and the others do
 * nothing, unless noted. */
#ifndef RT_ENGINE_ENGINE_PLAY_H
#define RT_ENGINE_ENGINE_PLAY_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* ---- Play state and time. --------------------------------------------- */

/* Sets PLAY_RUNNING and PLAYER_PLAYING and runs the first step: the
 * timeline sought to time 0 leaving CELL_SEEK_FIXED cells alone, then the
 * queues. A failing step puts the earlier state back (PLAYER_PLAYING set
 * only when that state is PLAY_RUNNING) and is answered. */
RT_API rt_status engine_start(EngineHandle handle);
/* PLAY_RUNNING becomes PLAY_PAUSED and PLAYER_PLAYING is cleared; other
 * states stay. 0. */
RT_API rt_status engine_pause(EngineHandle handle);
/* PLAY_PAUSED becomes PLAY_RUNNING and PLAYER_PLAYING is set; other states
 * stay. 0. */
RT_API rt_status engine_resume(EngineHandle handle);
/* Any state becomes PLAY_STOPPED; PLAYER_PLAYING is cleared. 0. */
RT_API rt_status engine_stop(EngineHandle handle);
/* Non-zero for a null handle or an empty slot, or in PLAY_ENDED. */
RT_API int engine_is_ended(EngineHandle handle);
/* A step that seeks the timeline to time (every cell, fixed ones too). 0
 * unless playing. */
RT_API rt_status engine_seek(EngineHandle handle, int32_t time);
/* A step that advances the timeline by amount (no time change for 0), in
 * the embedder's unit of time. 0 unless playing. */
RT_API rt_status engine_advance(EngineHandle handle, int32_t amount);
/* Nothing in PLAY_STOPPED (0). Otherwise OutputDevice.tick (device) when a
 * device offers it, then one frame drawn into the display image
 * (player_step), whose status is answered. Every 21st successful idle frame
 * also runs player_cleanup. */
RT_API rt_status engine_idle(EngineHandle handle);

/* ---- Pages. ------------------------------------------------------------ */

/* The player's current page index (0-based); -1 for a null handle or an
 * empty slot, or when there is no current page. */
RT_API int32_t engine_current_page(EngineHandle handle);
/* Slots in the content root's page list; 0 without root. */
RT_API uint32_t engine_page_count(EngineHandle handle);
/* Switches straight to page index (0-based): the page image lists as at a
 * page switch (a release drops the kept display list first),
 * RenderHook.page_changed (hook, 0), then player_set_page, whose status is
 * answered. No history entry, no queue clearing, no seek and no page-enter
 * event. */
RT_API rt_status engine_set_page(EngineHandle handle, int32_t index);

/* ---- Display target: the destination image of the instance's graphics
 * context. Nothing happens for a null handle, an empty slot or an instance
 * without graphics context. The clip rectangle always lies inside the
 * image: drawing clips only against it. ------------------------------- */

/* Format, then width, height, pitch (in pixels, negative for bottom-up
 * rows) and pixel buffer; the clip is cut down to the new size. Then
 * OutputDevice.set_buffer (device, pixels) when a device offers it. */
RT_API void engine_set_render_target(EngineHandle handle, uint32_t format, uint32_t width, uint32_t height,
                                     int32_t pitch, void *pixels);
/* The clip rectangle, cut down to the display image. */
RT_API void engine_set_clip(EngineHandle handle, int32_t x, int32_t y, int32_t width, int32_t height);
/* The display origin: the page scroll offset applied when drawing. */
RT_API void engine_set_origin(EngineHandle handle, int32_t x, int32_t y);
/* Format 0, no size, no pitch, no buffer and an empty clip. */
RT_API void engine_clear_render_target(EngineHandle handle);

RT_END_DECLS

#endif
