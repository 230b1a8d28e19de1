// The host's ScriptEngine (engine plug-in type 13): it holds the content
// variables, which the engine and the extension module read and write by
// name, and runs the content's key handlers, written in the language of
// script_language.h.
//
// Use: construct one, hand plugin() to engine_set_plugin with
// PLUGIN_SCRIPT_ENGINE, and keep the object alive until every engine that
// holds it is destroyed; the engine never frees it.
//
// Operations, as the engine calls them:
//  - init (engine, argument, handle): forgets every variable and the loaded
//    handler, keeps the handle; STATUS_OK. bind (engine, handle): keeps the
//    handle; STATUS_OK. content_loaded (engine, handle) and poll (engine):
//    STATUS_OK.
//  - get_variable (engine, name length, name): the value, 0 for a name never
//    set. set_variable (engine, name length, name, value): STATUS_OK;
//    STATUS_BAD_ARGUMENT for an empty name or a null one. Names are
//    length-counted bytes; a terminating zero is neither needed nor looked
//    for, and every byte counts.
//  - load_handler (engine, length, code): compiles the code as the handler
//    that the next runs execute; STATUS_BAD_DATA for code outside the
//    language (no handler stays loaded then); STATUS_OK for length 0, an
//    empty handler.
//  - run_handler (engine, key, a, b, c, d, e): runs the loaded handler with
//    @key = key and @a-@e the low 32 bits of a-e; STATUS_MISSING without a
//    loaded handler.
//  - close (engine), at unload and at engine destroy: forgets the variables
//    and the handler, as the content they belonged to is gone; a second
//    close changes nothing.
//  - call_int and call: absent. The language has no generic calls, so the
//    engine answers them as it does for any missing operation.
// A status answers STATUS_NO_MEMORY when the process runs out of memory,
// and the variables are then as before the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/plugin.h"
#include "plugins/plugin_record.h"
#include "plugins/script_language.h"

namespace host {

class ScriptEngine {
public:
    ScriptEngine();
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    PluginHead *plugin() { return &record_.head; }

    // The host's own view, for its log.
    const Variables &variables() const { return variables_; }
    int32_t get(std::string_view name) const;
    EngineHandle handle() const { return handle_; }
    uint32_t runs() const { return runs_; }                   // handler runs, successful or not
    uint32_t last_key() const { return last_key_; }           // of the latest run
    const std::string &last_error() const { return error_; }  // why the last load or run failed

private:
    struct Ops;

    void forget();

    PluginRecord<ScriptEngine> record_;
    Variables variables_;
    ScriptProgram handler_;
    bool loaded_ = false;
    EngineHandle handle_ = nullptr;
    uint32_t runs_ = 0;
    uint32_t last_key_ = 0;
    std::string error_;
};

}  // namespace host
