#include "engine/engine_load.h"

#include "engine/engine_internal.h"
#include "engine/heap.h"

namespace rt {

rt_status engine_map_load_status(rt_status status) {
    return script_status_map(status);
}

void engine_release_tables(EngineInstance *instance) {
    TableNode **const tables[] = {
        &instance->table_1, &instance->table_2, &instance->table_3, &instance->table_4, &instance->table_5,
        &instance->table_6, &instance->table_7, &instance->table_8, &instance->table_9, &instance->table_10,
    };
    for (TableNode **table : tables) {
        TableNode *node = *table;
        *table = nullptr;
        node_release(reinterpret_cast<NodeHeader *>(node));
    }
}

}  // namespace rt

rt_status engine_unload(EngineHandle handle) {
    EngineInstance *instance = rt::engine_of(handle);
    // Inside a step the player, the tables and the content are in use.
    if (instance == nullptr || rt::engine_busy(instance)) {
        return STATUS_BAD_ARGUMENT;
    }
    content_front_reset(&instance->content);
    rt::engine_release_tables(instance);
    PluginHead *script = instance->script_engine;
    if (auto close = rt::plugin_fn<rt::op::ScriptClose>(script)) {
        close(script);
    }
    rt::heap_free(instance->allocator, instance->collected_nodes);
    instance->collected_nodes = nullptr;
    instance->collected_count = 0;
    instance->last_page = 0;
    PluginHead *hook = rt::engine_plugin(instance, PLUGIN_RENDER_HOOK);
    if (auto page_changed = rt::plugin_fn<rt::op::HookPageChanged>(hook)) {
        page_changed(hook, 0);
    }
    return player_set_root(instance->player_ref, nullptr);
}
