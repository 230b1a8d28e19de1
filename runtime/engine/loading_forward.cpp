#include "engine/loading_forward.h"

#include "engine/engine_internal.h"

namespace rt {

namespace {

template <class T>
T **collected_nothing(uint32_t *count, rt_status *status) {
    if (count != nullptr) {
        *count = 0;
    }
    if (status != nullptr) {
        *status = STATUS_UNSUPPORTED;
    }
    return nullptr;
}

}  // namespace

ElementNode **forward_engine_collect_elements(EngineHandle, TableNode *, int32_t, uint32_t, uint32_t, uint32_t,
                                              uint32_t *count, rt_status *status) {
    return collected_nothing<ElementNode>(count, status);
}

ResourceNode **forward_engine_collect_items(EngineHandle, int32_t, uint32_t, uint32_t, uint32_t, int32_t,
                                            uint32_t *count, rt_status *status) {
    return collected_nothing<ResourceNode>(count, status);
}

rt_status forward_engine_image_list_release(GroupNode *) {
    return STATUS_UNSUPPORTED;
}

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
