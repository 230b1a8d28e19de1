// Integer types, handles, records, constants and word helpers of the window
// system stand-in.
//
// Widths follow the 32-bit window system the module was written for, in every
// build: BOOL, LONG, UINT, DWORD and COLORREF are 32 bits; WPARAM, LPARAM and
// LRESULT are as wide as a pointer (a message may carry an address); WCHAR is a
// UTF-16 code unit, written u"..." (never L"...", which is 32 bits here).
//
// Handles are opaque. Their values are serial numbers that the layer never
// reuses within a process and never dereferences: every call looks the value
// up in its own tables, so a stale, foreign or made-up handle is refused rather
// than followed.
//
// Numeric values of messages, styles and flags are this layer's own; code must
// use the names. Fixed message numbers lie below REGISTERED_MESSAGE_FIRST; the
// numbers RegisterWindowMessageW hands out lie in [0xC000, 0xFFFF].
#ifndef PLATFORM_WIN32_WIN32_TYPES_H
#define PLATFORM_WIN32_WIN32_TYPES_H

#ifndef __cplusplus
#error "the window system stand-in is a C++ interface"
#endif

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Integer types

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef uint16_t ATOM;
typedef DWORD COLORREF;  // 0x00BBGGRR: red in the low byte

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;

typedef char16_t WCHAR;
typedef const WCHAR *LPCWSTR;
typedef WCHAR *LPWSTR;
typedef const char *LPCSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---------------------------------------------------------------------------
// Handles

typedef struct w32_window *HWND;
typedef struct w32_instance *HINSTANCE;  // a module; its value is the module's load address
typedef struct w32_menu *HMENU;          // carries a child window's id at creation
typedef struct w32_dc *HDC;
typedef struct w32_bitmap *HBITMAP;
typedef struct w32_brush *HBRUSH;
typedef void *HGDIOBJ;  // any GDI object: HBITMAP and HBRUSH convert to it
typedef void *HANDLE;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// ---------------------------------------------------------------------------
// Records (sizes and offsets are those of the 32-bit platform, in every build)

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;   // exclusive
    LONG bottom;  // exclusive
} RECT, *LPRECT;
typedef const RECT *LPCRECT;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;  // 40: the only header size accepted
    LONG biWidth;
    LONG biHeight;        // negative: rows run top-down in memory
    WORD biPlanes;        // 1
    WORD biBitCount;      // 16 or 32
    DWORD biCompression;  // BI_RGB or BI_BITFIELDS
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

// With BI_BITFIELDS, three DWORD masks (red, green, blue) follow the header
// where bmiColors begins: callers allocate 40 + 3 * 4 bytes for that case.
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagPAINTSTRUCT {
    HDC hdc;       // draws on the window's surface, clipped to rcPaint
    BOOL fErase;   // TRUE when WM_ERASEBKGND answered 0 (the background is still to be erased)
    RECT rcPaint;  // the part of the client area to repaint
} PAINTSTRUCT;

