// Gesture scripts: what a user's hand does on the emulated touch pad, as a
// small text file the host replays tick by tick.
//
// One command a line; '#' starts a comment; blank lines are ignored. Points
// are pad pixels, x 0 to 239 and y 0 to 119; times are counted in ticks.
//
//   tick-length MS       the length of one tick in milliseconds, 1 to 1000
//                        (40 when not given); at most once, anywhere
//   press X Y            the button goes down at (X, Y)
//   release              the button comes up where the pointer is
//   double-click X Y     press, release and press again at (X, Y) within one
//                        tick; the button stays down until a release, as a
//                        held double click is what selects on the handset
//   move X Y [TICKS]     the pointer travels in a straight line to (X, Y),
//                        one step per tick over TICKS ticks (1 when not
//                        given); with the button down this is a drag
//   wait TICKS           nothing happens for TICKS ticks
//
// Presses, releases and double clicks take no time: they happen at the tick
// the script has reached, before any move that starts there. The pointer
// starts at the pad's centre (120, 60) with the button up.
#ifndef HOST_GESTURE_SCRIPT_H
#define HOST_GESTURE_SCRIPT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

constexpr int kPadWidth = 240;
constexpr int kPadHeight = 120;
constexpr uint32_t kDefaultTickMilliseconds = 40;
constexpr uint32_t kMaxTickMilliseconds = 1000;
// About 67 minutes at the default tick length; a longer run is a typo.
constexpr uint32_t kMaxScriptTicks = 100000;
constexpr std::size_t kMaxScriptBytes = 1 << 20;

enum class GestureKind { Move, Press, Release, DoubleClick };

// One delivery to the pad, at an absolute pad point.
struct Gesture {
    uint32_t tick = 0;
    GestureKind kind = GestureKind::Move;
    int x = 0;
    int y = 0;
    int line = 0;  // of the command it came from
};

struct GestureScript {
    std::string name;  // the file, or "<built-in>"
    uint32_t tick_ms = kDefaultTickMilliseconds;
    // Ticks the script spans: every gesture lies before this tick.
    uint32_t tick_count = 0;
    // In tick order; within a tick, in the order of the script.
    std::vector<Gesture> gestures;
};

struct ScriptError {
    std::string file;
    int line = 0;  // 0 when the error concerns the whole file
    std::string message;
    // "file:line: message", or "file: message" for line 0.
    std::string text() const;
};

struct ScriptParse {
    GestureScript script;
    std::vector<ScriptError> errors;  // every error found, in line order
    bool ok() const { return errors.empty(); }
};

// Parses a whole script; `name` is used for the script and its errors.
ScriptParse parse_gesture_script(std::string_view text, const std::string &name);
// Reads and parses a file: a file that cannot be read, or one larger than
// kMaxScriptBytes, is one error of line 0.
ScriptParse load_gesture_script(const std::string &path);

// The script played when the command line names none: strokes that scroll
// the page, a drag that moves the focus across parts, and a held double
// click that selects. Plain text, so it is tuned like any other script.
extern const char kDefaultGestureScript[];
constexpr const char *kDefaultScriptName = "<built-in>";
ScriptParse default_gesture_script();

const char *gesture_name(GestureKind kind);

}  // namespace host

#endif
