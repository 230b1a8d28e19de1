#include "mfc/window.h"

#include <memory>
#include <unordered_map>

#include "mfc/dialog.h"

namespace {

// Both tables are made on first use and live until the library's binary
// unloads (ReleaseWindowTables): objects of static storage in other files
// may bind or unbind windows while statics are built or torn down, in any
// order, and plain pointers need no construction or destruction.
std::unordered_map<HWND, CWnd *> *g_boundObjects = nullptr;
std::unordered_map<HWND, std::unique_ptr<CWnd>> *g_temporaryObjects = nullptr;

// The table is made again if it is needed after ReleaseWindowTables has deleted it.
std::unordered_map<HWND, CWnd *> &bound_objects() {
    if (g_boundObjects == nullptr) {
        g_boundObjects = new std::unordered_map<HWND, CWnd *>;
    }
    return *g_boundObjects;
}

std::unordered_map<HWND, std::unique_ptr<CWnd>> &temporary_objects() {
    if (g_temporaryObjects == nullptr) {
        g_temporaryObjects = new std::unordered_map<HWND, std::unique_ptr<CWnd>>;
    }
    return *g_temporaryObjects;
}

// A temporary object stands for a window without one of its own; it goes
// once the window is gone or has been bound to a real object.
void drop_stale_temporaries() {
    auto &temporaries = temporary_objects();
    for (auto it = temporaries.begin(); it != temporaries.end();) {
        if (IsWindow(it->first) == FALSE || bound_objects().count(it->first) != 0) {
            // With the handle cleared, ~CWnd stops at its first test and does no table lookup.
            it->second->m_hWnd = nullptr;
            it = temporaries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void ReleaseWindowTables() {
    if (g_temporaryObjects != nullptr) {
        // Their windows outlive this binary; only the stand-in objects go.
        for (auto &temporary : *g_temporaryObjects) {
            temporary.second->m_hWnd = nullptr;
        }
        delete g_temporaryObjects;
        g_temporaryObjects = nullptr;
    }
    // A non-empty table must stay: the objects still bound look themselves up in it when they
    // unbind.
    if (g_boundObjects != nullptr && g_boundObjects->empty()) {
        delete g_boundObjects;
        g_boundObjects = nullptr;
    }
}

// CWnd's own map is empty, so handlers such as OnPaint receive a message only when a derived
// class's map lists an entry for it.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
    // The table test keeps a temporary object, which holds a handle but is not bound to it, from
    // destroying a window it merely stands for.
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) {
        // Unbind clears m_hWnd, so the handle is copied first.
        HWND hWnd = m_hWnd;
        Unbind();
        ::DestroyWindow(hWnd);
    }
}

CWnd *CWnd::FromHandlePermanent(HWND hWnd) {
    const auto &objects = bound_objects();
    auto found = objects.find(hWnd);
    return found == objects.end() ? nullptr : found->second;
}

CWnd *CWnd::FromHandle(HWND hWnd) {
    if (CWnd *bound = FromHandlePermanent(hWnd)) {
        return bound;
    }
    if (hWnd == nullptr || IsWindow(hWnd) == FALSE) {
        return nullptr;
    }
    drop_stale_temporaries();
    auto &slot = temporary_objects()[hWnd];
    if (slot == nullptr) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hWnd;
    }
    return slot.get();
}

// A null superProc means that unhandled messages go to DefWindowProcW. The caller must have
// checked that neither the object nor the window is bound, since existing values are overwritten.
void CWnd::Bind(HWND hWnd, WNDPROC superProc) {
    bound_objects()[hWnd] = this;
    m_hWnd = hWnd;
    m_pfnSuper = superProc;
}

void CWnd::Unbind() {
    auto &objects = bound_objects();
    auto found = objects.find(m_hWnd);
    if (found != objects.end() && found->second == this) {
        objects.erase(found);
    }
    // The old procedure is put back only while ObjectWindowProc is still the installed one. If
    // other code has subclassed the window since, writing here would cut that code's procedure out
    // of the chain.
    if (m_pfnSuper != nullptr && IsWindow(m_hWnd) != FALSE &&
        GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ObjectWindowProc)) {
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (m_hWnd != nullptr || IsWindow(hWnd) == FALSE || FromHandlePermanent(hWnd) != nullptr) {
        return FALSE;
    }
    // The swap returns the procedure to fall back on. Were ObjectWindowProc itself stored as that
    // fallback, DefWindowProc would call back into it without end.
    auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ObjectWindowProc)));
    // A window of this library's own classes that lost its object already runs
    // ObjectWindowProc: its default is then the plain default procedure.
    Bind(hWnd, previous == &ObjectWindowProc ? nullptr : previous);
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    // Destruction normally delivers WM_NCDESTROY, which unbinds the object and clears m_hWnd. The
    // copy lets the test below tell that case from one where the object is still bound.
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr) {
        return FALSE;
    }
    const BOOL destroyed = ::DestroyWindow(hWnd);
    if (m_hWnd == hWnd && IsWindow(hWnd) == FALSE) {
        Unbind();  // the window went without WM_NCDESTROY reaching this object
    }
    return destroyed;
}

