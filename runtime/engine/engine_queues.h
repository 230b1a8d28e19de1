/* The embedder's access to the event queues of the current page (see
 * engine/event_process.h for posting and processing).
 *
 * Posting, processing and clearing act only while PLAY_RUNNING and answer
 * 0 without effect in every other state; the pending key is stored in any
 * state and posted at the start of the next step. The two clear-events
 * operations overwrite matching queued events with 0 (the queue lengths
 * stay; processing skips empty events) and take a page argument: -1 = the
 * current page, n >= 1 = page index n - 1.
 *
 * Every operation takes the handle first; for a null handle or an empty
 * slot the status operations answer STATUS_BAD_ARGUMENT, the counts -1 and
 * the others do nothing. */
#ifndef RT_ENGINE_ENGINE_QUEUES_H
#define RT_ENGINE_ENGINE_QUEUES_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* Events engine_set_pending_key builds: OR the key byte in. */
#define ENGINE_PENDING_KEY_MODE_0 0x40100000u /* mode 0, and any mode but 1 and 2 */
#define ENGINE_PENDING_KEY_MODE_1 0x40200000u
#define ENGINE_PENDING_KEY_MODE_2 0x40300000u

/* event_post (player, id) on the current page; its status. */
RT_API rt_status engine_post_event(EngineHandle handle, EventId id);
/* event_process_queue (player, queue), queue 0-3; its status. */
RT_API rt_status engine_process_queue(EngineHandle handle, uint32_t queue);
/* event_clear_queue (player, queue), queue 0-3; its status. */
RT_API rt_status engine_clear_queue(EngineHandle handle, uint32_t queue);
/* Stores the pending key event of the mode ORed with key & 0xFF, replacing
 * a pending one. */
RT_API void engine_set_pending_key(EngineHandle handle, int32_t mode, uint32_t key);
/* Overwrites the listener's key press and release events of any key in the
 * key queues of the page's layers: entries e with
 * (e & 0x3FFF0000) | 0x40000000 equal to 0x40020000 or 0x40010000. Answers
 * the number overwritten; -1 for page 0, a page below -1, no current page,
 * no root or no such page. */
RT_API int32_t engine_clear_key_events(EngineHandle handle, int32_t page);
/* Overwrites queued key-handler requests, navigation-queue entries e with
 * (e & 0x3FFF0000) | 0x80000000 equal to 0x80400000, and content-queue
 * entries e with (e & 0x07FF0000) equal to 0x01120000; in both queues an
 * entry whose low 16 bits are 2 stays. Answers as engine_clear_key_events. */
RT_API int32_t engine_clear_handler_events(EngineHandle handle, int32_t page);

RT_END_DECLS

#endif
