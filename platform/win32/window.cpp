// Window classes, creation and destruction, the default procedure, window
// words, text, relations, geometry, visibility and enabled state.
#include <algorithm>
#include <cstdint>

#include "win32/state.h"

using namespace w32;

namespace {

// Keeps window classes and windows in the tables behind state() and implements the calls that
// create, query, change and destroy them. Handles are resolved through find_window, and a handle
// that is no longer in the table makes a call answer its failure value. A class has to be
// registered before a window can name it, and names match without regard to ASCII case. Creation
// and destruction deliver messages whose handlers may change or destroy windows, so records are
// looked up again afterwards instead of being held across a delivery. A new window is linked
// before its first message, and a dying one is unlinked after its last.
const WindowClass *find_class(LPCWSTR name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto &window_class : state().classes) {
        if (ascii_equal_ignoring_case(window_class->name, name)) {
            return window_class.get();
        }
    }
    return nullptr;
}

// Negative sizes count as 0; edges that would pass the LONG range stop at it.
RECT make_rect(int x, int y, int width, int height) {
    // The sum is formed in 64 bits, so it cannot overflow before it is clamped: x = 2147483637
    // with width 100 gives right = 2147483647. A width of -5 at x = 10 gives right = 10, an empty
    // rectangle.
    return RECT{x, y, saturate(int64_t{x} + std::max(width, 0)), saturate(int64_t{y} + std::max(height, 0))};
}

// Adds (direction 1) or takes away (-1) the window's client origin.
BOOL shift_point(HWND window, LPPOINT point, int direction) {
    const Window *target = find_window(window);
    if (target == nullptr || point == nullptr) {
        return FALSE;
    }
    const POINT origin = client_origin(*target);
    // With an origin of 100, x = 10 becomes 110 for direction 1 and -90 for direction -1. The two
    // directions undo each other unless a result was clamped.
    point->x = saturate(int64_t{point->x} + direction * int64_t{origin.x});
    point->y = saturate(int64_t{point->y} + direction * int64_t{origin.y});
    return TRUE;
}

// Sets or clears a style bit; answers whether it was set.
bool set_style_bit(Window &window, DWORD bit, bool on) {
    const bool was_on = (window.style & bit) != 0;
    window.style = on ? (window.style | bit) : (window.style & ~bit);
    return was_on;
}

// Removes every link to the window held here before the record itself goes. A handle that is
// already gone is ignored.
void unlink(HWND handle) {
    State &s = state();
    Window *window = find_window(handle);
    if (window == nullptr) {
        return;
    }
    if (Window *parent = find_window(window->parent)) {
        auto &siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
    }
    // Finds nothing for a child window, which is listed under its parent instead; the erase then
    // removes an empty range.
    s.top_levels.erase(std::remove(s.top_levels.begin(), s.top_levels.end(), handle), s.top_levels.end());
    if (s.capture == handle) {
        s.capture = nullptr;  // taken again during its own destruction: nobody is left to tell
    }
    if (s.last_press.window == handle) {
        s.last_press = LastPress{};
    }
    // Comes last because `window`, read above for its parent, points at the record this entry
    // holds.
    s.windows.erase(key(handle));
}

// The first window of `candidates` that still lives and is not being destroyed.
HWND first_destroyable(const std::vector<HWND> &candidates, HWND owner) {
    for (HWND candidate : candidates) {
        const Window *window = find_window(candidate);
        // Skipping windows already marked lets the loops in DestroyWindow end even when a handler
        // deeper in the call chain is still destroying one of the candidates. A null owner accepts
        // any candidate, which suits a child list.
        if (window != nullptr && !window->destroying && (owner == nullptr || window->owner == owner)) {
            return candidate;
        }
    }
    return nullptr;
}

LRESULT default_text(Window &window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            window.text = from_wide(reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        case WM_GETTEXT: {
            auto *buffer = reinterpret_cast<LPWSTR>(lParam);
            // A size of 0 must be refused here, since wParam - 1 below would wrap to a huge count.
            if (buffer == nullptr || wParam == 0) {
                return 0;
            }
            // One place is kept for the terminator: a text of 5 units and a buffer of 4 copies 3,
            // writes the zero at index 3 and answers 3.
            std::size_t count = std::min<std::size_t>(window.text.size(), wParam - 1);
            std::copy_n(window.text.data(), count, buffer);
            buffer[count] = 0;
            return static_cast<LRESULT>(count);
        }
        // The terminator is not counted, so a caller needs a buffer one unit larger than this
        // answer to get the whole text.
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(window.text.size());
        default:
            return 0;
    }
}

}  // namespace

