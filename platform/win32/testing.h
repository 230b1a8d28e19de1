// The test side of the window system stand-in: drive it like a user, inspect
// it like a debugger. Lives in the same shared library as win32.h, so it sees
// the windows of every library in the process.
#ifndef PLATFORM_WIN32_TESTING_H
#define PLATFORM_WIN32_TESTING_H

#include <cstddef>
#include <string>
#include <vector>

#include "win32/win32.h"

namespace w32test {

// Destroys every window (with the usual messages), deletes every DC and GDI
// object, releases the capture, frees the cursor and puts it at (0, 0), clears
// every record and injected failure, turns the message log and debug echo off
// and goes back to the real clock. Registered classes and registered message
// numbers stay, as the libraries that hold them expect.
W32_API void reset();

// ---------------------------------------------------------------------------
// Mouse input, delivered as the platform delivers it. (x, y) is a point in the
// client coordinates of `window`; it becomes a screen point, which the cursor
// clip rectangle confines; the cursor moves there. The message then goes to
// the capture holder if there is one, otherwise to `window`, or past it to
// the nearest ancestor when it lets the mouse pass through (a group box, a
// "Static" without SS_NOTIFY). A hidden or disabled receiver (or one with a
// hidden or disabled ancestor) gets nothing. lParam carries the point in the
// receiver's client coordinates as two 16-bit halves; wParam has MK_LBUTTON
// while the left button is down (after a press, not after a release).
//
// Each call delivers one message and answers the window that received it, or
// null when none did.

W32_API HWND mouse_move(HWND window, int x, int y);
// WM_LBUTTONDOWN, or WM_LBUTTONDBLCLK when the receiver's class has CS_DBLCLKS
// and the previous press went to the same receiver less than
// kDoubleClickMilliseconds earlier (by GetTickCount) within
// kDoubleClickDistance pixels on each axis. The press after a double click
// starts afresh.
W32_API HWND mouse_down(HWND window, int x, int y);
W32_API HWND mouse_up(HWND window, int x, int y);
// Press, release, press, release at one point: the second press arrives as a
// double click where the class asks for it.
W32_API void double_click(HWND window, int x, int y);

constexpr DWORD kDoubleClickMilliseconds = 500;
constexpr int kDoubleClickDistance = 2;

W32_API POINT cursor_pos();
// True with the rectangle given to ClipCursor while the cursor is confined.
W32_API bool cursor_clip(RECT *rect);

// ---------------------------------------------------------------------------
// Message log: every delivery to a window procedure (sends, notifications,
// mouse input) while logging is on, in order of delivery.

struct LoggedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;  // 0 until the procedure has returned
};

W32_API void log_messages(bool on);
W32_API std::vector<LoggedMessage> logged_messages();
// The logged deliveries to one window (also after it was destroyed).
W32_API std::vector<LoggedMessage> messages_to(HWND window);
W32_API void clear_logged_messages();

// ---------------------------------------------------------------------------
// Message boxes and debug lines

struct MessageBoxRecord {
    HWND owner;
    std::u16string text;
    std::u16string caption;  // empty for a null caption
    UINT type;
};

W32_API std::vector<MessageBoxRecord> message_boxes();
// Each OutputDebugStringA call is one entry, as given (trailing newline kept).
W32_API std::vector<std::string> debug_lines();
W32_API void echo_debug_output(bool on);

// ---------------------------------------------------------------------------
// The clock behind GetTickCount

// Stops the real clock: GetTickCount answers `ticks` until advanced or set again.
W32_API void set_tick_count(DWORD ticks);
// Moves the test clock forward, wrapping at 2^32 (starts it at 0 if unset).
W32_API void advance_ticks(DWORD milliseconds);
W32_API void use_real_clock();

// ---------------------------------------------------------------------------
// Injected failures: the next `skip` calls succeed, the one after fails (as an
// out-of-memory failure would), then calls succeed again.

W32_API void fail_window_creation(unsigned skip = 0);
W32_API void fail_dib_section(unsigned skip = 0);

// ---------------------------------------------------------------------------
// Inspection

// Live top-level windows in creation order.
W32_API std::vector<HWND> top_level_windows();
// Live windows of every kind.
W32_API std::size_t window_count();
W32_API std::size_t dc_count();          // DCs not yet released or deleted (the screen DC counts per GetDC)
W32_API std::size_t gdi_object_count();  // bitmaps and brushes not yet deleted (stock objects excluded)

// The pixels of a window's surface, rows top-down, each 0x00RRGGBB.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    DWORD at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
W32_API Surface window_surface(HWND window);
// True with the update rectangle while part of the window awaits painting.
W32_API bool update_rect(HWND window, RECT *rect);
// What a message loop would do: WM_PAINT to every visible window with
// something to paint, parents before children, top-level windows in creation
// order.
W32_API void paint_pending();

}  // namespace w32test

#endif
