/*
 * Journals a frame walk step by step, lets a test fail or interrupt it, and sets up a player to
 * walk. Each operation recovers its double from the plug-in head, adds its journal entry, then
 * goes through finish, which picks the status and runs the test's callback. A second handler
 * borrows a player's own default operations and swaps out only the end of the frame. The harness
 * builds the engine instance and player that either one works on.
 */
#include "support/frame_handler_double.h"

#include <cstring>

namespace testkit {
namespace {

RecordingFrameHandler &handler_of(PluginHead *head) {
    return PluginDouble<FRAME_HANDLER_SLOT_COUNT>::self<RecordingFrameHandler>(head);
}

// The status is settled before react runs, so a callback that changes fail_slot or fail_on_call
// affects later calls and not this one. react also runs when the call is about to fail.
rt_status finish(RecordingFrameHandler &self, uint32_t slot) {
    rt_status status = self.answer(slot);
    if (self.react) {
        self.react(slot);
    }
    return status;
}

rt_status begin_frame(PluginHead *head, uint32_t mode, rt_word, rt_word) {
    RecordingFrameHandler &self = handler_of(head);
    self.journal->add("FrameHandler.begin_frame", {word(mode)});
    return finish(self, FRAME_HANDLER_BEGIN_FRAME);
}

rt_status enter_root(PluginHead *head, PlayerRec *player, RootNode *root) {
    RecordingFrameHandler &self = handler_of(head);
    self.journal->add("FrameHandler.enter_root", {word(player), word(root)});
    return finish(self, FRAME_HANDLER_ENTER_ROOT);
}

rt_status enter_page(PluginHead *head, PlayerRec *player, PageNode *page) {
    RecordingFrameHandler &self = handler_of(head);
    self.journal->add("FrameHandler.enter_page", {word(player), word(page)});
    return finish(self, FRAME_HANDLER_ENTER_PAGE);
}

rt_status enter_item(PluginHead *head, PlayerRec *player, ItemNode *item) {
    RecordingFrameHandler &self = handler_of(head);
    self.journal->add("FrameHandler.enter_item", {word(player), word(item)});
    return finish(self, FRAME_HANDLER_ENTER_ITEM);
}

rt_status enter_part(PluginHead *head, PlayerRec *player, ItemNode *item, uint32_t index, StateNode *part) {
    RecordingFrameHandler &self = handler_of(head);
    self.journal->add("FrameHandler.enter_part", {word(player), word(item), word(index), word(part)});
    return finish(self, FRAME_HANDLER_ENTER_PART);
}

// A display node for the element, placed by its own attribute alone.
rt_status list_node(PlayerRec *player, const ElementAttrInfo &attr) {
    DisplayNode *node = display_list_alloc_node(player);
    if (node == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // Cleared first because only some fields are set below. The casts keep 16 bits: a layer of
    // 40000 is stored as depth -25536.
    std::memset(node, 0, sizeof(*node));
    node->clip_x = static_cast<int16_t>(attr.x);
    node->clip_y = static_cast<int16_t>(attr.y);
    node->clip_w = static_cast<uint16_t>(attr.clip_width);
    node->clip_h = static_cast<uint16_t>(attr.clip_height);
    node->depth = static_cast<int16_t>(attr.layer);
    node->extra1 = attr.extra1;
    node->flags = attr.flags;
    node->type = DN_FILL;
    return display_list_insert(player, node);
}

rt_status draw_node(PluginHead *head, PlayerRec *player, ItemNode *item, ElementNode *element) {
    RecordingFrameHandler &self = handler_of(head);
    self.journal->add("FrameHandler.draw_node", {word(player), word(item), word(element)});
    RecordingFrameHandler::Drawn drawn{
        element, element_node_kind(element), element_node_id(element), element_node_child_count(element), {}};
    // Decoded into a copy before finish, so react already finds this element in drawn, and
    // list_node can use the values even if react empties that vector.
    element_attr_decode(element, &drawn.attr);
    self.drawn.push_back(drawn);
    rt_status status = finish(self, FRAME_HANDLER_DRAW_NODE);
    // A call told to fail lists no node, but its journal entry and drawn record stay.
    if (status == STATUS_OK && self.build_nodes) {
        status = list_node(player, drawn.attr);
    }
    return status;
}

rt_status end_frame(PluginHead *head, PlayerRec *player) {
    RecordingFrameHandler &self = handler_of(head);
    self.journal->add("FrameHandler.end_frame", {word(player)});
    return finish(self, FRAME_HANDLER_END_FRAME);
}

}  // namespace

RecordingFrameHandler::RecordingFrameHandler(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::FrameBeginFrame>(begin_frame);
    offer<rt::op::FrameEnterRoot>(enter_root);
    offer<rt::op::FrameEnterPage>(enter_page);
    offer<rt::op::FrameEnterItem>(enter_item);
    offer<rt::op::FrameEnterPart>(enter_part);
    offer<rt::op::FrameDrawNode>(draw_node);
    offer<rt::op::FrameEndFrame>(end_frame);
}

std::vector<std::string> RecordingFrameHandler::walk() const {
    std::vector<std::string> names;
    for (const Entry &entry : journal->entries()) {
        if (entry.what.rfind("FrameHandler.", 0) == 0) {
            // sizeof counts the terminating zero, hence the - 1: 13 characters are dropped and
            // "FrameHandler.enter_page" becomes "enter_page".
            names.push_back(entry.what.substr(sizeof("FrameHandler.") - 1));
        }
    }
    return names;
}

// Counting comes before the comparison, so the first call is number 1. The test is for equality:
// with fail_on_call 2, call 1 succeeds, call 2 fails and call 3 succeeds again. The default
// fail_slot matches no slot.
rt_status RecordingFrameHandler::answer(uint32_t slot) {
    calls[slot] += 1;
    if (slot == fail_slot && calls[slot] == fail_on_call) {
        return fail_status;
    }
    return STATUS_OK;
}

namespace {
// The journal of the one LayoutHandler alive; frame handlers carry no
// context word for a test's use.
Journal *layout_journal = nullptr;
}  // namespace

LayoutHandler::LayoutHandler(PlayerRec *player, Journal &journal) : handler_(rt::player_own_frame_handler(player)) {
    // Copy first, then replace one entry: default_ops itself stays untouched, which the destructor
    // relies on to restore the handler.
    std::memcpy(table_, handler_->default_ops, sizeof(table_));
    rt::plugin_set<rt::op::FrameEndFrame>(table_, &LayoutHandler::end_frame);
    // The handler now points into this object, so the object must stay at its address while in
    // use.
    handler_->head.ops = table_;
    layout_journal = &journal;
}

// Writes to the player's handler, so this object must be destroyed before the player is.
LayoutHandler::~LayoutHandler() {
    handler_->head.ops = handler_->default_ops;
    layout_journal = nullptr;
}

rt_status LayoutHandler::end_frame(PluginHead *, PlayerRec *player) {
    if (layout_journal != nullptr) {
        layout_journal->add("FrameHandler.end_frame", {word(player)});
    }
    return STATUS_OK;
}

PlayerHarness::PlayerHarness(Allocator *allocator) : instance_(std::make_unique<EngineInstance>()) {
    std::memset(instance_.get(), 0, sizeof(EngineInstance));
    if (player_rec_create(&instance_->player, allocator) == nullptr) {
        // Leaves created_ false, so ok() reports the failure and the destructor destroys nothing.
        return;
    }
    rt::player_set_owner(&instance_->player, instance_.get());
    instance_->default_frame_handler = rt::player_own_frame_handler(&instance_->player);
    gfx_context_create(&instance_->gfx, allocator);
    player_set_gfx(&instance_->player, &instance_->gfx);
    instance_->player.flags |= PLAYER_PLAYING;
    created_ = true;
}

PlayerHarness::~PlayerHarness() {
    if (created_) {
        // The player was given the graphics context's address, so it is destroyed while that
        // context still exists.
        player_rec_destroy(&instance_->player);
        gfx_context_destroy(&instance_->gfx);
    }
}

}  // namespace testkit
