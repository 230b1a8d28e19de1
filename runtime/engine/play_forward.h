// Engine operations that play control calls but that come with the engine's
// queries on page parts. Until they land, each stands in here under one name
// and reports that it could not act, so nothing pretends to have worked.
// Internal to the runtime.
#ifndef RT_ENGINE_PLAY_FORWARD_H
#define RT_ENGINE_PLAY_FORWARD_H

#include "engine/engine_instance.h"

namespace rt {

// engine_focus_part (handle, page, reserved, id): queues no focus events and
// answers STATUS_UNSUPPORTED.
rt_status forward_engine_focus_part(EngineHandle handle, int32_t page, int32_t reserved, int32_t id);

}  // namespace rt

#endif
