#include "engine/event_listener.h"

#include "engine/engine_internal.h"
#include "engine/engine_queues.h"
#include "engine/engine_requests.h"
#include "engine/engine_script.h"
#include "engine/engine_services.h"
#include "engine/layer_node.h"
#include "engine/node.h"

namespace {

using rt::engine_of;

// The cast holds only while head is the first member of EventListener, so that both share one
// address. A null sink stays null, which callers test for.
EventListener *listener_of(PluginHead *sink) {
    return reinterpret_cast<EventListener *>(sink);
}

// What a navigation event asks for.
enum class Nav {
    tell,  // only the event hook hears of it
    back,
    forward,
    return_marked,
    return_marked_transition,
    mark_go,
    mark_go_transition,
    go,
    go_transition,
    device_command,
    run_key_handler,
    request_focus
};

// A rule matches when the event's bits under mask equal value, so value must have no bits outside
// mask or the rule can never match.
struct NavRule {
    uint32_t value;
    uint32_t mask;  // exact values first, then classes
    Nav action;
};

constexpr uint32_t kExact = 0xFFFFFFFFu;

// No exact value here shares its upper 16 bits with a class row, so an event matches at most one
// row. A new class 0x80020000 would have to stay below the exact rows, or it would take back and
// forward too.
constexpr NavRule kNavRules[] = {
    {EVENT_PAGE_ENTER_TRANSITION, kExact, Nav::tell},
    {EVENT_PAGE_ENTER, kExact, Nav::tell},
    {EVENT_NAV_INFO_1, kExact, Nav::tell},
    {EVENT_NAV_INFO_2, kExact, Nav::tell},
    {EVENT_NAV_BACK, kExact, Nav::back},
    {EVENT_NAV_FORWARD, kExact, Nav::forward},
    {EVENT_NAV_RETURN, kExact, Nav::return_marked},
    {EVENT_NAV_RETURN_TRANSITION, kExact, Nav::return_marked_transition},
    {EVENT_NAV_MARK_GO, EVENT_NAV_CLASS_MASK, Nav::mark_go},
    {EVENT_NAV_MARK_GO_TRANSITION, EVENT_NAV_CLASS_MASK, Nav::mark_go_transition},
    {EVENT_NAV_GO, EVENT_NAV_CLASS_MASK, Nav::go},
    {EVENT_NAV_GO_TRANSITION, EVENT_NAV_CLASS_MASK, Nav::go_transition},
    {EVENT_DEVICE_COMMAND, EVENT_NAV_CLASS_MASK, Nav::device_command},
    {EVENT_RUN_KEY_HANDLER, EVENT_NAV_CLASS_MASK, Nav::run_key_handler},
    {EVENT_REQUEST_FOCUS, EVENT_NAV_CLASS_MASK, Nav::request_focus},
};

// Returns the first match in table order, or null for an event the listener does not handle.
// 0x80060003 fails the exact rows, then masks to 0x80060000 and gives Nav::go.
const NavRule *nav_rule(uint32_t event) {
    for (const NavRule &rule : kNavRules) {
        if ((event & rule.mask) == rule.value) {
            return &rule;
        }
    }
    return nullptr;
}

// n is the event's low 16 bits, so the casts to int32_t never turn negative. Actions from exact
// rows ignore it: for them it is merely part of the matched value.
void nav_act(EngineHandle handle, Nav action, uint32_t n) {
    switch (action) {
        case Nav::tell:
            break;
        case Nav::back:
            engine_request_back(handle);
            break;
        case Nav::forward:
            engine_request_forward(handle);
            break;
        case Nav::return_marked:
        case Nav::return_marked_transition:
            // The transition choice is written on both paths, so a setting left by an earlier
            // request does not carry over into this one.
            engine_set_transition(handle, action == Nav::return_marked_transition);
            engine_return_to_marked_page(handle);
            break;
        case Nav::mark_go:
        case Nav::mark_go_transition:
            engine_mark_page(handle);
            engine_set_transition(handle, action == Nav::mark_go_transition);
            engine_request_page(handle, static_cast<int32_t>(n));
            break;
        case Nav::go:
        case Nav::go_transition:
            engine_set_transition(handle, action == Nav::go_transition);
            engine_request_page(handle, static_cast<int32_t>(n));
            break;
        case Nav::device_command:
            engine_device_command(handle, n);
            break;
        case Nav::run_key_handler:
            engine_run_key_handler(handle, n);
            break;
        case Nav::request_focus:
            engine_request_focus(handle, static_cast<int32_t>(n));
            break;
    }
}

// The instance a queue notice may act on: the listener's, when the event
// came for the first layer of the current page; else null.
EngineInstance *queue_target(PluginHead *sink, PlayerRec *player, LayerNode *layer) {
    EventListener *listener = listener_of(sink);
    if (listener == nullptr || !rt::event_listener_owns_layer(player, layer)) {
        return nullptr;
    }
    return engine_of(listener->handle);
}

rt_status listener_key(PluginHead *sink, PluginHead *source, uint32_t code, bool press) {
    EventListener *listener = listener_of(sink);
    if (listener == nullptr || source == nullptr) {
        return STATUS_OK;
    }
    rt::EngineGuard guard(engine_of(listener->handle));
    if (EventId event = rt::event_listener_key_event(source, code, press)) {
        rt::engine_listener_post(listener->handle, event);
    }
    return STATUS_OK;
}

rt_status event_listener_key_press(PluginHead *sink, PlayerRec *, PluginHead *source, uint32_t code) {
    return listener_key(sink, source, code, true);
}

rt_status event_listener_key_release(PluginHead *sink, PlayerRec *, PluginHead *source, uint32_t code) {
    return listener_key(sink, source, code, false);
}

rt_status event_listener_on_key_event(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event) {
    EngineInstance *instance = queue_target(sink, player, layer);
    if (instance != nullptr && event == EVENT_KEY_QUIT_RELEASE) {
        rt::EngineGuard guard(instance);
        rt::engine_listener_post(listener_of(sink)->handle, EVENT_QUIT);
    }
    return STATUS_OK;
}

rt_status event_listener_on_control(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event) {
    EngineInstance *instance = queue_target(sink, player, layer);
    if (instance == nullptr) {
        return STATUS_OK;
    }
    rt::EngineGuard guard(instance);
    EngineHandle handle = listener_of(sink)->handle;
    switch (event) {
        case EVENT_QUIT:
            engine_reset_resources(handle);
            engine_request_quit(handle, 1);
            break;
        case EVENT_RESET:
            engine_reset_resources(handle);
            break;
        case EVENT_USER_CALLBACK_0:
            engine_call_user_callback(handle, 0);
            break;
        case EVENT_USER_CALLBACK_1:
            engine_call_user_callback(handle, 1);
            break;
        case EVENT_USER_CALLBACK_2:
            engine_call_user_callback(handle, 2);
            break;
        case EVENT_USER_CALLBACK_3:
            engine_call_user_callback(handle, 3);
            break;
        default:
            break;
    }
    return STATUS_OK;
}

rt_status event_listener_on_navigation(PluginHead *sink, PlayerRec *player, LayerNode *layer, uint32_t event) {
    EngineInstance *instance = queue_target(sink, player, layer);
    const NavRule *rule = nav_rule(event);
    if (instance == nullptr || rule == nullptr) {
        return STATUS_OK;
    }
    rt::EngineGuard guard(instance);
    EngineHandle handle = listener_of(sink)->handle;
    if (EngineEventHook hook = instance->event_hook) {
        if (hook(handle, event) != 0) {
            return STATUS_OK;
        }
    }
    nav_act(handle, rule->action, event & 0xFFFFu);
    return STATUS_OK;
}

}  // namespace

