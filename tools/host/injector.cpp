/*
 * Turns the script's gestures into mouse input on the pad. inject_next_tick() moves the clock,
 * walks one cursor through the gesture list and gives each due gesture to deliver(), which tracks
 * the pointer and button and counts the messages that found no window.
 */
#include "host/injector.h"

#include "win32/testing.h"
#include "win32/win32.h"

namespace host {

HWND find_pad_window() {
    for (HWND window : w32test::top_level_windows()) {
        if (HWND pad = GetDlgItem(window, kPadControlId)) {
            return pad;
        }
    }
    return nullptr;
}

Injector::Injector(const GestureScript &script, HWND pad, DWORD start_ms) : script_(script), pad_(pad) {
    w32test::set_tick_count(start_ms);
}

InjectedTick Injector::inject_next_tick() {
    if (tick_ > 0) {
        w32test::advance_ticks(script_.tick_ms);
    }
    InjectedTick injected;
    injected.tick = tick_;
    injected.clock = GetTickCount();
    // Gestures must be sorted by tick: the cursor moves only on an exact match, so one whose tick
    // has passed would hold back all that follow.
    while (next_gesture_ < script_.gestures.size() && script_.gestures[next_gesture_].tick == tick_) {
        const Gesture &gesture = script_.gestures[next_gesture_++];
        injected.undelivered += deliver(gesture);
        injected.gestures.push_back(gesture);
    }
    ++tick_;
    return injected;
}

namespace {

int missed(HWND receiver) {
    return receiver == nullptr ? 1 : 0;
}

}  // namespace

// Answers the number of the gesture's messages that reached no window.
int Injector::deliver(const Gesture &g) {
    // Position and button follow the script even when no window receives the message.
    x_ = g.x;
    y_ = g.y;
    switch (g.kind) {
        case GestureKind::Move:
            return missed(w32test::mouse_move(pad_, g.x, g.y));
        case GestureKind::Press:
            down_ = true;
            return missed(w32test::mouse_down(pad_, g.x, g.y));
        case GestureKind::Release:
            down_ = false;
            return missed(w32test::mouse_up(pad_, g.x, g.y));
        case GestureKind::DoubleClick:
            // At one clock time, so the second press is a double click.
            down_ = true;
            return missed(w32test::mouse_down(pad_, g.x, g.y)) + missed(w32test::mouse_up(pad_, g.x, g.y)) +
                   missed(w32test::mouse_down(pad_, g.x, g.y));
    }
    return 0;
}

}  // namespace host
