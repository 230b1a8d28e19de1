// A ScriptEngine double for the engine's script calls: content variables
// as a map of length-counted names to values, key handlers loaded and run,
// and the two generic calls. It extends the life-cycle double, whose
// journal entries (init, poll, bind ...) it keeps, and journals in argument
// order:
//   ("ScriptEngine.get_variable", {engine, length, name})
//   ("ScriptEngine.set_variable", {engine, length, name, value})
//   ("ScriptEngine.load_handler", {engine, length, code})
//   ("ScriptEngine.run_handler", {engine, key, a, b, c, d, e})
//   ("ScriptEngine.call_int", {engine, a, b, c, d})
//   ("ScriptEngine.call", {engine, a, b, c, d})
// Names are read as exactly length bytes; `names` lists every name read or
// written, and `loaded` the code of every handler loaded. Unknown variables
// read as 0.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/script_engine_double.h"

namespace testkit {

struct ScriptingEngine : RecordingScriptEngine {
    std::map<std::string, int32_t> variables;
    std::vector<std::string> names;
    std::vector<Bytes> loaded;
    rt_status set_answer = STATUS_OK;
    rt_status load_answer = STATUS_OK;
    rt_status run_answer = STATUS_OK;
    rt_status call_answer = STATUS_OK;
    int32_t call_int_answer = 0;

    explicit ScriptingEngine(Journal &journal);

    static int32_t get_variable(PluginHead *engine, uint32_t length, const char *name);
    static rt_status set_variable(PluginHead *engine, uint32_t length, const char *name, int32_t value);
    static rt_status load_handler(PluginHead *engine, uint32_t length, const uint8_t *code);
    static rt_status run_handler(PluginHead *engine, uint32_t key, rt_word a, rt_word b, rt_word c, rt_word d,
                                 rt_word e);
    static int32_t call_int(PluginHead *engine, rt_word a, rt_word b, rt_word c, rt_word d);
    static rt_status call(PluginHead *engine, rt_word a, rt_word b, rt_word c, rt_word d);
};

}  // namespace testkit
