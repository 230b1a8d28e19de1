// A device-independent bitmap filled with one colour, which paints itself
// into a DC: the drawing surface of the touch pad.
#ifndef MODULE_DIB_H
#define MODULE_DIB_H

#include "mfc/dc.h"

class CDib : public CObject {
public:
    CDib() = default;
    ~CDib() override;

    // Frees the surface.
    void Free();
    // A width x height surface of `bpp` bits per pixel (32, or 16 as RGB565),
    // rows top-down, filled with `colour`. 1 on success; 0 when the surface
    // could not be made, which leaves no bitmap but keeps the sizes.
    int Create(int width, int height, COLORREF colour, int bpp);
    // Copies the surface into `pDC`: (cx x cy) from (xSrc, ySrc) to (x, y), or
    // with `bStretch` the source rectangle (srcWidth / srcHeight -1: the
    // surface's own) stretched onto (x, y, cx, cy). Nothing without a bitmap.
    void Draw(CDC *pDC, int x, int y, int cx, int cy, int xSrc, int ySrc, int srcWidth = -1, int srcHeight = -1,
              bool bStretch = false);
    // The whole surface at (0, 0).
    void Paint(CDC *pDC);

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

private:
    // The bitmap info the section is made from: the header and the three
    // colour masks that a 16-bit surface needs.
    struct InfoBlock {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    };
    static_assert(sizeof(InfoBlock) == 52, "a 40-byte header and three 32-bit masks");

    HBITMAP m_hBitmap = nullptr;
    InfoBlock *m_pInfo = nullptr;
    void *m_pBits = nullptr;  // owned by the bitmap
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBpp = 0;
};

#endif
