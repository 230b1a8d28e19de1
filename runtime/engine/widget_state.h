/* Widget state requests.
 *
 * A widget is a StateNode whose current row encodes up to three state
 * flags: focus and two flags whose meaning the content gives. The engine
 * keeps the widgets of each page in its widget table, a TableNode of
 * GroupNodes keyed by page index + 1. A widget is found as the first
 * StateNode child with the widget id of the first group keyed page + 1;
 * children of other types are passed over.
 *
 * Flags by row count and current row:
 *
 *   rows   0  1     2     3     4     5     6     7
 *   5      0  0x01  0x03  0x20  0x21
 *   6      0  0x02  0x20  0     0     0
 *   8      0  0x01  0x02  0x03  0x20  0x21  0x22  0x23
 *   other  row & 3
 *
 * Rows outside the table give 0 for 5, 6 and 8 rows.
 *
 * On the page that is playing a request never touches the row: it posts
 * events (engine_post_event, so nothing while the engine is not playing)
 * and the content's own rules move the row. On any other page the row is
 * changed directly. n in the events is the widget's position among all
 * children of its group plus 1, kept to 8 bits, as content numbers it. */
#ifndef RT_ENGINE_WIDGET_STATE_H
#define RT_ENGINE_WIDGET_STATE_H

#include "engine/containers.h"
#include "engine/engine_instance.h"
#include "engine/state_node.h"

RT_BEGIN_DECLS

/* Widget state flags. */
#define WIDGET_FOCUSED 0x01u
#define WIDGET_FLAG_1 0x02u
#define WIDGET_FLAG_5 0x20u

/* Request bits; only the low six count. Within each pair setting wins over
 * clearing for focus and flag 1, clearing wins over setting for flag 5. */
#define WIDGET_REQ_FOCUS 0x01u
#define WIDGET_REQ_SET_1 0x02u
#define WIDGET_REQ_UNFOCUS 0x04u
#define WIDGET_REQ_CLEAR_1 0x08u
#define WIDGET_REQ_CLEAR_5 0x10u
#define WIDGET_REQ_SET_5 0x20u

/* Content-queue events of the requests on the playing page; OR n in. */
#define EVENT_WIDGET_CLEAR_5 0x07002F00u
#define EVENT_WIDGET_SET_5 0x07003000u
#define EVENT_WIDGET_FOCUS 0x01100000u
#define EVENT_WIDGET_UNFOCUS 0x01020003u /* carries no widget number */
#define EVENT_WIDGET_SET_1 0x01100400u
#define EVENT_WIDGET_CLEAR_1 0x01100500u

/* The flags of the table above; 0 for null. */
RT_API uint32_t widget_state_flags(const StateNode *widget);
/* Writes the widget's flags. Null table or out: STATUS_BAD_ARGUMENT; no
 * group for the page, a negative page or no such widget: STATUS_NOT_FOUND,
 * and *flags is left alone. */
RT_API rt_status widget_get_state(TableNode *table, int32_t page, uint32_t id, uint32_t *flags);
/* Applies the request bits to the widget. Null handle, empty slot or null
 * table: STATUS_BAD_ARGUMENT; lookup as widget_get_state.
 *
 * Page index equal to engine_current_page: posts, each only when its
 * condition holds and in this order, EVENT_WIDGET_CLEAR_5 | n for
 * WIDGET_REQ_CLEAR_5 or else EVENT_WIDGET_SET_5 | n for WIDGET_REQ_SET_5;
 * EVENT_WIDGET_FOCUS | n for WIDGET_REQ_FOCUS or else EVENT_WIDGET_UNFOCUS
 * for WIDGET_REQ_UNFOCUS of a focused widget; EVENT_WIDGET_SET_1 | n for
 * WIDGET_REQ_SET_1 or else EVENT_WIDGET_CLEAR_1 | n for WIDGET_REQ_CLEAR_1
 * of a widget with WIDGET_FLAG_1. A failed post ends the request with its
 * status, the earlier events staying queued; otherwise the last post's
 * status, 0 when nothing was posted.
 *
 * Any other page: the current row moves by the row count, then
 * state_node_set_current_row gives the answer (STATUS_INDEX for a row the
 * widget does not have). 5 rows: focus moves 0 to 1 and 3 to 4, unfocus 1
 * and 2 to 0 and 4 to 3; set 1 moves 0 and 1 to 2, clear 1 moves 2 to 1;
 * clear 5 moves rows from 3 down by 3, set 5 moves rows 0-2 up by 3 and caps
 * the row at 4; the three steps in this order. 6 rows: set 1 moves 0 to 1,
 * clear 1 moves 1 to 0, then clear 5 moves 2 to 0, set 5 moves 0 and 1 to 2;
 * focus does nothing. 8 rows: the row is a bit set, bit 0 focus, bit 1 flag
 * 1, bit 2 flag 5. Other counts: bits 0 and 1 as for 8 rows, flag 5 does
 * nothing. */
RT_API rt_status widget_set_state(EngineHandle handle, TableNode *table, int32_t page, uint32_t id, uint32_t request);

RT_END_DECLS

#endif
