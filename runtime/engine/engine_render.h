/* Engine rendering: frames drawn into the display with dirty rectangles,
 * the flush of a deferred display list, a page's geometry and the resolver
 * setter.
 *
 * engine_render_frame redraws only what its tracking sees change. A
 * collection frame first builds the page's display nodes without drawing
 * them and learns each drawn element's box; the boxes to repaint are
 * unioned into a dirty rectangle, and one ordinary frame is then drawn with
 * the display's clip narrowed to it. The instance keeps two dirty records:
 * dirty_a, the area the coming draw repaints, and dirty_b, what the draw
 * after it must repaint too (the boxes of tweened elements, which keep
 * moving); each render frame moves dirty_b into dirty_a.
 *
 * What is repainted: for every element drawn, its old and new box when its
 * box moved since it was last drawn (a scroll moves them all), its box when
 * it is tweened or always changes (kind-0x08 single elements, kind-0x44
 * elements holding a 0x4402 resource), and its old box when its attribute
 * changed; for the tracked elements, the page's ElementNodes of table 6
 * with a non-zero id, also the box of one that appeared, disappeared or
 * changed through its setters; and the boxes given to dirty_invalidate or
 * marked by the dirty hook. An element that is not tracked (id 0, or not in
 * table 6) and appears or disappears where its box was, or is shown for the
 * first time, is not repainted: a page's first frame, a page change and a
 * widget's row change (a focus change, a key) show whole only in a whole
 * frame (engine_idle), which an embedder draws as well then.
 *
 * Tracking starts with the first render frame of a page and again whenever
 * the current page changes: the page's tracked elements are collected once,
 * their redraw bits cleared and both dirty records emptied. A page without
 * a tracked element makes every render frame answer STATUS_NOT_FOUND, and
 * content without table 6 STATUS_BAD_ARGUMENT, both without drawing. The
 * collection frame installs the engine's own draw callback on the player
 * and leaves it there, so an embedder's draw callback does not survive the
 * first render frame.
 *
 * Rectangles are ImageRec records used for their clip x, y, width and
 * height (width 0 = empty), in display coordinates. Every operation takes
 * the handle first; a null handle or empty slot answers
 * STATUS_BAD_ARGUMENT or does nothing.
 *
 * The dirty hook runs inside the collection frame: it may read the
 * instance and mark boxes dirty. What these operations answer when it or
 * any other plug-in or callback calls them from inside the engine is
 * written once, at the top of engine/engine_instance.h. */
#ifndef RT_ENGINE_ENGINE_RENDER_H
#define RT_ENGINE_ENGINE_RENDER_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* A page's geometry from its page values (numbered from 1): width = value
 * 3, height = value 4, origin = (value 1, value 2), clip x = value 7 (left),
 * clip y = value 5 (top), clip width = value 6 - value 7 (right - left),
 * clip height = value 8 - value 5 (bottom - top). No other field is
 * written. */
typedef ImageRec PageGeometry;

/* Collects, draws what changed and moves on to the next frame's dirty area.
 * The record (null: a local one) receives the repainted area in its clip:
 * (0, 0, 0, 0) when nothing was drawn. A failing tracking reset or
 * collection frame is answered before anything is drawn; otherwise the
 * status of the clipped draw, and on success that of the rotation. */
RT_API rt_status engine_render_frame(EngineHandle handle, ImageRec *rect);
/* With a record: narrows its clip to its overlap with the display's clip
 * (cut to the display); an empty overlap leaves (0, 0, 0, 0) and answers 0
 * without drawing; otherwise the display clip is set to it for one idle
 * tick and restored afterwards, whatever the tick answered, and the tick's
 * status is answered. Null record: one plain idle tick. No display:
 * STATUS_BAD_ARGUMENT. */
RT_API rt_status engine_draw_clipped(EngineHandle handle, ImageRec *rect);
/* Marks the record's clip, moved by its origin, dirty: in the coming draw
 * when next is 0, in the draw after it otherwise. Parts that move between
 * frames mark their old and their new box. Nothing without a display. */
RT_API void dirty_invalidate(EngineHandle handle, const ImageRec *rect, int32_t next);
/* The user's say on each drawn node's box during collection: -1 leaves the
 * decision to the engine; otherwise bit 0 = dirty now, bit 1 = dirty in the
 * next draw too. Null removes it. */
RT_API void engine_set_dirty_hook(EngineHandle handle, rt_word context, EngineDirtyHook hook);
/* Clears the collected elements' redraw bits, collecting the current page's
 * elements first when none are held. Mode 0 also forgets the collected
 * elements and empties both dirty records, as a page change does. No table
 * 6: STATUS_BAD_ARGUMENT; a failed collection is answered. */
RT_API rt_status dirty_reset_states(EngineHandle handle, int32_t mode);
/* Draws a display list the player deferred (PLAYER_DEFER_DRAW): clears the
 * flag and answers the frame handler's end_frame through its current table
 * (0 when that operation is absent). Flag clear: 0, nothing drawn. No
 * player: STATUS_BAD_DATA. */
RT_API rt_status engine_flush_draw(EngineHandle handle);
/* Fills the geometry of page (1-based, -1 = the current page) from the
 * page-value table, reading values 3, 4, 1, 2, 7, 6, 5, 8 in that order:
 * the eight fields are zeroed first, and the first failing read ends the
 * call with its status, the fields filled before it staying written (a page
 * with only four values gives width, height and origin and STATUS_INDEX).
 * Null record: STATUS_BAD_ARGUMENT. Page 0, below -1, or -1 without a
 * current page: STATUS_RANGE. */
RT_API rt_status engine_get_page_geometry(EngineHandle handle, int32_t page, PageGeometry *geometry);
/* The resolver of lazily loaded resources and its context. */
RT_API void engine_set_resolver(EngineHandle handle, rt_word context, EngineResolver resolver);

RT_END_DECLS

#endif
