/*
 * Turns the control's left-button, move and capture messages into messages for its parent window.
 * A press or double click passes through BeginTouch, which takes the capture, confines the cursor
 * and stores the starting point. Moves then report the difference from m_ptLast, and a release or
 * loss of capture passes through EndTouch. m_bTouching gates the moves, so hovering reports
 * nothing.
 */
#include "module/touch_pad.h"

#include <algorithm>

namespace {

WORD low_word_of(int value) {
    // Keeps the two's complement bits of a negative delta: -3 becomes 0xFFFD, which reads as -3
    // again once taken as a signed 16-bit value.
    return static_cast<WORD>(static_cast<uint32_t>(value) & 0xFFFFu);
}

}  // namespace

BEGIN_MESSAGE_MAP(CStaticTouchPad, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CStaticTouchPad::CStaticTouchPad() {
    m_dib.Create(1, 1, kInitialColour, 32);
}

void CStaticTouchPad::Setup() {
    m_dib.Create(kWidth, kHeight, kColour, 32);
    // Sized from the stored width and height, also when the surface failed.
    SetWindowPos(nullptr, 0, 0, m_dib.GetWidth(), m_dib.GetHeight(), SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void CStaticTouchPad::NotifyParent(UINT message, WPARAM wParam, LPARAM lParam) {
    SendMessageW(::GetParent(m_hWnd), message, wParam, lParam);
}

void CStaticTouchPad::BeginTouch(BOOL bDblClk, CPoint point) {
    SetCapture();
    CRect rect;
    GetWindowRect(&rect);
    ClipCursor(&rect);
    m_bTouching = 1;
    if (bDblClk) {
        m_bDblClk = 1;
    }
    NotifyParent(m_nMsgTouch, 0, MAKELPARAM(low_word_of(m_bTouching), low_word_of(m_bDblClk)));
    m_ptLast = point;  // as received: a press arrives inside the pad
}

void CStaticTouchPad::EndTouch() {
    m_bTouching = 0;
    m_bDblClk = 0;
    NotifyParent(m_nMsgTouch, 0, MAKELPARAM(0, 0));
    ClipCursor(nullptr);
}

void CStaticTouchPad::OnPaint() {
    CPaintDC dc(this);
    m_dib.Paint(&dc);
}

BOOL CStaticTouchPad::OnEraseBkgnd(CDC *) {
    return 0;  // the surface covers the whole control
}

void CStaticTouchPad::OnLButtonDown(UINT nFlags, CPoint point) {
    BeginTouch(FALSE, point);
    CStatic::OnLButtonDown(nFlags, point);
}

void CStaticTouchPad::OnLButtonDblClk(UINT nFlags, CPoint point) {
    BeginTouch(TRUE, point);
    CStatic::OnLButtonDblClk(nFlags, point);
}

void CStaticTouchPad::OnMouseMove(UINT nFlags, CPoint point) {
    // The capture also delivers moves from outside the control. With the last point at x 230, a
    // move to x 300 counts as 239 and reports a dx of 9.
    point.x = std::clamp<LONG>(point.x, 0, kWidth - 1);
    point.y = std::clamp<LONG>(point.y, 0, kHeight - 1);
    if (m_bTouching) {
        const int dx = point.x - m_ptLast.x;
        const int dy = point.y - m_ptLast.y;
        NotifyParent(m_nMsgTouchMove, MAKEWPARAM(low_word_of(dx), low_word_of(dy)), 0);
        m_ptLast = point;
    }
    CStatic::OnMouseMove(nFlags, point);
}

void CStaticTouchPad::OnLButtonUp(UINT nFlags, CPoint point) {
    if (::GetCapture() != nullptr) {
        // The flags are cleared and the cursor freed before the capture goes, because
        // ReleaseCapture itself causes WM_CAPTURECHANGED and so runs OnCaptureChanged.
        EndTouch();
        ReleaseCapture();
    }
    CStatic::OnLButtonUp(nFlags, point);
}

void CStaticTouchPad::OnCaptureChanged(CWnd *pWnd) {
    // The capture has already moved: it is not released again. A release
    // (pWnd null) counts as another window too.
    if (pWnd != this) {
        EndTouch();
    }
    CStatic::OnCaptureChanged(pWnd);
}
