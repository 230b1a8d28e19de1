#include "engine/engine_script.h"

#include "engine/engine_internal.h"
#include "engine/engine_queries.h"
#include "engine/engine_tables.h"
#include "loading/name_table.h"

namespace {

using rt::engine_of;
using rt::list_child;

// The instance's ScriptEngine when a name table is loaded and the engine
// offers Op; otherwise null, with the refusal in *refusal.
template <class Op>
typename Op::Type script_op(EngineInstance *instance, PluginHead **engine, rt_status *refusal) {
    if (instance == nullptr) {
        *refusal = STATUS_BAD_ARGUMENT;
        return nullptr;
    }
    if (instance->table_4 == nullptr) {
        *refusal = STATUS_NO_NAME_TABLE;
        return nullptr;
    }
    *engine = instance->script_engine;
    typename Op::Type fn = rt::plugin_fn<Op>(*engine);
    *refusal = fn != nullptr ? STATUS_OK : STATUS_NO_OPERATION;
    return fn;
}

void bind(PluginHead *engine, EngineHandle handle) {
    if (auto fn = rt::plugin_fn<rt::op::ScriptBind>(engine)) {
        fn(engine, handle);
    }
}

// What a forwarded call answers when it cannot be made: the refusal for
// calls that answer a status, 0 for calls that answer a value.
rt_status refusal_status(rt_status refusal) {
    return refusal;
}

int32_t refusal_zero(rt_status) {
    return 0;
}

// Calls Op of the instance's ScriptEngine, bound to handle first.
template <class Op, class Result, class... Args>
Result call_script(EngineHandle handle, Result (*refused)(rt_status), Args... args) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    PluginHead *script = nullptr;
    rt_status refusal = STATUS_OK;
    auto fn = script_op<Op>(instance, &script, &refusal);
    if (fn == nullptr) {
        return refused(refusal);
    }
    bind(script, handle);
    return fn(script, args...);
}

bool is_handler(const ResourceNode *node, uint32_t key) {
    return node != nullptr && node->header.id == key && node->header.kind == KEY_HANDLER_KIND;
}

// The page group of key g: the group at position g when its key is g, else
// the first group keyed g.
GroupNode *page_group(TableNode *table, uint32_t g) {
    GroupNode *group = list_child<GroupNode>(table->children, g);
    if (group != nullptr && group->header.id == g) {
        return group;
    }
    for (uint32_t i = 0; i < table->children.count; ++i) {
        group = list_child<GroupNode>(table->children, i);
        if (group != nullptr && group->header.id == g) {
            return group;
        }
    }
    return nullptr;
}

}  // namespace

int32_t engine_get_variable(EngineHandle handle, uint32_t length, const char *name) {
    return call_script<rt::op::ScriptGetVariable>(handle, refusal_zero, length, name);
}

rt_status engine_set_variable(EngineHandle handle, uint32_t length, const char *name, int32_t value) {
    return call_script<rt::op::ScriptSetVariable>(handle, refusal_status, length, name, value);
}

rt_status engine_script_run(EngineHandle handle, rt_word a, rt_word b, rt_word c, rt_word d, rt_word e) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    PluginHead *script = nullptr;
    rt_status refusal = STATUS_OK;
    auto run = script_op<rt::op::ScriptRunHandler>(instance, &script, &refusal);
    if (run == nullptr) {
        return refusal;
    }
    bind(script, handle);
    rt_status status = run(script, 0, a, b, c, d, e);
    if (auto poll = rt::plugin_fn<rt::op::ScriptPoll>(script)) {
        bind(script, handle);
        status |= poll(script);
    }
    return status;
}

int32_t engine_script_call_int(EngineHandle handle, rt_word a, rt_word b, rt_word c, rt_word d) {
    return call_script<rt::op::ScriptCallInt>(handle, refusal_zero, a, b, c, d);
}

rt_status engine_script_call(EngineHandle handle, rt_word a, rt_word b, rt_word c, rt_word d) {
    return call_script<rt::op::ScriptCall>(handle, refusal_status, a, b, c, d);
}

void engine_run_key_handler(EngineHandle handle, uint32_t key) {
    rt::EngineGuard guard(handle);
    EngineInstance *instance = guard.instance();
    if (instance == nullptr || instance->table_4 == nullptr || instance->script_engine == nullptr) {
        return;
    }
    PluginHead *script = instance->script_engine;
    auto load = rt::plugin_fn<rt::op::ScriptLoadHandler>(script);
    auto run = rt::plugin_fn<rt::op::ScriptRunHandler>(script);
    rt_status status = STATUS_NO_OPERATION;
    ResourceNode *handler = nullptr;
    if (load != nullptr && run != nullptr && (status = engine_find_key_handler(handle, key, &handler)) == STATUS_OK) {
        bind(script, handle);
        status = load(script, resource_node_raw_size(handler), resource_node_raw_data(handler));
        if (status == STATUS_OK) {
            bind(script, handle);
            status = run(script, key, 0, 0, 0, 0, 0);
        }
        status = rt::engine_map_load_status(status);
    }
    if (status != STATUS_OK) {
        instance->pending_status |= status;
    }
}

rt_status engine_find_key_handler(EngineHandle handle, uint32_t key, ResourceNode **out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || instance->table_4 == nullptr || out == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // Without a current page the key would be 0, which names the group of
    // shared blocks; a swap there would move the page index.
    const int32_t current = engine_current_page(handle);
    GroupNode *group = current >= 0 ? page_group(instance->table_4, static_cast<uint32_t>(current) + 1) : nullptr;
    if (group == nullptr) {
        return STATUS_NOT_FOUND;
    }
    ChildList &children = group->children;
    if (children.count < 2) {
        return engine_find_item(handle, -1, key, KEY_HANDLER_KIND, 2, out);
    }
    ResourceNode *cached = list_child<ResourceNode>(children, 1);
    if ((group->header.flags & KEY_HANDLER_CACHED) != 0 && is_handler(cached, key)) {
        *out = cached;
        return STATUS_OK;
    }
    for (uint32_t i = 0; i < children.count; ++i) {
        ResourceNode *node = list_child<ResourceNode>(children, i);
        if (!is_handler(node, key)) {
            continue;
        }
        // Both slots keep their references; only their order changes.
        NodeHeader *other = children.slots[1];
        children.slots[1] = children.slots[i];
        children.slots[i] = other;
        uint32_t flags = group->header.flags | KEY_HANDLER_CACHED;
        if (i == 0) {
            // Child 0 no longer holds the page's data block it may have
            // been marked as holding.
            flags &= ~NAMES_GROUP_CACHED;
        }
        group->header.flags = static_cast<uint16_t>(flags);
        *out = node;
        return STATUS_OK;
    }
    group->header.flags = static_cast<uint16_t>(group->header.flags & ~KEY_HANDLER_CACHED);
    return STATUS_NOT_FOUND;
}
