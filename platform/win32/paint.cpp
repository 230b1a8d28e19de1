// The paint cycle: update rectangles, WM_PAINT, BeginPaint and EndPaint.
#include <algorithm>
#include <vector>

#include "win32/state.h"

using namespace w32;

namespace {

bool is_empty(const RECT &r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT intersect(const RECT &a, const RECT &b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Keeps one bounding rectangle, not a region: adding (50, 50, 60, 60) to (0, 0, 10, 10) gives (0,
// 0, 60, 60). A rectangle outside the window changes nothing, not even the erase flag.
void add_update(Window &window, const RECT &rect, bool erase) {
    RECT clipped = intersect(rect, RECT{0, 0, window.width(), window.height()});
    if (is_empty(clipped)) {
        return;
    }
    if (!window.has_update) {
        window.update = clipped;
        window.has_update = true;
    } else {
        window.update =
            RECT{std::min(window.update.left, clipped.left), std::min(window.update.top, clipped.top),
                 std::max(window.update.right, clipped.right), std::max(window.update.bottom, clipped.bottom)};
    }
    // Once asked for, erasing stays pending until BeginPaint, even if later calls do not ask for
    // it.
    window.erase_pending = window.erase_pending || erase;
}

void paint_tree(HWND window) {
    UpdateWindow(window);
    // Looked up afresh because the paint handler may have destroyed the window.
    const Window *painted = find_window(window);
    if (painted == nullptr) {
        return;
    }
    // Iterates over a copy, as handlers may add or remove children. A child destroyed meanwhile is
    // no longer found and is skipped.
    for (HWND child : std::vector<HWND>(painted->children)) {
        paint_tree(child);
    }
}

}  // namespace

namespace w32 {

void invalidate_all(Window &window, bool erase) {
    add_update(window, RECT{0, 0, window.width(), window.height()}, erase);
}

}  // namespace w32

extern "C" {

BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase) {
    Window *target = find_window(window);
    if (target == nullptr) {
        return FALSE;
    }
    add_update(*target, rect != nullptr ? *rect : RECT{0, 0, target->width(), target->height()}, erase != FALSE);
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    const Window *target = find_window(window);
    if (target == nullptr) {
        return FALSE;
    }
    // The update is not cleared here but in BeginPaint, so a handler that never calls that stays
    // due for painting. A hidden window keeps its update for later.
    if (target->has_update && IsWindowVisible(window) != FALSE) {
        deliver(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT *paint) {
    Window *target = find_window(window);
    if (target == nullptr || paint == nullptr) {
        return nullptr;
    }
    // Without a pending update the clip is empty, so drawing through this DC changes nothing.
    const RECT area = target->has_update ? target->update : RECT{0, 0, 0, 0};
    const bool erase = target->erase_pending;
    // Cleared before WM_ERASEBKGND is delivered, so anything invalidated during painting starts a
    // new update instead of being lost.
    target->has_update = false;
    target->erase_pending = false;

    DeviceContext context;
    context.kind = DcKind::Paint;
    context.window = window;
    context.has_clip = true;
    context.clip = area;
    HDC dc = add_dc(context);
    paint->hdc = dc;
    paint->rcPaint = area;
    paint->fErase = FALSE;
    if (erase) {
        // A zero answer means the background was not erased, and fErase passes that task to the
        // painter. The handler may destroy the window, so `target` is not used after this.
        paint->fErase = deliver(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0 ? TRUE : FALSE;
    }
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT *paint) {
    if (paint == nullptr) {
        return FALSE;
    }
    const DeviceContext *context = find_dc(paint->hdc);
    // Only a paint DC begun for this same window is ended; any other is left in place.
    if (context == nullptr || context->kind != DcKind::Paint || context->window != window) {
        return FALSE;
    }
    state().dcs.erase(key(paint->hdc));
    return TRUE;
}

}  // extern "C"

namespace w32test {

bool update_rect(HWND window, RECT *rect) {
    const Window *target = find_window(window);
    if (target == nullptr || !target->has_update) {
        return false;
    }
    if (rect != nullptr) {
        *rect = target->update;
    }
    return true;
}

void paint_pending() {
    // Makes a single pass over a copy of the list. A window invalidated after its turn waits for
    // the next call.
    for (HWND window : std::vector<HWND>(state().top_levels)) {
        paint_tree(window);
    }
}

}  // namespace w32test
