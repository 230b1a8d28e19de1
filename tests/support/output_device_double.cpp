/*
 * Stands in for an output device and writes down each call it gets. The constructor fills the
 * operation table, and each static operation finds its double again from the record it is passed,
 * then adds to the shared journal, which must outlive the double.
 */
#include "support/output_device_double.h"

namespace testkit {

RecordingOutputDevice::RecordingOutputDevice(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::DeviceCall>(&RecordingOutputDevice::call);
    offer<rt::op::DeviceSetBuffer>(&RecordingOutputDevice::set_buffer);
    offer<rt::op::DeviceTick>(&RecordingOutputDevice::tick);
    offer<rt::op::DeviceClose>(&RecordingOutputDevice::close);
}

rt_status RecordingOutputDevice::call(PluginHead *device, rt_word a, EngineHandle handle, rt_word b, rt_word c) {
    // The qualifier is needed: the new variable self already hides the inherited function within
    // its own initializer.
    auto &self = PluginDouble::self<RecordingOutputDevice>(device);
    self.journal->add("OutputDevice.call", {word(device), a, word(handle), b, c});
    return self.call_answer;
}

rt_status RecordingOutputDevice::set_buffer(PluginHead *device, void *pixels) {
    self<RecordingOutputDevice>(device).journal->add("OutputDevice.set_buffer", {word(device), word(pixels)});
    return STATUS_OK;
}

rt_status RecordingOutputDevice::tick(PluginHead *device) {
    self<RecordingOutputDevice>(device).journal->add("OutputDevice.tick", {word(device)});
    return STATUS_OK;
}

rt_status RecordingOutputDevice::close(PluginHead *device) {
    self<RecordingOutputDevice>(device).journal->add("OutputDevice.close", {word(device)});
    return STATUS_OK;
}

}  // namespace testkit
