#include "support/frame_defaults_double.h"

#include <map>

#include "engine/frame_hooks.h"
#include "support/frame_hook_double.h"

namespace testkit {

namespace {

std::map<const PluginHead *, FrameDefaultsDouble *> &doubles() {
    static std::map<const PluginHead *, FrameDefaultsDouble *> active;
    return active;
}

// Op supplies the slot number at compile time, which gives each slot its own function without any
// context argument.
template <class Op, class... Args>
rt_status default_slot(PluginHead *handler, Args... args) {
    FrameDefaultsDouble *self = FrameDefaultsDouble::of(handler);
    // A handler with no registered double, such as one that merely shares a copied table, is
    // answered with an error.
    if (self == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    return self->called(Op::slot, handler, {word(args)...});
}

using Reserved1 = rt::PluginOp<rt::FrameHandlerReserved1Fn, rt::FRAME_HANDLER_RESERVED1, FRAME_HANDLER_SLOT_COUNT>;

template <class Op, class... Args>
void stand_in(PluginFn *table) {
    rt::plugin_set<Op>(table, &default_slot<Op, Args...>);
}

}  // namespace

FrameDefaultsDouble::FrameDefaultsDouble(FrameHandler *handler, Journal &journal)
    : handler_(handler), journal_(journal) {
    for (uint32_t k = 0; k < FRAME_HOOK_SLOT_COUNT; ++k) {
        saved_[k] = handler->default_ops[k];
    }
    using namespace rt::op;
    PluginFn *table = handler->default_ops;
    stand_in<FramePrepareResource, ResourceNode *>(table);
    stand_in<Reserved1, rt_word, rt_word>(table);
    stand_in<FrameEndFrame, PlayerRec *>(table);
    stand_in<FrameEnterRoot, PlayerRec *, RootNode *>(table);
    stand_in<FrameEnterPage, PlayerRec *, PageNode *>(table);
    stand_in<FrameEnterItem, PlayerRec *, ItemNode *>(table);
    stand_in<FrameEnterPart, PlayerRec *, ItemNode *, uint32_t, StateNode *>(table);
    stand_in<FrameDrawNode, PlayerRec *, ItemNode *, ElementNode *>(table);
    // The key is the same head pointer that the operations get as their first argument.
    doubles()[&handler->head] = this;
}

FrameDefaultsDouble::~FrameDefaultsDouble() {
    for (uint32_t k = 0; k < FRAME_HOOK_SLOT_COUNT; ++k) {
        handler_->default_ops[k] = saved_[k];
    }
    doubles().erase(&handler_->head);
}

FrameDefaultsDouble *FrameDefaultsDouble::of(PluginHead *handler) {
    auto found = doubles().find(handler);
    return found != doubles().end() ? found->second : nullptr;
}

rt_status FrameDefaultsDouble::called(uint32_t slot, PluginHead *handler, std::vector<rt_word> words) {
    words.insert(words.begin(), word(handler));
    journal_.add(std::string("FrameHandler.") + kFrameSlotNames[slot], std::move(words));
    tables_seen.push_back(handler->ops);
    // The answer is read after on_call, so the callback can still change what this very call
    // returns.
    if (on_call) {
        on_call(slot);
    }
    return answers[slot];
}

}  // namespace testkit
