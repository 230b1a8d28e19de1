// An EventSink double standing in for the built-in listener. The key
// operations and the event notices are journaled in argument order:
//   ("EventSink.key_press", {sink, player, key source, code})
//   ("EventSink.key_release", {sink, player, key source, code})
//   ("EventSink.on_event", {sink, player, layer, event})
//   ("EventSink.on_control_event", ...), ("EventSink.on_navigation_event",
//   ...), ("EventSink.on_key_event", ...), ("EventSink.on_content_event", ...)
// The plug-in notices (slots 2-7) are for a test to offer.
#pragma once

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingEventSink : PluginDouble<EVENT_SINK_SLOT_COUNT> {
    explicit RecordingEventSink(Journal &journal);

    static rt_status key_press(PluginHead *sink, PlayerRec *player, PluginHead *source, uint32_t code);
    static rt_status key_release(PluginHead *sink, PlayerRec *player, PluginHead *source, uint32_t code);
    static rt_status on_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event);
    static rt_status on_control_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event);
    static rt_status on_navigation_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event);
    static rt_status on_key_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event);
    static rt_status on_content_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event);
};

}  // namespace testkit
