// The step of play control and the page switch it makes. Internal to the
// runtime; the public operations are in engine/engine_play.h.
#ifndef RT_ENGINE_ENGINE_STEP_H
#define RT_ENGINE_ENGINE_STEP_H

#include "engine/engine_instance.h"

namespace rt {

// How a step moves the timeline.
enum StepMode : uint32_t {
    STEP_SEEK = 0,       // player_seek to amount, fixed cells too
    STEP_SEEK_SKIP = 1,  // player_seek to amount, CELL_SEEK_FIXED cells left alone
    STEP_ADVANCE = 2,    // player_advance by amount, when non-zero
    STEP_NO_TIME = 3     // the nested step of a page switch: queues only
};

// Steps nested by page switches before the step refuses (STATUS_BAD_DATA).
constexpr uint32_t ENGINE_STEP_DEPTH_LIMIT = 4;

// One step: nothing (0) unless PLAY_RUNNING; STATUS_BAD_DATA at depth 4 or
// more. Posts the pending key, moves the time by mode, takes the statuses
// kept in the instance and the script poll's; a non-zero result ends the
// step there. Then queues 0, 3, 2, 1, 0, each followed by pending_status and
// a look at the requests: a quit, a history move or a page request ends the
// sequence and is carried out; without one, a pending focus is applied. A
// page switch answers the OR of its seek, its page-enter post and the
// nested step at depth + 1. The caller holds the guard.
rt_status engine_step(EngineHandle handle, int32_t amount, uint32_t mode, uint32_t depth);

// Makes page index current (player_set_page, whose status is not used).
// Before that, with lazily loaded content whose page image lists ask for it
// (LOAD_LAZY_RELEASE in table_10's flags) and a page other than the current
// one: the display list is dropped, with LOAD_LAZY_LOCK the new page's
// images are locked, the old page's decoded images are released (locked
// ones stay), and the new page's are unlocked again. Always 0.
rt_status engine_switch_page(EngineInstance *instance, int32_t index);

// RenderHook.page_changed (hook, 0), when a RenderHook offers it.
void engine_tell_page_changed(EngineInstance *instance);

// Zeroes quit_request, page_request, transition and history_move; the
// marked page and the pending key stay.
void engine_clear_requests(EngineInstance *instance);

// history_pos as an index of the history, held within its ten entries.
inline int32_t history_position(const EngineInstance *instance) {
    const int32_t last = static_cast<int32_t>(ENGINE_HISTORY_SIZE) - 1;
    const int32_t pos = instance->history_pos;
    return pos < 0 ? 0 : (pos > last ? last : pos);
}

}  // namespace rt

#endif
