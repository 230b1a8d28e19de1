// Fuzz target: a gesture script of any bytes. Besides a crash or a
// sanitizer report, a parse that claims success but breaks what the
// injector relies on counts: gestures in tick order, before the script's
// end, on the pad.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/gesture_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(bytes), size);
    const host::ScriptParse parse = host::parse_gesture_script(text, "fuzz");
    for (const host::ScriptError &e : parse.errors) {
        if (e.line < 1 || e.message.empty() || e.message.find('\n') != std::string::npos) {
            std::abort();
        }
    }
    const host::GestureScript &script = parse.script;
    if (script.tick_count > host::kMaxScriptTicks || script.tick_ms < 1 ||
        script.tick_ms > host::kMaxTickMilliseconds) {
        std::abort();
    }
    uint32_t tick = 0;
    for (const host::Gesture &g : script.gestures) {
        if (g.tick < tick || g.tick >= script.tick_count || g.x < 0 || g.x >= host::kPadWidth || g.y < 0 ||
            g.y >= host::kPadHeight) {
            std::abort();
        }
        tick = g.tick;
    }
    return 0;
}
