/* The built-in event listener: the runtime's own EventSink, embedded in
 * every engine instance and put into its event-sink slot, which turns key
 * codes into key events and the navigation, control and key events of
 * content into page requests, history moves, quits, callbacks, device
 * commands and focus requests.
 *
 * The record only; its operations come with the listener itself. */
#ifndef RT_ENGINE_EVENT_LISTENER_H
#define RT_ENGINE_EVENT_LISTENER_H

#include "engine/plugin.h"

RT_BEGIN_DECLS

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

RT_END_DECLS

#endif
