// What the engine operations share: reaching the instance through its
// handle, the plug-in slot of a type number, the busy count that guards a
// step or a frame in progress, and the reset of the play state. Internal to
// the runtime.
#ifndef RT_ENGINE_ENGINE_INTERNAL_H
#define RT_ENGINE_ENGINE_INTERNAL_H

#include "engine/engine_instance.h"

namespace rt {

// The instance a handle holds, or null for a null handle or an empty slot.
// Every engine operation reads it afresh at each call: the slot is the
// embedder's and is nulled by engine_destroy.
inline EngineInstance *engine_of(EngineHandle handle) {
    return handle != nullptr ? *handle : nullptr;
}

// Counts the instance busy while it lives: wrapped around every place where
// the engine hands control to content or to a plug-in in the middle of its
// own work. A null instance is ignored.
class EngineBusy {
public:
    explicit EngineBusy(EngineInstance *instance) : instance_(instance) {
        if (instance_ != nullptr) {
            instance_->busy_depth += 1;
        }
    }
    ~EngineBusy() {
        if (instance_ != nullptr) {
            instance_->busy_depth -= 1;
        }
    }
    EngineBusy(const EngineBusy &) = delete;
    EngineBusy &operator=(const EngineBusy &) = delete;

private:
    EngineInstance *instance_;
};

inline bool engine_busy(const EngineInstance *instance) {
    return instance != nullptr && instance->busy_depth != 0;
}

// The slot that engine_set_plugin fills for a type number: types 1-11 in
// plugins, 12 the OutputDevice, 13 the ScriptEngine, 30 and 31 the frame
// hooks; null for every other number.
PluginHead **engine_plugin_slot(EngineInstance *instance, uint32_t type);

// The plug-in in a type's slot, or null.
inline PluginHead *engine_plugin(EngineInstance *instance, uint32_t type) {
    PluginHead **slot = engine_plugin_slot(instance, type);
    return slot != nullptr ? *slot : nullptr;
}

// Zeroes the play state, the requests, the callbacks and hooks, the table
// references (without releasing them), the collected nodes (without freeing
// them), the resolver and the rendering bookkeeping; the history becomes
// page 0 alone and both dirty records empty images. Plug-in slots, the
// frame-hook table, the player and the content set are left alone.
void engine_reset_play_state(EngineInstance *instance);

// Releases the ten table references and empties their fields.
void engine_release_tables(EngineInstance *instance);

// What a load or a script engine answers, as the engine reports it: 0 stays
// 0, an odd status is STATUS_NO_MEMORY, any other STATUS_BAD_DATA.
rt_status engine_map_load_status(rt_status status);

// ---- The built-in listener's helpers (engine/event_listener.cpp). -------

// The key event a KeySource makes of a posted code: EVENT_KEY_PRESS or
// EVENT_KEY_RELEASE | ((r - 1) & 0xFFFF) for the translation r, or 0 when
// r's low byte is 0 or the source cannot translate.
EventId event_listener_key_event(PluginHead *source, uint32_t code, bool press);

// Posts the event through engine_post_event and ORs a failure into
// listener_status. Nothing for a null handle or an empty slot.
void engine_listener_post(EngineHandle handle, EventId event);

// True when the layer is the first layer of the player's current page:
// child 0, or the first layer after empty slots (a child of another type
// counts as empty). False without a page or a layer.
bool event_listener_owns_layer(PlayerRec *player, LayerNode *layer);

}  // namespace rt

#endif
