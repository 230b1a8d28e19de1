// A kind handler that takes part in drawing: besides releasing blocks (its
// base, RecordingKindHandler), it decodes, loads, draws and, as a
// Kind08Handler, hears node notices. Every descriptor it is handed is copied
// byte for byte, `descriptor_size` bytes (the size of its class's
// descriptor), so a test can compare what the runtime wrote.
//   ("KindHandler.decode", {kind, length, bytes})
//   ("KindHandler.load", {descriptor, count, data})
//   ("KindHandler.draw", {context, descriptor})
//   ("Kind08Handler.node_notice", {one, tag})
#pragma once

#include <cstdint>
#include <vector>

#include "support/plugin_doubles.h"

namespace testkit {

struct DescriptorKindHandler : RecordingKindHandler {
    // A load or a draw as the handler saw it.
    struct Call {
        bool draw = false;
        uint32_t count = 0;
        std::vector<uint8_t> data;        // count bytes of the load's data, when it had any
        std::vector<uint8_t> descriptor;  // the whole descriptor, copied
    };

    size_t descriptor_size;
    // decode answers a fresh block (make_block) unless decode_null is set,
    // and writes decode_status unless leave_status is set (STATUS_NO_MEMORY
    // when the block could not be made).
    bool decode_null = false;
    rt_status decode_status = STATUS_OK;
    bool leave_status = false;
    rt_status load_answer = STATUS_OK;
    rt_status draw_answer = STATUS_OK;
    // Written into a KindC0Descriptor's fixed-rate flag at every load.
    int16_t fixed_rate_on_load = 0;
    std::vector<Call> calls;

    DescriptorKindHandler(Journal &journal, Allocator *blocks, size_t descriptor_size);

    static void *decode(PluginHead *handler, uint32_t kind, uint32_t length, const uint8_t *bytes, rt_status *status);
    static rt_status load(PluginHead *handler, void *descriptor, uint32_t count, const void *data);
    static rt_status draw(PluginHead *handler, GfxContext *context, void *descriptor);
    static rt_status node_notice(PluginHead *handler, uint32_t one, int32_t tag);
};

}  // namespace testkit
