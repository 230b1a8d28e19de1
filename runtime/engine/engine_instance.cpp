#include "engine/engine_instance.h"

#include "engine/engine_internal.h"
#include "engine/engine_load_internal.h"
#include "engine/frame_hooks.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "graphics/frame_handler.h"

namespace {

using rt::engine_of;

// Frees what engine_create made of a half-built instance, in reverse, and
// empties the handle. Only the parts that exist are read.
void engine_create_undo(EngineHandle handle, EngineInstance *instance) {
    // Copied out first because the field lies inside the block that is freed last.
    Allocator *allocator = instance->allocator;
    // When player creation itself failed, both references are still null from the zero fill.
    player_rec_destroy(instance->player_ref);
    gfx_context_destroy(instance->gfx_ref);
    rt::heap_free(allocator, instance);
    *handle = nullptr;
}

// Close operations of the plug-ins the instance closes when it goes; each
// slot is emptied whether or not its plug-in offers close.
template <class Op>
void engine_close_slot(PluginHead **slot) {
    PluginHead *plugin = *slot;
    if (auto close = rt::plugin_fn<Op>(plugin)) {
        close(plugin);
    }
    *slot = nullptr;
}

}  // namespace

namespace rt {

// Hands out the slot's address rather than its content, so that engine_set_plugin can write
// through it.
PluginHead **engine_plugin_slot(EngineInstance *instance, uint32_t type) {
    if (instance == nullptr) {
        return nullptr;
    }
    // Types count from 1 and the array from 0: the event sink, type 5, sits in plugins[4].
    if (type >= PLUGIN_COMMAND_SINK && type <= PLUGIN_RESOURCE_READER) {
        return &instance->plugins[type - 1];
    }
    // These types have fields of their own outside the array. Any other type gives null, which
    // engine_set_plugin reports as STATUS_RANGE.
    switch (type) {
        case PLUGIN_OUTPUT_DEVICE:
            return &instance->output_device;
        case PLUGIN_SCRIPT_ENGINE:
            return &instance->script_engine;
        case PLUGIN_FRAME_HOOK_PRE:
            return &instance->frame_hook_pre;
        case PLUGIN_FRAME_HOOK_POST:
            return &instance->frame_hook_post;
        default:
            return nullptr;
    }
}

// Overwrites pointers without releasing what they refer to, so a caller with loaded content must
// first release the tables and free collected_nodes, as engine_apply_plugins does. Plug-in slots,
// the listener, the frame hooks and the content set are left alone.
void engine_reset_play_state(EngineInstance *instance) {
    instance->play_state = PLAY_STOPPED;
    instance->quit_request = 0;
    instance->page_request = 0;
    instance->transition = 0;
    instance->idle_ticks = 0;
    instance->pending_key = 0;
    instance->listener_status = 0;
    for (EngineUserCallback &callback : instance->user_callbacks) {
        callback = nullptr;
    }
    instance->user_value = 0;
    for (int32_t &entry : instance->history) {
        entry = 0;
    }
    instance->history[0] = 1;  // page 0, where the first load puts the player
    instance->history_move = 0;
    // Points at the entry seeded with page 0 above, so the history starts with one visited page
    // and no move pending.
    instance->history_pos = 0;
    instance->marked_page = 0;
    instance->table_1 = instance->table_2 = instance->table_3 = nullptr;
    instance->table_4 = instance->table_5 = instance->table_6 = nullptr;
    instance->table_7 = instance->table_8 = instance->table_9 = instance->table_10 = nullptr;
    instance->pending_status = 0;
    instance->event_hook = nullptr;
    instance->abort_fn = nullptr;
    instance->abort_context = 0;
    instance->abort_argument = 0;
    instance->pending_focus = 0;
    instance->collected_count = 0;
    instance->collected_nodes = nullptr;
    // Needs the allocator field, so the reset can run only after engine_create has stored it.
    image_create(&instance->dirty_a, instance->allocator);
    image_create(&instance->dirty_b, instance->allocator);
    instance->dirty_hook_context = 0;
    instance->dirty_hook = nullptr;
    instance->last_page = 0;
    instance->extra_value = 0;
    instance->extra_plugin = nullptr;
    instance->resolver = nullptr;
    instance->resolver_context = 0;
}

}  // namespace rt

