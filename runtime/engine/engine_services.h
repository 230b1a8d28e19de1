/* The small engine operations through which the embedding application feeds
 * keys into content, gives content a way to call back, and reaches the
 * output device, the command sink and the resource registry.
 *
 * Keys go to the instance's EventSink (the plug-in in the type-5 slot,
 * normally the built-in listener, which translates them through the
 * KeySource and posts key events). A raw key is two bytes; the code handed
 * to the sink is (high << 8) | low. Control events of content run the four
 * user callbacks; device-command navigation events reach the CommandSink.
 *
 * Every operation takes the handle first; for a null handle or an empty
 * slot it does nothing, answers null or 0, or STATUS_BAD_ARGUMENT where it
 * answers a status. */
#ifndef RT_ENGINE_ENGINE_SERVICES_H
#define RT_ENGINE_ENGINE_SERVICES_H

#include "engine/engine_instance.h"

RT_BEGIN_DECLS

/* Modes of engine_post_key. */
enum { ENGINE_KEY_RELEASE = 0, ENGINE_KEY_PRESS = 1, ENGINE_KEY_CLICK = 2 };

/* engine_post_key with mode 1, 0 and 2; click_code posts (0, code, 2). */
RT_API void engine_key_press(EngineHandle handle, uint32_t high, uint32_t low);
RT_API void engine_key_release(EngineHandle handle, uint32_t high, uint32_t low);
RT_API void engine_key_click(EngineHandle handle, uint32_t high, uint32_t low);
RT_API void engine_key_click_code(EngineHandle handle, uint32_t code);
/* Without a KeySource or an EventSink nothing is posted. Otherwise, with
 * code = ((high & 0xFF) << 8) | (low & 0xFF): mode 0 calls the sink's
 * key_release (sink, null player, key source, code), mode 2 key_press then
 * key_release, any other mode key_press alone. */
RT_API void engine_post_key(EngineHandle handle, uint32_t high, uint32_t low, int32_t mode);
/* The KeySource plug-in, or null. */
RT_API PluginHead *engine_key_source(EngineHandle handle);

/* Index 0-3; other indices are ignored. Null removes the callback. */
RT_API void engine_set_user_callback(EngineHandle handle, int32_t index, EngineUserCallback callback);
/* Calls the stored callback with the handle; nothing for an unset callback
 * or another index. */
RT_API void engine_call_user_callback(EngineHandle handle, int32_t index);
RT_API void engine_set_user_value(EngineHandle handle, rt_word value);
RT_API rt_word engine_user_value(EngineHandle handle);

/* CommandSink.device_command (sink, code & 0xFFFF, 0) when the sink offers
 * it. */
RT_API void engine_device_command(EngineHandle handle, uint32_t code);
/* With a ResourceRegistry set: idle_ticks = 0, then ResourceRegistry.reset
 * (registry, 0) when offered. Without one nothing changes. */
RT_API void engine_reset_resources(EngineHandle handle);
/* No OutputDevice: 0. A device without call: STATUS_BAD_ARGUMENT. Otherwise
 * the answer of OutputDevice.call (device, a, handle, b, c). */
RT_API rt_status engine_output_call(EngineHandle handle, rt_word a, rt_word b, rt_word c);

/* The instance's player and allocator, or null. */
RT_API PlayerRec *engine_player(EngineHandle handle);
RT_API Allocator *engine_allocator(EngineHandle handle);
/* Frees a block through the instance's allocator; null is ignored. */
RT_API void engine_free(EngineHandle handle, void *block);

RT_END_DECLS

#endif
