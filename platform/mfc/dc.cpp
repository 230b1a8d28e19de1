/*
 * Wraps a device context handle and forwards drawing to the system calls. CDC deletes the handle
 * it still holds when destroyed, so ownership follows m_hDC: Attach and CreateCompatibleDC fill it
 * only when empty, and Detach empties it. CPaintDC relies on this to end its painting without a
 * deletion.
 */
#include "mfc/dc.h"

#include "mfc/window.h"

CDC::~CDC() {
    DeleteDC();
}

BOOL CDC::Attach(HDC hDC) {
    if (m_hDC != nullptr || hDC == nullptr) {
        return FALSE;
    }
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hDC = m_hDC;
    m_hDC = nullptr;
    return hDC;
}

BOOL CDC::CreateCompatibleDC(CDC *pDC) {
    if (m_hDC != nullptr) {
        return FALSE;
    }
    m_hDC = ::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr);
    return m_hDC != nullptr ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) {
        return FALSE;
    }
    // Detach empties m_hDC before the deletion, so a second call or the destructor finds nothing
    // left to delete.
    return ::DeleteDC(Detach());
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    return ::SelectObject(m_hDC, object);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC *pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    return ::BitBlt(m_hDC, x, y, width, height, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC *pSrcDC, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     DWORD dwRop) {
    return ::StretchBlt(m_hDC, x, y, width, height, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, srcWidth,
                        srcHeight, dwRop);
}

int CDC::SetStretchBltMode(int mode) {
    return ::SetStretchBltMode(m_hDC, mode);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    HBRUSH brush = ::CreateSolidBrush(colour);
    // FillRect leaves out the right and bottom edges: x 10 with cx 5 fills columns 10 to 14.
    const RECT area{x, y, x + cx, y + cy};
    ::FillRect(m_hDC, &area, brush);
    ::DeleteObject(brush);
}

CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(pWnd != nullptr ? pWnd->m_hWnd : nullptr) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    if (m_hDC != nullptr) {
        ::EndPaint(m_hWnd, &m_ps);
        // A DC from BeginPaint is ended, not deleted; without this the base destructor would pass
        // it to DeleteDC.
        Detach();
    }
}
