// The controller's state, its variable names, the slots that read and set
// single values, and the thin wrappers over the engine's operations.
#include "module/rvkrl_cont.h"

#include <stdio.h>
#include <string.h>

namespace {

// Indexed by ContVar, so the order has to match the enum: a swapped pair would make reads and
// writes go to the wrong variable without an error. On page 3 the VAR_SCR_X entry becomes
// "menu.pdta_SCR_X_3".
constexpr const char *kVarPrefix[VAR_COUNT] = {
    "menu.pdta_PD_SUP_", "menu.pdta_PD_MODE_", "menu.pdta_pageW_",  "menu.pdta_pageH_",  "menu.pdta_PD_X_",
    "menu.pdta_PD_Y_",   "menu.pdta_SCR_X_",   "menu.pdta_SCR_Y_",  "menu.pdta_SCR_DX_", "menu.pdta_SCR_DY_",
    "menu.pdta_SCR_IX_", "menu.pdta_SCR_IY_",  "menu.pdta_SCR_EX_", "menu.pdta_SCR_EY_",
};

constexpr int32_t kPointerLimit = 2047;

int32_t clamp_pointer(int32_t value) {
    return value < -kPointerLimit ? -kPointerLimit : value > kPointerLimit ? kPointerLimit : value;
}

// One page-size axis: the clip extent, else the whole extent, else the
// screen's; the screen's also when the page has no geometry.
int32_t page_extent(rt_status geometry_status, int32_t clip, int32_t whole, int32_t screen) {
    if (geometry_status != STATUS_OK) {
        return screen;
    }
    // Zero counts as not given: clip 0, whole 480 and screen 400 give 480, while a clip of 300
    // would win over both.
    return clip != 0 ? clip : whole != 0 ? whole : screen;
}

}  // namespace

CRVKRLCont::CRVKRLCont() = default;

// The screen size has to be stored before ResetState, which centres the pointer from it.
void CRVKRLCont::Attach(EngineHandle engine, int32_t screenWidth, int32_t screenHeight) {
    m_hEngine = engine;
    m_nScreenW = screenWidth;
    m_nScreenH = screenHeight;
    ResetState();
    InitVarNames();
}

// On a 240 x 400 screen the pointer goes to (120, 200). Zero in the step, page-size and
// pad-support fields means not established, so later calls read them from the content again.
void CRVKRLCont::ResetState() {
    m_nPtrX = m_nScreenW / 2;
    m_nPtrY = m_nScreenH / 2;
    m_nTouchMode = 0;
    m_nPendScrollX = 0;
    m_nPendScrollY = 0;
    m_nPageNo = 0;
    m_nStepX = 0;
    m_nStepY = 0;
    m_nPageW = 0;
    m_nPageH = 0;
    m_nPadSupport = 0;
    m_bOverPart = 0;
    m_nScrollState = 0;
    m_nEdgeStepsX = 0;
    m_nEdgeStepsY = 0;
}

void CRVKRLCont::InitVarNames() {
    for (int i = 0; i < VAR_COUNT; ++i) {
        const size_t length = strlen(kVarPrefix[i]);
        m_nPrefixLen[i] = static_cast<int32_t>(length);
        memcpy(m_szVarName[i], kVarPrefix[i], length);
        // Terminated here too, so that a name is a name before the first
        // renaming adds the page.
        m_szVarName[i][length] = '\0';
    }
}

// Only the names and the page number change here; the cached steps, page size and pad support keep
// their values until something clears them. The digits overwrite the old suffix at the stored
// prefix length, so repeated renaming does not pile up page numbers.
void CRVKRLCont::UpdateVarNames() {
    const int32_t page = GetCurrentPage();
    m_nPageNo = page + 1;
    char digits[8];
    snprintf(digits, sizeof digits, "%d", static_cast<int>(page));
    for (int i = 0; i < VAR_COUNT; ++i) {
        const int32_t length = m_nPrefixLen[i];
        snprintf(m_szVarName[i] + length, sizeof m_szVarName[i] - static_cast<size_t>(length), "%s", digits);
    }
}

// Fills just the axes that are still 0, and writes a variable only for those. A failed geometry
// read is not reported, since the screen size stands in for it. The returned status is an OR of
// codes: good for a test against STATUS_OK, not for telling which error occurred.
rt_status CRVKRLCont::EnsurePageSize() {
    if (m_nPageW != 0 && m_nPageH != 0) {
        return STATUS_OK;
    }
    PageGeometry geometry;
    const rt_status read = GetPageGeometry(-1, &geometry);
    rt_status status = STATUS_OK;
    if (m_nPageW == 0) {
        m_nPageW = page_extent(read, geometry.clip_w, static_cast<int32_t>(geometry.width), m_nScreenW);
        status |= WriteVar(VAR_PAGE_W, m_nPageW);
    }
    if (m_nPageH == 0) {
        m_nPageH = page_extent(read, geometry.clip_h, static_cast<int32_t>(geometry.height), m_nScreenH);
        status |= WriteVar(VAR_PAGE_H, m_nPageH);
    }
    return status;
}

