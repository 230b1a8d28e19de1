// Mouse capture, cursor clipping and the injection of mouse input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "win32/state.h"

using namespace w32;

namespace {

// std::clamp requires low <= high, so an inverted range is collapsed onto low. For an empty clip
// with left = right = 5, high is 4 and the result is 5.
LONG clamp_to(int64_t value, int64_t low, int64_t high) {
    return static_cast<LONG>(std::clamp(value, low, std::max(low, high)));
}

// Right and bottom are exclusive; an empty rectangle pins the cursor to its
// top-left corner.
POINT confine(POINT point) {
    const State &s = state();
    if (!s.clip_on) {
        return point;
    }
    // Widened before subtracting so that an edge at the lowest LONG cannot overflow. A right edge
    // of 100 allows x up to 99.
    return POINT{clamp_to(point.x, s.clip.left, int64_t{s.clip.right} - 1),
                 clamp_to(point.y, s.clip.top, int64_t{s.clip.bottom} - 1)};
}

// A frame, or a label that does not ask for the mouse, is not hit: the
// platform hands the mouse to what lies beneath, the parent.
bool passes_mouse_through(const Window &window) {
    switch (window.window_class->kind) {
        case ClassKind::Button:
            return (window.style & BS_TYPEMASK) == BS_GROUPBOX;
        case ClassKind::Static:
            return (window.style & SS_NOTIFY) == 0;
        default:
            return false;
    }
}

// The window that receives the mouse at a point of `window` when nothing holds
// the capture; null when input would be refused.
HWND mouse_receiver(HWND window) {
    const Window *target = find_window(window);
    // Climbs until a window takes the mouse. A window without a parent ends the climb even if its
    // kind would pass the mouse on.
    while (target != nullptr && target->parent != nullptr && passes_mouse_through(*target)) {
        target = find_window(target->parent);
    }
    if (target == nullptr || IsWindowVisible(target->handle) == FALSE) {
        return nullptr;
    }
    // One disabled ancestor is enough to refuse input for everything inside it.
    for (const Window *w = target; w != nullptr; w = find_window(w->parent)) {
        if ((w->style & WS_DISABLED) != 0) {
            return nullptr;
        }
    }
    return target->handle;
}

enum class MouseAction { Move, Press, Release };

// Decides between a single and a double press and updates the remembered press. The receiver must
// exist, which inject has already checked.
UINT press_message(HWND receiver, POINT screen) {
    State &s = state();
    const Window *target = find_window(receiver);
    const DWORD now = GetTickCount();
    const LastPress &last = s.last_press;
    // Unsigned 32-bit difference: a pair of presses across the tick count's
    // wrap-around still pairs.
    const bool pairs = last.valid && last.window == receiver &&
                       static_cast<DWORD>(now - last.ticks) < w32test::kDoubleClickMilliseconds &&
                       std::abs(int64_t{screen.x} - last.screen.x) <= w32test::kDoubleClickDistance &&
                       std::abs(int64_t{screen.y} - last.screen.y) <= w32test::kDoubleClickDistance;
    if (pairs && (target->window_class->style & CS_DBLCLKS) != 0) {
        // Forgetting the press stops a third quick click from pairing with the second; it arrives
        // as a plain WM_LBUTTONDOWN.
        s.last_press = LastPress{};
        return WM_LBUTTONDBLCLK;
    }
    s.last_press = LastPress{true, receiver, now, screen};
    return WM_LBUTTONDOWN;
}

// Takes client coordinates of the named window, goes through screen coordinates and delivers in
// those of the receiver. With the window at (100, 50), point (10, 10) is screen (110, 60); a
// capture holder at (20, 20) gets (90, 40).
HWND inject(HWND window, int x, int y, MouseAction action) {
    State &s = state();
    const Window *named = find_window(window);
    if (named == nullptr) {
        return nullptr;
    }
    POINT origin = client_origin(*named);
    POINT screen = confine(POINT{saturate(int64_t{origin.x} + x), saturate(int64_t{origin.y} + y)});
    // Cursor and button state change before a receiver is sought, so they hold even when nobody
    // gets the message.
    s.cursor = screen;
    if (action == MouseAction::Press) {
        s.left_button_down = true;
    } else if (action == MouseAction::Release) {
        s.left_button_down = false;
    }

    // A capture holder gets the mouse without the visibility and disabled checks that
    // mouse_receiver makes.
    HWND receiver = s.capture != nullptr ? s.capture : mouse_receiver(window);
    const Window *target = find_window(receiver);
    if (target == nullptr) {
        return nullptr;
    }
    UINT message = WM_MOUSEMOVE;
    if (action == MouseAction::Press) {
        message = press_message(receiver, screen);
    } else if (action == MouseAction::Release) {
        message = WM_LBUTTONUP;
    }
    POINT receiver_origin = client_origin(*target);
    const LONG cx = saturate(int64_t{screen.x} - receiver_origin.x);
    const LONG cy = saturate(int64_t{screen.y} - receiver_origin.y);
    // The button state is already updated, so a press carries MK_LBUTTON and a release does not.
    const WPARAM keys = s.left_button_down ? MK_LBUTTON : 0;
    // Each coordinate keeps its low 16 bits, so a point left of the receiver survives as a signed
    // word: -5 is sent as 0xFFFB.
    deliver(receiver, message, keys,
            MAKELPARAM(static_cast<WORD>(static_cast<uint32_t>(cx)), static_cast<WORD>(static_cast<uint32_t>(cy))));
    return receiver;
}

}  // namespace

