// Engine operations that the built-in listener calls but that come with the
// script calls. Until those land, each stands in here under one name and
// reports that it could not act, so nothing pretends to have worked.
// Internal to the runtime.
#ifndef RT_ENGINE_ENGINE_FORWARD_H
#define RT_ENGINE_ENGINE_FORWARD_H

#include "engine/engine_instance.h"

namespace rt {

// engine_run_key_handler: runs nothing; STATUS_UNSUPPORTED is ORed into
// pending_status, where the real operation puts its failures.
void forward_engine_run_key_handler(EngineHandle handle, uint32_t key);

}  // namespace rt

#endif