rt_status engine_create(EngineHandle handle, Allocator *allocator) {
    if (handle == nullptr || allocator == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    auto *instance = static_cast<EngineInstance *>(rt::heap_alloc(allocator, sizeof(EngineInstance)));
    if (instance == nullptr) {
        return STATUS_NO_MEMORY;
    }
    // Every field, padding included, starts known: the steps below fill
    // them one by one, and a failure reads only player_ref and gfx_ref.
    mem_fill(instance, 0, sizeof(EngineInstance));
    *handle = instance;
    instance->allocator = allocator;

    instance->player_ref = player_rec_create(&instance->player, allocator);
    if (instance->player_ref == nullptr) {
        engine_create_undo(handle, instance);
        return STATUS_NO_MEMORY;
    }
    // The abort poll and the resource fetch find the instance from here.
    rt::player_set_owner(&instance->player, instance);
    instance->gfx_ref = gfx_context_create(&instance->gfx, allocator);
    if (instance->gfx_ref == nullptr) {
        engine_create_undo(handle, instance);
        return STATUS_NO_MEMORY;
    }
    rt_status status = player_set_gfx(&instance->player, instance->gfx_ref);
    if (status != STATUS_OK) {
        engine_create_undo(handle, instance);
        return status;
    }
    content_front_init(&instance->content, allocator);
    instance->default_frame_handler = rt::player_own_frame_handler(&instance->player);
    rt::engine_install_frame_hooks(instance, handle);
    event_listener_init(&instance->listener);
    instance->plugins[PLUGIN_EVENT_SINK - 1] = &instance->listener.head;
    rt::engine_reset_play_state(instance);
    return STATUS_OK;
}

void engine_destroy(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    {
        // Held through the teardown: what the closes below and the unload
        // call may not do (destroy again, unload, a frame) is refused.
        rt::EngineGuard guard(instance);
        if (!guard.outermost() || rt::engine_unload_content(instance) != STATUS_OK) {
            return;
        }
        // A frame handler another player shares outlives the instance; it
        // must not keep pointing into the record freed below.
        rt::engine_remove_frame_hooks(instance);
        instance->default_frame_handler = nullptr;
        instance->frame_hook_pre = nullptr;
        instance->frame_hook_post = nullptr;
        player_rec_destroy(instance->player_ref);
        gfx_context_destroy(instance->gfx_ref);
        instance->player_ref = nullptr;
        instance->gfx_ref = nullptr;

        for (uint32_t type = PLUGIN_COMMAND_SINK; type <= PLUGIN_RENDER_HOOK; ++type) {
            instance->plugins[type - 1] = nullptr;
        }
        engine_close_slot<rt::op::DecoderClose>(&instance->plugins[PLUGIN_IMAGE_DECODER - 1]);
        engine_close_slot<rt::op::KindClose>(&instance->plugins[PLUGIN_KIND_C0 - 1]);
        engine_close_slot<rt::op::KindClose>(&instance->plugins[PLUGIN_KIND_44 - 1]);
        engine_close_slot<rt::op::KindClose>(&instance->plugins[PLUGIN_KIND_08 - 1]);
        engine_close_slot<rt::op::DeviceClose>(&instance->output_device);
        if (PluginHead *script = instance->script_engine) {
            if (rt::plugin_fn<rt::op::ScriptClose>(script) != nullptr) {
                if (auto bind = rt::plugin_fn<rt::op::ScriptBind>(script)) {
                    bind(script, handle);
                }
            }
            engine_close_slot<rt::op::ScriptClose>(&instance->script_engine);
        }
    }
    Allocator *allocator = instance->allocator;
    *handle = nullptr;
    rt::heap_free(allocator, instance);
}

rt_status engine_set_plugin(EngineHandle handle, uint32_t type, PluginHead *plugin) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PluginHead **slot = rt::engine_plugin_slot(instance, type);
    if (slot == nullptr) {
        return STATUS_RANGE;
    }
    *slot = plugin;
    return STATUS_OK;
}

