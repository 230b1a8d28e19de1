/*
 * Each function looks the instance up through engine_of first; only the setter then writes to it,
 * storing resolver and context together, while the play call merely tests that it exists.
 */
#include "engine/loading_forward.h"

#include "engine/engine_internal.h"

namespace rt {

void forward_engine_set_resolver(EngineHandle handle, rt_word context, EngineResolver resolver) {
    if (EngineInstance *instance = engine_of(handle)) {
        instance->resolver_context = context;
        instance->resolver = resolver;
    }
}

rt_status forward_engine_play_items(EngineHandle handle, int32_t, uint32_t, uint32_t, rt_word, rt_word, rt_word,
                                    rt_word, rt_word, rt_word) {
    return engine_of(handle) != nullptr ? STATUS_UNSUPPORTED : STATUS_BAD_ARGUMENT;
}

}  // namespace rt
