/* Event processing: posting events to the current page and turning queued
 * events into effects on its items.
 *
 * Posting pushes an event into every layer of the current page (its queue
 * field picks the queue) and tells the player's event sink at once, once per
 * layer. Processing a queue runs its events, layer by layer, through the
 * layer's EventRules (item states and follow-up events) and, for the content
 * queue, through the ItemRules of the layer's items (current rows, cell
 * times, hidden and paused cells). Events posted while a queue is processed
 * stay queued for its next processing on the layers already done, and are
 * processed in the same call by the layers after them.
 *
 * EventRule action: low 16 bits = new item state + 1 (0: none), high 16
 * bits = required item state + 1 (0: any), the state compared sign-extended.
 *
 * ItemRule action, bytes A (bits 24-31), B, C, D (bits 0-7). A pattern with
 * class bit 0x02000000 makes it a cell action, any other a state action:
 *
 *   byte  state action                          cell action
 *   A     condition part + 1 (0: none)          part + 1 (0: every part)
 *   B     condition row + 1 (0: any; needs A)   row + 1 (0: every row)
 *   C     target part + 1 (0: every part)       cell + 1 (0: every cell; needs B)
 *   D     new current row + 1 (0: nothing)      operation bits
 *
 * Cell operation bits: 0-1 time (1 first key's, 2 zero, 3 last key's);
 * 2-3 visibility (4 shows, 8 hides); 4-5 pause (0x10 pauses, 0x20 resumes).
 *
 * Event-sink operations run inside these calls and may post, drop and clear
 * events or change the page's layers: processing re-reads each queue at
 * every use, takes each layer's length when the layer's turn comes and holds
 * the page and the layer it is in. Posting and processing on an engine
 * instance's player hold the instance's guard (engine/engine_instance.h).
 * A null player answers STATUS_BAD_ARGUMENT from the status operations. */
#ifndef RT_ENGINE_EVENT_PROCESS_H
#define RT_ENGINE_EVENT_PROCESS_H

#include "engine/item_node.h"
#include "engine/layer_node.h"
#include "engine/player_rec.h"
#include "engine/state_node.h"

RT_BEGIN_DECLS

/* Pushes id into every layer of the current page, then notifies the sink
 * for each layer. A failed push (STATUS_RANGE for a full queue,
 * STATUS_NO_MEMORY) takes the event back out of the layers that had it and
 * is answered; nobody is notified. No current page: 0. */
RT_API rt_status event_post(PlayerRec *player, EventId id);
/* Tells the player's sink of one event in one layer: EventSink.on_event,
 * then the slot of the event's queue (on_content_event ... on_control_event).
 * Nothing without player or sink; absent slots are skipped. */
RT_API void event_notify(PlayerRec *player, LayerNode *layer, EventId id);
/* Processes queue q on every layer of the current page that has items; the
 * queue then holds only what was posted during the processing. Follow-up
 * and cell-setter statuses are not answered; q above 3 answers STATUS_RANGE
 * from the first layer with items. No current page: 0. */
RT_API rt_status event_process_queue(PlayerRec *player, uint32_t q);
/* Empties queue q of every layer of the current page: the OR of the
 * clears' statuses; 0 without page. */
RT_API rt_status event_clear_queue(PlayerRec *player, uint32_t q);
/* Applies an ItemRule's state action to the item: current rows are written
 * as they are, without the row-count check; a part whose row is then at or
 * beyond its row count plays nothing. Null item: nothing. */
RT_API void event_action_state(uint32_t action, ItemNode *item);
/* Applies an ItemRule's cell action to the item: first the time operation
 * over every cell in scope (through state_node_set_cell_time, so a named
 * cell that does not exist records STATUS_INDEX in the part), then the flag
 * operation. Null item: nothing. */
RT_API void event_action_cells(uint32_t action, ItemNode *item);
/* Applies the visibility and pause bits of operation to one cell; other
 * flag bits stay. A cell outside the part's rows or beyond its row's cell
 * count, or a null part, is left alone and nothing is recorded. */
RT_API void event_set_cell_flags(StateNode *part, uint32_t row, uint32_t cell, uint32_t operation);

RT_END_DECLS

#endif
