// The touch pad: a 240 x 120 pixel control that turns left-button presses,
// double clicks, drags and releases into two registered messages to its
// parent dialog.
//
// A touch runs from a press (or double click) to the release or the loss of
// the mouse capture. For exactly that long the pad holds the capture and
// confines the cursor to itself, so a drag behaves like a finger on the
// handset's pad. The parent is told
// - m_nMsgTouch at the start (wParam 0, lParam MAKELPARAM(1, double click))
//   and at the end (lParam 0; a release sends it twice, once from the
//   release and once from the loss of the capture that the release causes);
// - m_nMsgTouchMove for each move while touching: wParam MAKEWPARAM(dx, dy),
//   the signed 16-bit change of the pad point since the last one, lParam 0.
//   Pad points are clamped to x 0 .. 239, y 0 .. 119, so a delta always fits.
#ifndef MODULE_TOUCH_PAD_H
#define MODULE_TOUCH_PAD_H

#include "mfc/window.h"
#include "module/dib.h"

class CStaticTouchPad : public CStatic {
public:
    // Registered while the module loads (registered_messages.h).
    static const UINT m_nMsgTouch;
    static const UINT m_nMsgTouchMove;

    static constexpr int kWidth = 240;
    static constexpr int kHeight = 120;
    static constexpr COLORREF kColour = 0x00BCE2BC;         // red 188, green 226, blue 188
    static constexpr COLORREF kInitialColour = 0x0000FFFF;  // red 255, green 255, blue 0: until Setup

    CStaticTouchPad();

    // Makes the 240 x 120 surface in the pad colour and sizes the control to
    // it, in place. Called once the control is bound to its window.
    void Setup();

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC *pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd *pWnd);

    DECLARE_MESSAGE_MAP()

private:
    void BeginTouch(BOOL bDblClk, CPoint point);
    void EndTouch();
    void NotifyParent(UINT message, WPARAM wParam, LPARAM lParam);

    CDib m_dib;
    int m_bTouching = 0;
    int m_bDblClk = 0;
    CPoint m_ptLast;  // client coordinates; the next delta is measured from it
};

#endif