// ---- Slots.

void CRVKRLCont::Reset() {
    ResetState();
    SetOrigin(0, 0);
    // The scroll mirrors the display origin; ResetState keeps it for the
    // start of play, which reads it back from the content.
    m_nScrollX = 0;
    m_nScrollY = 0;
}

rt_status CRVKRLCont::InitVariables() {
    if (GetCurrentPage() < 0) {
        return STATUS_OK;
    }
    // The names come first because the scroll reads below go through them; with old names they
    // would fetch another page's scroll.
    UpdateVarNames();
    m_nScrollX = GetScrollX();
    m_nScrollY = GetScrollY();
    SetOrigin(m_nScrollX, m_nScrollY);
    rt_status status = SetVar(kVramWidthVarName, m_nScreenW);
    if (status == STATUS_OK) {
        status = SetVar(kVramHeightVarName, m_nScreenH);
    }
    if (status == STATUS_OK) {
        status = EnsurePageSize();
    }
    if (status == STATUS_OK) {
        status = SetVar(kSkipVarName, 0);
    }
    // The engine advances only if all the writes above succeeded.
    return status != STATUS_OK ? status : RunStep(1);
}

int32_t CRVKRLCont::GetPageWidth() {
    // The status can be dropped: the size is stored in the field even when writing it to the
    // content fails.
    EnsurePageSize();
    return m_nPageW;
}

int32_t CRVKRLCont::GetPageHeight() {
    EnsurePageSize();
    return m_nPageH;
}

// Stored one higher than answered, so that 0 can mean unread: a variable of 5 is kept as 2 and
// answered as 1. A later change of the variable goes unseen while the cache holds.
int32_t CRVKRLCont::IsPadSupported() {
    if (m_nPadSupport == 0) {
        m_nPadSupport = ReadVar(VAR_PD_SUP) != 0 ? 2 : 1;
    }
    return m_nPadSupport - 1;
}

// Coordinates beyond the limit are cut, not refused: x = 3000 is stored as 2047.
void CRVKRLCont::SetPointer(int32_t x, int32_t y) {
    m_nPtrX = clamp_pointer(x);
    m_nPtrY = clamp_pointer(y);
}

void CRVKRLCont::SetTouchMode(int32_t mode) {
    m_nTouchMode = mode;
    // State 1 (an edge step not yet published) survives the touch that
    // follows the step; its arrows still have to be shown.
    if (mode == 0 || m_nScrollState != 1) {
        // Mode 0 clears any state, and mode 1 clears only state 2. auto_scroll relies on this when
        // it calls SetTouchMode(1) right after Scroll.
        m_nScrollState = 0;
    }
}

int32_t CRVKRLCont::GetPadX() {
    return ReadVar(VAR_PD_X);
}

int32_t CRVKRLCont::GetPadY() {
    return ReadVar(VAR_PD_Y);
}

int32_t CRVKRLCont::GetPadMode() {
    return ReadVar(VAR_PD_MODE);
}

void CRVKRLCont::Scroll(int32_t sx, int32_t sy) {
    // The step is read once and then kept, so a new value in the content has no effect until
    // m_nStepX is 0 again.
    if (m_nStepX == 0) {
        m_nStepX = GetScrollStepX();
        if (m_nStepX == 0) {
            WriteVar(VAR_SCR_DX, m_nDefStepX);  // tells the content; its status does not matter
            m_nStepX = m_nDefStepX;
        }
    }
    if (m_nStepY == 0) {
        m_nStepY = GetScrollStepY();
        if (m_nStepY == 0) {
            WriteVar(VAR_SCR_DY, m_nDefStepY);
            m_nStepY = m_nDefStepY;
        }
    }
    // Subtracted because the origin turns negative as the view moves right: sx = 1 with step 32
    // queues -32, and sx = -1 queues +32. Steps add up until applied; the sum is held to 32 bits
    // here, not to the page.
    m_nPendScrollX = Saturate(static_cast<int64_t>(m_nPendScrollX) - static_cast<int64_t>(sx) * m_nStepX);
    m_nPendScrollY = Saturate(static_cast<int64_t>(m_nPendScrollY) - static_cast<int64_t>(sy) * m_nStepY);
    m_nScrollState = 1;
    // Counts steps, not pixels, and keeps the sign of the direction.
    m_nEdgeStepsX = Saturate(static_cast<int64_t>(m_nEdgeStepsX) + sx);
    m_nEdgeStepsY = Saturate(static_cast<int64_t>(m_nEdgeStepsY) + sy);
}

