// Windows as objects: CWnd binds one C++ object to one window of the window
// system and hands the window's messages to the object's message map; CStatic
// is the object of a "Static" control.
//
// Binding. A window gets its object either at creation (a window of this
// library's own classes, whose creation parameter is the object) or later by
// subclassing (SubclassWindow: the window's procedure becomes this library's,
// and what the object does not handle goes on to the procedure it had). The
// binding ends when the window is destroyed (after WM_NCDESTROY) or when the
// object is destroyed first: the window is then unbound, so none of its later
// messages reach a half-destroyed object, and destroyed.
//
// Each window's messages go through WindowProc: the message map first
// (OnWndMsg), DefWindowProc for what no entry handles. The handlers of the
// base class (OnMouseMove and the rest) hand their message, rebuilt from
// their arguments, to DefWindowProc.
#ifndef PLATFORM_MFC_WINDOW_H
#define PLATFORM_MFC_WINDOW_H

#include "mfc/dc.h"
#include "mfc/message_map.h"
#include "win32/win32.h"

struct CPoint : POINT {
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
};

struct CRect : RECT {
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class CDataExchange;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    HWND m_hWnd = nullptr;

    CWnd() = default;
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object bound to the window, or null.
    static CWnd *FromHandlePermanent(HWND hWnd);
    // The bound object, or a temporary object for a window without one (kept
    // by the library until its window is gone); null for a null or dead handle.
    static CWnd *FromHandle(HWND hWnd);

    // Binds this object to an existing window (a dialog's control). FALSE when
    // this object already has a window, the handle is dead, or the window is
    // already bound.
    BOOL SubclassWindow(HWND hWnd);

    // Destroys the window (see the binding rules above); FALSE without one.
    virtual BOOL DestroyWindow();

    BOOL ShowWindow(int nCmdShow);
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    CWnd *GetDlgItem(int nID) const;
    CWnd *GetParent() const;
    BOOL SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Takes the mouse capture; answers the previous holder.
    CWnd *SetCapture();

    // Runs DoDataExchange; FALSE when an exchange failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // The procedure of this library's window classes and of subclassed windows.
    static LRESULT ObjectWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // TRUE (with *pResult) when the message map handled the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    // The procedure the window had before subclassing, else DefWindowProcW.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange *pDX);
    // Called after WM_NCDESTROY, once the window is unbound.
    virtual void PostNcDestroy();

    void OnPaint();
    BOOL OnEraseBkgnd(CDC *pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd *pWnd);

    DECLARE_MESSAGE_MAP()

private:
    void Bind(HWND hWnd, WNDPROC superProc);
    void Unbind();

    WNDPROC m_pfnSuper = nullptr;  // the subclassed window's previous procedure
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
};

// ---------------------------------------------------------------------------
// Message-map entries for window messages, each with its handler's signature.

namespace message_map_detail {

LPARAM PointWords(CPoint point);

// void ()
template <auto F>
LRESULT DispatchVoidHandler(CCmdTarget *target, UINT, WPARAM, LPARAM) {
    (Target<F>(target)->*F)();
    return 0;
}

// BOOL (CDC *): wParam is the DC.
template <auto F>
LRESULT DispatchDcHandler(CCmdTarget *target, UINT, WPARAM wParam, LPARAM) {
    CDC dc;
    dc.Attach(reinterpret_cast<HDC>(wParam));
    const BOOL result = (Target<F>(target)->*F)(&dc);
    dc.Detach();
    return result;
}

// void (UINT flags, CPoint point): the point's halves are signed.
template <auto F>
LRESULT DispatchMouseHandler(CCmdTarget *target, UINT, WPARAM wParam, LPARAM lParam) {
    (Target<F>(target)->*F)(static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    return 0;
}

// void (CWnd *): lParam is a window handle.
template <auto F>
LRESULT DispatchWindowHandler(CCmdTarget *target, UINT, WPARAM, LPARAM lParam) {
    (Target<F>(target)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
    return 0;
}

}  // namespace message_map_detail

#define MESSAGE_MAP_WINDOW_ENTRY(message, dispatcher, memberFxn) \
    message_map_detail::MessageEntry((message), &message_map_detail::dispatcher<&ThisClass::memberFxn>),

#define ON_WM_PAINT() MESSAGE_MAP_WINDOW_ENTRY(WM_PAINT, DispatchVoidHandler, OnPaint)
#define ON_WM_ERASEBKGND() MESSAGE_MAP_WINDOW_ENTRY(WM_ERASEBKGND, DispatchDcHandler, OnEraseBkgnd)
#define ON_WM_LBUTTONDOWN() MESSAGE_MAP_WINDOW_ENTRY(WM_LBUTTONDOWN, DispatchMouseHandler, OnLButtonDown)
#define ON_WM_LBUTTONDBLCLK() MESSAGE_MAP_WINDOW_ENTRY(WM_LBUTTONDBLCLK, DispatchMouseHandler, OnLButtonDblClk)
#define ON_WM_LBUTTONUP() MESSAGE_MAP_WINDOW_ENTRY(WM_LBUTTONUP, DispatchMouseHandler, OnLButtonUp)
#define ON_WM_MOUSEMOVE() MESSAGE_MAP_WINDOW_ENTRY(WM_MOUSEMOVE, DispatchMouseHandler, OnMouseMove)
#define ON_WM_CAPTURECHANGED() MESSAGE_MAP_WINDOW_ENTRY(WM_CAPTURECHANGED, DispatchWindowHandler, OnCaptureChanged)

#endif
