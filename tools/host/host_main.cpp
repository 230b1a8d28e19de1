// The host program: reads the command line and the gesture script, then
// plays the package.
#include <cstdio>

#include "host/forward_host_play.h"
#include "host/gesture_script.h"
#include "host/options.h"

namespace {

constexpr int kExitScript = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char **argv) {
    const host::OptionDefaults defaults = host::default_locations();
    const host::OptionsParse parsed = host::parse_options(argc, argv, defaults);
    if (!parsed.ok()) {
        std::fprintf(stderr, "rt_host: %s (see --help)\n", parsed.error.c_str());
        return kExitUsage;
    }
    const host::HostOptions &options = parsed.options;
    if (options.help) {
        std::fputs(host::usage_text("rt_host", defaults).c_str(), stdout);
        return 0;
    }
    const host::ScriptParse script =
        options.script.empty() ? host::default_gesture_script() : host::load_gesture_script(options.script);
    for (const host::ScriptError &e : script.errors) {
        std::fprintf(stderr, "%s\n", e.text().c_str());
    }
    if (!script.ok()) {
        return kExitScript;
    }
    if (options.check_script) {
        std::printf("%s: %u ticks of %u ms, %zu gestures\n", script.script.name.c_str(),
                    static_cast<unsigned>(script.script.tick_count), static_cast<unsigned>(script.script.tick_ms),
                    script.script.gestures.size());
        return 0;
    }
    return host::forward_host_play(options, script.script);
}
