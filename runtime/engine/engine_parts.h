/* Queries on the parts of a page: the focus, widget state, the list of
 * parts, their rectangles, the part under a point, and the display image.
 *
 * Page argument: -1 = the current page, p >= 1 = page p - 1 of the content
 * root. 0, values below -1, and -1 while there is no current page are out
 * of range (STATUS_RANGE, or 0 for the operations that answer an id).
 *
 * The addressable parts of a page are the parts (StateNodes) of item 0 of
 * the page's layer 0, in part-slot order. A part's id is the low 16 bits of
 * its node id; ids 0 and 1 are never addressable. A part's row count tells
 * its widget kind: 0 rows is not a widget, and a kind mask selects widgets
 * by rows (ENGINE_PARTS_*; mask 0 selects every part with rows). A part's
 * rectangle is the PartRect of its spec, in page coordinates; adding the
 * display origin (the page scroll) gives screen coordinates.
 *
 * A missing handle, instance, player, root, page, layer or item answers
 * STATUS_BAD_ARGUMENT (0 for the operations that answer an id or bits).
 * None of these operations changes anything before its checks pass. */
#ifndef RT_ENGINE_ENGINE_PARTS_H
#define RT_ENGINE_ENGINE_PARTS_H

#include "engine/engine_instance.h"
#include "engine/part_spec.h"

RT_BEGIN_DECLS

/* Kind mask bits of engine_list_parts and engine_hit_test. */
enum { ENGINE_PARTS_5_ROWS = 0x1, ENGINE_PARTS_6_ROWS = 0x2, ENGINE_PARTS_8_ROWS = 0x4 };

/* Public widget bits of engine_set_widget_state and engine_get_widget_state. */
enum { ENGINE_WIDGET_FLAG_1 = 0x1, ENGINE_WIDGET_FOCUSED = 0x2, ENGINE_WIDGET_FLAG_5 = 0x4 };

/* Part ids that no operation here addresses. */
#define ENGINE_PART_ID_MIN 2u
/* engine_hit_test looks at most at this many distinct listed ids. */
#define ENGINE_HIT_TEST_MAX 64u

/* The id of the first focused part in slot order: 5 rows at row 1, 2 or 4,
 * or 8 rows at an odd row. 0 when none, and on any failure. */
RT_API int32_t engine_focused_part(EngineHandle handle, int32_t page, int32_t reserved);
/* Queues the focus change on the page's layer 0; it takes effect when a step
 * processes that queue, and no row changes here. id -1 posts the key-queue
 * event 0x40011F00 (allowed only for the current page, else STATUS_RANGE).
 * Otherwise EVENT_WIDGET_UNFOCUS goes first; id 0 stops there (on content
 * before version 0x104 it is STATUS_UNSUPPORTED); else the focus event of
 * the first part whose low 16 bits match follows (STATUS_NOT_FOUND when
 * none). When that second step fails, the unfocus event is withdrawn. */
RT_API rt_status engine_focus_part(EngineHandle handle, int32_t page, int32_t reserved, int32_t id);
/* Sets the masked public bits (ENGINE_WIDGET_*) of one widget to values,
 * through a widget state request on the widget table (table 3). Mask 0:
 * STATUS_RANGE; no widget table: STATUS_BAD_ARGUMENT. */
RT_API rt_status engine_set_widget_state(EngineHandle handle, int32_t page, int32_t id, uint32_t mask, uint32_t values);
/* The masked public bits of one widget; 0 on any failure. */
RT_API uint32_t engine_get_widget_state(EngineHandle handle, int32_t page, int32_t id, uint32_t mask);
/* Stores the ids of the page's parts with rows, selected by kinds, each id
 * once, in slot order, at most capacity of them; *count gets how many.
 * Capacity 0: STATUS_RANGE; null count or ids: STATUS_NULL_OUTPUT. */
RT_API rt_status engine_list_parts(EngineHandle handle, int32_t page, uint32_t kinds, uint32_t capacity,
                                   uint32_t *count, int32_t *ids);
/* Decodes the rectangle of the first part with rows whose id is id (the
 * whole 32-bit argument against the part's 16-bit id). The record is zeroed
 * first. id 0: STATUS_RANGE; null record: STATUS_BAD_ARGUMENT; no such part:
 * STATUS_NOT_FOUND; a spec without a rectangle: STATUS_BAD_DATA. */
RT_API rt_status engine_get_part_rect(EngineHandle handle, int32_t page, int32_t id, PartRect *rect);
/* Writes the rectangle into the same part's spec (a kind-3 rectangle with
 * its hit box, any other kind as kind 1) and marks the part's old box, when
 * its spec had one, and its new box, both moved by the display origin, for
 * redrawing in the coming draw. The checks of engine_get_part_rect. */
RT_API rt_status engine_set_part_rect(EngineHandle handle, int32_t page, int32_t id, const PartRect *rect);
/* The id of the part under the screen point (x, y), among the first
 * ENGINE_HIT_TEST_MAX parts engine_list_parts gives for kinds; 0 when none.
 * A kind-3 part is hit in its hit box, any other in its box; boxes without
 * area are never hit. Exact mode (nearest 0): of the parts containing the
 * point, the highest z, the earlier in slot order on equal z. Nearest mode:
 * as exact mode once any part contains the point; before that, the part
 * nearest to the point (the smallest sum of squared distances per axis,
 * below 0x7FFFFFFF), the earlier on equal distance. */
RT_API int32_t engine_hit_test(EngineHandle handle, int32_t page, uint32_t kinds, int32_t x, int32_t y,
                               int32_t nearest);
/* Copies the display image's descriptor (format and the fields from width
 * to palette) into image; image keeps its reference count, flags,
 * allocator and self block. Without a graphics context those fields are
 * zeroed. Null image, handle or instance: STATUS_BAD_ARGUMENT. */
RT_API rt_status engine_get_display(EngineHandle handle, ImageRec *image);

RT_END_DECLS

#endif
