// The controller's work around each engine step: the pointer parts, the
// publishing before the step (Flush) and the tracking after it (TrackPage).
#include "module/rvkrl_cont.h"

namespace {

// Directions of the origin's move in one Flush, one bit per arrow part.
constexpr uint32_t kOriginXGrew = 0x1;    // PART_ID_ARROW_LEFT
constexpr uint32_t kOriginXShrank = 0x2;  // PART_ID_ARROW_RIGHT
constexpr uint32_t kOriginYGrew = 0x4;    // PART_ID_ARROW_UP
constexpr uint32_t kOriginYShrank = 0x8;  // PART_ID_ARROW_DOWN

struct Arrow {
    int32_t id;
    uint32_t direction;
};
constexpr Arrow kArrows[] = {
    {PART_ID_ARROW_LEFT, kOriginXGrew},
    {PART_ID_ARROW_RIGHT, kOriginXShrank},
    {PART_ID_ARROW_UP, kOriginYGrew},
    {PART_ID_ARROW_DOWN, kOriginYShrank},
};

// Hit-test kinds of the parts the pointer hovers: widgets of 5 or 8 rows.
constexpr uint32_t kHoverKinds = ENGINE_PARTS_5_ROWS | ENGINE_PARTS_8_ROWS;
// Rows of the screen kept clear of a focused part at the top and bottom.
constexpr int32_t kFocusMargin = 40;

// One axis of a pending scroll applied to the origin: never past the page's
// leading edge (0), nor past its trailing edge (screen - page, which is
// positive for a page smaller than the screen).
int64_t clamp_origin(int64_t origin, int32_t screen, int32_t page) {
    if (origin > 0) {
        return 0;
    }
    const int64_t trailing = static_cast<int64_t>(screen) - page;
    return origin < trailing ? trailing : origin;
}

}  // namespace

PartBox part_box(const PartRect &rect) {
    const bool hit = rect.kind == 3;
    return hit ? PartBox{rect.hit_x, rect.hit_y, rect.hit_width, rect.hit_height}
               : PartBox{rect.x, rect.y, rect.width, rect.height};
}

rt_status CRVKRLCont::PlacePart(int32_t id, int show, int32_t page) {
    PartRect rect;
    if (GetPartRect(page, id, &rect) != STATUS_OK) {
        return STATUS_OK;  // content without this part still runs
    }
    // The part's box moves with its origin; its hit box stays.
    const int64_t origin_x = show ? static_cast<int64_t>(m_nPtrX) - m_nScrollX : PART_HIDDEN_X;
    rect.x = Saturate(rect.x + (origin_x - rect.origin_x));
    rect.origin_x = Saturate(origin_x);
    if (show) {
        const int64_t origin_y = static_cast<int64_t>(m_nPtrY) - m_nScrollY;
        rect.y = Saturate(rect.y + (origin_y - rect.origin_y));
        rect.origin_y = Saturate(origin_y);
    }
    return SetPartRect(page, id, &rect);
}

rt_status CRVKRLCont::PlaceCursorParts(int set, int show, int over, int32_t page) {
    rt_status status = PlacePart(PART_ID_CURSOR_HOVER + set, over ? show : 0, page);
    status |= PlacePart(PART_ID_CURSOR + set, over ? 0 : show, page);
    return status;
}

rt_status CRVKRLCont::PlaceArrows(int set, uint32_t shown) {
    for (const Arrow &arrow : kArrows) {
        const rt_status status = PlacePart(arrow.id + set, (shown & arrow.direction) != 0, -1);
        if (status != STATUS_OK) {
            return status;
        }
    }
    return STATUS_OK;
}

rt_status CRVKRLCont::HideAllParts(int32_t page) {
    constexpr int set = 0;  // the one pointer set
    rt_status status = PlaceCursorParts(set, 0, 0, page);
    for (size_t i = 0; status == STATUS_OK && i < sizeof kArrows / sizeof kArrows[0]; ++i) {
        status = PlacePart(kArrows[i].id + set, 0, page);
    }
    return status;
}

