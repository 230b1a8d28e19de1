// Fuzz target: key-handler code of any bytes, loaded into the host's script
// engine and run twice, as a content's handler for a key is. Only a crash,
// a sanitizer report or an answer outside the engine's statuses counts.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>

#include "plugins/script_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    host::ScriptEngine engine;
    PluginHead *p = engine.plugin();
    const rt_status loaded = rt::plugin_fn<rt::op::ScriptLoadHandler>(p)(p, static_cast<uint32_t>(size), bytes);
    if (loaded != STATUS_OK && loaded != STATUS_BAD_DATA) {
        std::abort();
    }
    auto run = rt::plugin_fn<rt::op::ScriptRunHandler>(p);
    for (uint32_t key = 1; key <= 2; ++key) {
        const rt_status ran = run(p, key, 1, 2, 3, 4, 5);
        if (ran != (loaded == STATUS_OK ? STATUS_OK : STATUS_MISSING)) {
            std::abort();
        }
    }
    return 0;
}
