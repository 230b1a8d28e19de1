// The process-wide state, handle numbers, message delivery and small shared
// helpers.
#include "win32/state.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace w32 {

namespace {

void add_builtin_class(State &s, const char16_t *name, ClassKind kind) {
    auto window_class = std::make_unique<WindowClass>();
    window_class->name = name;
    window_class->style = CS_DBLCLKS;  // so that double clicks reach the controls of dialogs
    window_class->procedure = DefWindowProcW;
    window_class->kind = kind;
    s.classes.push_back(std::move(window_class));
}

// Builds the state without calling state() or new_handle(): the static in state() is still being
// initialised, and entering it again would be undefined. That is why the stock handle is taken
// from the counter by hand.
State *make_state() {
    State *s = new State;
    add_builtin_class(*s, u"Button", ClassKind::Button);
    add_builtin_class(*s, u"Static", ClassKind::Static);
    add_builtin_class(*s, u"Edit", ClassKind::Edit);
    s->stock_bitmap = make_handle<HBITMAP>(s->next_handle);
    s->next_handle += 4;
    // It gets a size but no pixels, which is how dc_pixels knows not to draw on it.
    Bitmap stock;
    stock.width = 1;
    stock.height = 1;
    s->bitmaps.emplace(key(s->stock_bitmap), std::move(stock));
    return s;
}

}  // namespace

State &state() {
    // Deliberately never destroyed: a library's static destructor may still
    // destroy its windows after this library's destructors would have run.
    static State *const instance = make_state();
    return *instance;
}

// DCs, bitmaps and brushes draw on this one counter, so a handle of one kind cannot match an
// object of another.
uintptr_t new_handle() {
    State &s = state();
    uintptr_t value = s.next_handle;
    s.next_handle += 4;  // aligned like a pointer, and never reused
    return value;
}

// The pointer lasts only while the window is registered. Look it up again after deliver, which may
// run code that destroys it.
Window *find_window(HWND handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    State &s = state();
    auto found = s.windows.find(key(handle));
    return found == s.windows.end() ? nullptr : found->second.get();
}

// Points at the stored context itself, so changes through it persist; erasing the DC ends its
// validity.
DeviceContext *find_dc(HDC handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    State &s = state();
    auto found = s.dcs.find(key(handle));
    return found == s.dcs.end() ? nullptr : &found->second;
}

// Calls the window's procedure directly and returns its answer. While logging is on, the entry is
// added before the call, so messages sent from inside the handler follow their cause in the log.
LRESULT deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State &s = state();
    Window *target = find_window(window);
    if (target == nullptr) {
        return 0;
    }
    WNDPROC procedure = target->procedure != nullptr ? target->procedure : DefWindowProcW;
    const bool logged = s.logging;
    // An index is kept rather than a reference, because nested deliveries append to the log.
    const std::size_t index = s.log.size();
    const unsigned generation = s.log_generation;
    if (logged) {
        s.log.push_back({window, message, wParam, lParam, 0});
    }
    // From here on `target` may be gone: the procedure can destroy any window.
    LRESULT result = procedure(window, message, wParam, lParam);
    // If the log generation changed during the call, this index may belong to another message, so
    // the result is dropped.
    if (logged && generation == s.log_generation && index < s.log.size()) {
        s.log[index].result = result;
    }
    return result;
}

// Negative means off. A countdown of 2 lets two calls pass, fails the third and then switches
// itself off at -1.
bool take_injected_failure(long &countdown) {
    if (countdown < 0) {
        return false;
    }
    if (countdown == 0) {
        countdown = -1;
        return true;
    }
    --countdown;
    return false;
}

// Pins out-of-range values to the nearest LONG instead of wrapping: 3000000000 becomes 2147483647.
LONG saturate(int64_t value) {
    return static_cast<LONG>(
        std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Adds up the positions of all ancestors: a child at (10, 10) in a top-level window at (100, 50)
// starts at (110, 60).
POINT client_origin(const Window &window) {
    POINT origin{window.rect.left, window.rect.top};
    if (const Window *parent = find_window(window.parent)) {
        const POINT above = client_origin(*parent);
        origin.x = saturate(int64_t{origin.x} + above.x);
        origin.y = saturate(int64_t{origin.y} + above.y);
    }
    return origin;
}

// Folds only A to Z; other characters must match exactly. `b` must not be null.
bool ascii_equal_ignoring_case(const std::u16string &a, LPCWSTR b) {
    auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        // Testing for the terminator first keeps a shorter `b` from being read past its end.
        if (b[i] == 0 || fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    // Fails when `b` goes on after `a` ends, so a mere prefix does not match.
    return b[i] == 0;
}

std::u16string from_wide(LPCWSTR text) {
    return text == nullptr ? std::u16string() : std::u16string(text);
}

}  // namespace w32