LRESULT CWnd::ObjectWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A handle without an object gets default processing, which includes messages that arrive
    // before WM_NCCREATE has made the binding.
    CWnd *wnd = FromHandlePermanent(hWnd);
    if (wnd == nullptr && message == WM_NCCREATE && lParam != 0) {
        // Windows of this library's classes are created with their object as
        // the creation parameter.
        auto *creating = static_cast<CWnd *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        if (creating != nullptr && creating->m_hWnd == nullptr) {
            creating->Bind(hWnd, nullptr);
            wnd = creating;
        }
    }
    if (wnd == nullptr) {
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // The lookup is repeated because a handler may have unbound or destroyed the object; comparing
    // pointers does not touch the object itself.
    if (message == WM_NCDESTROY && FromHandlePermanent(hWnd) == wnd) {
        wnd->Unbind();
        wnd->PostNcDestroy();
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result) == FALSE) {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

// *pResult is written only when an entry matched, so WindowProc takes its result from
// DefWindowProc otherwise.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    const CMessageMapEntry *entry = FindMessageEntry(GetMessageMap(), message, wParam, lParam);
    if (entry == nullptr) {
        return FALSE;
    }
    *pResult = entry->dispatch(this, message, wParam, lParam);
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr) {
        return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    }
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

void CWnd::DoDataExchange(CDataExchange *) {}

void CWnd::PostNcDestroy() {}

// The exchange lives only for this call, so DoDataExchange must not keep its address. The base
// DoDataExchange does nothing, which makes the answer TRUE.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return exchange.m_bFailed ? FALSE : TRUE;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

// A control without a bound object comes back as a temporary one.
CWnd *CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

CWnd *CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

// A null pWndInsertAfter passes the value of HWND_TOP, so the window moves to the top of the Z
// order unless nFlags has SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, pWndInsertAfter != nullptr ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(m_hWnd, message, wParam, lParam);
}

CWnd *CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}

namespace message_map_detail {

// Packs x into the low word and y into the high word, in two's complement. For (-5, 10) the words
// are 0xFFFB and 0x000A, giving 0x000AFFFB, which GET_X_LPARAM reads back as -5. Coordinates
// outside -32768 to 32767 lose their upper bits.
LPARAM PointWords(CPoint point) {
    return MAKELPARAM(static_cast<WORD>(static_cast<uint32_t>(point.x)),
                      static_cast<WORD>(static_cast<uint32_t>(point.y)));
}

}  // namespace message_map_detail

void CWnd::OnPaint() {
    DefWindowProc(WM_PAINT, 0, 0);
}

// pDC must not be null; its handle travels as wParam, as in the original message.
BOOL CWnd::OnEraseBkgnd(CDC *pDC) {
    return static_cast<BOOL>(DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(pDC->m_hDC), 0));
}

// An override can call this for the default behaviour: DefWindowProc bypasses the message map, so
// the override is not entered again through it.
void CWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    DefWindowProc(WM_LBUTTONDOWN, nFlags, message_map_detail::PointWords(point));
}

void CWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
    DefWindowProc(WM_LBUTTONDBLCLK, nFlags, message_map_detail::PointWords(point));
}

void CWnd::OnLButtonUp(UINT nFlags, CPoint point) {
    DefWindowProc(WM_LBUTTONUP, nFlags, message_map_detail::PointWords(point));
}

void CWnd::OnMouseMove(UINT nFlags, CPoint point) {
    DefWindowProc(WM_MOUSEMOVE, nFlags, message_map_detail::PointWords(point));
}

// A null pWnd becomes a null handle, meaning no window gains the capture.
void CWnd::OnCaptureChanged(CWnd *pWnd) {
    DefWindowProc(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(pWnd != nullptr ? pWnd->m_hWnd : nullptr));
}

IMPLEMENT_DYNAMIC(CStatic, CWnd)
