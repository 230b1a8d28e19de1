#include "support/event_sink_double.h"

namespace testkit {

namespace {

rt_status journal_key(const char *what, PluginHead *sink, PlayerRec *player, PluginHead *source, uint32_t code) {
    PluginDouble<EVENT_SINK_SLOT_COUNT>::self<RecordingEventSink>(sink).journal->add(
        what, {word(sink), word(player), word(source), word(code)});
    return STATUS_OK;
}

rt_status journal_event(const char *what, PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event) {
    PluginDouble<EVENT_SINK_SLOT_COUNT>::self<RecordingEventSink>(sink).journal->add(
        what, {word(sink), word(player), word(layer), word(event)});
    return STATUS_OK;
}

}  // namespace

RecordingEventSink::RecordingEventSink(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::SinkKeyPress>(&RecordingEventSink::key_press);
    offer<rt::op::SinkKeyRelease>(&RecordingEventSink::key_release);
    offer<rt::op::SinkOnEvent>(&RecordingEventSink::on_event);
    offer<rt::op::SinkOnControlEvent>(&RecordingEventSink::on_control_event);
    offer<rt::op::SinkOnNavigationEvent>(&RecordingEventSink::on_navigation_event);
    offer<rt::op::SinkOnKeyEvent>(&RecordingEventSink::on_key_event);
    offer<rt::op::SinkOnContentEvent>(&RecordingEventSink::on_content_event);
}

rt_status RecordingEventSink::key_press(PluginHead *sink, PlayerRec *player, PluginHead *source, uint32_t code) {
    return journal_key("EventSink.key_press", sink, player, source, code);
}

rt_status RecordingEventSink::key_release(PluginHead *sink, PlayerRec *player, PluginHead *source, uint32_t code) {
    return journal_key("EventSink.key_release", sink, player, source, code);
}

rt_status RecordingEventSink::on_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event) {
    return journal_event("EventSink.on_event", sink, player, layer, event);
}

rt_status RecordingEventSink::on_control_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event) {
    return journal_event("EventSink.on_control_event", sink, player, layer, event);
}

rt_status RecordingEventSink::on_navigation_event(PluginHead *sink, PlayerRec *player, LayerNode *layer,
                                                  uint32_t event) {
    return journal_event("EventSink.on_navigation_event", sink, player, layer, event);
}

rt_status RecordingEventSink::on_key_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event) {
    return journal_event("EventSink.on_key_event", sink, player, layer, event);
}

rt_status RecordingEventSink::on_content_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event) {
    return journal_event("EventSink.on_content_event", sink, player, layer, event);
}

}  // namespace testkit
