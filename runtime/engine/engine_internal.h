// What the engine operations share: reaching the instance through its
// handle, the guard of the public boundary, the internal forms of the
// operations that run under it, the plug-in slot of a type number and the
// reset of the play state. Internal to the runtime.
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

// The guard of the public boundary (engine/engine_instance.h, "Calls from
// inside the engine"). Every public operation that can call out takes one
// at its entry and holds it for its whole run; so does every run of an
// instance's player (frames, seeks and advances, posting and processing
// events, housekeeping), and every entry the runtime's own plug-ins (the
// built-in listener, the frame-hook chain) offer to the player. The guard
// counts the instance busy and remembers what was in progress when the run
// began: another guarded run (nested) or a frame being built or drawn, or
// resources being prepared for plug-ins as a frame prepares them
// (in_frame). Operations that must not run nested answer at their entry;
// the internal forms below neither take a guard nor refuse, for operations
// that already hold one. A null instance is ignored. The guard is let go
// before the instance is freed: engine_destroy frees it after the guard's
// scope.
class EngineGuard {
public:
    enum Scope { call, frame };

    explicit EngineGuard(EngineInstance *instance, Scope scope = call)
        : instance_(instance),
          scope_(scope),
          nested_(instance != nullptr && instance->busy_depth != 0),
          in_frame_(instance != nullptr && instance->frame_depth != 0) {
        if (instance_ != nullptr) {
            instance_->busy_depth += 1;
            instance_->frame_depth += scope_ == frame ? 1 : 0;
        }
    }
    explicit EngineGuard(EngineHandle handle, Scope scope = call) : EngineGuard(engine_of(handle), scope) {}
    ~EngineGuard() {
        if (instance_ != nullptr) {
            instance_->busy_depth -= 1;
            instance_->frame_depth -= scope_ == frame ? 1 : 0;
        }
    }
    EngineGuard(const EngineGuard &) = delete;
    EngineGuard &operator=(const EngineGuard &) = delete;

    EngineInstance *instance() const { return instance_; }
    // An instance, and no other guarded run in progress under this one.
    bool outermost() const { return instance_ != nullptr && !nested_; }
    // A frame was being built or drawn when this run began.
    bool in_frame() const { return in_frame_; }

private:
    EngineInstance *instance_;
    Scope scope_;
    bool nested_;
    bool in_frame_;
};

// ---- Internal forms of public operations, for runs that hold the guard. -

// engine_idle without its guard: nothing (0) when stopped; otherwise the
// device's tick, one frame and the housekeeping of every 21st frame.
rt_status engine_idle_tick(EngineInstance *instance);

// engine_draw_clipped without its guard; the instance has a display.
rt_status engine_draw_clipped_tick(EngineHandle handle, EngineInstance *instance, ImageRec *rect);

// Empties the player's display list, deferred or left over from a frame
// that stopped, without drawing it; the pool stays. Called before anything
// is released that a listed node may point at (graphics/display_list.h).
void engine_drop_display_list(EngineInstance *instance);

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
