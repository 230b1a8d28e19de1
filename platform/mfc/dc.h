// Device contexts: a wrapper of a DC handle with the drawing calls the
// library's users make, and the DC of one WM_PAINT.
#ifndef PLATFORM_MFC_DC_H
#define PLATFORM_MFC_DC_H

#include "mfc/object.h"
#include "win32/win32.h"

class CWnd;

class CDC : public CObject {
public:
    HDC m_hDC = nullptr;

    CDC() = default;
    // Deletes a DC made by CreateCompatibleDC; a handle taken with Attach must
    // be given back with Detach first.
    ~CDC() override;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC hDC);
    HDC Detach();

    // A memory DC; a null `pDC` means compatible with the screen.
    BOOL CreateCompatibleDC(CDC *pDC);
    BOOL DeleteDC();

    // A bitmap into a memory DC; answers the one it replaces (null on failure).
    HGDIOBJ SelectObject(HGDIOBJ object);

    BOOL BitBlt(int x, int y, int width, int height, CDC *pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC *pSrcDC, int xSrc, int ySrc, int srcWidth, int srcHeight,
                    DWORD dwRop);
    int SetStretchBltMode(int mode);
    // Fills (x, y, cx, cy) with one colour.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
};

// BeginPaint on construction, EndPaint on destruction.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd *pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd;
};

#endif
