/*
 * Records what the engine tells its event sink and lets a test react from inside the call. Key and
 * notice calls go through noticed, which ends in the on_notice callback; the event calls go
 * through EventCall, which ends in react. Both write the journal entry before the callback runs,
 * so entries caused by a reaction follow the call that set it off. Afterwards ids picks the event
 * numbers back out of the journal.
 */
#include "support/event_sink_double.h"

#include <utility>

namespace testkit {
namespace {

RecordingEventSink &sink_of(PluginHead *sink) {
    return PluginDouble<EVENT_SINK_SLOT_COUNT>::self<RecordingEventSink>(sink);
}

// Callbacks are optional and cannot affect the answer, which is STATUS_OK either way. The slot
// number goes to on_notice so that one callback can tell the notices apart.
rt_status noticed(PluginHead *sink, uint32_t slot, const char *what, PlayerRec *player, std::vector<rt_word> words) {
    RecordingEventSink &self = sink_of(sink);
    self.journal->add(what, std::move(words));
    if (self.on_notice) {
        self.on_notice(slot, player);
    }
    return STATUS_OK;
}

rt_status key_press(PluginHead *sink, PlayerRec *player, PluginHead *source, uint32_t code) {
    return noticed(sink, EVENT_SINK_KEY_PRESS, "EventSink.key_press", player, {word(player), word(source), word(code)});
}

rt_status key_release(PluginHead *sink, PlayerRec *player, PluginHead *source, uint32_t code) {
    return noticed(sink, EVENT_SINK_KEY_RELEASE, "EventSink.key_release", player,
                   {word(player), word(source), word(code)});
}

// The notices of slots 2-7 share their shapes: name them by slot.
template <int Slot>
struct Notice {
    static const char *name() {
        static const char *const names[] = {"EventSink.kind08_notice",  "EventSink.kind08_notice3",
                                            "EventSink.command_notice", "EventSink.registry_notice",
                                            "EventSink.frame_notice",   "EventSink.frame_notice3"};
        // The list must follow the slot numbering without gaps, starting at
        // EVENT_SINK_KIND08_NOTICE: that slot gives index 0, and the slot two above it gives index
        // 2, "EventSink.command_notice".
        return names[Slot - EVENT_SINK_KIND08_NOTICE];
    }
    static rt_status two(PluginHead *sink, PlayerRec *player, PluginHead *plugin, rt_word a, rt_word b) {
        return noticed(sink, Slot, name(), player, {word(player), word(plugin), a, b});
    }
    static rt_status three(PluginHead *sink, PlayerRec *player, PluginHead *plugin, rt_word a, rt_word b, rt_word c) {
        return noticed(sink, Slot, name(), player, {word(player), word(plugin), a, b, c});
    }
    static rt_status four(PluginHead *sink, PlayerRec *player, PluginHead *plugin, rt_word a, rt_word b, rt_word c,
                          rt_word d) {
        return noticed(sink, Slot, name(), player, {word(player), word(plugin), a, b, c, d});
    }
};

// One function per event slot, all of one shape. The names are indexed from EVENT_SINK_ON_EVENT,
// so they too must stay in slot order. The id is journaled as the third word, where ids looks for
// it.
template <int Slot>
struct EventCall {
    static rt_status call(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t id) {
        static const char *const names[] = {"EventSink.on_event", "EventSink.on_control_event",
                                            "EventSink.on_navigation_event", "EventSink.on_key_event",
                                            "EventSink.on_content_event"};
        RecordingEventSink &self = sink_of(sink);
        self.journal->add(names[Slot - EVENT_SINK_ON_EVENT], {word(player), word(layer), word(id)});
        if (self.react) {
            self.react(Slot, player, layer, id);
        }
        return STATUS_OK;
    }
};

}  // namespace

// The slot in each template argument must match the operation beside it, since it picks the
// journaled name and the number given to callbacks. Swapping two of equal shape, such as the
// command and registry notices, would still compile.
RecordingEventSink::RecordingEventSink(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::SinkKeyPress>(key_press);
    offer<rt::op::SinkKeyRelease>(key_release);
    offer<rt::op::SinkKind08Notice>(Notice<EVENT_SINK_KIND08_NOTICE>::two);
    offer<rt::op::SinkKind08Notice3>(Notice<EVENT_SINK_KIND08_NOTICE3>::three);
    offer<rt::op::SinkCommandNotice>(Notice<EVENT_SINK_COMMAND_NOTICE>::four);
    offer<rt::op::SinkRegistryNotice>(Notice<EVENT_SINK_REGISTRY_NOTICE>::four);
    offer<rt::op::SinkFrameNotice>(Notice<EVENT_SINK_FRAME_NOTICE>::two);
    offer<rt::op::SinkFrameNotice3>(Notice<EVENT_SINK_FRAME_NOTICE3>::three);
    offer<rt::op::SinkOnEvent>(EventCall<EVENT_SINK_ON_EVENT>::call);
    offer<rt::op::SinkOnControlEvent>(EventCall<EVENT_SINK_ON_CONTROL_EVENT>::call);
    offer<rt::op::SinkOnNavigationEvent>(EventCall<EVENT_SINK_ON_NAVIGATION_EVENT>::call);
    offer<rt::op::SinkOnKeyEvent>(EventCall<EVENT_SINK_ON_KEY_EVENT>::call);
    offer<rt::op::SinkOnContentEvent>(EventCall<EVENT_SINK_ON_CONTENT_EVENT>::call);
}

std::vector<EventId> RecordingEventSink::ids(const std::string &what) const {
    std::vector<EventId> out;
    for (const Entry &entry : journal->entries()) {
        // The size test guards the read of the third word. Ids come out in call order with repeats
        // kept, and a name never journaled gives an empty list.
        if (entry.what == what && entry.words.size() == 3) {
            out.push_back(static_cast<EventId>(entry.words[2]));
        }
    }
    return out;
}

}  // namespace testkit