rt_status CRVKRLCont::Flush() {
    constexpr int set = 0;
    uint32_t directions = 0;
    // Steps that fail end the publishing early; the edge steps at the end
    // are counted in any case.
    do {
        if (m_nPendScrollX != 0 || m_nPendScrollY != 0) {
            ImageRec display;
            if (GetDisplay(&display) != STATUS_OK) {
                break;
            }
            const int64_t wanted_x = static_cast<int64_t>(display.origin_x) + m_nPendScrollX;
            m_nPendScrollX = 0;
            m_nScrollX = Saturate(clamp_origin(wanted_x, m_nScreenW, GetPageWidth()));
            const int64_t wanted_y = static_cast<int64_t>(display.origin_y) + m_nPendScrollY;
            m_nPendScrollY = 0;
            m_nScrollY = Saturate(clamp_origin(wanted_y, m_nScreenH, GetPageHeight()));
            if (m_nScrollX != display.origin_x || m_nScrollY != display.origin_y) {
                SetOrigin(m_nScrollX, m_nScrollY);
                if (WriteVar(VAR_SCR_X, m_nScrollX) != STATUS_OK || WriteVar(VAR_SCR_Y, m_nScrollY) != STATUS_OK) {
                    break;
                }
                directions |= m_nScrollX < display.origin_x ? kOriginXShrank : 0;
                directions |= m_nScrollX > display.origin_x ? kOriginXGrew : 0;
                directions |= m_nScrollY < display.origin_y ? kOriginYShrank : 0;
                directions |= m_nScrollY > display.origin_y ? kOriginYGrew : 0;
            }
        }

        const int32_t published_mode = GetPadMode();
        if (ReadVar(VAR_PD_SUP) == 0) {
            m_nTouchMode = 0;
            m_nScrollState = 0;
        }
        if (published_mode != m_nTouchMode && WriteVar(VAR_PD_MODE, m_nTouchMode) != STATUS_OK) {
            break;
        }
        if (GetPadX() != m_nPtrX && WriteVar(VAR_PD_X, m_nPtrX) != STATUS_OK) {
            break;
        }
        if (GetPadY() != m_nPtrY && WriteVar(VAR_PD_Y, m_nPtrY) != STATUS_OK) {
            break;
        }

        if (m_nScrollState >= 2) {
            // The arrows of the last edge step stay until the state clears.
        } else if (directions != 0) {
            if (PlaceCursorParts(set, 0, 0, -1) != STATUS_OK) {
                break;
            }
            if (PlaceArrows(set, m_nTouchMode == set + 1 ? directions : 0) != STATUS_OK) {
                break;
            }
            if (m_nScrollState != 0) {
                m_nScrollState = 2;
            }
        } else if (m_nTouchMode != 0) {
            if (PlaceCursorParts(set, m_nTouchMode == set + 1, m_bOverPart, -1) != STATUS_OK ||
                PlaceArrows(set, 0) != STATUS_OK) {
                break;
            }
        } else {
            if (PlaceCursorParts(set, 0, 0, -1) != STATUS_OK || PlaceArrows(set, 0) != STATUS_OK) {
                break;
            }
        }
    } while (false);

    // The names keep the page of the last renaming; only TrackPage renames.
    m_nPageNo = GetCurrentPage() + 1;
    rt_status status = WriteVar(VAR_SCR_EX, m_nEdgeStepsX);
    if (status == STATUS_OK) {
        status = WriteVar(VAR_SCR_EY, m_nEdgeStepsY);
    }
    m_nEdgeStepsX = 0;
    m_nEdgeStepsY = 0;
    return status;
}

rt_status CRVKRLCont::TrackPage() {
    m_bOverPart = 0;
    if (m_nPageNo - 1 != GetCurrentPage()) {
        rt_status status = HideAllParts(m_nPageNo);  // the page left, 1-based
        if (status != STATUS_OK) {
            return status;
        }
        UpdateVarNames();
        status = HideAllParts(-1);  // the new page's start hidden
        if (status != STATUS_OK) {
            return status;
        }
        m_nScrollState = 0;
        m_nPendScrollX = 0;
        m_nPendScrollY = 0;
        m_nScrollX = GetScrollX();  // the new page's own scroll
        m_nScrollY = GetScrollY();
        SetOrigin(m_nScrollX, m_nScrollY);
        m_nStepX = 0;
        m_nStepY = 0;
        m_nPadSupport = 0;
        m_nPageW = 0;
        m_nPageH = 0;
        m_nEdgeStepsX = 0;
        m_nEdgeStepsY = 0;
        status = EnsurePageSize();
        if (status != STATUS_OK) {
            return status;
        }
        return KeepFocusVisible();
    }
    if (m_nTouchMode != 0) {
        const int32_t hovered = HitTest(-1, kHoverKinds, m_nPtrX, m_nPtrY, 0);
        if (hovered == 0) {
            return STATUS_OK;
        }
        if (hovered != GetFocusedPart(-1)) {
            const rt_status status = FocusPart(-1, hovered);
            if (status != STATUS_OK) {
                return status;
            }
        }
        m_bOverPart = 1;
        return STATUS_OK;
    }
    return KeepFocusVisible();
}

rt_status CRVKRLCont::KeepFocusVisible() {
    const int32_t focused = GetFocusedPart(-1);
    if (focused == 0) {
        return STATUS_OK;
    }
    PartRect rect;
    if (GetPartRect(-1, focused, &rect) != STATUS_OK) {
        return STATUS_OK;
    }
    ImageRec display;
    const rt_status status = GetDisplay(&display);
    if (status != STATUS_OK) {
        return status;
    }
    const PartBox box = part_box(rect);
    const int64_t x = box.x + display.origin_x;
    const int64_t y = box.y + display.origin_y;
    const int64_t width = box.width;
    const int64_t height = box.height;

    // A part wider than the screen keeps its left edge in view.
    int64_t pending_x = m_nPendScrollX;
    if (x < 0) {
        pending_x -= x;
    } else {
        const int64_t shown = width < m_nScreenW ? width : m_nScreenW;
        const int64_t over = x + shown - m_nScreenW;
        if (over > 0) {
            pending_x -= over;
        }
    }
    // A part taller than the room between the margins keeps its top there.
    int64_t pending_y = m_nPendScrollY;
    if (y < kFocusMargin) {
        pending_y += kFocusMargin - y;
    } else {
        const int64_t room = static_cast<int64_t>(m_nScreenH) - 2 * kFocusMargin;
        const int64_t shown = height < room ? height : room;
        const int64_t over = y + shown - (static_cast<int64_t>(m_nScreenH) - kFocusMargin);
        if (over > 0) {
            pending_y -= over;
        }
    }
    m_nPendScrollX = Saturate(pending_x);
    m_nPendScrollY = Saturate(pending_y);
    return STATUS_OK;
}