// Handed to WM_NCCREATE and WM_CREATE through lParam.
typedef struct tagCREATESTRUCTW {
    void *lpCreateParams;  // the last argument of CreateWindowExW
    HINSTANCE hInstance;
    HMENU hMenu;  // a child's id
    HWND hwndParent;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW;

typedef struct tagWNDCLASSW {
    UINT style;  // CS_* bits
    WNDPROC lpfnWndProc;
    HINSTANCE hInstance;
    LPCWSTR lpszClassName;
} WNDCLASSW;

static_assert(sizeof(BOOL) == 4 && sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(UINT) == 4,
              "32-bit integer types");
static_assert(sizeof(WORD) == 2 && sizeof(WCHAR) == 2, "16-bit words and UTF-16 code units");
static_assert(sizeof(WPARAM) == sizeof(void *) && sizeof(LPARAM) == sizeof(void *) && sizeof(LRESULT) == sizeof(void *),
              "message words carry addresses");
static_assert(sizeof(POINT) == 8, "POINT is two LONGs");
static_assert(sizeof(RECT) == 16, "RECT is four LONGs");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the bitmap info header is 40 bytes");
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4 && offsetof(BITMAPINFOHEADER, biHeight) == 8 &&
                  offsetof(BITMAPINFOHEADER, biPlanes) == 12 && offsetof(BITMAPINFOHEADER, biBitCount) == 14 &&
                  offsetof(BITMAPINFOHEADER, biCompression) == 16 && offsetof(BITMAPINFOHEADER, biSizeImage) == 20 &&
                  offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == 24 &&
                  offsetof(BITMAPINFOHEADER, biYPelsPerMeter) == 28 && offsetof(BITMAPINFOHEADER, biClrUsed) == 32 &&
                  offsetof(BITMAPINFOHEADER, biClrImportant) == 36,
              "bitmap info header field offsets");
static_assert(sizeof(RGBQUAD) == 4 && sizeof(BITMAPINFO) == 44, "bitmap info with one colour entry");

// ---------------------------------------------------------------------------
// Messages

// Creation and destruction. WM_NCCREATE answering FALSE, or WM_CREATE answering
// -1, makes CreateWindowExW destroy the window and return null.
constexpr UINT WM_NCCREATE = 0x0001;   // lParam: CREATESTRUCTW *
constexpr UINT WM_CREATE = 0x0002;     // lParam: CREATESTRUCTW *
constexpr UINT WM_DESTROY = 0x0003;    // sent to a window before its children are destroyed
constexpr UINT WM_NCDESTROY = 0x0004;  // sent last, after the children are gone

// Window text (DefWindowProcW keeps it).
constexpr UINT WM_SETTEXT = 0x0010;        // lParam: LPCWSTR (null = empty); answers TRUE
constexpr UINT WM_GETTEXT = 0x0011;        // wParam: buffer size in WCHARs, lParam: LPWSTR; answers chars copied
constexpr UINT WM_GETTEXTLENGTH = 0x0012;  // answers the length in WCHARs

// Painting.
constexpr UINT WM_PAINT = 0x0020;       // answer 0; DefWindowProcW validates the update area
constexpr UINT WM_ERASEBKGND = 0x0021;  // wParam: HDC; answer non-zero when the background was erased

// Dialogs and commands.
constexpr UINT WM_INITDIALOG = 0x0030;  // wParam: HWND of the control to focus, lParam: init data
constexpr UINT WM_COMMAND = 0x0031;     // wParam: MAKEWPARAM(id, notification code), lParam: control HWND or 0

// Mouse. lParam: MAKELPARAM(x, y) in the receiver's client coordinates, each a
// signed 16-bit value (read them with GET_X_LPARAM / GET_Y_LPARAM); wParam: MK_* keys.
constexpr UINT WM_MOUSEMOVE = 0x0040;
constexpr UINT WM_LBUTTONDOWN = 0x0041;
constexpr UINT WM_LBUTTONUP = 0x0042;
constexpr UINT WM_LBUTTONDBLCLK = 0x0043;   // the second press of a double click (classes with CS_DBLCLKS)
constexpr UINT WM_CAPTURECHANGED = 0x0044;  // to the window losing the capture; lParam: HWND gaining it, or 0

constexpr UINT REGISTERED_MESSAGE_FIRST = 0xC000;
constexpr UINT REGISTERED_MESSAGE_LAST = 0xFFFF;

constexpr WPARAM MK_LBUTTON = 0x0001;

// ---------------------------------------------------------------------------
// Window styles (high 16 bits general, low 16 bits the class's own)

