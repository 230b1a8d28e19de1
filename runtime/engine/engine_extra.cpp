#include "engine/engine_extra.h"

#include "engine/engine_internal.h"
#include "engine/engine_play.h"

namespace {

// The operation in slot k of the instance's extra plug-in, typed; null
// without instance, plug-in, table or operation.
template <class Fn>
Fn extra_op(const EngineInstance *instance, uint32_t slot) {
    // The slot is not checked against the table's length, so a plug-in's table must reach at least
    // to the highest slot used here.
    if (instance == nullptr || instance->extra_plugin == nullptr || instance->extra_plugin->ops == nullptr) {
        return nullptr;
    }
    // Nothing verifies the cast: Fn has to be the function type that belongs to this slot.
    return reinterpret_cast<Fn>(instance->extra_plugin->ops[slot]);
}

}  // namespace

void engine_set_extra_value(EngineHandle handle, rt_word value) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        instance->extra_value = value;
    }
}

rt_word engine_extra_value(EngineHandle handle) {
    EngineInstance *instance = rt::engine_of(handle);
    return instance != nullptr ? instance->extra_value : 0;
}

void engine_set_extra_plugin(EngineHandle handle, ExtraPlugin *plugin) {
    if (EngineInstance *instance = rt::engine_of(handle)) {
        // Only the pointer is stored and the previous one is simply overwritten, so the embedder
        // keeps the record alive while it is set.
        instance->extra_plugin = plugin;
    }
}

ExtraPlugin *engine_extra_plugin(EngineHandle handle) {
    EngineInstance *instance = rt::engine_of(handle);
    return instance != nullptr ? instance->extra_plugin : nullptr;
}

rt_status engine_extra_poll(EngineHandle handle) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    auto poll = extra_op<ExtraPollFn>(instance, EXTRA_POLL);
    if (poll == nullptr) {
        return STATUS_OK;
    }
    return poll(instance->extra_plugin);
}

int32_t engine_extra_call1(EngineHandle handle, rt_word a) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    auto call = extra_op<ExtraCallAFn>(instance, EXTRA_CALL_A);
    if (call == nullptr || a == 0) {
        return 0;
    }
    return call(instance->extra_plugin, a);
}

int32_t engine_extra_call2(EngineHandle handle, rt_word a, rt_word b) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    auto call = extra_op<ExtraCallABFn>(instance, EXTRA_CALL_AB);
    if (call == nullptr || a == 0 || b == 0) {
        return 0;
    }
    return call(instance->extra_plugin, a, b);
}

int32_t engine_extra_call3(EngineHandle handle, rt_word a, rt_word b, rt_word c) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    auto call = extra_op<ExtraCallABCFn>(instance, EXTRA_CALL_ABC);
    if (call == nullptr || a == 0 || b == 0 || c == 0) {
        return 0;
    }
    return call(instance->extra_plugin, a, b, c);
}

rt_status engine_extra_page_call(EngineHandle handle, int32_t page, rt_word b) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (page == -1) {
        page = engine_current_page(handle) + 1;
    }
    if (page <= 0) {
        return STATUS_RANGE;
    }
    auto call = extra_op<ExtraPageCallFn>(instance, EXTRA_PAGE_CALL);
    if (call == nullptr) {
        return STATUS_OK;
    }
    return call(instance->extra_plugin, handle, instance->extra_value, page, b);
}
