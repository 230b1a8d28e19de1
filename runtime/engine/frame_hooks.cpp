#include "engine/frame_hooks.h"

#include "engine/engine_internal.h"
#include "graphics/frame_handler.h"

namespace rt {
namespace {

using FrameReserved1 = PluginOp<FrameHandlerReserved1Fn, FRAME_HANDLER_RESERVED1, FRAME_HANDLER_SLOT_COUNT>;

// The one body behind the eight forwarders: pre hook, default operation,
// post hook, statuses ORed. Every slot is read just before its call, since a
// hook may change the hooks or the table.
template <class Op, class... Args>
rt_status frame_hook_forward(PluginHead *handler, Args... args) {
    if (handler == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    FrameHandler *frame_handler = frame_handler_of(handler);
    EngineInstance *instance = engine_of(frame_handler->engine_handle);
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    EngineGuard guard(instance);
    rt_status status = STATUS_OK;
    // Most engines hook nothing: a null hook record is passed over here
    // rather than looked up, once per node and per resource of a frame.
    if (PluginHead *pre_hook = instance->frame_hook_pre) {
        if (auto pre = plugin_fn<Op>(pre_hook)) {
            status |= pre(pre_hook, args...);
        }
    }
    handler->ops = frame_handler->default_ops;
    if (FrameHandler *own = instance->default_frame_handler) {
        if (auto fn = reinterpret_cast<typename Op::Type>(own->default_ops[Op::slot])) {
            status |= fn(&own->head, args...);
        }
    }
    handler->ops = instance->frame_hook_ops;
    if (PluginHead *post_hook = instance->frame_hook_post) {
        if (auto post = plugin_fn<Op>(post_hook)) {
            status |= post(post_hook, args...);
        }
    }
    return status;
}

}  // namespace

rt_status frame_hook_prepare_resource(PluginHead *handler, ResourceNode *resource) {
    return frame_hook_forward<op::FramePrepareResource>(handler, resource);
}

rt_status frame_hook_reserved1(PluginHead *handler, rt_word a, rt_word b) {
    return frame_hook_forward<FrameReserved1>(handler, a, b);
}

rt_status frame_hook_end_frame(PluginHead *handler, PlayerRec *player) {
    return frame_hook_forward<op::FrameEndFrame>(handler, player);
}

rt_status frame_hook_enter_root(PluginHead *handler, PlayerRec *player, RootNode *root) {
    return frame_hook_forward<op::FrameEnterRoot>(handler, player, root);
}

rt_status frame_hook_enter_page(PluginHead *handler, PlayerRec *player, PageNode *page) {
    return frame_hook_forward<op::FrameEnterPage>(handler, player, page);
}

rt_status frame_hook_enter_item(PluginHead *handler, PlayerRec *player, ItemNode *item) {
    return frame_hook_forward<op::FrameEnterItem>(handler, player, item);
}

rt_status frame_hook_enter_part(PluginHead *handler, PlayerRec *player, ItemNode *item, uint32_t part_index,
                                StateNode *part) {
    return frame_hook_forward<op::FrameEnterPart>(handler, player, item, part_index, part);
}

rt_status frame_hook_draw_node(PluginHead *handler, PlayerRec *player, ItemNode *item, ElementNode *element) {
    return frame_hook_forward<op::FrameDrawNode>(handler, player, item, element);
}

void engine_install_frame_hooks(EngineInstance *instance, EngineHandle handle) {
    FrameHandler *handler = instance != nullptr ? instance->default_frame_handler : nullptr;
    if (handler == nullptr) {
        return;
    }
    PluginFn *table = instance->frame_hook_ops;
    plugin_set<op::FramePrepareResource>(table, &frame_hook_prepare_resource);
    plugin_set<FrameReserved1>(table, &frame_hook_reserved1);
    plugin_set<op::FrameEndFrame>(table, &frame_hook_end_frame);
    plugin_set<op::FrameEnterRoot>(table, &frame_hook_enter_root);
    plugin_set<op::FrameEnterPage>(table, &frame_hook_enter_page);
    plugin_set<op::FrameEnterItem>(table, &frame_hook_enter_item);
    plugin_set<op::FrameEnterPart>(table, &frame_hook_enter_part);
    plugin_set<op::FrameDrawNode>(table, &frame_hook_draw_node);
    // This copy must come before head.ops is redirected below, or the table would be copied onto
    // itself. A handler without a table leaves these entries null.
    for (uint32_t k = FRAME_HOOK_SLOT_COUNT; k < FRAME_HANDLER_SLOT_COUNT; ++k) {
        table[k] = handler->head.ops != nullptr ? handler->head.ops[k] : nullptr;
    }
    handler->engine_handle = handle;
    handler->head.ops = table;
}

void engine_remove_frame_hooks(EngineInstance *instance) {
    FrameHandler *handler = instance != nullptr ? instance->default_frame_handler : nullptr;
    if (handler == nullptr) {
        return;
    }
    // Only this instance's table is replaced; a handler that points at some other table by now
    // keeps it.
    if (handler->head.ops == instance->frame_hook_ops) {
        handler->head.ops = handler->default_ops;
    }
    handler->engine_handle = nullptr;
}

}  // namespace rt
