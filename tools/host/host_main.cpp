// The host program: reads the command line and the gesture script, plays
// the package and says where the frames, the contact sheet and the log went.
#include <csignal>
#include <cstdio>
#include <string>

#include "host/gesture_script.h"
#include "host/host_play.h"
#include "host/options.h"

namespace {

// Statuses for a run that ends before play; once the package is played, the status comes from the
// outcome instead.
constexpr int kExitScript = 1;
constexpr int kExitUsage = 2;

// "1 tick", "2 ticks".
std::string counted(std::size_t n, const char *thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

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
        std::printf("%s: %s of %u ms, %s\n", script.script.name.c_str(),
                    counted(script.script.tick_count, "tick").c_str(), static_cast<unsigned>(script.script.tick_ms),
                    counted(script.script.gestures.size(), "gesture").c_str());
        return 0;
    }
    // A file that outgrows the file size limit is then a failed write the
    // run reports, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const host::PlayOutcome outcome = host::play_package(options, script.script, stdout, stderr);
    if (outcome.ticks != 0) {
        // Only the files written whole are named.
        std::printf("rt_host: played %s of %s with %s\n", counted(outcome.ticks, "tick").c_str(),
                    options.package.c_str(), script.script.name.c_str());
        if (outcome.frames != 0) {
            std::printf("  frames:        %u in %s\n", static_cast<unsigned>(outcome.frames),
                        outcome.frames_folder.c_str());
        }
        if (!outcome.sheet_path.empty()) {
            std::printf("  contact sheet: %s\n", outcome.sheet_path.c_str());
        }
        if (!outcome.log_path.empty()) {
            std::printf("  tick log:      %s\n", outcome.log_path.c_str());
        }
    }
    return outcome.exit_status;
}
