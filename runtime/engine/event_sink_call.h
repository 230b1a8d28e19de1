// Telling a player's event sink about one queued event. Internal to the
// runtime: event posting and the player's keyframe notices share it.
#ifndef RT_ENGINE_EVENT_SINK_CALL_H
#define RT_ENGINE_EVENT_SINK_CALL_H

#include "engine/layer_node.h"
#include "engine/player_rec.h"
#include "engine/plugin.h"

namespace rt {

// The sink slot told of queue q's events after EventSink.on_event.
inline uint32_t event_sink_queue_slot(uint32_t q) {
    constexpr uint32_t kSlots[EVENT_QUEUE_COUNT] = {EVENT_SINK_ON_CONTENT_EVENT, EVENT_SINK_ON_KEY_EVENT,
                                                    EVENT_SINK_ON_NAVIGATION_EVENT, EVENT_SINK_ON_CONTROL_EVENT};
    return kSlots[q & (EVENT_QUEUE_COUNT - 1)];
}

// Calls the given slot of the player's sink with (sink, player, layer, id)
// when the player has a sink offering it. The sink is read at every call:
// an operation may replace it.
inline void event_sink_tell(PlayerRec *player, uint32_t slot, LayerNode *layer, EventId id) {
    PluginHead *sink = player->event_sink;
    auto fn = reinterpret_cast<EventSinkEventFn>(plugin_op(sink, slot));
    if (fn != nullptr) {
        fn(sink, player, layer, id);
    }
}

}  // namespace rt

#endif
