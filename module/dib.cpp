/*
 * Holds one GDI DIB section at a time: Create first calls Free, then builds the bitmap info and
 * the section and fills it through a temporary memory DC. Draw selects the same bitmap into
 * another temporary DC to copy it out, and Paint is Draw at the surface's own size. A non-null
 * m_hBitmap marks a usable surface; the sizes alone do not.
 */
#include "module/dib.h"

#include <new>

CDib::~CDib() {
    Free();
}

void CDib::Free() {
    delete m_pInfo;
    m_pInfo = nullptr;
    m_pBits = nullptr;
    if (m_hBitmap != nullptr) {
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
    }
}

int CDib::Create(int width, int height, COLORREF colour, int bpp) {
    Free();
    m_nBpp = bpp;
    m_nWidth = width;
    m_nHeight = height;

    // The braces zero the block, so header fields not set below, such as biSizeImage and
    // biClrUsed, are 0.
    m_pInfo = new (std::nothrow) InfoBlock{};
    if (m_pInfo == nullptr) {
        return 0;
    }
    BITMAPINFOHEADER &header = m_pInfo->header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = -height;  // top-down
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bpp);
    // With BI_BITFIELDS GDI reads the masks after the header; BI_RGB at 16 bits would mean 5-5-5.
    header.biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
    if (bpp == 16) {
        m_pInfo->masks[0] = 0xF800;
        m_pInfo->masks[1] = 0x07E0;
        m_pInfo->masks[2] = 0x001F;
    }

    HDC screen = GetDC(nullptr);
    m_hBitmap =
        CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO *>(m_pInfo), DIB_RGB_COLORS, &m_pBits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (m_hBitmap == nullptr) {
        delete m_pInfo;
        m_pInfo = nullptr;
        m_pBits = nullptr;
        return 0;
    }

    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    HGDIOBJ previous = memory.SelectObject(m_hBitmap);
    memory.FillSolidRect(0, 0, width, height, colour);
    // A bitmap still selected into a DC cannot be deleted or selected into another.
    memory.SelectObject(previous);
    return 1;
}

void CDib::Draw(CDC *pDC, int x, int y, int cx, int cy, int xSrc, int ySrc, int srcWidth, int srcHeight,
                bool bStretch) {
    if (m_hBitmap == nullptr || pDC == nullptr) {
        return;
    }
    CDC memory;
    memory.CreateCompatibleDC(pDC);
    HGDIOBJ previous = memory.SelectObject(m_hBitmap);
    if (bStretch) {
        pDC->SetStretchBltMode(HALFTONE);
        pDC->StretchBlt(x, y, cx, cy, &memory, xSrc, ySrc, srcWidth == -1 ? m_nWidth : srcWidth,
                        srcHeight == -1 ? m_nHeight : srcHeight, SRCCOPY);
    } else {
        // Here cx and cy size the copy; srcWidth and srcHeight are ignored.
        pDC->BitBlt(x, y, cx, cy, &memory, xSrc, ySrc, SRCCOPY);
    }
    memory.SelectObject(previous);
}

void CDib::Paint(CDC *pDC) {
    if (m_hBitmap != nullptr) {
        Draw(pDC, 0, 0, m_nWidth, m_nHeight, 0, 0, -1, -1, false);
    }
}
