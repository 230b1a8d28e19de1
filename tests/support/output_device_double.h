// An OutputDevice double. call answers `call_answer`; every operation is
// journaled in argument order:
//   ("OutputDevice.call", {device, a, handle, b, c})
//   ("OutputDevice.set_buffer", {device, pixels})
//   ("OutputDevice.tick", {device})
//   ("OutputDevice.close", {device})
#pragma once

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingOutputDevice : PluginDouble<OUTPUT_DEVICE_SLOT_COUNT> {
    rt_status call_answer = STATUS_OK;

    explicit RecordingOutputDevice(Journal &journal);

    static rt_status call(PluginHead *device, rt_word a, EngineHandle handle, rt_word b, rt_word c);
    static rt_status set_buffer(PluginHead *device, void *pixels);
    static rt_status tick(PluginHead *device);
    static rt_status close(PluginHead *device);
};

}  // namespace testkit
