/*
 * Adds variables, handlers and generic calls to the life-cycle double. Variables behave like a
 * small store: what set_variable accepts, get_variable reads back under the same name. Handlers
 * and the two calls are only recorded; no script code runs, and their results come from the answer
 * fields.
 */
#include "support/scripting_engine_double.h"

namespace testkit {

ScriptingEngine::ScriptingEngine(Journal &journal) : RecordingScriptEngine(journal) {
    offer<rt::op::ScriptGetVariable>(&ScriptingEngine::get_variable);
    offer<rt::op::ScriptSetVariable>(&ScriptingEngine::set_variable);
    offer<rt::op::ScriptLoadHandler>(&ScriptingEngine::load_handler);
    offer<rt::op::ScriptRunHandler>(&ScriptingEngine::run_handler);
    offer<rt::op::ScriptCallInt>(&ScriptingEngine::call_int);
    offer<rt::op::ScriptCall>(&ScriptingEngine::call);
}

int32_t ScriptingEngine::get_variable(PluginHead *engine, uint32_t length, const char *name) {
    auto &self = PluginDouble::self<ScriptingEngine>(engine);
    self.journal->add("ScriptEngine.get_variable", {word(engine), length, word(name)});
    // Built from the length, so the name needs no terminator and a NUL inside it counts.
    self.names.emplace_back(name, length);
    // Uses find rather than operator[], so reading an unknown name does not create it.
    auto found = self.variables.find(self.names.back());
    return found != self.variables.end() ? found->second : 0;
}

rt_status ScriptingEngine::set_variable(PluginHead *engine, uint32_t length, const char *name, int32_t value) {
    auto &self = PluginDouble::self<ScriptingEngine>(engine);
    self.journal->add("ScriptEngine.set_variable", {word(engine), length, word(name), static_cast<rt_word>(value)});
    self.names.emplace_back(name, length);
    // A refused write still appears in `names` but keeps the old value: with a variable at 3 and
    // set_answer failing, writing 5 leaves 3 to be read.
    if (self.set_answer == STATUS_OK) {
        self.variables[self.names.back()] = value;
    }
    return self.set_answer;
}

rt_status ScriptingEngine::load_handler(PluginHead *engine, uint32_t length, const uint8_t *code) {
    auto &self = PluginDouble::self<ScriptingEngine>(engine);
    self.journal->add("ScriptEngine.load_handler", {word(engine), length, word(code)});
    // The code is copied, so a test can compare it after the caller's buffer is gone; it is kept
    // even when load_answer is a failure.
    self.loaded.emplace_back(code, code + length);
    return self.load_answer;
}

rt_status ScriptingEngine::run_handler(PluginHead *engine, uint32_t key, rt_word a, rt_word b, rt_word c, rt_word d,
                                       rt_word e) {
    auto &self = PluginDouble::self<ScriptingEngine>(engine);
    // The key is not looked up in `loaded`: running a handler that was never loaded gives the same
    // answer.
    self.journal->add("ScriptEngine.run_handler", {word(engine), key, a, b, c, d, e});
    return self.run_answer;
}

int32_t ScriptingEngine::call_int(PluginHead *engine, rt_word a, rt_word b, rt_word c, rt_word d) {
    auto &self = PluginDouble::self<ScriptingEngine>(engine);
    self.journal->add("ScriptEngine.call_int", {word(engine), a, b, c, d});
    return self.call_int_answer;
}

rt_status ScriptingEngine::call(PluginHead *engine, rt_word a, rt_word b, rt_word c, rt_word d) {
    auto &self = PluginDouble::self<ScriptingEngine>(engine);
    self.journal->add("ScriptEngine.call", {word(engine), a, b, c, d});
    return self.call_answer;
}

}  // namespace testkit
