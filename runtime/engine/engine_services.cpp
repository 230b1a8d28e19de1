#include "engine/engine_services.h"

#include "engine/engine_internal.h"
#include "engine/heap.h"

using rt::engine_of;
using rt::engine_plugin;

void engine_key_press(EngineHandle handle, uint32_t high, uint32_t low) {
    engine_post_key(handle, high, low, ENGINE_KEY_PRESS);
}

void engine_key_release(EngineHandle handle, uint32_t high, uint32_t low) {
    engine_post_key(handle, high, low, ENGINE_KEY_RELEASE);
}

void engine_key_click(EngineHandle handle, uint32_t high, uint32_t low) {
    engine_post_key(handle, high, low, ENGINE_KEY_CLICK);
}

void engine_key_click_code(EngineHandle handle, uint32_t code) {
    // The masking in engine_post_key keeps just the low byte: a code of 0x141 reaches the sink as
    // 0x41.
    engine_post_key(handle, 0, code, ENGINE_KEY_CLICK);
}

void engine_post_key(EngineHandle handle, uint32_t high, uint32_t low, int32_t mode) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    PluginHead *source = engine_plugin(instance, PLUGIN_KEY_SOURCE);
    PluginHead *sink = engine_plugin(instance, PLUGIN_EVENT_SINK);
    if (source == nullptr || sink == nullptr) {
        return;
    }
    const uint32_t code = ((high & 0xFFu) << 8) | (low & 0xFFu);
    if (mode != ENGINE_KEY_RELEASE) {
        if (auto press = rt::plugin_fn<rt::op::SinkKeyPress>(sink)) {
            press(sink, nullptr, source, code);
        }
    }
    if (mode == ENGINE_KEY_RELEASE || mode == ENGINE_KEY_CLICK) {
        if (auto release = rt::plugin_fn<rt::op::SinkKeyRelease>(sink)) {
            release(sink, nullptr, source, code);
        }
    }
}

PluginHead *engine_key_source(EngineHandle handle) {
    return engine_plugin(engine_of(handle), PLUGIN_KEY_SOURCE);
}

void engine_set_user_callback(EngineHandle handle, int32_t index, EngineUserCallback callback) {
    EngineInstance *instance = engine_of(handle);
    if (instance != nullptr && index >= 0 && static_cast<uint32_t>(index) < ENGINE_USER_CALLBACKS) {
        instance->user_callbacks[index] = callback;
    }
}

void engine_call_user_callback(EngineHandle handle, int32_t index) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance != nullptr && index >= 0 && static_cast<uint32_t>(index) < ENGINE_USER_CALLBACKS) {
        if (EngineUserCallback callback = instance->user_callbacks[index]) {
            callback(handle);
        }
    }
}

void engine_set_user_value(EngineHandle handle, rt_word value) {
    if (EngineInstance *instance = engine_of(handle)) {
        instance->user_value = value;
    }
}

rt_word engine_user_value(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    return instance != nullptr ? instance->user_value : 0;
}

void engine_device_command(EngineHandle handle, uint32_t code) {
    rt::EngineGuard guard(handle);
    PluginHead *sink = engine_plugin(guard.instance(), PLUGIN_COMMAND_SINK);
    if (auto command = rt::plugin_fn<rt::op::CommandDeviceCommand>(sink)) {
        command(sink, code & 0xFFFFu, 0);
    }
}

void engine_reset_resources(EngineHandle handle) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    PluginHead *registry = engine_plugin(instance, PLUGIN_RESOURCE_REGISTRY);
    if (registry == nullptr) {
        return;
    }
    instance->idle_ticks = 0;
    if (auto reset = rt::plugin_fn<rt::op::RegistryReset>(registry)) {
        reset(registry, 0);
    }
}

rt_status engine_output_call(EngineHandle handle, rt_word a, rt_word b, rt_word c) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PluginHead *device = instance->output_device;
    if (device == nullptr) {
        return STATUS_OK;
    }
    auto call = rt::plugin_fn<rt::op::DeviceCall>(device);
    if (call == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return call(device, a, handle, b, c);
}

PlayerRec *engine_player(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    return instance != nullptr ? instance->player_ref : nullptr;
}

Allocator *engine_allocator(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    return instance != nullptr ? instance->allocator : nullptr;
}

// The block must come from this same instance's allocator, as the arrays of the collect operations
// do. With a null handle the block is not freed.
void engine_free(EngineHandle handle, void *block) {
    EngineInstance *instance = engine_of(handle);
    if (instance != nullptr) {
        rt::heap_free(instance->allocator, block);
    }
}
