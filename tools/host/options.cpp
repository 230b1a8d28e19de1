/*
 * Turns the command line into a HostOptions, starting from defaults that the caller passes in.
 * parse_options looks each argument up in the kOptions table, finds and checks its value there,
 * and leaves the assignment to store. The first error ends the parse with the options only partly
 * filled, so ok() has to be checked before they are used. default_locations builds paths from the
 * running program's folder, and usage_text prints whichever defaults it is given.
 */
#include "host/options.h"

#include "host/contact_sheet.h"
#include "host/tick_log.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string_view>

namespace host {

namespace {

// Path takes any non-empty text, Count a decimal number within the row's bounds, Flag no value at
// all.
enum class Kind { Path, Count, Flag };

struct OptionSpec {
    const char *name;
    Kind kind;
    // Both bounds are inclusive and are read only for Kind::Count; the other rows carry zeros.
    uint32_t low;
    uint32_t high;
};

// Each name here needs a branch in store, which silently ignores a name it does not know. --ticks
// starts at 1 because a tick_limit of 0 already means no limit, while --sheet-frames admits 0 for
// no sheet.
constexpr OptionSpec kOptions[] = {
    {"--package", Kind::Path, 0, 0},
    {"--script", Kind::Path, 0, 0},
    {"--module", Kind::Path, 0, 0},
    {"--out", Kind::Path, 0, 0},
    {"--frame-interval", Kind::Count, 1, kMaxTicks},
    {"--ticks", Kind::Count, 1, kMaxTicks},
    {"--sheet-frames", Kind::Count, 0, kMaxSheetFrames},
    {"--check-script", Kind::Flag, 0, 0},
    {"--full-frames", Kind::Flag, 0, 0},
    {"--help", Kind::Flag, 0, 0},
};

// Decimal digits only; false for anything else or a value past `high`.
bool read_count(std::string_view text, uint32_t *value) {
    // UINT32_MAX, 4294967295, has ten digits. The length limit keeps v at 9999999999 or less, so
    // the 64-bit sum cannot overflow. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still be too many for 32 bits: 4294967296 passes the length test and is
    // refused here. The option's own bounds are checked by parse_options.
    if (v > UINT32_MAX) {
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

// Expects a checked value: count matters only for Count options and is 0 otherwise, and value is
// ignored for flags.
void store(HostOptions *o, std::string_view name, const std::string &value, uint32_t count) {
    if (name == "--package") {
        o->package = value;
    } else if (name == "--script") {
        o->script = value;
    } else if (name == "--module") {
        o->module = value;
    } else if (name == "--out") {
        o->output = value;
    } else if (name == "--frame-interval") {
        o->frame_interval = count;
    } else if (name == "--ticks") {
        o->tick_limit = count;
    } else if (name == "--sheet-frames") {
        o->sheet_frames = count;
    } else if (name == "--check-script") {
        o->check_script = true;
    } else if (name == "--full-frames") {
        o->full_frames = true;
    } else if (name == "--help") {
        o->help = true;
    }
}

}  // namespace

OptionsParse parse_options(int argc, const char *const *argv, const OptionDefaults &defaults) {
    OptionsParse parse;
    HostOptions &o = parse.options;
    // Defaults go in first so that a given option overwrites them. The script has none and stays
    // empty unless named.
    o.package = defaults.package;
    o.module = defaults.module;
    o.output = defaults.output;
    bool seen[sizeof kOptions / sizeof kOptions[0]] = {};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // This short form has no table row, so repeating it is not an error.
        if (arg == "-h") {
            o.help = true;
            continue;
        }
        // The size test also refuses a bare "--", which names no option.
        if (arg.size() < 3 || arg.substr(0, 2) != "--") {
            parse.error = "unexpected argument '" + std::string(arg) + "' (options begin with --)";
            return parse;
        }
        // Only the first '=' splits, so "--out=a=b" gives the value "a=b". Without one, equals is
        // npos and substr takes the whole argument as the name.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        std::size_t k = 0;
        while (k < sizeof kOptions / sizeof kOptions[0] && name != kOptions[k].name) {
            ++k;
        }
        if (k == sizeof kOptions / sizeof kOptions[0]) {
            parse.error = "unknown option '" + std::string(name) + "'";
            return parse;
        }
        const OptionSpec &spec = kOptions[k];
        if (seen[k]) {
            parse.error = std::string(spec.name) + " is given twice";
            return parse;
        }
        seen[k] = true;
        std::string value;
        if (spec.kind == Kind::Flag) {
            if (equals != std::string_view::npos) {
                parse.error = std::string(spec.name) + " takes no value";
                return parse;
            }
        } else if (equals != std::string_view::npos) {
            value = std::string(arg.substr(equals + 1));
        } else if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") {
            // Advancing i consumes the value, so the loop does not read it as an option. A
            // following argument that begins with "--" is not taken: "--out --ticks 5" fails
            // because --out has no value. Such a path must be written as --out=--name.
            value = argv[++i];
        }
        // Catches a missing value as well as an empty one, as in "--out=".
        if (spec.kind != Kind::Flag && value.empty()) {
            parse.error = std::string(spec.name) + " needs a value";
            return parse;
        }
        uint32_t count = 0;
        // read_count must come first, since count holds a number to compare only after it
        // succeeds.
        if (spec.kind == Kind::Count && (!read_count(value, &count) || count < spec.low || count > spec.high)) {
            parse.error = std::string(spec.name) + " takes a whole number from " + std::to_string(spec.low) + " to " +
                          std::to_string(spec.high) + ", not '" + value + "'";
            return parse;
        }
        store(&o, spec.name, value, count);
    }
    return parse;
}

OptionDefaults default_locations() {
    OptionDefaults defaults;
    char exe[PATH_MAX];
    // readlink adds no terminating zero, so the path is built from the returned length. When the
    // call fails, the folder stays ".".
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = ".";
    if (n > 0) {
        const std::string path(exe, static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            // "/opt/bin/host" gives "/opt/bin"; for a program directly in the root, the slash
            // itself is kept.
            folder = path.substr(0, slash == 0 ? 1 : slash);
        }
    }
    defaults.package = folder + "/" + HOST_DEFAULT_PACKAGE_NAME;
    // The module's name may climb out of the folder to where the build
    // put it; messages show the plain path.
    defaults.module = std::filesystem::path(folder + "/" + HOST_DEFAULT_MODULE_NAME).lexically_normal().string();
    return defaults;
}

std::string usage_text(const std::string &program, const OptionDefaults &d) {
    return "usage: " + program +
           " [options]\n"
           "Plays a content package with the touch-pad module attached, replays pad\n"
           "gestures and writes PNG frames, a contact sheet and a per-tick log.\n"
           "\n"
           "  --package PATH        the package to play, a ZIP file or a folder of its\n"
           "                        entries (" +
           d.package +
           ")\n"
           "  --script PATH         the gesture script (the built-in gestures)\n"
           "  --module PATH         the touch-pad module (" +
           d.module +
           ")\n"
           "  --out DIR             where frames, the contact sheet and the log go (" +
           d.output +
           ")\n"
           "  --frame-interval N    write every N-th frame (1)\n"
           "  --ticks N             stop after N ticks (when the script ends)\n"
           "  --sheet-frames N      frames on the contact sheet, 0 for none (" +
           std::to_string(kDefaultSheetFrames) +
           ")\n"
           "  --full-frames         draw every frame whole instead of only what changed\n"
           "  --check-script        only read the gesture script and report\n"
           "  --help                show this\n"
           "\n"
           "Once the package and the module are open, a run removes what an earlier\n"
           "run wrote into the output folder (frame-*.png, " +
           kContactSheetName + ", " + kTickLogName +
           ");\n"
           "other files stay. A run that cannot start leaves the folder as it was.\n"
           "\n"
           "Exit status: 0 played; 1 the gesture script is bad; 2 the command line is\n"
           "bad; 3 the package cannot be read or played; 4 the module cannot be loaded\n"
           "or attached; 5 a step failed, output could not be written, or a window, a\n"
           "GDI object or a runtime block was left behind.\n";
}

}  // namespace host
