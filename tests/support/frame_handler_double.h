// A recording frame handler and a player to walk with it.
//
// RecordingFrameHandler is a record with the frame handler's table whose
// operations (slots 2-8) journal the frame walk:
//   ("FrameHandler.begin_frame", {mode}), ("FrameHandler.enter_root",
//   {player, root}), ("FrameHandler.enter_page", {player, page}),
//   ("FrameHandler.enter_item", {player, item}), ("FrameHandler.enter_part",
//   {player, item, index, part}), ("FrameHandler.draw_node", {player, item,
//   element}), ("FrameHandler.end_frame", {player}).
// draw_node also keeps what it was given in `drawn` (a tween result lives
// only during the call). With build_nodes it lists one display node per
// element, as a real handler would: clip origin = the element's x and y,
// clip size = its clip size, depth = its layer, extra word 1 and flags its
// own. The call numbered fail_on_call (counted per slot from 1) of
// fail_slot answers fail_status; `react` runs after each call for tests of
// re-entrant handlers.
//
// LayoutHandler turns a player's own FrameHandler into one that lays
// frames out as the default handler does but draws nothing: its table is
// the default operations with end_frame replaced by one that journals
// ("FrameHandler.end_frame", {player}) and leaves the display list for the
// test to read. The handler's own table comes back when it goes.
//
// PlayerHarness is a player as an engine holds it: the PlayerRec at the
// start of a zeroed EngineInstance recorded as its owner, with the
// instance's graphics context, PLAYER_PLAYING set, and the engine's default
// frame handler being the player's own.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "runtime.h"
#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingFrameHandler : PluginDouble<FRAME_HANDLER_SLOT_COUNT> {
    struct Drawn {
        ElementNode *element;
        uint16_t kind;
        uint32_t id;
        uint32_t child_count;
        ElementAttrInfo attr;
    };
    std::vector<Drawn> drawn;
    bool build_nodes = false;
    uint32_t fail_slot = UINT32_MAX;
    uint32_t fail_on_call = 1;
    rt_status fail_status = STATUS_OK;
    uint32_t calls[FRAME_HANDLER_SLOT_COUNT] = {};
    std::function<void(uint32_t slot)> react;

    explicit RecordingFrameHandler(Journal &journal);

    // The journal's entry names, in order, for comparing whole walks.
    std::vector<std::string> walk() const;

    // Counts the call of a slot: its failure answer, or 0.
    rt_status answer(uint32_t slot);
};

class LayoutHandler {
public:
    LayoutHandler(PlayerRec *player, Journal &journal);
    ~LayoutHandler();
    LayoutHandler(const LayoutHandler &) = delete;
    LayoutHandler &operator=(const LayoutHandler &) = delete;

private:
    static rt_status end_frame(PluginHead *head, PlayerRec *player);

    FrameHandler *handler_;
    PluginFn table_[FRAME_HANDLER_SLOT_COUNT];
};

class PlayerHarness {
public:
    // Creation may fail under an out-of-memory sweep: see ok().
    explicit PlayerHarness(Allocator *allocator);
    ~PlayerHarness();
    PlayerHarness(const PlayerHarness &) = delete;
    PlayerHarness &operator=(const PlayerHarness &) = delete;

    bool ok() const { return created_; }
    EngineInstance *instance() { return instance_.get(); }
    PlayerRec *player() { return &instance_->player; }

private:
    std::unique_ptr<EngineInstance> instance_;
    bool created_ = false;
};

}  // namespace testkit