PluginHead *engine_get_plugin(EngineHandle handle, uint32_t type) {
    return rt::engine_plugin(engine_of(handle), type);
}

rt_status engine_apply_plugins(EngineHandle handle, rt_word argument) {
    EngineInstance *instance = engine_of(handle);
    rt::EngineGuard guard(instance);
    if (!guard.outermost()) {
        return STATUS_BAD_ARGUMENT;
    }
    PluginHead *const *plugins = instance->plugins;
    rt_status status = STATUS_OK;

    PluginHead *decoder = plugins[PLUGIN_IMAGE_DECODER - 1];
    if (auto init = rt::plugin_fn<rt::op::DecoderInit>(decoder)) {
        status |= init(decoder, argument, 0, 0);
    }
    PluginHead *const kind_handlers[] = {plugins[PLUGIN_KIND_C0 - 1], plugins[PLUGIN_KIND_44 - 1]};
    for (PluginHead *handler : kind_handlers) {
        if (auto init = rt::plugin_fn<rt::op::KindInit>(handler)) {
            status |= init(handler, argument);
        }
    }
    PluginHead *kind08 = plugins[PLUGIN_KIND_08 - 1];
    if (auto init = rt::plugin_fn<rt::op::Kind08Init>(kind08)) {
        status |= init(kind08, argument, handle);
    }
    gfx_set_render_hook(instance->gfx_ref, plugins[PLUGIN_RENDER_HOOK - 1]);
    PluginHead *script = instance->script_engine;
    if (auto init = rt::plugin_fn<rt::op::ScriptInit>(script)) {
        status |= init(script, argument, handle);
    }

    PlayerRec *player = instance->player_ref;
    PluginHead *sink = plugins[PLUGIN_EVENT_SINK - 1];
    status |= player_set_event_sink(player, sink);
    if (sink != nullptr) {
        instance->listener.handle = handle;
    }
    status |= player_set_command_sink(player, plugins[PLUGIN_COMMAND_SINK - 1]);
    status |= player_set_key_source(player, plugins[PLUGIN_KEY_SOURCE - 1]);
    status |= player_set_resource_registry(player, plugins[PLUGIN_RESOURCE_REGISTRY - 1]);
    status |= player_set_font_engine(player, plugins[PLUGIN_FONT_ENGINE - 1]);
    status |= player_set_image_decoder(player, plugins[PLUGIN_IMAGE_DECODER - 1]);
    status |= player_set_kind_c0_handler(player, plugins[PLUGIN_KIND_C0 - 1]);
    status |= player_set_kind44_handler(player, plugins[PLUGIN_KIND_44 - 1]);
    status |= player_set_kind08_handler(player, plugins[PLUGIN_KIND_08 - 1]);

    // The reset forgets the table references and the collected nodes; an
    // apply after a load must not leak them.
    rt::engine_release_tables(instance);
    rt::heap_free(instance->allocator, instance->collected_nodes);
    rt::engine_reset_play_state(instance);
    return status;
}

void engine_set_event_hook(EngineHandle handle, EngineEventHook hook) {
    if (EngineInstance *instance = engine_of(handle)) {
        instance->event_hook = hook;
    }
}

// The three values are read afresh through the player's owner field at each poll, so a change made
// during a frame counts from the next poll. With a null function the context and argument are
// stored but not used.
void engine_set_abort_callback(EngineHandle handle, EngineAbortFn fn, rt_word context, rt_word argument) {
    if (EngineInstance *instance = engine_of(handle)) {
        instance->abort_fn = fn;
        instance->abort_context = context;
        instance->abort_argument = argument;
    }
}
