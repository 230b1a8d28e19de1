// Frame hooks: the embedder's FrameHookPre (type 30) and FrameHookPost (type
// 31) plug-ins, called before and after each of the default frame handler's
// first eight operations.
//
// engine_create points the frame handler's table at frame_hook_ops, a table
// inside the instance whose slots 0-7 are the forwarders below and whose
// slots 8-12 are copies of the handler's own (begin_frame and the image
// decoder pair are never hooked). Everyone who calls the handler through its
// table therefore goes through the hooks. The forwarders read both hook
// slots at every call, so a hook set with engine_set_plugin takes effect at
// the next call.
//
// A forwarder of slot k answers STATUS_BAD_ARGUMENT for a null handler, a
// handler without engine_handle, or a handle holding no instance. Otherwise
// it ORs, in order: the pre hook's slot k, the default operation of slot k,
// the post hook's slot k, each only when present; a failing pre hook stops
// neither of the others. While the default operation runs, the handler's
// table points at its own default_ops, so its nested calls through the table
// (draw_node preparing a resource) are not hooked. The forwarder holds the
// instance's guard throughout (engine/engine_internal.h). Internal to the
// runtime.
#ifndef RT_ENGINE_FRAME_HOOKS_H
#define RT_ENGINE_FRAME_HOOKS_H

#include "engine/engine_instance.h"

namespace rt {

// Slot 1 of a frame handler's table is reserved: two words, no default.
enum { FRAME_HANDLER_RESERVED1 = 1 };
typedef rt_status (*FrameHandlerReserved1Fn)(PluginHead *handler, rt_word a, rt_word b);

// Called by engine_create only: fills frame_hook_ops, stores the handle in
// the default frame handler's engine_handle and points the handler's table
// at frame_hook_ops. Nothing happens without a default frame handler.
void engine_install_frame_hooks(EngineInstance *instance, EngineHandle handle);

// Undoes the installation before the instance goes: the default frame
// handler, which may outlive it when another player shares it, gets its own
// table back and forgets the handle.
void engine_remove_frame_hooks(EngineInstance *instance);

rt_status frame_hook_prepare_resource(PluginHead *handler, ResourceNode *resource);
rt_status frame_hook_reserved1(PluginHead *handler, rt_word a, rt_word b);
rt_status frame_hook_end_frame(PluginHead *handler, PlayerRec *player);
rt_status frame_hook_enter_root(PluginHead *handler, PlayerRec *player, RootNode *root);
rt_status frame_hook_enter_page(PluginHead *handler, PlayerRec *player, PageNode *page);
rt_status frame_hook_enter_item(PluginHead *handler, PlayerRec *player, ItemNode *item);
rt_status frame_hook_enter_part(PluginHead *handler, PlayerRec *player, ItemNode *item, uint32_t part_index,
                                StateNode *part);
rt_status frame_hook_draw_node(PluginHead *handler, PlayerRec *player, ItemNode *item, ElementNode *element);

}  // namespace rt

#endif
