#include "engine/engine_step.h"

#include "engine/engine_internal.h"
#include "engine/engine_load.h"
#include "engine/engine_parts.h"
#include "engine/event_listener.h"
#include "engine/event_process.h"
#include "engine/image_list.h"
#include "engine/player.h"

namespace {

using rt::engine_of;

// The queues a step processes, in order: content first and last, so that
// what the control, navigation and key events start is played in the same
// step.
constexpr uint32_t kQueueOrder[] = {EVENT_QUEUE_CONTENT, EVENT_QUEUE_CONTROL, EVENT_QUEUE_NAVIGATION, EVENT_QUEUE_KEY,
                                    EVENT_QUEUE_CONTENT};

// The old page's queues, emptied before a switch.
constexpr uint32_t kClearOrder[] = {EVENT_QUEUE_CONTROL, EVENT_QUEUE_NAVIGATION, EVENT_QUEUE_KEY, EVENT_QUEUE_CONTENT};

// Bit 30 of pending_key marks a key waiting to be posted.
constexpr EventId kPendingKeyBit = 0x40000000u;

rt_status take(rt_status *kept) {
    const rt_status status = *kept;
    *kept = STATUS_OK;
    return status;
}

rt_status or_status(rt_status a, rt_status b) {
    return static_cast<rt_status>(a | b);
}

// One queue of the sequence with the key handlers' statuses it caused.
rt_status process_queue(EngineInstance *instance, uint32_t q) {
    const rt_status status = event_process_queue(instance->player_ref, q);
    return or_status(status, take(&instance->pending_status));
}

bool has_request(const EngineInstance *instance) {
    return instance->quit_request != 0 || instance->history_move != 0 || instance->page_request != 0;
}

// The script engine's turn in the step, when content with a name table is
// loaded: bind, then poll, whose answer is mapped.
rt_status script_poll(EngineInstance *instance, EngineHandle handle) {
    PluginHead *script = instance->script_engine;
    auto poll = rt::plugin_fn<rt::op::ScriptPoll>(script);
    if (instance->table_4 == nullptr || poll == nullptr) {
        return STATUS_OK;
    }
    if (auto bind = rt::plugin_fn<rt::op::ScriptBind>(script)) {
        bind(script, handle);
    }
    return rt::script_status_map(poll(script));
}

rt_status move_time(PlayerRec *player, int32_t amount, uint32_t mode) {
    switch (mode) {
        case rt::STEP_SEEK:
        case rt::STEP_SEEK_SKIP:
            return player_seek(player, amount, mode);
        case rt::STEP_ADVANCE:
            return amount != 0 ? player_advance(player, amount) : rt_status{STATUS_OK};
        default:
            return STATUS_OK;
    }
}

// The target of a history move or a page request as page + 1, 0 for none,
// with the history updated.
int32_t history_target(EngineInstance *instance) {
    const int32_t last = static_cast<int32_t>(ENGINE_HISTORY_SIZE) - 1;
    int32_t *history = instance->history;
    const int32_t pos = rt::history_position(instance);
    if (instance->history_move < 0) {
        if (pos == 0) {
            return 0;
        }
        instance->history_pos = pos - 1;
        return history[pos - 1];
    }
    if (instance->history_move > 0) {
        if (pos == last || history[pos + 1] == 0) {
            return 0;
        }
        instance->history_pos = pos + 1;
        return history[pos + 1];
    }
    const int32_t target = instance->page_request;
    if (pos < last) {
        instance->history_pos = pos + 1;
        history[pos + 1] = target;
        for (int32_t i = pos + 2; i <= last; ++i) {
            history[i] = 0;
        }
    } else {
        // A full history drops its oldest entry.
        for (int32_t i = 0; i < last; ++i) {
            history[i] = history[i + 1];
        }
        history[last] = target;
    }
    return target;
}

// The page index of a target page + 1: |t - 1|, so a negative request
// names a page too. Worked in 64 bits, then taken back to 32.
int32_t target_index(int32_t target) {
    const int64_t index = static_cast<int64_t>(target) - 1;
    return static_cast<int32_t>(static_cast<uint32_t>(index < 0 ? -index : index));
}

rt_status switch_page(EngineHandle handle, EngineInstance *instance, int32_t target, uint32_t depth) {
    PlayerRec *player = instance->player_ref;
    if (rt_status status = process_queue(instance, EVENT_QUEUE_CONTENT)) {
        return status;
    }
    rt_status cleared = STATUS_OK;
    for (uint32_t q : kClearOrder) {
        cleared = or_status(cleared, event_clear_queue(player, q));
    }
    if (cleared != STATUS_OK) {
        return cleared;
    }
    rt::engine_switch_page(instance, target_index(target));
    rt::engine_tell_page_changed(instance);
    const bool transition = instance->transition == 1;
    rt::engine_clear_requests(instance);
    // Three calls in this order: the enter event comes after the seek's
    // keyframe events, and the nested step sees both.
    rt_status status = player_seek(player, 0, 1);
    status = or_status(status, event_post(player, transition ? EVENT_PAGE_ENTER_TRANSITION : EVENT_PAGE_ENTER));
    status = or_status(status, rt::engine_step(handle, 0, rt::STEP_NO_TIME, depth + 1));
    return status;
}

// Carries out the request that ended the queue sequence.
rt_status carry_out_request(EngineHandle handle, EngineInstance *instance, uint32_t depth) {
    if (instance->quit_request != 0) {
        if ((instance->quit_request & 1u) != 0) {
            player_set_flags(instance->player_ref, player_flags(instance->player_ref) & ~uint32_t{PLAYER_PLAYING});
            instance->play_state = PLAY_ENDED;
        }
        rt::engine_clear_requests(instance);
        return STATUS_OK;
    }
    // A history move wins over a page request of the same step, which is
    // dropped with it.
    const int32_t target = history_target(instance);
    if (target == 0) {
        rt::engine_clear_requests(instance);
        return STATUS_OK;
    }
    return switch_page(handle, instance, target, depth);
}

}  // namespace

