// Playing a package: the host's main loop. It opens a host session
// (host_session.h: the host window, the engine with the package, the
// module attached) and only then the output folder, replays the gesture
// script into the pad tick by tick, and writes a frame every n-th tick, the
// contact sheet and the tick log; at the end it counts what was left
// behind.
#ifndef HOST_HOST_PLAY_H
#define HOST_HOST_PLAY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/gesture_script.h"
#include "host/host_session.h"
#include "host/options.h"

namespace host {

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
    // The files written whole; empty for one not asked for or not written.
    std::string sheet_path;
    std::string log_path;
    Leftovers left;
};

// Plays the package; says what went wrong on `err` and where the output went
// on `out` (progress too, on long runs, when `out` is a terminal).
PlayOutcome play_package(const HostOptions &options, const GestureScript &script, std::FILE *out, std::FILE *err);

}  // namespace host

#endif
