// A ResourceRegistry double: register answers the ids queued in `ids`,
// front first, then 0; close and release are journaled, and reset too once
// offer_reset() offered it.
//   ("ResourceRegistry.register", {length, bytes})
//   ("ResourceRegistry.close", {zero})
//   ("ResourceRegistry.release", {id})
//   ("ResourceRegistry.reset", {zero})
#pragma once

#include <deque>

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingRegistry : PluginDouble<RESOURCE_REGISTRY_SLOT_COUNT> {
    std::deque<int16_t> ids;

    explicit RecordingRegistry(Journal &journal);
    void offer_reset();

    static int16_t enrol(PluginHead *registry, uint32_t length, const uint8_t *bytes);
    static rt_status close(PluginHead *registry, rt_word zero);
    static rt_status release(PluginHead *registry, int16_t id);
    static rt_status reset(PluginHead *registry, rt_word zero);
};

}  // namespace testkit
