// Replays a gesture script into the emulation dialog's touch pad through the
// window system's test interface, as a user's hand would: presses, releases
// and moves arrive as mouse input at pad points, and the window system's
// clock moves on by the script's tick length from one tick to the next, so
// double clicks and held touches are timed as the script says.
//
// The host calls inject_next_tick once per tick, before the module's
// pre-step, so the pre-step of a tick sees that tick's input and time.
#ifndef HOST_INJECTOR_H
#define HOST_INJECTOR_H

#include <cstdint>
#include <vector>

#include "host/gesture_script.h"
#include "win32/win32_types.h"

namespace host {

// The pad's control id in the emulation dialog.
constexpr int kPadControlId = 192;
// The window system's clock at tick 0; any value away from 0 serves, since
// the module treats a time of 0 as "not yet".
constexpr DWORD kStartMilliseconds = 100000;

// The pad control of the first top-level window that has one, or null.
HWND find_pad_window();

struct InjectedTick {
    uint32_t tick = 0;
    DWORD clock = 0;                // GetTickCount during the tick
    std::vector<Gesture> gestures;  // delivered at this tick, in order
    // Mouse messages no window received (a hidden or disabled pad, or none).
    int undelivered = 0;
};

class Injector {
public:
    // Sets the window system's clock to `start_ms`. The script is copied.
    Injector(const GestureScript &script, HWND pad, DWORD start_ms = kStartMilliseconds);

    // Moves the clock on by one tick length (not before tick 0), then
    // delivers the tick's gestures. Ticks past the script's end deliver
    // nothing but still move the clock.
    InjectedTick inject_next_tick();

    uint32_t next_tick() const { return tick_; }
    bool finished() const { return tick_ >= script_.tick_count; }
    const GestureScript &script() const { return script_; }
    // Where the script has put the pointer, and whether the button is down.
    int x() const { return x_; }
    int y() const { return y_; }
    bool button_down() const { return down_; }

private:
    int deliver(const Gesture &gesture);

    GestureScript script_;
    HWND pad_;
    std::size_t next_gesture_ = 0;
    uint32_t tick_ = 0;
    int x_ = kPadWidth / 2;
    int y_ = kPadHeight / 2;
    bool down_ = false;
};

}  // namespace host

#endif
