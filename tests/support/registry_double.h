// A ResourceRegistry double: register answers the ids queued in `ids`,
// front first, then 0; close and release are journaled.
//   ("ResourceRegistry.register", {length, bytes})
//   ("ResourceRegistry.close", {zero})
//   ("ResourceRegistry.release", {id})
#pragma once

#include <deque>

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingRegistry : PluginDouble<RESOURCE_REGISTRY_SLOT_COUNT> {
    std::deque<int16_t> ids;

    explicit RecordingRegistry(Journal &journal);

    static int16_t enrol(PluginHead *registry, uint32_t length, const uint8_t *bytes);
    static rt_status close(PluginHead *registry, rt_word zero);
    static rt_status release(PluginHead *registry, int16_t id);
};

}  // namespace testkit
