// The touch-pad controller: the bridge between the emulated pad and the
// content playing in the host's engine instance.
//
// It keeps the emulated pointer, the page scroll and the touch mode, and once
// per engine step publishes them to the content: as integer content
// variables (per page, named after the page index), as the content's own
// cursor and arrow parts moved to the pointer, and as the engine's display
// origin. After the step it follows page changes and focus. It reaches the
// engine only through the handle given to Attach, passed first to every
// engine operation, and with the page argument -1 (the current page) unless
// said otherwise.
//
// Content opts in per page: a page whose "menu.pdta_PD_SUP_<page>" reads 0
// gets no pointer. Content without the cursor and arrow parts still runs;
// only the variables and the scroll are kept then. A variable that cannot
// be read (no such variable, no script engine, no name table) reads as 0.
//
// Statuses are the runtime's 16-bit codes.
#ifndef MODULE_RVKRL_CONT_H
#define MODULE_RVKRL_CONT_H

#include <stdint.h>

#include "runtime.h"

// The per-page variables, in name-table order; the full name is the prefix
// followed by the 0-based page index in decimal.
enum ContVar {
    VAR_PD_SUP,   // "menu.pdta_PD_SUP_": 0 = this page gets no pointer
    VAR_PD_MODE,  // touch mode
    VAR_PAGE_W,   // page size, written once established
    VAR_PAGE_H,
    VAR_PD_X,  // pointer, screen coordinates
    VAR_PD_Y,
    VAR_SCR_X,  // page scroll (the display origin)
    VAR_SCR_Y,
    VAR_SCR_DX,  // edge-scroll step
    VAR_SCR_DY,
    VAR_SCR_IX,  // initial scroll target, read at the start of play
    VAR_SCR_IY,
    VAR_SCR_EX,  // edge-scroll steps since the previous publishing
    VAR_SCR_EY,
    VAR_COUNT
};

// Page-independent variables.
constexpr char kVramWidthVarName[] = "menu.i_vramW";
constexpr char kVramHeightVarName[] = "menu.i_vramH";
constexpr char kSkipVarName[] = "menu.i_skip";

// The content's pointer parts, pointer set 0. The id of a part in set s is
// the id here + s; set s is active while the touch mode is s + 1.
constexpr int32_t PART_ID_CURSOR_HOVER = 3501;  // over a focusable part
constexpr int32_t PART_ID_CURSOR = 3511;        // elsewhere
constexpr int32_t PART_ID_ARROW_LEFT = 3531;    // the origin's x grew
constexpr int32_t PART_ID_ARROW_RIGHT = 3541;   // x shrank
constexpr int32_t PART_ID_ARROW_UP = 3551;      // y grew
constexpr int32_t PART_ID_ARROW_DOWN = 3561;    // y shrank
// Origin x of a hidden part.
constexpr int32_t PART_HIDDEN_X = -100;

// The box the pointer and the view work with: the hit box of a kind-3 part,
// else its box; page coordinates.
struct PartBox {
    int64_t x;
    int64_t y;
    int64_t width;
    int64_t height;
};
PartBox part_box(const PartRect &rect);

// The name buffers: the longest prefix (18), up to 7 digits and the end.
constexpr int kVarNameSize = 28;

class CRVKRLCont {
public:
    // Every field starts at 0 and every name empty: the controller works the
    // same wherever it lives, not only in zeroed static storage.
    CRVKRLCont();

    // ---- The dispatch table, in slot order. The class's own code calls
    // GetPageWidth and GetPageHeight through it.

    // ResetState, display origin (0, 0), and the scroll with it.
    virtual void Reset();
    // Start of play: names for the current page, its scroll, the screen and
    // page sizes, "menu.i_skip" 0, then one engine advance of 1. The first
    // failing status; 0 without a current page.
    virtual rt_status InitVariables();
    virtual int32_t GetPageWidth();  // established on first use
    virtual int32_t GetPageHeight();
    // 1 when the page's PD_SUP is non-zero, else 0; read once per page.
    virtual int32_t IsPadSupported();
    // Each coordinate kept within -2047 .. 2047.
    virtual void SetPointer(int32_t x, int32_t y);
    // 0 = not touching, 1 = touching. Ends the arrows' stay after an edge
    // step unless that step is still to be published.
    virtual void SetTouchMode(int32_t mode);
    virtual int32_t GetPadX();
    virtual int32_t GetPadY();
    virtual int32_t GetPadMode();
    // Queues one edge-scroll step; sx and sy are -1, 0 or 1, and 1 moves the
    // view toward the right (bottom) edge, the origin more negative.
    virtual void Scroll(int32_t sx, int32_t sy);
    // The step used where the content gives none.
    virtual void SetScrollStep(int32_t x, int32_t y);
    virtual int32_t GetScrollStepX();
    virtual int32_t GetScrollStepY();
    virtual int32_t GetScrollX();
    virtual int32_t GetScrollY();
    // Queues a scroll that brings the origin to (x, y), clamped to the page.
    virtual void SetInitialScroll(int32_t x, int32_t y);
    virtual int32_t GetInitialScrollX();
    virtual int32_t GetInitialScrollY();
    virtual void SetSpare(int32_t value);