extern "C" {

// Answers the number of classes after the addition, or 0 when the name is missing, empty or
// already taken, or there is no procedure.
ATOM RegisterClassW(const WNDCLASSW *wndClass) {
    if (wndClass == nullptr || wndClass->lpszClassName == nullptr || wndClass->lpszClassName[0] == 0 ||
        wndClass->lpfnWndProc == nullptr || find_class(wndClass->lpszClassName) != nullptr) {
        return 0;
    }
    State &s = state();
    // ATOM has 16 bits: a 65536th class would make the answer narrow to 0, which means failure.
    if (s.classes.size() >= 0xFFFF) {
        return 0;
    }
    auto window_class = std::make_unique<WindowClass>();
    window_class->name = wndClass->lpszClassName;
    window_class->style = wndClass->style;
    window_class->procedure = wndClass->lpfnWndProc;
    window_class->instance = wndClass->hInstance;
    s.classes.push_back(std::move(window_class));
    return static_cast<ATOM>(s.classes.size());
}

// The instance is ignored; the name alone selects the class, and only one of kind Custom can be
// removed.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    State &s = state();
    const WindowClass *window_class = find_class(className);
    if (window_class == nullptr || window_class->kind != ClassKind::Custom) {
        return FALSE;
    }
    // Windows hold a plain pointer to their class record, so removing a class still in use would
    // leave them pointing at freed memory.
    for (const auto &entry : s.windows) {
        if (entry.second->window_class == window_class) {
            return FALSE;
        }
    }
    // The list holds owning pointers, so erasing shifts only those; the other class records keep
    // their addresses and their windows stay valid.
    s.classes.erase(
        std::find_if(s.classes.begin(), s.classes.end(), [&](const auto &c) { return c.get() == window_class; }));
    return TRUE;
}

