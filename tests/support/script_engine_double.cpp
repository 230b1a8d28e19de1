/*
 * Records the engine's life-cycle calls to a script plugin and answers init, content_loaded and
 * poll from fields the test sets. The constructor offers five static functions; each recovers its
 * double from the plugin head, so several doubles can coexist with answers of their own. A derived
 * double can offer further slots on top.
 */
#include "support/script_engine_double.h"

namespace testkit {

RecordingScriptEngine::RecordingScriptEngine(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::ScriptInit>(&RecordingScriptEngine::init);
    offer<rt::op::ScriptContentLoaded>(&RecordingScriptEngine::content_loaded);
    offer<rt::op::ScriptPoll>(&RecordingScriptEngine::poll);
    offer<rt::op::ScriptClose>(&RecordingScriptEngine::close);
    offer<rt::op::ScriptBind>(&RecordingScriptEngine::bind);
}

rt_status RecordingScriptEngine::init(PluginHead *engine, rt_word argument, EngineHandle handle) {
    auto &self = PluginDouble::self<RecordingScriptEngine>(engine);
    // Journaled before answering, so an init told to fail still leaves its entry.
    self.journal->add("ScriptEngine.init", {word(engine), argument, word(handle)});
    return self.init_answer;
}

rt_status RecordingScriptEngine::content_loaded(PluginHead *engine, EngineHandle handle) {
    auto &self = PluginDouble::self<RecordingScriptEngine>(engine);
    self.journal->add("ScriptEngine.content_loaded", {word(engine), word(handle)});
    return self.content_loaded_answer;
}

rt_status RecordingScriptEngine::poll(PluginHead *engine) {
    auto &self = PluginDouble::self<RecordingScriptEngine>(engine);
    self.journal->add("ScriptEngine.poll", {word(engine)});
    return self.poll_answer;
}

// Unlike init, content_loaded and poll, close and bind have no answer field: they return STATUS_OK
// whatever the test sets.
rt_status RecordingScriptEngine::close(PluginHead *engine) {
    self<RecordingScriptEngine>(engine).journal->add("ScriptEngine.close", {word(engine)});
    return STATUS_OK;
}

rt_status RecordingScriptEngine::bind(PluginHead *engine, EngineHandle handle) {
    self<RecordingScriptEngine>(engine).journal->add("ScriptEngine.bind", {word(engine), word(handle)});
    return STATUS_OK;
}

}  // namespace testkit
