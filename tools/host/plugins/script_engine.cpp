/*
 * Keeps the content variables and one compiled handler, and lets the engine reach them through a
 * static operation table. Each operation finds its object through the record. load_handler
 * compiles into handler_ and sets loaded_, which run_handler requires before it executes the
 * handler on a copy of the variables. init and close both drop variables and handler through
 * forget, so a handler must be loaded again after either. Allocation failures are caught inside
 * the operations and become a status.
 */
#include "plugins/script_engine.h"

#include <new>

namespace host {

struct ScriptEngine::Ops {
    static rt_status init(PluginHead *record, rt_word, EngineHandle handle) {
        ScriptEngine *self = owner_of<ScriptEngine>(record);
        if (self == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        self->forget();
        self->handle_ = handle;
        return STATUS_OK;
    }

    static rt_status bind(PluginHead *record, EngineHandle handle) {
        ScriptEngine *self = owner_of<ScriptEngine>(record);
        if (self == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        // Unlike init, this changes the handle alone; variables and handler survive.
        self->handle_ = handle;
        return STATUS_OK;
    }

    static rt_status content_loaded(PluginHead *record, EngineHandle) {
        return record != nullptr ? STATUS_OK : STATUS_BAD_ARGUMENT;
    }

    static rt_status poll(PluginHead *record) { return record != nullptr ? STATUS_OK : STATUS_BAD_ARGUMENT; }

    static rt_status close(PluginHead *record) {
        ScriptEngine *self = owner_of<ScriptEngine>(record);
        if (self == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        self->forget();
        return STATUS_OK;
    }

    static int32_t get_variable(PluginHead *record, uint32_t length, const char *name) {
        ScriptEngine *self = owner_of<ScriptEngine>(record);
        if (self == nullptr || name == nullptr) {
            return 0;
        }
        // The view carries its length, so the name is never scanned for a terminator.
        return self->get(std::string_view(name, length));
    }

    static rt_status set_variable(PluginHead *record, uint32_t length, const char *name, int32_t value) {
        ScriptEngine *self = owner_of<ScriptEngine>(record);
        if (self == nullptr || name == nullptr || length == 0) {
            return STATUS_BAD_ARGUMENT;
        }
        try {
            const std::string_view key(name, length);
            // The lookup works on the view; a std::string is built only for a new name.
            // Overwriting allocates nothing, and a failed emplace leaves the map unchanged.
            auto found = self->variables_.find(key);
            if (found != self->variables_.end()) {
                found->second = value;
            } else {
                self->variables_.emplace(std::string(key), value);
            }
            return STATUS_OK;
        } catch (const std::bad_alloc &) {
            return STATUS_NO_MEMORY;
        }
    }

    static rt_status load_handler(PluginHead *record, uint32_t length, const uint8_t *code) {
        ScriptEngine *self = owner_of<ScriptEngine>(record);
        if (self == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        // Cleared before compiling because script_compile writes straight into handler_. A failure
        // therefore costs the previous handler too, and run_handler answers STATUS_MISSING until a
        // load succeeds.
        self->loaded_ = false;
        try {
            if (!script_compile(code, length, &self->handler_, &self->error_)) {
                return STATUS_BAD_DATA;
            }
        } catch (const std::bad_alloc &) {
            // Drops whatever was compiled before memory ran out.
            self->handler_.statements.clear();
            return STATUS_NO_MEMORY;
        }
        self->loaded_ = true;
        return STATUS_OK;
    }

    static rt_status run_handler(PluginHead *record, uint32_t key, rt_word a, rt_word b, rt_word c, rt_word d,
                                 rt_word e) {
        ScriptEngine *self = owner_of<ScriptEngine>(record);
        if (self == nullptr) {
            return STATUS_BAD_ARGUMENT;
        }
        // Counted before the loaded check, so a run without a handler also shows in runs and
        // last_key.
        ++self->runs_;
        self->last_key_ = key;
        ScriptArguments arguments;
        const rt_word words[6] = {key, a, b, c, d, e};
        for (int i = 0; i < 6; ++i) {
            // Slot 0 is the key and slots 1 to 5 are a to e. The cast keeps the low half of a
            // 64-bit word: 0x100000007 arrives as 7.
            arguments.values[i] = static_cast<uint32_t>(words[i]);
        }
        try {
            if (!self->loaded_) {
                // Assigning the text may allocate, which is why this check sits inside the try.
                self->error_ = "no handler loaded";
                return STATUS_MISSING;
            }
            // A run that runs out of memory part way leaves the variables as
            // they were: it works on a copy.
            Variables after = self->variables_;
            script_run(self->handler_, arguments, &after);
            // Swapping allocates nothing, so the results take effect all at once after the run has
            // ended.
            self->variables_.swap(after);
            return STATUS_OK;
        } catch (const std::bad_alloc &) {
            return STATUS_NO_MEMORY;
        }
    }

    static const PluginFn *table() {
        // Built on the first call and shared by every ScriptEngine; the operations tell objects
        // apart by the record. Slots not set below keep their empty initial value.
        static const OpTable<SCRIPT_ENGINE_SLOT_COUNT> ops = [] {
            OpTable<SCRIPT_ENGINE_SLOT_COUNT> t{};
            rt::plugin_set<rt::op::ScriptInit>(t.data(), init);
            rt::plugin_set<rt::op::ScriptContentLoaded>(t.data(), content_loaded);
            rt::plugin_set<rt::op::ScriptLoadHandler>(t.data(), load_handler);
            rt::plugin_set<rt::op::ScriptRunHandler>(t.data(), run_handler);
            rt::plugin_set<rt::op::ScriptPoll>(t.data(), poll);
            rt::plugin_set<rt::op::ScriptGetVariable>(t.data(), get_variable);
            rt::plugin_set<rt::op::ScriptSetVariable>(t.data(), set_variable);
            rt::plugin_set<rt::op::ScriptClose>(t.data(), close);
            rt::plugin_set<rt::op::ScriptBind>(t.data(), bind);
            return t;
        }();
        return ops.data();
    }
};

// The record stores this object's address, so the object must stay where it was constructed.
ScriptEngine::ScriptEngine() : record_(this, Ops::table()) {}

int32_t ScriptEngine::get(std::string_view name) const {
    auto found = variables_.find(name);
    // A variable holding 0 and one never set look the same to the caller.
    return found != variables_.end() ? found->second : 0;
}

void ScriptEngine::forget() {
    // The handle, the run count, the last key and the error text are kept, so the host can still
    // log them after a close.
    variables_.clear();
    handler_.statements.clear();
    loaded_ = false;
}

}  // namespace host
