// The host program: reads the command line and the gesture script, plays
// the package and says where the frames, the contact sheet and the log went.
#include <cstdio>

#include "host/gesture_script.h"
#include "host/host_play.h"
#include "host/options.h"

namespace {

// Statuses for a run that ends before play; once the package is played, the status comes from the
// outcome instead.
constexpr int kExitScript = 1;
constexpr int kExitUsage = 2;

}  // namespace

// Works in stages, each of which can end the program: command line, help, script, check only,
// play. Nothing is played until both the options and the script have been accepted.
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
    // The whole list is printed before giving up, so a script with several mistakes can be mended
    // in one go.
    for (const host::ScriptError &e : script.errors) {
        std::fprintf(stderr, "%s\n", e.text().c_str());
    }
    if (!script.ok()) {
        return kExitScript;
    }
    // Placed after the error check, so this summary appears only for a script that parsed without
    // errors.
    if (options.check_script) {
        std::printf("%s: %u ticks of %u ms, %zu gestures\n", script.script.name.c_str(),
                    static_cast<unsigned>(script.script.tick_count), static_cast<unsigned>(script.script.tick_ms),
                    script.script.gestures.size());
        return 0;
    }
    const host::PlayOutcome outcome = host::play_package(options, script.script, stdout, stderr);
    // With no tick played there is nothing to sum up. A run that played some ticks gets its
    // summary whatever its exit status.
    if (outcome.ticks != 0) {
        std::printf("rt_host: played %u ticks of %s with %s\n", static_cast<unsigned>(outcome.ticks),
                    options.package.c_str(), script.script.name.c_str());
        std::printf("  frames:        %u in %s\n", static_cast<unsigned>(outcome.frames),
                    outcome.frames_folder.c_str());
        if (!outcome.sheet_path.empty()) {
            std::printf("  contact sheet: %s\n", outcome.sheet_path.c_str());
        }
        std::printf("  tick log:      %s\n", outcome.log_path.c_str());
    }
    return outcome.exit_status;
}
