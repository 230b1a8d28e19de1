// The one operation the part queries call that comes with the redraw
// machinery. Until it lands it stands in here under one name in rt::queries,
// doing the plain thing, which is fully known and a few lines.
// Internal to the runtime.
#ifndef RT_ENGINE_QUERIES_FORWARD_H
#define RT_ENGINE_QUERIES_FORWARD_H

#include "engine/engine_instance.h"

namespace rt {
namespace queries {

// dirty_invalidate: unions the record's clip moved by its origin into
// dirty_a (next 0) or dirty_b (next non-zero), clamped to the display, as
// the redraw machinery does. A box without area, or wholly above, left of,
// right of or below the display, changes nothing. Nothing for a null
// handle, instance or record.
void forward_dirty_invalidate(EngineHandle handle, const ImageRec *record, uint32_t next);

}  // namespace queries
}  // namespace rt

#endif
