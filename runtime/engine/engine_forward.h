// Engine operations that the built-in listener calls but that come with
// play control. Until those land, each stands in
// here under one name and reports that it could not act, so nothing
// pretends to have worked. Internal to the runtime.
#ifndef RT_ENGINE_ENGINE_FORWARD_H
#define RT_ENGINE_ENGINE_FORWARD_H

#include "engine/engine_instance.h"

namespace rt {

// engine_post_event: a post outside PLAY_RUNNING is dropped and answers 0,
// as the real operation does; a post while running answers
// STATUS_UNSUPPORTED, since events cannot be posted yet.
rt_status forward_engine_post_event(EngineHandle handle, EventId event);

// engine_return_to_marked_page: requests nothing; STATUS_UNSUPPORTED is ORed
// into listener_status, which the next step reports.
void forward_engine_return_to_marked_page(EngineHandle handle);

}  // namespace rt

#endif
