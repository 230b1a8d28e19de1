// The start of play, the work before each engine step (publishing, pad
// support, "SELECT", motion, edge scrolling) and after it (tracking).
#include "module/play_ops.h"

#include <stdio.h>

#include "module/ext_app.h"
#include "module/ext_operations.h"
#include "module/registered_messages.h"
#include "module/resources.h"
#include "win32/win32.h"

int g_bTracking = 0;
int g_nCurX = 0;
int g_nCurY = 0;
DWORD g_dwTouchStart = 0;
DWORD g_dwLastScroll = 0;

namespace {

constexpr char16_t kSelectKey[] = u"SELECT";

// The pointer stays this far inside the screen's edges.
constexpr int kMarginX = 10;
constexpr int kMarginY = 40;
// The pad is 120 pixels high and the screen 400: vertical motion counts twice.
constexpr int kVerticalGain = 2;
// Auto-scroll starts within this many pixels of a margin.
constexpr int kEdgeZone = 5;
// Bounds of a pointer snapped to the focus: the handset's 240 x 400 screen.
constexpr int kSnapMaxX = 239;
constexpr int kSnapMinY = 40;
constexpr int kSnapMaxY = 359;

int32_t widen(rt_status status) {
    return static_cast<int16_t>(status);
}

// The host may attach any screen size and the pad may gather any motion, so
// positions and bounds are worked out in 64 bits and stored saturated.
int saturate(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
}

int clamp_margin(int64_t value, int64_t low, int64_t high) {
    return saturate(value > high ? high : value < low ? low : value);
}

// The pad support of the current page, read under the name of the page
// that is current now (the controller's names may still carry the last).
int32_t current_pad_support(CRVKRLCont &cont) {
    const int32_t page = cont.GetCurrentPage();
    if (page < 0) {
        return 0;
    }
    char name[100];
    snprintf(name, sizeof name, "menu.pdta_PD_SUP_%d", static_cast<int>(page));
    return cont.GetVar(name);
}

void move_pointer(CRVKRLCont &cont, int dx, int dy) {
    const int64_t scaled_dy = static_cast<int64_t>(dy) * kVerticalGain;
    const int x =
        clamp_margin(static_cast<int64_t>(g_nCurX) + dx, kMarginX, static_cast<int64_t>(cont.ScreenWidth()) - kMarginX);
    g_nCurX = x;
    const int y = clamp_margin(static_cast<int64_t>(g_nCurY) + scaled_dy, kMarginY,
                               static_cast<int64_t>(cont.ScreenHeight()) - kMarginY);
    g_nCurY = y;
    cont.SetTouchMode(1);
    if (g_bTracking) {
        cont.SetPointer(x, y);
    } else {
        // The first motion of a tracking period puts the pointer on the
        // focused part; without one, the pointer waits for the next motion.
        int snapped_x = 0;
        int snapped_y = 0;
        if (SnapToFocus(&snapped_x, &snapped_y) == STATUS_OK) {
            char line[96];
            snprintf(line, sizeof line, "currentX=%d currentY=%d x=%d y=%d\n", g_nCurX, g_nCurY, snapped_x, snapped_y);
            OutputDebugStringA(line);
            g_nCurX = snapped_x;
            g_nCurY = snapped_y;
            cont.SetPointer(snapped_x, snapped_y);
        }
    }
    g_bTracking = 1;
}

// One edge step at most per call, horizontal before vertical, while the
// pointer is held in an edge zone.
void auto_scroll(CRVKRLCont &cont, bool touching) {
    const DWORD now = GetTickCount();
    if (!g_bTracking || !touching) {
        g_dwTouchStart = now;
        g_dwLastScroll = 0;
        return;
    }
    if (static_cast<DWORD>(now - g_dwTouchStart) < kAutoScrollDelay ||
        (g_dwLastScroll != 0 && static_cast<DWORD>(now - g_dwLastScroll) < kAutoScrollInterval)) {
        return;
    }
    g_dwLastScroll = now;
    const int64_t x = g_nCurX;
    const int64_t y = g_nCurY;
    const int64_t width = cont.ScreenWidth();
    const int64_t height = cont.ScreenHeight();
    if (x + kEdgeZone > width - kMarginX) {
        cont.Scroll(1, 0);
    } else if (x - kEdgeZone < kMarginX) {
        cont.Scroll(-1, 0);
    } else if (y + kEdgeZone > height - kMarginY) {
        cont.Scroll(0, 1);
    } else if (y - kEdgeZone < kMarginY) {
        cont.Scroll(0, -1);
    } else {
        return;  // outside the zones; the step's time still counts
    }
    cont.SetTouchMode(1);
}

}  // namespace

