/*
 * Turns each exported notice into one shared walk over a plug-in's players. The exported functions
 * hold no logic: each fixes a sink operation as template argument and a PlayerRec member pointer
 * as the filter, then forwards its values unchanged. Calls run synchronously, so a sink can alter
 * the list while the walk is still under way.
 */
#include "engine/plugin_notice.h"

#include "engine/player_rec.h"

namespace {

// Calls the sink operation Op of every player listed by the plug-in whose
// slot holds the plug-in, with the notice's values after (sink, player,
// plug-in).
template <class Op, class... Values>
void notify_players(PluginHead *plugin, PluginHead *PlayerRec::*slot, Values... values) {
    if (plugin == nullptr) {
        return;
    }
    // All three conditions are tested again after each sink call: if the first sink cuts count
    // from 3 to 1, i becomes 1 and the walk ends.
    for (uint32_t i = 0; plugin->players != nullptr && i < plugin->count && i < PLUGIN_PLAYER_MAX; ++i) {
        PlayerRec *player = plugin->players[i];
        // Being listed is not enough: a plug-in that is a player's key_source but not its
        // frame_handler reaches that sink with key notices only.
        if (player == nullptr || player->*slot != plugin) {
            continue;
        }
        PluginHead *sink = player->event_sink;
        if (auto fn = rt::plugin_fn<Op>(sink)) {
            fn(sink, player, plugin, values...);
        }
    }
}

}  // namespace

void plugin_notify_key_press(PluginHead *plugin, uint32_t code) {
    notify_players<rt::op::SinkKeyPress>(plugin, &PlayerRec::key_source, code);
}

void plugin_notify_key_release(PluginHead *plugin, uint32_t code) {
    notify_players<rt::op::SinkKeyRelease>(plugin, &PlayerRec::key_source, code);
}

void plugin_notify_kind08(PluginHead *plugin, rt_word a, rt_word b) {
    notify_players<rt::op::SinkKind08Notice>(plugin, &PlayerRec::kind08_handler, a, b);
}

void plugin_notify_kind08_3(PluginHead *plugin, rt_word a, rt_word b, rt_word c) {
    notify_players<rt::op::SinkKind08Notice3>(plugin, &PlayerRec::kind08_handler, a, b, c);
}

void plugin_notify_command(PluginHead *plugin, rt_word a, rt_word b, rt_word c, rt_word d) {
    notify_players<rt::op::SinkCommandNotice>(plugin, &PlayerRec::command_sink, a, b, c, d);
}

void plugin_notify_registry(PluginHead *plugin, rt_word a, rt_word b, rt_word c, rt_word d) {
    notify_players<rt::op::SinkRegistryNotice>(plugin, &PlayerRec::resource_registry, a, b, c, d);
}

void plugin_notify_frame(PluginHead *plugin, rt_word a, rt_word b) {
    notify_players<rt::op::SinkFrameNotice>(plugin, &PlayerRec::frame_handler, a, b);
}

// Shares the frame_handler filter with the two-value form; only the operation and the extra word
// differ.
void plugin_notify_frame_3(PluginHead *plugin, rt_word a, rt_word b, rt_word c) {
    notify_players<rt::op::SinkFrameNotice3>(plugin, &PlayerRec::frame_handler, a, b, c);
}
