// Operations the page, script and table queries call that come with play
// control, widget state requests and the redraw machinery. Until those land,
// each stands in here under one name in rt::queries (apart from the
// listener's stand-ins of the same names), together with the widget
// constants the queries share with widget state requests. A stand-in does
// the plain thing where that is fully known and a few lines; otherwise it
// reports that it could not act, so nothing pretends to have worked.
// Internal to the runtime.
#ifndef RT_ENGINE_QUERIES_FORWARD_H
#define RT_ENGINE_QUERIES_FORWARD_H

#include "engine/engine_instance.h"

namespace rt {
namespace queries {

// Widget state flags, as a widget's row encodes them.
constexpr uint32_t WIDGET_FOCUSED = 0x01;
constexpr uint32_t WIDGET_FLAG_1 = 0x02;
constexpr uint32_t WIDGET_FLAG_5 = 0x20;

// Widget state request bits.
constexpr uint32_t WIDGET_REQ_FOCUS = 0x01;
constexpr uint32_t WIDGET_REQ_SET_1 = 0x02;
constexpr uint32_t WIDGET_REQ_UNFOCUS = 0x04;
constexpr uint32_t WIDGET_REQ_CLEAR_1 = 0x08;
constexpr uint32_t WIDGET_REQ_CLEAR_5 = 0x10;
constexpr uint32_t WIDGET_REQ_SET_5 = 0x20;

// The focus events of the content queue; the focus event carries the
// widget's position + 1 in its low byte.
constexpr EventId EVENT_WIDGET_UNFOCUS = 0x01020003u;
constexpr EventId EVENT_WIDGET_FOCUS = 0x01100000u;

// engine_current_page: the player's page index, -1 for a null handle or
// instance or when the player has no current page (no root, or no PageNode
// in the page's slot). The plain read the real operation makes.
int32_t forward_engine_current_page(EngineHandle handle);

// engine_post_event: a post outside PLAY_RUNNING is dropped and answers 0,
// as the real operation does; a post while running answers
// STATUS_UNSUPPORTED, since events cannot be posted yet.
rt_status forward_engine_post_event(EngineHandle handle, EventId event);

// widget_set_state: changes nothing and answers STATUS_UNSUPPORTED.
rt_status forward_widget_set_state(EngineHandle handle, TableNode *table, uint32_t page, uint32_t id, uint32_t request);

// widget_get_state: reads nothing and answers STATUS_UNSUPPORTED; *flags is
// left as it was.
rt_status forward_widget_get_state(TableNode *table, uint32_t page, uint32_t id, uint32_t *flags);

// dirty_invalidate: unions the record's clip moved by its origin into
// dirty_a (next 0) or dirty_b (next non-zero), clamped to the display, as
// the redraw machinery does. A box without area, or wholly above, left of,
// right of or below the display, changes nothing. Nothing for a null
// handle, instance or record.
void forward_dirty_invalidate(EngineHandle handle, const ImageRec *record, uint32_t next);

}  // namespace queries
}  // namespace rt

#endif
