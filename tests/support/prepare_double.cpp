/*
 * Replaces one operation in a frame handler's default table for as long as the double lives. A map
 * from handler record to double lets the static operation find its state, so a handler can serve
 * one double at a time.
 */
#include "support/prepare_double.h"

namespace testkit {

namespace {

// The double serving each handler; the operation gets only the handler.
std::map<const PluginHead *, PrepareDouble *> &doubles() {
    static std::map<const PluginHead *, PrepareDouble *> by_handler;
    return by_handler;
}

}  // namespace

PrepareDouble::PrepareDouble(FrameHandler *handler, Journal &journal)
    : handler_(handler), journal_(journal), saved_(handler->default_ops[FRAME_HANDLER_PREPARE_RESOURCE]) {
    doubles()[&handler->head] = this;
    rt::plugin_set<rt::op::FramePrepareResource>(handler->default_ops, &PrepareDouble::prepare);
}

PrepareDouble::~PrepareDouble() {
    handler_->default_ops[FRAME_HANDLER_PREPARE_RESOURCE] = saved_;
    doubles().erase(&handler_->head);
}

rt_status PrepareDouble::prepare(PluginHead *handler, ResourceNode *resource) {
    PrepareDouble &self = *doubles().at(handler);
    self.journal_.add("FrameHandler.prepare_resource", {word(resource)});
    // Runs before the lookup, so the callback can still set this resource's answer.
    if (self.on_prepare) {
        self.on_prepare(resource);
    }
    auto answer = self.answers.find(resource);
    return answer != self.answers.end() ? answer->second : rt_status{STATUS_OK};
}

}  // namespace testkit
