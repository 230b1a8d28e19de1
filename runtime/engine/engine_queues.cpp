#include "engine/engine_queues.h"

#include "engine/engine_internal.h"
#include "engine/event_process.h"
#include "engine/page_walk.h"

namespace {

using rt::engine_of;

// The player when the instance is playing, else null.
PlayerRec *running_player(EngineInstance *instance) {
    return instance->play_state == PLAY_RUNNING ? instance->player_ref : nullptr;
}

// Page argument -1 (the current page) or n >= 1 (index n - 1) as a page,
// or null: 0 and values below -1 name no page, and neither does -1 without
// a current page.
PageNode *page_argument(EngineInstance *instance, int32_t page) {
    PlayerRec *player = instance->player_ref;
    if (player == nullptr || player->root == nullptr) {
        return nullptr;
    }
    // Page -1 has to be handled before the range check below, which turns away everything under 1.
    if (page == -1) {
        return player_current_page(player);
    }
    if (page < 1) {
        return nullptr;
    }
    // Page is at least 1 here, so the subtraction cannot wrap: page 1 gives index 0, and with 3
    // children page 4 gives index 3 and is refused.
    const uint32_t index = static_cast<uint32_t>(page) - 1u;
    RootNode *root = player->root;
    if (index >= root->children.count || root->children.slots == nullptr) {
        return nullptr;
    }
    return rt::node_cast<PageNode>(root->children.slots[index]);
}

// Overwrites with 0 every event of queue q in the page's layers that
// matches; answers how many.
template <class Match>
int32_t clear_matching(PageNode *page, uint32_t q, Match match) {
    int32_t cleared = 0;
    for (uint32_t l = 0; l < page->children.count; ++l) {
        LayerNode *layer = rt::page_layer(page, l);
        EventId *queue = layer != nullptr ? layer_node_queue(layer, q) : nullptr;
        if (queue == nullptr) {
            continue;
        }
        const uint32_t length = layer_node_queue_length(layer, q);
        for (uint32_t e = 0; e < length; ++e) {
            // Neither predicate used below matches 0, so entries overwritten earlier are not
            // counted again.
            if (match(queue[e])) {
                queue[e] = 0;
                cleared += 1;
            }
        }
    }
    return cleared;
}

// The low 16 bits 2 keep a handler event queued.
constexpr bool kept_handler_event(EventId e) {
    return (e & 0xFFFFu) == 2u;
}

// Hands the running player to act; with no instance STATUS_BAD_ARGUMENT,
// and outside play nothing is done. The event sink hears of what act does.
template <class Act>
rt_status with_running_player(EngineHandle handle, Act act) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PlayerRec *player = running_player(instance);
    return player != nullptr ? act(player) : rt_status{STATUS_OK};
}

}  // namespace

rt_status engine_post_event(EngineHandle handle, EventId id) {
    return with_running_player(handle, [id](PlayerRec *player) { return event_post(player, id); });
}

rt_status engine_process_queue(EngineHandle handle, uint32_t queue) {
    return with_running_player(handle, [queue](PlayerRec *player) { return event_process_queue(player, queue); });
}

rt_status engine_clear_queue(EngineHandle handle, uint32_t queue) {
    return with_running_player(handle, [queue](PlayerRec *player) { return event_clear_queue(player, queue); });
}

void engine_set_pending_key(EngineHandle handle, int32_t mode, uint32_t key) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return;
    }
    EventId event = ENGINE_PENDING_KEY_MODE_0;
    if (mode == 1) {
        event = ENGINE_PENDING_KEY_MODE_1;
    } else if (mode == 2) {
        event = ENGINE_PENDING_KEY_MODE_2;
    }
    // Masking to the low byte keeps key bits out of the mode: mode 1 with key 0x141 stores
    // 0x40200041.
    instance->pending_key = event | (key & 0xFFu);
}

int32_t engine_clear_key_events(EngineHandle handle, int32_t page) {
    EngineInstance *instance = engine_of(handle);
    PageNode *node = instance != nullptr ? page_argument(instance, page) : nullptr;
    if (node == nullptr) {
        return -1;
    }
    return clear_matching(node, EVENT_QUEUE_KEY, [](EventId e) {
        // Drops the low 16 bits and makes the top two irrelevant, so 0x80020041 becomes 0x40020000
        // and matches.
        const EventId k = (e & 0x3FFF0000u) | 0x40000000u;
        return k == 0x40020000u || k == 0x40010000u;
    });
}

int32_t engine_clear_handler_events(EngineHandle handle, int32_t page) {
    EngineInstance *instance = engine_of(handle);
    PageNode *node = instance != nullptr ? page_argument(instance, page) : nullptr;
    if (node == nullptr) {
        return -1;
    }
    // The top two bits are ignored here as well: 0x00400005 is cleared, while 0x80400002 stays
    // because of its low half.
    int32_t cleared = clear_matching(node, EVENT_QUEUE_NAVIGATION, [](EventId e) {
        return ((e & 0x3FFF0000u) | 0x80000000u) == 0x80400000u && !kept_handler_event(e);
    });
    // This mask ignores the top five bits, so 0xF9120007 reduces to 0x01120000 and is cleared. The
    // count adds to that of the navigation queue.
    cleared += clear_matching(node, EVENT_QUEUE_CONTENT,
                              [](EventId e) { return (e & 0x07FF0000u) == 0x01120000u && !kept_handler_event(e); });
    return cleared;
}
