// A CommandSink double: device_command is journaled as
//   ("CommandSink.device_command", {sink, code, zero})
// and answers `answer`.
#pragma once

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingCommandSink : PluginDouble<COMMAND_SINK_SLOT_COUNT> {
    rt_status answer = STATUS_OK;

    explicit RecordingCommandSink(Journal &journal);

    static rt_status device_command(PluginHead *sink, uint32_t code, rt_word zero);
};

}  // namespace testkit
