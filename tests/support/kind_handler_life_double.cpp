/*
 * Journals a handler's init and close calls and answers init with the status the test has chosen.
 */
#include "support/kind_handler_life_double.h"

namespace testkit {

LifecycleKindHandler::LifecycleKindHandler(Journal &journal, Allocator *blocks, Kind kind)
    : RecordingKindHandler(journal, blocks) {
    // The two forms of init take different arguments, so just the one that fits the kind is
    // offered.
    if (kind == kind08) {
        offer<rt::op::Kind08Init>(&LifecycleKindHandler::init08);
    } else {
        offer<rt::op::KindInit>(&LifecycleKindHandler::init);
    }
    offer<rt::op::KindClose>(&LifecycleKindHandler::close);
}

rt_status LifecycleKindHandler::init(PluginHead *handler, rt_word argument) {
    auto &self = PluginDouble::self<LifecycleKindHandler>(handler);
    self.journal->add("KindHandler.init", {word(handler), argument});
    return self.init_answer;
}

rt_status LifecycleKindHandler::init08(PluginHead *handler, rt_word argument, EngineHandle handle) {
    auto &self = PluginDouble::self<LifecycleKindHandler>(handler);
    // Journaled under the same name as the two-argument form; the third word tells them apart.
    self.journal->add("KindHandler.init", {word(handler), argument, word(handle)});
    return self.init_answer;
}

rt_status LifecycleKindHandler::close(PluginHead *handler) {
    // Closing succeeds whatever init_answer says.
    self<LifecycleKindHandler>(handler).journal->add("KindHandler.close", {word(handler)});
    return STATUS_OK;
}

}  // namespace testkit