extern "C" {

HWND SetCapture(HWND window) {
    State &s = state();
    // Null is refused like an unknown window and leaves the capture alone; ReleaseCapture is the
    // way to give it up.
    if (find_window(window) == nullptr) {
        return nullptr;
    }
    HWND previous = s.capture;
    if (previous == window) {
        return previous;
    }
    // Set before the old holder is told, so its handler already sees the new holder through
    // GetCapture.
    s.capture = window;
    if (previous != nullptr) {
        deliver(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
    return previous;
}

BOOL ReleaseCapture(void) {
    State &s = state();
    HWND previous = s.capture;
    // Cleared before the message goes out. A handler that calls ReleaseCapture again finds no
    // holder, so the notice is not sent twice.
    s.capture = nullptr;
    if (previous != nullptr) {
        deliver(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture(void) {
    return state().capture;
}

BOOL ClipCursor(const RECT *rect) {
    State &s = state();
    s.clip_on = rect != nullptr;
    if (rect != nullptr) {
        s.clip = *rect;
        // The cursor moves into the new area at once, but no mouse message is sent for it.
        s.cursor = confine(s.cursor);
    }
    return TRUE;
}

}  // extern "C"

namespace w32test {

HWND mouse_move(HWND window, int x, int y) {
    return inject(window, x, y, MouseAction::Move);
}

HWND mouse_down(HWND window, int x, int y) {
    return inject(window, x, y, MouseAction::Press);
}

HWND mouse_up(HWND window, int x, int y) {
    return inject(window, x, y, MouseAction::Release);
}

// A receiver whose class has CS_DBLCLKS normally sees down, up, double click, up. If a recent
// press nearby is still remembered, the first press pairs with that one instead and the second is
// a plain press.
void double_click(HWND window, int x, int y) {
    mouse_down(window, x, y);
    mouse_up(window, x, y);
    mouse_down(window, x, y);
    mouse_up(window, x, y);
}

POINT cursor_pos() {
    return state().cursor;
}

bool cursor_clip(RECT *rect) {
    const State &s = state();
    // The rectangle is written only while clipping is on; otherwise the caller's value is left
    // untouched.
    if (s.clip_on && rect != nullptr) {
        *rect = s.clip;
    }
    return s.clip_on;
}

}  // namespace w32test
