/* Plug-in notices: how a plug-in or frame handler reaches the event sinks
 * of the players it is attached to.
 *
 * Each notice walks the plug-in's player list (PluginHead) in order and
 * calls one EventSink slot with (sink, player, plug-in, values...) for every
 * player whose handler slot of the notice's kind holds this very plug-in
 * and whose sink offers the slot; other entries are passed over. The list
 * is read again before each entry, as a sink may attach or detach players.
 * A null plug-in does nothing.
 *
 *   notice                     player slot        EventSink slot
 *   plugin_notify_key_press    key_source         key_press
 *   plugin_notify_key_release  key_source         key_release
 *   plugin_notify_kind08       kind08_handler     kind08_notice
 *   plugin_notify_kind08_3     kind08_handler     kind08_notice3
 *   plugin_notify_command      command_sink       command_notice
 *   plugin_notify_registry     resource_registry  registry_notice
 *   plugin_notify_frame        frame_handler      frame_notice
 *   plugin_notify_frame_3      frame_handler      frame_notice3
 *
 * The runtime itself sends none of them; they are its entry points for
 * plug-ins. */
#ifndef RT_ENGINE_PLUGIN_NOTICE_H
#define RT_ENGINE_PLUGIN_NOTICE_H

#include "engine/plugin.h"

RT_BEGIN_DECLS

RT_API void plugin_notify_key_press(PluginHead *plugin, uint32_t code);
RT_API void plugin_notify_key_release(PluginHead *plugin, uint32_t code);
RT_API void plugin_notify_kind08(PluginHead *plugin, rt_word a, rt_word b);
RT_API void plugin_notify_kind08_3(PluginHead *plugin, rt_word a, rt_word b, rt_word c);
RT_API void plugin_notify_command(PluginHead *plugin, rt_word a, rt_word b, rt_word c, rt_word d);
RT_API void plugin_notify_registry(PluginHead *plugin, rt_word a, rt_word b, rt_word c, rt_word d);
RT_API void plugin_notify_frame(PluginHead *plugin, rt_word a, rt_word b);
RT_API void plugin_notify_frame_3(PluginHead *plugin, rt_word a, rt_word b, rt_word c);

RT_END_DECLS

#endif
