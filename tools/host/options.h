// The host's command line.
//
//   rt_host [--package PATH] [--script PATH] [--module PATH] [--out DIR]
//           [--frame-interval N] [--ticks N] [--sheet-frames N]
//           [--full-frames] [--check-script] [--help]
//
// Every option also takes its value as --option=VALUE. An option given
// twice, an unknown option, a missing or malformed value and any argument
// that is not an option are errors.
#ifndef HOST_OPTIONS_H
#define HOST_OPTIONS_H

#include <cstdint>
#include <string>

namespace host {

constexpr uint32_t kMaxTicks = 1000000;
constexpr uint32_t kDefaultSheetFrames = 12;

// The places used when the command line names none.
struct OptionDefaults {
    std::string package;  // the sample package the build writes
    std::string module;   // the module the build made
    std::string output = "host-output";
};

struct HostOptions {
    std::string package;
    std::string script;  // empty: the built-in gestures
    std::string module;
    std::string output;
    uint32_t frame_interval = 1;  // a frame every this many ticks
    uint32_t tick_limit = 0;      // 0: as long as the script runs
    uint32_t sheet_frames = kDefaultSheetFrames;
    bool full_frames = false;   // every frame drawn whole, not only what changed
    bool check_script = false;  // only parse the script and report
    bool help = false;
};

struct OptionsParse {
    HostOptions options;
    std::string error;  // empty when the command line is good
    bool ok() const { return error.empty(); }
};

OptionsParse parse_options(int argc, const char *const *argv, const OptionDefaults &defaults);

// The defaults found from the running program's folder: the sample package
// beside it, the module where the build tree puts it.
OptionDefaults default_locations();

std::string usage_text(const std::string &program, const OptionDefaults &defaults);

}  // namespace host

#endif
