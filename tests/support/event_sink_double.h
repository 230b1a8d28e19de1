// A recording EventSink: every one of its thirteen operations writes its
// call into the journal, and a test can make it re-entrant.
//
//   ("EventSink.key_press", {player, key source, code}) and key_release;
//   ("EventSink.kind08_notice", {player, plug-in, a, b}), kind08_notice3
//   with c, command_notice and registry_notice with c and d, frame_notice
//   and frame_notice3 like the kind-08 ones;
//   ("EventSink.on_event", {player, layer, id}), and on_control_event,
//   on_navigation_event, on_key_event, on_content_event alike.
//
// After journaling an event call (slots 8-12) the sink runs `react` when it
// is set, with the slot: a test posts, drops or clears events there, as an
// embedder's sink may. After a key or notice call (slots 0-7) it runs
// `on_notice` with the slot and the player. withdraw(slot) takes an
// operation away.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/event_id.h"
#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingEventSink : PluginDouble<EVENT_SINK_SLOT_COUNT> {
    std::function<void(uint32_t slot, PlayerRec *player, LayerNode *layer, EventId id)> react;
    std::function<void(uint32_t slot, PlayerRec *player)> on_notice;

    explicit RecordingEventSink(Journal &journal);

    // The ids of the journal's calls of one name, in order.
    std::vector<EventId> ids(const std::string &what) const;
};

}  // namespace testkit
