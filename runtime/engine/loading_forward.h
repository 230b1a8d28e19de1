// Engine operations that loading and image textures call but that come
// with the engine's rendering and element items. Until those land, each
// stands in here under one name. A stand-in reports that it could not act,
// so nothing pretends to have worked, except the resolver setter, whose
// whole work is two stores and is done as the real one does it. Internal to
// the runtime.
#ifndef RT_ENGINE_LOADING_FORWARD_H
#define RT_ENGINE_LOADING_FORWARD_H

#include "engine/engine_instance.h"

namespace rt {

// engine_set_resolver: stores the context and the function, as the real
// setter does. Nothing for a null handle or instance.
void forward_engine_set_resolver(EngineHandle handle, rt_word context, EngineResolver resolver);

// engine_play_items: plays nothing and answers STATUS_UNSUPPORTED
// (STATUS_BAD_ARGUMENT for a null handle or instance).
rt_status forward_engine_play_items(EngineHandle handle, int32_t page, uint32_t element_kind, uint32_t element_id,
                                    rt_word a, rt_word b, rt_word c, rt_word d, rt_word e, rt_word f);

}  // namespace rt

#endif
