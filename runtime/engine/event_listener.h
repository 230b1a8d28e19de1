/* The built-in event listener: the runtime's own EventSink, embedded in
 * every engine instance and put into its event-sink slot, which turns key
 * codes into key events and the navigation, control and key events of
 * content into page requests, history moves, quits, callbacks, device
 * commands and focus requests.
 *
 * Key operations (slots 0 and 1) come from engine_post_key and from a key
 * source's notices with (sink, player or null, key source, code): the
 * KeySource translates the code's high and low byte into r; a zero low byte
 * of r is no key, otherwise EVENT_KEY_PRESS or EVENT_KEY_RELEASE |
 * ((r - 1) & 0xFFFF) is posted to the current page through engine_post_event,
 * and a failing post is ORed into the instance's listener_status for the
 * next step to report.
 *
 * Queue operations (slots 9-11) come from the player as soon as an event is
 * posted into a layer or gained by it, with (sink, player, layer, event),
 * also in the middle of a step. They act only on an event delivered for the
 * first layer of the player's current page (child 0, or the first layer
 * after empty slots), so an event posted into every layer acts once:
 *
 *   key queue:        EVENT_KEY_QUIT_RELEASE posts EVENT_QUIT.
 *   control queue:    EVENT_QUIT resets the registry's resources and requests
 *                     a quit; EVENT_RESET resets them; EVENT_USER_CALLBACK_n
 *                     runs user callback n.
 *   navigation queue: the event hook, when set, is told first of every event
 *                     named below and a non-zero answer means the embedder
 *                     handled it; page-enter and EVENT_NAV_INFO_* events are
 *                     only told. Exact values first, then the class
 *                     (event & 0xFFFF0000) with n = event & 0xFFFF:
 *                     back, forward, return to the marked page (with or
 *                     without transition), mark and go to page n, go to page
 *                     n (n 0-based, each with or without transition), device
 *                     command n, run key handler n, request focus of part n.
 *                     Other events are ignored and the hook is not told. */
#ifndef RT_ENGINE_EVENT_LISTENER_H
#define RT_ENGINE_EVENT_LISTENER_H

#include "engine/plugin.h"

RT_BEGIN_DECLS

/* Key events the listener posts; the low 16 bits hold the key index. */
#define EVENT_KEY_PRESS 0x40020000u
#define EVENT_KEY_RELEASE 0x40010000u
/* The release of key index 29, which ends play. */
#define EVENT_KEY_QUIT_RELEASE 0x4001001Du

/* Control events, by exact value. */
#define EVENT_QUIT 0xC0010001u
#define EVENT_RESET 0xC0010080u
#define EVENT_USER_CALLBACK_0 0xC0020001u
#define EVENT_USER_CALLBACK_1 0xC0020002u
#define EVENT_USER_CALLBACK_2 0xC0020004u
#define EVENT_USER_CALLBACK_3 0xC0020008u

/* Navigation events, by exact value. */
#define EVENT_PAGE_ENTER_TRANSITION 0x80010001u /* posted after a page switch with transition */
#define EVENT_PAGE_ENTER 0x80010002u            /* posted after a page switch without */
#define EVENT_NAV_INFO_1 0x80020001u            /* only told to the event hook */
#define EVENT_NAV_INFO_2 0x80020002u
#define EVENT_NAV_BACK 0x80020004u
#define EVENT_NAV_FORWARD 0x80020008u
#define EVENT_NAV_RETURN 0x80020010u
#define EVENT_NAV_RETURN_TRANSITION 0x80020020u

/* Navigation event classes (event & EVENT_NAV_CLASS_MASK); the low 16 bits are
 * the argument n. */
#define EVENT_NAV_CLASS_MASK 0xFFFF0000u
#define EVENT_NAV_MARK_GO 0x80260000u
#define EVENT_NAV_MARK_GO_TRANSITION 0x802A0000u
#define EVENT_NAV_GO 0x80060000u
#define EVENT_NAV_GO_TRANSITION 0x800A0000u
#define EVENT_DEVICE_COMMAND 0x80100000u
#define EVENT_RUN_KEY_HANDLER 0x80400000u
#define EVENT_REQUEST_FOCUS 0x80900000u

typedef struct EventListener {
    /* No players and no list at start; ops points at the listener's own
     * table below. The record must therefore never be copied or moved. */
    PluginHead head;
    /* EventSink slots: 0 key press, 1 key release, 9 control, 10 navigation,
     * 11 key event; the others null. */
    PluginFn ops[EVENT_SINK_SLOT_COUNT];
    /* The instance the listener acts on; null until engine_apply_plugins
     * writes it. */
    EngineHandle handle;
} EventListener;

/* Points head.ops at the listener's own table, fills its slots and clears the
 * player count, the player list and the handle: for fresh storage, as a list
 * in use would be lost. Null: nothing. */
RT_API void event_listener_init(EventListener *listener);

RT_END_DECLS

#endif
