/*
 * Builds the set of plug-in doubles around one journal, so calls to different plug-ins can be
 * compared in a single order. A type number leads through of to the matching double's record, and
 * set hands that record to the engine under the same number. set_all repeats this over types, so a
 * new plug-in type needs a case in of and, to be installed by default, an entry in types.
 */
#include "support/engine_plugins.h"

#include <gtest/gtest.h>

#include "support/status_names.h"

namespace testkit {

EnginePlugins::EnginePlugins(Journal &journal, Allocator *blocks)
    : command_sink(journal),
      key_source(journal),
      font_engine(journal),
      registry(journal),
      event_sink(journal),
      render_hook(journal),
      decoder(journal),
      kind_c0(journal, blocks),
      kind44(journal, blocks),
      kind08(journal, blocks, LifecycleKindHandler::kind08),
      reader(journal),
      output_device(journal),
      script_engine(journal),
      hook_pre(journal),
      hook_post(journal) {}

// Covers the event sink as well, though types leaves it out, so a test can still install that one
// by passing its number to set.
PluginHead *EnginePlugins::of(uint32_t type) {
    switch (type) {
        case PLUGIN_COMMAND_SINK:
            return command_sink.record();
        case PLUGIN_KEY_SOURCE:
            return key_source.record();
        case PLUGIN_FONT_ENGINE:
            return font_engine.record();
        case PLUGIN_RESOURCE_REGISTRY:
            return registry.record();
        case PLUGIN_EVENT_SINK:
            return event_sink.record();
        case PLUGIN_RENDER_HOOK:
            return render_hook.record();
        case PLUGIN_IMAGE_DECODER:
            return decoder.record();
        case PLUGIN_KIND_C0:
            return kind_c0.record();
        case PLUGIN_KIND_44:
            return kind44.record();
        case PLUGIN_KIND_08:
            return kind08.record();
        case PLUGIN_RESOURCE_READER:
            return reader.record();
        case PLUGIN_OUTPUT_DEVICE:
            return output_device.record();
        case PLUGIN_SCRIPT_ENGINE:
            return script_engine.record();
        case PLUGIN_FRAME_HOOK_PRE:
            return hook_pre.record();
        case PLUGIN_FRAME_HOOK_POST:
            return hook_post.record();
        default:
            return nullptr;
    }
}

std::vector<uint32_t> EnginePlugins::types() {
    return {PLUGIN_COMMAND_SINK,   PLUGIN_KEY_SOURCE,      PLUGIN_FONT_ENGINE,   PLUGIN_RESOURCE_REGISTRY,
            PLUGIN_RENDER_HOOK,    PLUGIN_IMAGE_DECODER,   PLUGIN_KIND_C0,       PLUGIN_KIND_44,
            PLUGIN_KIND_08,        PLUGIN_RESOURCE_READER, PLUGIN_OUTPUT_DEVICE, PLUGIN_SCRIPT_ENGINE,
            PLUGIN_FRAME_HOOK_PRE, PLUGIN_FRAME_HOOK_POST};
}

rt_status EnginePlugins::set(EngineHandle handle, uint32_t type) {
    // For a number of does not know, the engine is handed null and its own status comes back
    // unchanged.
    return engine_set_plugin(handle, type, of(type));
}

void EnginePlugins::set_all(EngineHandle handle) {
    for (uint32_t type : types()) {
        // A non-fatal check: a refused type is reported with its number and the remaining ones are
        // still set.
        EXPECT_STATUS(set(handle, type), STATUS_OK) << "type " << type;
    }
}

}  // namespace testkit