void EndTracking() {
    g_bTracking = 0;
    // The delay of the first auto-scroll step counts from here, not from
    // the last untouched step of an earlier play.
    g_dwTouchStart = GetTickCount();
    g_dwLastScroll = 0;
}

rt_status SnapToFocus(int *x, int *y) {
    CRVKRLCont &cont = theApp.m_cont;
    const int32_t focused = cont.GetFocusedPart(-1);
    if (focused == 0) {
        return STATUS_NOT_FOUND;
    }
    PartRect rect;
    if (cont.GetPartRect(-1, focused, &rect) != STATUS_OK) {
        return STATUS_NOT_FOUND;
    }
    ImageRec display;
    const rt_status status = cont.GetDisplay(&display);
    if (status != STATUS_OK) {
        return status;
    }
    const PartBox box = part_box(rect);
    int64_t centre_x = box.x + display.origin_x + (box.width >> 1);
    int64_t centre_y = box.y + display.origin_y + (box.height >> 1);
    centre_x = centre_x < 0 ? 0 : centre_x > kSnapMaxX ? kSnapMaxX : centre_x;
    centre_y = centre_y < kSnapMinY ? kSnapMinY : centre_y > kSnapMaxY ? kSnapMaxY : centre_y;
    if (x != nullptr) {
        *x = static_cast<int>(centre_x);
    }
    if (y != nullptr) {
        *y = static_cast<int>(centre_y);
    }
    return STATUS_OK;
}

const char *GetSkipVarName() {
    return kSkipVarName;
}

extern "C" {

int32_t extStartPlay(void) {
    CModuleStateSwitch state(&ModuleState());
    CRVKRLCont &cont = theApp.m_cont;
    EndTracking();
    if (CDlgTouchPad *dialog = theApp.LiveDialog()) {
        dialog->EnableFocusIdEdit(FALSE);
        int dx = 0;
        int dy = 0;
        dialog->TakeMovement(dx, dy);  // motion from before the start is dropped
    }
    cont.InitVariables();  // content without the variables reads zeros
    cont.ResetState();
    g_nCurX = cont.PointerX();
    g_nCurY = cont.PointerY();
    cont.SetScrollStep(kDefaultScrollStep, kDefaultScrollStep);
    const int32_t initial_x = cont.GetInitialScrollX();
    const int32_t initial_y = cont.GetInitialScrollY();
    cont.SetInitialScroll(initial_x, initial_y);
    cont.SetVar(GetSkipVarName(), 0);
    return 0;
}

int32_t extPreStep(void) {
    CModuleStateSwitch state(&ModuleState());
    CRVKRLCont &cont = theApp.m_cont;
    // The content sees, during this step, what the previous step produced.
    const rt_status status = cont.Flush();
    const int32_t support = current_pad_support(cont);
    // Without a window the dialog counts as untouched, without select or motion.
    CDlgTouchPad *dialog = theApp.LiveDialog();
    if (support != 0 && dialog != nullptr && !dialog->IsWindowEnabled()) {
        dialog->EnableWindow(TRUE);
        dialog->ShowWindow(SW_SHOWNORMAL);
    }
    if (dialog != nullptr && dialog->IsSelectPending()) {
        // Motion waits in the dialog for the next step; the touch timer is
        // left as it is. The host answers the key inside the send and may
        // close the emulation there (and open it again): the flag is cleared
        // on whatever dialog is live afterwards.
        SendMessageW(g_extModuleDesc.hostWindow, g_nMsgExtDll_Key, reinterpret_cast<WPARAM>(kSelectKey), 0);
        if (CDlgTouchPad *live = theApp.LiveDialog()) {
            live->ClearSelect();
        }
        return widen(status);
    }
    int dx = 0;
    int dy = 0;
    if (dialog != nullptr) {
        dialog->TakeMovement(dx, dy);
    }
    if (dx != 0 || dy != 0) {
        // This calls out (the engine, the debugger output); the dialog is
        // read again after it.
        move_pointer(cont, dx, dy);
        dialog = theApp.LiveDialog();
    }
    auto_scroll(cont, dialog != nullptr && dialog->IsTouching());
    return widen(status);
}

int32_t extPostStep(int16_t stepStatus) {
    CModuleStateSwitch state(&ModuleState());
    CRVKRLCont &cont = theApp.m_cont;
    if (stepStatus != 0 || cont.GetCurrentPage() < 0) {
        return stepStatus;
    }
    return widen(cont.TrackPage());
}

}  // extern "C"