void event_listener_init(EventListener *listener) {
    if (listener == nullptr) {
        return;
    }
    // Fresh storage may hold anything, so every slot is cleared first; those not set below then
    // read as absent operations.
    for (PluginFn &slot : listener->ops) {
        slot = nullptr;
    }
    rt::plugin_set<rt::op::SinkKeyPress>(listener->ops, &event_listener_key_press);
    rt::plugin_set<rt::op::SinkKeyRelease>(listener->ops, &event_listener_key_release);
    rt::plugin_set<rt::op::SinkOnControlEvent>(listener->ops, &event_listener_on_control);
    rt::plugin_set<rt::op::SinkOnNavigationEvent>(listener->ops, &event_listener_on_navigation);
    rt::plugin_set<rt::op::SinkOnKeyEvent>(listener->ops, &event_listener_on_key_event);
    listener->head.count = 0;
    listener->head.players = nullptr;
    listener->head.ops = listener->ops;
    listener->handle = nullptr;
}

namespace rt {

// Gives 0 when there is no event to post; a real result is never 0, because both key constants
// have high bits set. With r = 0x1E a release gives 0x40010000 | 0x1D, the quit key event.
EventId event_listener_key_event(PluginHead *source, uint32_t code, bool press) {
    auto translate = plugin_fn<op::KeyTranslate>(source);
    if (translate == nullptr) {
        return 0;
    }
    const uint32_t r = translate(source, (code >> 8) & 0xFFu, code & 0xFFu);
    // Only the low byte decides: r = 0x0100 is no key either. Past this test r - 1 cannot wrap or
    // borrow from the high byte, so 0x0205 becomes index 0x0204.
    if ((r & 0xFFu) == 0) {
        return 0;
    }
    return (press ? EVENT_KEY_PRESS : EVENT_KEY_RELEASE) | ((r - 1u) & 0xFFFFu);
}

void engine_listener_post(EngineHandle handle, EventId event) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return;
    }
    // Only the listener posts through here, and it holds the guard
    // meanwhile, so the instance outlives the post.
    instance->listener_status |= engine_post_event(handle, event);
}

// The search stops at the first child that is a layer, whether or not it is the one asked about.
// With children empty, A, B the answer is true for A and false for B. A page without layers owns
// none.
bool event_listener_owns_layer(PlayerRec *player, LayerNode *layer) {
    PageNode *page = player_current_page(player);
    if (page == nullptr || layer == nullptr) {
        return false;
    }
    const uint32_t count = page_node_child_count(page);
    for (uint32_t i = 0; i < count; ++i) {
        if (auto *first = static_cast<LayerNode *>(node_as(page_node_child(page, i), NODE_LAYER))) {
            return first == layer;
        }
    }
    return false;
}

}  // namespace rt