// A step already in use stays; the default matters only when Scroll finds neither a kept step nor
// one in the content.
void CRVKRLCont::SetScrollStep(int32_t x, int32_t y) {
    m_nDefStepX = x;
    m_nDefStepY = y;
}

int32_t CRVKRLCont::GetScrollStepX() {
    return ReadVar(VAR_SCR_DX);
}

int32_t CRVKRLCont::GetScrollStepY() {
    return ReadVar(VAR_SCR_DY);
}

int32_t CRVKRLCont::GetScrollX() {
    return ReadVar(VAR_SCR_X);
}

int32_t CRVKRLCont::GetScrollY() {
    return ReadVar(VAR_SCR_Y);
}

// Origins run from 0 down to minus the part of the page that does not fit the screen. With a
// 480-wide page on a 240-wide screen, x = -300 becomes -240 and x = 10 becomes 0.
void CRVKRLCont::SetInitialScroll(int32_t x, int32_t y) {
    int64_t target_x = x;
    if (target_x > 0) {
        target_x = 0;
    } else {
        const int64_t range = static_cast<int64_t>(GetPageWidth()) - m_nScreenW;
        if (-target_x > range) {
            target_x = -range;
        }
    }
    int64_t target_y = y;
    if (target_y > 0) {
        target_y = 0;
    } else {
        const int64_t range = static_cast<int64_t>(GetPageHeight()) - m_nScreenH;
        if (-target_y > range) {
            target_y = -range;
        }
    }
    // Queues the distance from the scroll the content reports: target -240 with scroll -40 gives
    // -200. This is an assignment, so a scroll already queued is replaced.
    m_nPendScrollX = Saturate(target_x - GetScrollX());
    m_nPendScrollY = Saturate(target_y - GetScrollY());
}

int32_t CRVKRLCont::GetInitialScrollX() {
    return ReadVar(VAR_SCR_IX);
}

int32_t CRVKRLCont::GetInitialScrollY() {
    return ReadVar(VAR_SCR_IY);
}

void CRVKRLCont::SetSpare(int32_t value) {
    m_nSpare = value;
}

// ---- The engine.

rt_status CRVKRLCont::RunStep(int32_t amount) {
    return engine_advance(m_hEngine, amount);
}

int32_t CRVKRLCont::GetFocusedPart(int32_t page) {
    return engine_focused_part(m_hEngine, page, 0);
}

rt_status CRVKRLCont::FocusPart(int32_t page, int32_t id) {
    return engine_focus_part(m_hEngine, page, 0, id);
}

int32_t CRVKRLCont::HitTest(int32_t page, uint32_t kinds, int32_t x, int32_t y, int32_t nearest) {
    return engine_hit_test(m_hEngine, page, kinds, x, y, nearest);
}

// Callers take a negative answer as no current page and test for it before using the index.
int32_t CRVKRLCont::GetCurrentPage() {
    return engine_current_page(m_hEngine);
}

// Leaves m_nScrollX and m_nScrollY alone; the caller has to set them to the same values, as Reset
// and InitVariables do.
void CRVKRLCont::SetOrigin(int32_t x, int32_t y) {
    engine_set_origin(m_hEngine, x, y);
}

rt_status CRVKRLCont::GetDisplay(ImageRec *image) {
    // Without a graphics context the engine copies nothing: a zeroed record
    // then reads as origin (0, 0), not as whatever the stack held.
    *image = ImageRec{};
    return engine_get_display(m_hEngine, image);
}

rt_status CRVKRLCont::GetPartRect(int32_t page, int32_t id, PartRect *rect) {
    *rect = PartRect{};
    return engine_get_part_rect(m_hEngine, page, id, rect);
}

rt_status CRVKRLCont::SetPartRect(int32_t page, int32_t id, const PartRect *rect) {
    return engine_set_part_rect(m_hEngine, page, id, rect);
}

int32_t CRVKRLCont::GetVar(const char *name) {
    // The engine gets the length without the terminator, ahead of the name itself.
    return engine_get_variable(m_hEngine, static_cast<uint32_t>(strlen(name)), name);
}

rt_status CRVKRLCont::SetVar(const char *name, int32_t value) {
    return engine_set_variable(m_hEngine, static_cast<uint32_t>(strlen(name)), name, value);
}

rt_status CRVKRLCont::GetPageGeometry(int32_t page, PageGeometry *geometry) {
    // A page whose values stop early fills only part of the record.
    *geometry = PageGeometry{};
    // Fields left at zero make page_extent fall through to its next choice.
    return engine_get_page_geometry(m_hEngine, page, geometry);
}
