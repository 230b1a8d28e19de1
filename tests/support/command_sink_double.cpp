/*
 * Offers device_command as the sink's device-command operation and journals each call's arguments
 * before returning the answer preset on the double.
 */
#include "support/command_sink_double.h"

namespace testkit {

RecordingCommandSink::RecordingCommandSink(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::CommandDeviceCommand>(&RecordingCommandSink::device_command);
}

rt_status RecordingCommandSink::device_command(PluginHead *sink, uint32_t code, rt_word zero) {
    auto &self = PluginDouble::self<RecordingCommandSink>(sink);
    self.journal->add("CommandSink.device_command", {word(sink), word(code), zero});
    return self.answer;
}

}  // namespace testkit