constexpr DWORD WS_POPUP = 0x00010000;
constexpr DWORD WS_CHILD = 0x00020000;
constexpr DWORD WS_VISIBLE = 0x00040000;
constexpr DWORD WS_DISABLED = 0x00080000;
constexpr DWORD WS_CAPTION = 0x00100000;
constexpr DWORD WS_BORDER = 0x00200000;
constexpr DWORD WS_GROUP = 0x00400000;
constexpr DWORD WS_TABSTOP = 0x00800000;

constexpr DWORD DS_MODALFRAME = 0x0001;  // dialog frame (no visual effect here)
constexpr DWORD DS_SETFONT = 0x0002;     // the template names a font (no visual effect here)

constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_PUSHBUTTON = 0x0001;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0002;
constexpr DWORD BS_GROUPBOX = 0x0003;  // a frame: the mouse passes through it to the parent

constexpr DWORD SS_NOTIFY = 0x0010;  // without it a "Static" lets the mouse pass through to its parent

constexpr DWORD ES_AUTOHSCROLL = 0x0020;

// Class styles.
constexpr UINT CS_DBLCLKS = 0x0001;  // a quick second press arrives as WM_LBUTTONDBLCLK

// Window words for GetWindowLongPtrW / SetWindowLongPtrW.
constexpr int GWLP_WNDPROC = -1;   // the window procedure: setting it subclasses the window
constexpr int GWLP_ID = -2;        // a child's id
constexpr int GWLP_USERDATA = -3;  // a free word for the window's owner (the class library keeps its object here)
constexpr int GWL_STYLE = -4;
constexpr int GWL_EXSTYLE = -5;

// SetWindowPos flags. Z-order is not modelled: the insert-after argument and
// the z-order and activation flags are accepted and ignored.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0008;
constexpr UINT SWP_NOOWNERZORDER = 0x0010;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 1;
constexpr int SW_SHOWNORMAL = 2;

// Message boxes and dialog command ids.
constexpr UINT MB_OK = 0x0000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// ---------------------------------------------------------------------------
// GDI

constexpr DWORD BI_RGB = 0;        // 32 bpp: 0x00RRGGBB words, blue in byte 0
constexpr DWORD BI_BITFIELDS = 3;  // 16 bpp with the masks 0xF800, 0x07E0, 0x001F (RGB565)
constexpr UINT DIB_RGB_COLORS = 0;

constexpr DWORD SRCCOPY = 0x0001;  // the only raster operation: copy source pixels unchanged

constexpr int COLORONCOLOR = 1;  // stretch mode of a new DC
constexpr int HALFTONE = 2;      // accepted; stretching is nearest-pixel in every mode

// ---------------------------------------------------------------------------
// Word helpers. The 16-bit halves come from the low 32 bits of the argument,
// whatever its width, so a value packed in a 32-bit build reads the same in a
// 64-bit one.

constexpr WORD LOWORD(uintptr_t value) {
    return static_cast<WORD>(value & 0xFFFFu);
}
constexpr WORD HIWORD(uintptr_t value) {
    return static_cast<WORD>((value >> 16) & 0xFFFFu);
}

constexpr DWORD MAKELONG(WORD low, WORD high) {
    return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
}
// Both zero-extend the 32-bit word: a negative half stays a 16-bit pattern and
// is sign-extended only when read back with GET_X_LPARAM / GET_Y_LPARAM.
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(MAKELONG(low, high));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(MAKELONG(low, high));
}

// Signed 16-bit coordinates of mouse messages: 0xFFFF reads as -1.
constexpr int GET_X_LPARAM(LPARAM value) {
    return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(value)));
}
constexpr int GET_Y_LPARAM(LPARAM value) {
    return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(value)));
}

constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF colour) {
    return static_cast<BYTE>(colour & 0xFFu);
}
constexpr BYTE GetGValue(COLORREF colour) {
    return static_cast<BYTE>((colour >> 8) & 0xFFu);
}
constexpr BYTE GetBValue(COLORREF colour) {
    return static_cast<BYTE>((colour >> 16) & 0xFFu);
}

#endif
