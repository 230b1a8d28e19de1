// The redraw tracking behind engine_render_frame: the collected elements of
// the page, their redraw bits and last drawn boxes, and the two dirty
// records. Internal to the runtime.
//
// Per element (ElementNode flags and box): ELEM_FLAG_DRAWN = placed in this
// collection frame, ELEM_FLAG_WAS_DRAWN = placed in the previous one,
// ELEM_FLAG_CHANGED and ELEM_FLAG_ATTR_CHANGED from the element's setters,
// and the box it was last placed in.
#ifndef RT_ENGINE_DIRTY_RECT_H
#define RT_ENGINE_DIRTY_RECT_H

#include "engine/engine_instance.h"
#include "engine/player.h"

namespace rt {

// Modes of dirty_collect_page.
enum : uint32_t {
    DIRTY_RESET = 0,   // forget the collected elements and empty both dirty records first
    DIRTY_CLEAR = 1,   // clear every redraw bit
    DIRTY_ADVANCE = 2  // DRAWN becomes WAS_DRAWN, every other bit cleared
};

// Collects the current page's elements of table 6 when none are held, then
// sets their flag words as the mode says. No table 6: STATUS_BAD_ARGUMENT;
// a failed collection is answered (nothing held then).
rt_status dirty_collect_page(EngineHandle handle, uint32_t mode);
// Advances the elements' bits (DIRTY_ADVANCE), then dirty_a takes dirty_b's
// rectangle and dirty_b is emptied.
rt_status dirty_rotate(EngineHandle handle);
// Runs one collection frame (FRAME_SKIP_DRAW) with dirty_node_callback as
// the player's draw callback, unions the last boxes of elements that
// appeared, disappeared or changed into dirty_a, and copies dirty_a's
// rectangle into the record's clip when one is given. No player or display:
// STATUS_BAD_ARGUMENT; a failing frame is answered.
rt_status dirty_collect(EngineHandle handle, ImageRec *rect);
// Unions the box into dirty_a (into_a) or dirty_b, cut to the display. Boxes
// with no area and boxes wholly outside the display change nothing.
void dirty_union(EngineInstance *instance, int64_t x, int64_t y, int64_t width, int64_t height, bool into_a);
// What a collection frame tells the engine of each node it adds: records
// the element's new box and unions what must be repainted. A null handle,
// instance or record: STATUS_BAD_ARGUMENT.
rt_status dirty_node_callback(EngineHandle handle, const DrawRecord *record);
// Whether the node's element repaints even where its box stayed: kind-0x08
// single elements always, kind-0x44 elements when tweened or holding a
// 0x4402 resource, kind 0 never, other kinds when tweened.
bool dirty_node_changed(const DrawRecord *record);

}  // namespace rt

#endif
