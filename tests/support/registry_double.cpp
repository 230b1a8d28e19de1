#include "support/registry_double.h"

namespace testkit {

RecordingRegistry::RecordingRegistry(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::RegistryRegister>(&RecordingRegistry::enrol);
    offer<rt::op::RegistryClose>(&RecordingRegistry::close);
    offer<rt::op::RegistryRelease>(&RecordingRegistry::release);
}

int16_t RecordingRegistry::enrol(PluginHead *registry, uint32_t length, const uint8_t *bytes) {
    auto &self = PluginDouble::self<RecordingRegistry>(registry);
    self.journal->add("ResourceRegistry.register", {word(length), word(bytes)});
    if (self.ids.empty()) {
        return 0;
    }
    // Ids are used up: with 5 and 7 queued, three calls answer 5, 7 and 0.
    int16_t id = self.ids.front();
    self.ids.pop_front();
    return id;
}

rt_status RecordingRegistry::close(PluginHead *registry, rt_word zero) {
    self<RecordingRegistry>(registry).journal->add("ResourceRegistry.close", {zero});
    return STATUS_OK;
}

rt_status RecordingRegistry::release(PluginHead *registry, int16_t id) {
    // Through uint16_t so that a negative id is not sign-extended: -1 is journaled as 0xFFFF.
    self<RecordingRegistry>(registry).journal->add("ResourceRegistry.release",
                                                   {static_cast<rt_word>(static_cast<uint16_t>(id))});
    return STATUS_OK;
}

void RecordingRegistry::offer_reset() {
    offer<rt::op::RegistryReset>(&RecordingRegistry::reset);
}

rt_status RecordingRegistry::reset(PluginHead *registry, rt_word zero) {
    self<RecordingRegistry>(registry).journal->add("ResourceRegistry.reset", {zero});
    return STATUS_OK;
}

}  // namespace testkit