    // ---- Life and steps.

    // Keeps the handle and the screen size, resets the state and the names.
    void Attach(EngineHandle engine, int32_t screenWidth, int32_t screenHeight);
    // Pointer to the screen centre; touch mode, pending scroll, page, steps
    // in use, page size and the caches cleared. Keeps the scroll and the
    // default steps.
    void ResetState();
    void InitVarNames();
    // Renames the variables after the current page.
    void UpdateVarNames();
    // The page size from the page's geometry (the screen size where it has
    // none), written to pageW / pageH; the OR of the write statuses.
    rt_status EnsurePageSize();
    // Moves the part's origin to the pointer (show) or hides it; a part that
    // cannot be read is no error (0). `page` is 1-based, -1 the current.
    rt_status PlacePart(int32_t id, int show, int32_t page);
    rt_status PlaceCursorParts(int set, int show, int over, int32_t page);
    rt_status HideAllParts(int32_t page);
    // Before the step: applies the pending scroll, publishes touch mode and
    // pointer, places the parts, counts the edge steps. Answers the status of
    // the edge-step writes; an earlier failure only ends the work early.
    rt_status Flush();
    // After the step: follows a page change, moves the focus to the part
    // under the pointer while touching, or queues a scroll that keeps the
    // focused part in view.
    rt_status TrackPage();

    // ---- The engine, through the attached handle.

    rt_status RunStep(int32_t amount);
    int32_t GetFocusedPart(int32_t page);
    rt_status FocusPart(int32_t page, int32_t id);
    int32_t HitTest(int32_t page, uint32_t kinds, int32_t x, int32_t y, int32_t nearest);
    int32_t GetCurrentPage();
    void SetOrigin(int32_t x, int32_t y);
    // The out-records are zeroed before each call.
    rt_status GetDisplay(ImageRec *image);
    rt_status GetPartRect(int32_t page, int32_t id, PartRect *rect);
    rt_status SetPartRect(int32_t page, int32_t id, const PartRect *rect);
    int32_t GetVar(const char *name);
    rt_status SetVar(const char *name, int32_t value);
    rt_status GetPageGeometry(int32_t page, PageGeometry *geometry);

    // ---- Read-only views for the play-time operations.

    int32_t ScreenWidth() const { return m_nScreenW; }
    int32_t ScreenHeight() const { return m_nScreenH; }
    int32_t PointerX() const { return m_nPtrX; }
    int32_t PointerY() const { return m_nPtrY; }
    int32_t TouchMode() const { return m_nTouchMode; }
    // The current full name of a per-page variable.
    const char *VarName(ContVar var) const { return m_szVarName[var]; }

private:
    // Sums of content values and screen positions are taken in 64 bits and
    // stored saturated, so that no content value can wrap them.
    static int32_t Saturate(int64_t value) {
        return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    }
    int32_t ReadVar(ContVar var) { return GetVar(m_szVarName[var]); }
    rt_status WriteVar(ContVar var, int32_t value) { return SetVar(m_szVarName[var], value); }
    rt_status PlaceArrows(int set, uint32_t shown);
    rt_status KeepFocusVisible();

    EngineHandle m_hEngine = nullptr;
    int32_t m_nScreenW = 0;
    int32_t m_nScreenH = 0;
    int32_t m_nSpare = 0;  // kept, read by nobody
    int32_t m_nTouchMode = 0;
    int32_t m_nPtrX = 0;  // screen coordinates
    int32_t m_nPtrY = 0;
    int32_t m_nPendScrollX = 0;  // added to the origin by the next Flush
    int32_t m_nPendScrollY = 0;
    int32_t m_nDefStepX = 0;
    int32_t m_nDefStepY = 0;
    int32_t m_nStepX = 0;  // 0 = not read from the content yet
    int32_t m_nStepY = 0;
    int32_t m_nPageNo = 0;  // page index + 1 as last seen; 0 = none
    // The page scroll, equal to the display origin: 0 at the page's left or
    // top edge, negative when scrolled.
    int32_t m_nScrollX = 0;
    int32_t m_nScrollY = 0;
    int32_t m_nPageW = 0;  // 0 = not established yet
    int32_t m_nPageH = 0;
    int32_t m_nPadSupport = 0;  // 0 unknown, 1 no, 2 yes
    uint8_t m_bOverPart = 0;    // the pointer is over a focusable part
    // 0 normal; 1 an edge step is queued; 2 the arrows of that step are
    // placed and stay until the state is cleared.
    uint8_t m_nScrollState = 0;
    int32_t m_nEdgeStepsX = 0;
    int32_t m_nEdgeStepsY = 0;
    int32_t m_nPrefixLen[VAR_COUNT] = {};
    char m_szVarName[VAR_COUNT][kVarNameSize] = {};
};

#endif