// Gives the name as it was registered, which may differ in case from the one passed at creation. A
// name too long for the buffer is cut and still terminated.
int GetClassNameW(HWND window, LPWSTR buffer, int bufferChars) {
    const Window *target = find_window(window);
    if (target == nullptr || buffer == nullptr || bufferChars <= 0) {
        return 0;
    }
    const std::u16string &name = target->window_class->name;
    std::size_t count = std::min<std::size_t>(name.size(), static_cast<std::size_t>(bufferChars) - 1);
    std::copy_n(name.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}

// Checks everything that can be refused first, then links the record, then asks the window's own
// procedure through WM_NCCREATE and WM_CREATE. With WS_CHILD, `parent` becomes the parent and
// `menu` the id; otherwise `parent`, which may be null, becomes the owner.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void *param) {
    State &s = state();
    const WindowClass *window_class = find_class(className);
    if (window_class == nullptr) {
        return nullptr;
    }
    Window *parent_window = nullptr;
    if (parent != nullptr) {
        parent_window = find_window(parent);
        // A window attached to a parent that is already past its cleanup loops, for instance from
        // a WM_NCDESTROY handler, would outlive it.
        if (parent_window == nullptr || parent_window->destroying) {
            return nullptr;
        }
    }
    const bool child = (style & WS_CHILD) != 0;
    if (child && parent_window == nullptr) {
        return nullptr;
    }
    // Placed before the record is made or linked, so a failure here leaves nothing to undo.
    if (take_injected_failure(s.fail_window_in)) {
        return nullptr;
    }

    auto window = std::make_unique<Window>();
    HWND handle = make_handle<HWND>(new_handle());
    window->handle = handle;
    window->window_class = window_class;
    window->style = style;
    window->ex_style = exStyle;
    window->rect = make_rect(x, y, width, height);
    window->text = from_wide(windowName);
    window->procedure = window_class->procedure;
    if (child) {
        window->parent = parent;
        window->id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
        parent_window->children.push_back(handle);
    } else {
        // The owner link makes DestroyWindow take this window down together with its owner,
        // although it is not in the owner's child list.
        window->owner = parent;
        s.top_levels.push_back(handle);
    }
    // The handle has to be findable before the first delivery, because handlers use it in calls of
    // their own. `window` is empty after the move.
    s.windows.emplace(key(handle), std::move(window));

    // Carries the arguments as the caller gave them, so a negative width appears here although the
    // stored rectangle has it as 0. It lives on this stack frame, and handlers must not keep its
    // address.
    CREATESTRUCTW create{param, instance, menu, parent, x, y, width, height, style, windowName, className, exStyle};
    // The middle test skips WM_CREATE when the WM_NCCREATE handler destroyed the window but still
    // answered non-zero. DestroyWindow then just answers FALSE for the missing handle.
    if (deliver(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == FALSE || find_window(handle) == nullptr ||
        deliver(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    Window *created = find_window(handle);
    if (created == nullptr) {
        return nullptr;  // its own handlers destroyed it
    }
    // Reads the style from the record, not the argument, since a handler may have shown or hidden
    // the window meanwhile.
    if ((created->style & WS_VISIBLE) != 0) {
        invalidate_all(*created, true);
    }
    return handle;
}

// Takes down owned windows first, then gives up the capture, sends WM_DESTROY, destroys the
// children, sends WM_NCDESTROY and unlinks the record.
BOOL DestroyWindow(HWND window) {
    State &s = state();
    Window *target = find_window(window);
    if (target == nullptr || target->destroying) {
        return FALSE;
    }
    // Set before any delivery, so a handler that calls DestroyWindow on this same window gets
    // FALSE instead of starting a second teardown.
    target->destroying = true;
    // Only this call unlinks `window`, so it stays findable until the end;
    // everything else may change under each delivery and is looked up afresh.
    while (HWND owned = first_destroyable(std::vector<HWND>(s.top_levels), window)) {
        DestroyWindow(owned);
    }
    if (s.capture == window) {
        // Cleared before the message goes out, so the handler already finds the capture released.
        s.capture = nullptr;
        deliver(window, WM_CAPTURECHANGED, 0, 0);
    }
    deliver(window, WM_DESTROY, 0, 0);
    for (;;) {
        const Window *self = find_window(window);
        // The child list is read anew on each pass, because destroying one child can run handlers
        // that destroy its siblings.
        HWND child = self == nullptr ? nullptr : first_destroyable(std::vector<HWND>(self->children), nullptr);
        if (child == nullptr) {
            break;
        }
        DestroyWindow(child);
    }
    deliver(window, WM_NCDESTROY, 0, 0);
    unlink(window);
    return TRUE;
}

// Still TRUE inside the WM_DESTROY and WM_NCDESTROY handlers; it turns FALSE once the record is
// unlinked.
BOOL IsWindow(HWND window) {
    return find_window(window) != nullptr ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return deliver(window, message, wParam, lParam);
}

// Runs the given procedure directly, whatever the window's current one is. A subclassing procedure
// uses this to pass a message on to the procedure that SetWindowLongPtrW returned when it was
// replaced.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure == nullptr ? 0 : procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window *target = find_window(window);
    if (target == nullptr) {
        return 0;
    }
    switch (message) {
        // CreateWindowExW takes 0 as a refusal, so a procedure that leaves this message to the
        // default must get TRUE here.
        case WM_NCCREATE:
            return TRUE;
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            return default_text(*target, message, wParam, lParam);
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            if (BeginPaint(window, &paint) != nullptr) {
                EndPaint(window, &paint);
            }
            return 0;
        }
        default:
            return 0;
    }
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    const Window *target = find_window(window);
    if (target == nullptr) {
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(target->procedure);
        case GWLP_ID:
            return target->id;
        case GWLP_USERDATA:
            return target->user_data;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(target->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(target->ex_style);
        // An unknown index answers 0, the same as a word that holds 0.
        default:
            return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    Window *target = find_window(window);
    if (target == nullptr) {
        return 0;
    }
    // Read before the write, as the answer is the old value. For GWLP_WNDPROC the caller needs it
    // to chain to the former procedure.
    LONG_PTR previous = GetWindowLongPtrW(window, index);
    switch (index) {
        case GWLP_WNDPROC:
            target->procedure = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_ID:
            target->id = static_cast<int>(value);
            break;
        case GWLP_USERDATA:
            target->user_data = value;
            break;
        case GWL_STYLE:
            // Changes only the stored bits. Turning WS_VISIBLE on this way marks nothing for
            // repainting, while ShowWindow does.
            target->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            target->ex_style = static_cast<DWORD>(value);
            break;
        default:
            return 0;
    }
    return previous;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (find_window(window) == nullptr) {
        return FALSE;
    }
    // Goes through the window's procedure rather than writing the record, so a class or subclass
    // can handle the text itself.
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int bufferChars) {
    if (buffer == nullptr || bufferChars <= 0) {
        return 0;
    }
    // Leaves a valid empty string even when the procedure does not handle WM_GETTEXT.
    buffer[0] = 0;
    return static_cast<int>(
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(bufferChars), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

// Answers the parent of a child and the owner of a top-level window, or null when there is
// neither.
HWND GetParent(HWND window) {
    const Window *target = find_window(window);
    if (target == nullptr) {
        return nullptr;
    }
    return target->parent != nullptr ? target->parent : target->owner;
}

// Searches direct children only, in the order they were linked; when ids repeat, the earliest
// child wins.
HWND GetDlgItem(HWND dialog, int id) {
    const Window *target = find_window(dialog);
    if (target == nullptr) {
        return nullptr;
    }
    for (HWND child : target->children) {
        const Window *control = find_window(child);
        if (control != nullptr && control->id == id) {
            return child;
        }
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    const Window *target = find_window(window);
    return target == nullptr ? 0 : target->id;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    const Window *target = find_window(window);
    if (target == nullptr || rect == nullptr) {
        return FALSE;
    }
    // The size is the same as that of the client rectangle; only the origin differs, here the
    // client origin and there 0, 0.
    POINT origin = client_origin(*target);
    *rect = make_rect(origin.x, origin.y, target->width(), target->height());
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    const Window *target = find_window(window);
    if (target == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{0, 0, target->width(), target->height()};
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    return shift_point(window, point, 1);
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
    return shift_point(window, point, -1);
}

// The insert-after window is ignored. Each NO flag replaces the matching arguments with the
// present values, so one path serves moving, sizing or both.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    Window *target = find_window(window);
    if (target == nullptr) {
        return FALSE;
    }
    if ((flags & SWP_NOMOVE) != 0) {
        x = target->rect.left;
        y = target->rect.top;
    }
    if ((flags & SWP_NOSIZE) != 0) {
        width = target->width();
        height = target->height();
    }
    const int old_width = target->width();
    const int old_height = target->height();
    target->rect = make_rect(x, y, width, height);
    // Compares the sizes after clamping: asking for width -5 on a window of width 0 is no change.
    // A pure move keeps the surface and its pending update.
    if (target->width() != old_width || target->height() != old_height) {
        target->pixels.clear();
        target->surface_width = 0;
        target->surface_height = 0;
        // The old update area belonged to the old size. A hidden window is left with none until
        // ShowWindow marks it whole.
        target->has_update = false;
        if ((target->style & WS_VISIBLE) != 0) {
            invalidate_all(*target, true);
        }
    }
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    Window *target = find_window(window);
    if (target == nullptr || (command != SW_HIDE && command != SW_SHOW && command != SW_SHOWNORMAL)) {
        // An unknown command changes nothing and answers the current state of the window's own
        // bit.
        return target != nullptr && (target->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    }
    const bool was_visible = set_style_bit(*target, WS_VISIBLE, command != SW_HIDE);
    // Only a change from hidden to shown asks for repainting; showing a visible window again costs
    // nothing.
    if (!was_visible && command != SW_HIDE) {
        invalidate_all(*target, true);
    }
    return was_visible ? TRUE : FALSE;
}

// A window counts as visible only when it and each ancestor have WS_VISIBLE. The walk follows
// parents, so a hidden owner does not matter.
BOOL IsWindowVisible(HWND window) {
    for (const Window *target = find_window(window); target != nullptr; target = find_window(target->parent)) {
        if ((target->style & WS_VISIBLE) == 0) {
            return FALSE;
        }
        if (target->parent == nullptr) {
            return TRUE;
        }
    }
    return FALSE;
}

// Answers whether the window was disabled before: disabling an enabled window gives FALSE, and
// doing it a second time gives TRUE.
BOOL EnableWindow(HWND window, BOOL enable) {
    Window *target = find_window(window);
    return target != nullptr && set_style_bit(*target, WS_DISABLED, enable == FALSE) ? TRUE : FALSE;
}

// Looks at the window's own bit only; unlike IsWindowVisible it does not consult the ancestors.
BOOL IsWindowEnabled(HWND window) {
    const Window *target = find_window(window);
    return target != nullptr && (target->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

}  // extern "C"
