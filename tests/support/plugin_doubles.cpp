#include "support/plugin_doubles.h"

#include <cstring>

namespace testkit {

RecordingKindHandler::RecordingKindHandler(Journal &journal, Allocator *blocks)
    : PluginDouble(journal), allocator(blocks) {
    offer<rt::op::KindRelease>(&RecordingKindHandler::release);
}

void *RecordingKindHandler::make_block(size_t payload) {
    void *block = allocator->ops->alloc(allocator, sizeof(KindDataHead) + payload);
    if (block != nullptr) {
        std::memset(block, 0x5A, sizeof(KindDataHead) + payload);
        static_cast<KindDataHead *>(block)->handler = record();
    }
    return block;
}

rt_status RecordingKindHandler::release(PluginHead *handler, uint32_t kind, void *data) {
    RecordingKindHandler &self = PluginDouble::self<RecordingKindHandler>(handler);
    self.journal->add("KindHandler.release", {word(handler), word(kind), word(data)});
    self.allocator->ops->free(self.allocator, data);
    return STATUS_OK;
}

}  // namespace testkit
