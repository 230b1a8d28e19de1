/*
 * Plays a kind handler whose answers are set by the test. Each operation recovers its object from
 * the plug-in head, journals the call and then answers from the object's fields. Loads and draws
 * share one calls list, so their relative order is kept.
 */
#include "support/kind_handler_double.h"

#include <cstring>

#include "graphics/display_draw.h"

namespace testkit {

DescriptorKindHandler::DescriptorKindHandler(Journal &journal, Allocator *blocks, size_t size)
    : RecordingKindHandler(journal, blocks), descriptor_size(size) {
    offer<rt::op::KindDecode>(&DescriptorKindHandler::decode);
    offer<rt::op::KindLoad>(&DescriptorKindHandler::load);
    offer<rt::op::KindDraw>(&DescriptorKindHandler::draw);
    offer<rt::op::Kind08NodeNotice>(&DescriptorKindHandler::node_notice);
}

void *DescriptorKindHandler::decode(PluginHead *handler, uint32_t kind, uint32_t length, const uint8_t *bytes,
                                    rt_status *status) {
    auto &self = PluginDouble::self<DescriptorKindHandler>(handler);
    self.journal->add("KindHandler.decode", {word(kind), word(length), word(bytes)});
    void *block = self.decode_null ? nullptr : self.make_block();
    // With leave_status set the caller's status keeps its earlier value. A null asked for through
    // decode_null still reports decode_status; only a block that could not be made reports
    // STATUS_NO_MEMORY.
    if (!self.leave_status) {
        *status = !self.decode_null && block == nullptr ? rt_status{STATUS_NO_MEMORY} : self.decode_status;
    }
    return block;
}

rt_status DescriptorKindHandler::load(PluginHead *handler, void *descriptor, uint32_t count, const void *data) {
    auto &self = PluginDouble::self<DescriptorKindHandler>(handler);
    self.journal->add("KindHandler.load", {word(descriptor), word(count), word(data)});
    Call call;
    call.count = count;
    // Without data the copy stays empty, while count still holds the number passed.
    if (data != nullptr) {
        call.data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + count);
    }
    // Copied before the fixed-rate flag is written below, so the record shows the descriptor as
    // the caller passed it. The descriptor must have at least descriptor_size readable bytes.
    call.descriptor.assign(static_cast<uint8_t *>(descriptor),
                           static_cast<uint8_t *>(descriptor) + self.descriptor_size);
    self.calls.push_back(call);
    // The size is the only sign of the descriptor's type here, so it guards the cast. Zero means
    // the flag is left alone.
    if (self.fixed_rate_on_load != 0 && self.descriptor_size == sizeof(KindC0Descriptor)) {
        static_cast<KindC0Descriptor *>(descriptor)->fixed_rate = self.fixed_rate_on_load;
    }
    return self.load_answer;
}

rt_status DescriptorKindHandler::draw(PluginHead *handler, GfxContext *context, void *descriptor) {
    auto &self = PluginDouble::self<DescriptorKindHandler>(handler);
    self.journal->add("KindHandler.draw", {word(context), word(descriptor)});
    Call call;
    call.draw = true;
    call.descriptor.assign(static_cast<uint8_t *>(descriptor),
                           static_cast<uint8_t *>(descriptor) + self.descriptor_size);
    self.calls.push_back(call);
    return self.draw_answer;
}

rt_status DescriptorKindHandler::node_notice(PluginHead *handler, uint32_t one, int32_t tag) {
    auto &self = PluginDouble::self<DescriptorKindHandler>(handler);
    // Widening through int64_t extends the sign, so a tag of -1 is journaled with all bits set; an
    // expected entry has to be built the same way.
    self.journal->add("Kind08Handler.node_notice", {word(one), word(static_cast<uint64_t>(static_cast<int64_t>(tag)))});
    return STATUS_OK;
}

}  // namespace testkit
