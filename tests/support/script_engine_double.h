// A ScriptEngine double for the engine's life cycle and step: init,
// content_loaded and poll answer what the test set; every call is journaled
// in argument order:
//   ("ScriptEngine.init", {engine, argument, handle})
//   ("ScriptEngine.content_loaded", {engine, handle})
//   ("ScriptEngine.poll", {engine})
//   ("ScriptEngine.close", {engine})
//   ("ScriptEngine.bind", {engine, handle})
// Variables and handlers are for a test to offer.
#pragma once

#include "support/plugin_doubles.h"

namespace testkit {

struct RecordingScriptEngine : PluginDouble<SCRIPT_ENGINE_SLOT_COUNT> {
    rt_status init_answer = STATUS_OK;
    rt_status content_loaded_answer = STATUS_OK;
    rt_status poll_answer = STATUS_OK;

    explicit RecordingScriptEngine(Journal &journal);

    static rt_status init(PluginHead *engine, rt_word argument, EngineHandle handle);
    static rt_status content_loaded(PluginHead *engine, EngineHandle handle);
    static rt_status poll(PluginHead *engine);
    static rt_status close(PluginHead *engine);
    static rt_status bind(PluginHead *engine, EngineHandle handle);
};

}  // namespace testkit
