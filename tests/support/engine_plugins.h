// One recording double of every plug-in type an engine instance takes, all
// writing into one journal, with the type numbers they go under. A test sets
// the ones it wants with set (or all of them with set_all) before
// engine_apply_plugins. The event sink stays the built-in listener unless a
// test sets `event_sink` itself.
#pragma once

#include <vector>

#include "engine/engine_instance.h"
#include "support/command_sink_double.h"
#include "support/decoder_double.h"
#include "support/event_sink_double.h"
#include "support/font_double.h"
#include "support/frame_hook_double.h"
#include "support/key_source_double.h"
#include "support/kind_handler_life_double.h"
#include "support/output_device_double.h"
#include "support/registry_double.h"
#include "support/script_engine_double.h"

namespace testkit {

struct EnginePlugins {
    EnginePlugins(Journal &journal, Allocator *blocks);

    RecordingCommandSink command_sink;
    RecordingKeySource key_source;
    RecordingFontEngine font_engine;
    RecordingRegistry registry;
    RecordingEventSink event_sink;
    RecordingRenderHook render_hook;
    RecordingDecoder decoder;
    LifecycleKindHandler kind_c0;
    LifecycleKindHandler kind44;
    LifecycleKindHandler kind08;
    PluginDouble<READER_SLOT_COUNT> reader;
    RecordingOutputDevice output_device;
    RecordingScriptEngine script_engine;
    RecordingFrameHook hook_pre;
    RecordingFrameHook hook_post;

    // The double that goes under a type number (PLUGIN_*), or null.
    PluginHead *of(uint32_t type);
    // Every type number with a slot but the event sink.
    static std::vector<uint32_t> types();
    // engine_set_plugin for the type's double; its status.
    rt_status set(EngineHandle handle, uint32_t type);
    // set for every type of types().
    void set_all(EngineHandle handle);
};

}  // namespace testkit