namespace rt {

rt_status engine_step(EngineHandle handle, int32_t amount, uint32_t mode, uint32_t depth) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || instance->player_ref == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (instance->play_state != PLAY_RUNNING) {
        return STATUS_OK;
    }
    if (depth >= ENGINE_STEP_DEPTH_LIMIT) {
        return STATUS_BAD_DATA;
    }
    PlayerRec *player = instance->player_ref;
    rt_status s = STATUS_OK;
    if ((instance->pending_key & kPendingKeyBit) != 0) {
        const EventId key = instance->pending_key;
        instance->pending_key = 0;
        s = or_status(s, event_post(player, key));
    }
    s = or_status(s, move_time(player, amount, mode));
    s = or_status(s, take(&instance->pending_status));
    s = or_status(s, script_poll(instance, handle));
    s = or_status(s, take(&instance->listener_status));
    if (s != STATUS_OK) {
        return s;
    }
    for (uint32_t q : kQueueOrder) {
        if (rt_status status = process_queue(instance, q)) {
            return status;
        }
        if (has_request(instance)) {
            return carry_out_request(handle, instance, depth);
        }
    }
    if (instance->pending_focus != 0) {
        const int32_t id = instance->pending_focus;
        const rt_status status = engine_focus_part(handle, -1, 0, id);
        instance->pending_focus = 0;
        return status;
    }
    return STATUS_OK;
}

rt_status engine_switch_page(EngineInstance *instance, int32_t index) {
    PlayerRec *player = instance->player_ref;
    TableNode *lists = instance->table_10;
    const uint32_t page = static_cast<uint32_t>(index);
    if (lists != nullptr && player != nullptr && page != player->page &&
        (lists->header.flags & LOAD_LAZY_RELEASE) != 0) {
        // A kept display list may show the images released here.
        engine_drop_display_list(instance);
        GroupNode *incoming = image_list_of_page(lists, page);
        if ((lists->header.flags & LOAD_LAZY_LOCK) != 0) {
            image_list_lock(incoming);
        }
        engine_image_list_release(image_list_of_page(lists, player->page));
        image_list_unlock(incoming);
    }
    player_set_page(player, index);
    return STATUS_OK;
}

void engine_tell_page_changed(EngineInstance *instance) {
    PluginHead *hook = engine_plugin(instance, PLUGIN_RENDER_HOOK);
    if (auto page_changed = plugin_fn<op::HookPageChanged>(hook)) {
        page_changed(hook, 0);
    }
}

void engine_clear_requests(EngineInstance *instance) {
    instance->quit_request = 0;
    instance->page_request = 0;
    instance->transition = 0;
    instance->history_move = 0;
}

}  // namespace rt
