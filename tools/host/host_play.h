// Playing a package: the host's main loop. It makes the host window and
// the engine, loads the package and the touch-pad module, attaches the
// module and replays the gesture script tick by tick:
//
//   extInitialize, hostWindow written, extCreateWindow, extAttachEngine
//   (240 x 400), engine_start, extStartPlay; then per tick the script's
//   input into the pad (and extReleaseTouch when the button came up),
//   extPreStep, the engine step by the script's tick length, a frame,
//   extPostStep with the step's status; then extStopPlay, engine_stop,
//   extDestroyWindow, extFinalize, the module unloaded, the engine
//   unloaded and destroyed, the host window destroyed.
//
// The host window answers the module's "SELECT" by posting the handset's
// select key to the engine. Frames go to the output folder every n-th tick,
// the contact sheet and the tick log beside them.
#ifndef HOST_HOST_PLAY_H
#define HOST_HOST_PLAY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/gesture_script.h"
#include "host/options.h"

namespace host {

// Exit statuses of the host program (1 and 2 are the script's and the
// command line's).
constexpr int kExitPackage = 3;  // the package cannot be read or played
constexpr int kExitModule = 4;   // the module cannot be loaded or attached
constexpr int kExitRun = 5;      // a step failed, output could not be written, or something was left behind

// What is left when a run is over; all zero after a good run.
struct Leftovers {
    std::size_t windows = 0;
    std::size_t dcs = 0;
    std::size_t gdi_objects = 0;
    std::size_t runtime_blocks = 0;
    bool any() const { return windows + dcs + gdi_objects + runtime_blocks != 0; }
};

struct PlayOutcome {
    int exit_status = 0;
    uint32_t ticks = 0;         // ticks run
    uint32_t frames = 0;        // frame files written
    uint32_t failed_ticks = 0;  // ticks with a failing status
    uint32_t selects = 0;       // "SELECT" keys posted to the engine
    std::string frames_folder;
    std::string sheet_path;  // empty when no sheet was asked for
    std::string log_path;
    Leftovers left;
};

// Plays the package; says what went wrong on `err` and where the output went
// on `out` (progress too, on long runs, when `out` is a terminal).
PlayOutcome play_package(const HostOptions &options, const GestureScript &script, std::FILE *out, std::FILE *err);

}  // namespace host

#endif
