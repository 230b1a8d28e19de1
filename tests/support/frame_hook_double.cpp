/*
 * Fills a plug-in table with hook functions stamped from one template. Each journals its call
 * under the slot's name, runs on_call when set and returns the slot's preset answer.
 */
#include "support/frame_hook_double.h"

#include "engine/frame_hooks.h"

namespace testkit {

// The order must follow the slot numbers, because the name is looked up by Op::slot; a swapped
// pair would mislabel journal entries.
const char *const kFrameSlotNames[FRAME_HOOK_SLOT_COUNT] = {
    "prepare_resource", "reserved1", "end_frame", "enter_root", "enter_page", "enter_item", "enter_part", "draw_node",
};

namespace {

// Args are the operation's parameters after the head, and each is turned into a journal word in
// order.
template <class Op, class... Args>
rt_status hook_slot(PluginHead *hook, Args... args) {
    auto &self = PluginDouble<FRAME_HANDLER_SLOT_COUNT>::self<RecordingFrameHook>(hook);
    self.journal->add(std::string("FrameHook.") + kFrameSlotNames[Op::slot], {word(hook), word(args)...});
    if (self.on_call) {
        self.on_call(Op::slot);
    }
    // Read after on_call, so a callback can set the answer of the call it runs in.
    return self.answers[Op::slot];
}

using Reserved1 = rt::PluginOp<rt::FrameHandlerReserved1Fn, rt::FRAME_HANDLER_RESERVED1, FRAME_HANDLER_SLOT_COUNT>;

}  // namespace

RecordingFrameHook::RecordingFrameHook(Journal &journal) : PluginDouble(journal) {
    using namespace rt::op;
    offer<FramePrepareResource>(&hook_slot<FramePrepareResource, ResourceNode *>);
    offer<Reserved1>(&hook_slot<Reserved1, rt_word, rt_word>);
    offer<FrameEndFrame>(&hook_slot<FrameEndFrame, PlayerRec *>);
    offer<FrameEnterRoot>(&hook_slot<FrameEnterRoot, PlayerRec *, RootNode *>);
    offer<FrameEnterPage>(&hook_slot<FrameEnterPage, PlayerRec *, PageNode *>);
    offer<FrameEnterItem>(&hook_slot<FrameEnterItem, PlayerRec *, ItemNode *>);
    offer<FrameEnterPart>(&hook_slot<FrameEnterPart, PlayerRec *, ItemNode *, uint32_t, StateNode *>);
    offer<FrameDrawNode>(&hook_slot<FrameDrawNode, PlayerRec *, ItemNode *, ElementNode *>);
}

}  // namespace testkit
