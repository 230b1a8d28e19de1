// A frame hook (FrameHookPre, type 30, or FrameHookPost, type 31): slots
// 0-7 of the frame handler's table, each journaled with the hook record
// first and the slot's arguments after it, under the slot's name:
//   ("FrameHook.prepare_resource", {hook, resource})
//   ("FrameHook.reserved1", {hook, a, b})
//   ("FrameHook.end_frame", {hook, player})
//   ("FrameHook.enter_root", {hook, player, root})
//   ("FrameHook.enter_page", {hook, player, page})
//   ("FrameHook.enter_item", {hook, player, item})
//   ("FrameHook.enter_part", {hook, player, item, part index, part})
//   ("FrameHook.draw_node", {hook, player, item, element})
// Slot k answers answers[k] (0 by default) after running on_call (k) when
// set, through which a test acts from inside a frame.
#pragma once

#include <functional>

#include "support/plugin_doubles.h"

namespace testkit {

// The names of the frame handler's slots 0-7, as the journals write them.
extern const char *const kFrameSlotNames[FRAME_HOOK_SLOT_COUNT];

struct RecordingFrameHook : PluginDouble<FRAME_HANDLER_SLOT_COUNT> {
    rt_status answers[FRAME_HOOK_SLOT_COUNT] = {};
    std::function<void(uint32_t slot)> on_call;

    explicit RecordingFrameHook(Journal &journal);
};

}  // namespace testkit
