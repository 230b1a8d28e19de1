// Stands in for the default operations of a FrameHandler (slots 0-7 of its
// default_ops), so that what wraps them can be watched: each call is
// journaled with the handler first and the slot's arguments after it,
//   ("FrameHandler.<slot name>", {handler, arguments...})
// (names as in frame_hook_double.h), remembers the table the handler's head
// pointed at during the call in `tables_seen`, runs on_call (slot) when set
// and answers answers[slot]. The original operations are put back when the
// double goes.
#pragma once

#include <functional>
#include <vector>

#include "graphics/frame_handler.h"
#include "support/journal.h"

namespace testkit {

class FrameDefaultsDouble {
public:
    FrameDefaultsDouble(FrameHandler *handler, Journal &journal);
    ~FrameDefaultsDouble();
    FrameDefaultsDouble(const FrameDefaultsDouble &) = delete;
    FrameDefaultsDouble &operator=(const FrameDefaultsDouble &) = delete;

    rt_status answers[FRAME_HOOK_SLOT_COUNT] = {};
    std::function<void(uint32_t slot)> on_call;
    std::vector<const PluginFn *> tables_seen;

    // Runs a stand-in's bookkeeping; the stand-ins call it.
    rt_status called(uint32_t slot, PluginHead *handler, std::vector<rt_word> words);
    static FrameDefaultsDouble *of(PluginHead *handler);

private:
    FrameHandler *handler_;
    Journal &journal_;
    PluginFn saved_[FRAME_HOOK_SLOT_COUNT];
};

}  // namespace testkit
