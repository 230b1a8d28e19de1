// Internal: the one process-wide state of the window system stand-in and the
// helpers its parts share. Not installed, not exported.
#ifndef PLATFORM_WIN32_STATE_H
#define PLATFORM_WIN32_STATE_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/testing.h"
#include "win32/win32.h"

namespace w32 {

enum class ClassKind { Custom, Button, Static, Edit };

struct WindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    ClassKind kind = ClassKind::Custom;
};

struct Window {
    HWND handle = nullptr;
    const WindowClass *window_class = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;  // children only
    HWND owner = nullptr;   // top-level windows only
    int id = 0;
    RECT rect{};  // children: parent client coordinates; top-level: screen
    std::u16string text;
    WNDPROC procedure = nullptr;
    LONG_PTR user_data = 0;
    std::vector<HWND> children;  // creation order
    bool destroying = false;

    bool has_update = false;  // `update` is meaningful
    bool erase_pending = false;
    RECT update{};

    // The 32-bpp surface, top-down, 0x00RRGGBB; sized to the client area on
    // first use and dropped when the size changes.
    std::vector<DWORD> pixels;
    int surface_width = 0;
    int surface_height = 0;

    int width() const { return rect.right - rect.left; }
    int height() const { return rect.bottom - rect.top; }
};

struct Bitmap {
    std::unique_ptr<uint8_t[]> bits;
    int width = 0;
    int height = 0;
    int bpp = 32;
    int stride = 0;
    bool top_down = true;
    HDC selected_into = nullptr;
};

struct Brush {
    COLORREF colour = 0;
};

enum class DcKind { Screen, Window, Paint, Memory };

struct DeviceContext {
    DcKind kind = DcKind::Screen;
    HWND window = nullptr;     // Window and Paint DCs
    HBITMAP bitmap = nullptr;  // Memory DCs: the selected bitmap (the stock one at first)
    bool has_clip = false;
    RECT clip{};  // target coordinates
    int stretch_mode = COLORONCOLOR;
};

// The press a second press may pair with to make a double click.
struct LastPress {
    bool valid = false;
    HWND window = nullptr;
    DWORD ticks = 0;
    POINT screen{};
};

struct State {
    uintptr_t next_handle = 0x1000;

    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<HWND> top_levels;  // creation order
    std::vector<std::unique_ptr<WindowClass>> classes;

    std::unordered_map<uintptr_t, DeviceContext> dcs;
    std::unordered_map<uintptr_t, Bitmap> bitmaps;
    std::unordered_map<uintptr_t, Brush> brushes;
    HBITMAP stock_bitmap = nullptr;

    std::vector<std::u16string> registered_messages;  // number = REGISTERED_MESSAGE_FIRST + index

    HWND capture = nullptr;
    bool clip_on = false;
    RECT clip{};
    POINT cursor{};
    bool left_button_down = false;
    LastPress last_press;

    bool fake_clock = false;
    DWORD fake_ticks = 0;

    bool logging = false;
    std::vector<w32test::LoggedMessage> log;
    unsigned log_generation = 0;  // changes when the log is cleared under a running delivery
    std::vector<w32test::MessageBoxRecord> message_boxes;
    std::vector<std::string> debug_lines;
    bool echo_debug = false;

    // Injected failures: -1 none, else the number of calls that still succeed.
    long fail_window_in = -1;
    long fail_dib_in = -1;
};

// Built on first use and never destroyed, so that libraries may use the layer
// from their static constructors and destructors in any order.
State &state();

uintptr_t new_handle();
template <typename Handle>
uintptr_t key(Handle handle) {
    return reinterpret_cast<uintptr_t>(handle);
}
template <typename Handle>
Handle make_handle(uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

// Null for a dead or foreign handle. The pointer is valid only until the next
// message is delivered: a handler may destroy any window.
Window *find_window(HWND handle);
DeviceContext *find_dc(HDC handle);

// Calls the window's procedure and logs the delivery; 0 for a dead handle.
LRESULT deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Counts down an injected failure; true when this call must fail.
bool take_injected_failure(long &countdown);

// The value, held to the LONG range.
LONG saturate(int64_t value);

// Screen position of the window's client origin.
POINT client_origin(const Window &window);

bool ascii_equal_ignoring_case(const std::u16string &a, LPCWSTR b);
std::u16string from_wide(LPCWSTR text);  // null reads as empty

// Invalidates the whole client area (painting code).
void invalidate_all(Window &window, bool erase);
// Registers a new DC (GDI code).
HDC add_dc(const DeviceContext &context);
// Sizes the window's surface to its client area, cleared when it is new;
// false when that would pass the surface limit (GDI code).
bool ensure_surface(Window &window);
// Drops every DC and GDI object except the stock ones (GDI code).
void reset_gdi();

}  // namespace w32

#endif
