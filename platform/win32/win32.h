// The window system stand-in: windows, messages, mouse capture, cursor
// clipping, GDI surfaces, message boxes, the tick count and debugger output.
//
// One shared library holds the only instance of all of it, so that every
// library of the process (the host program, the extension module) sees the
// same windows, the same registered message numbers and the same capture.
// Nothing here is thread-safe: everything runs on the one user-interface
// thread, as the module expects.
//
// The model, in short:
// - A window is a record in a table: class, style, parent or owner, child id,
//   rectangle, text, visible and enabled bits, window procedure, a user word.
//   A child's rectangle is relative to its parent's client area, a top-level
//   window's is in screen coordinates. Windows have no frame: the client area
//   is the whole window rectangle, with its origin at the window's top left.
// - Messages are delivered only by direct calls: SendMessageW, the calls that
//   notify (creation, destruction, capture, painting) and the mouse injection
//   of testing.h. There is no queue and no message loop; UpdateWindow (or
//   w32test::paint_pending) plays the loop's part for painting.
// - Each window owns a 32-bpp surface the size of its client area; window DCs
//   draw on it and tests read it. Windows are not composited: a child's
//   pixels are its own.
// - The screen has no pixels and no size: cursor positions and clip
//   rectangles are unbounded screen coordinates.
//
// For a class library built on this layer: keep the object of a window in
// GWLP_USERDATA; reach it during WM_NCCREATE / WM_CREATE through
// CREATESTRUCTW::lpCreateParams (a class registered with RegisterClassW), or
// bind an existing window (a dialog's control) by subclassing it through
// GWLP_WNDPROC and handing unhandled messages to the saved procedure with
// CallWindowProcW. Dialogs are top-level windows with children of the
// built-in classes; templates, dialog units, WM_INITDIALOG and the ending of
// a dialog belong to the class library (the layer defines the message number
// and the IDOK / IDCANCEL ids, and sends neither).
#ifndef PLATFORM_WIN32_WIN32_H
#define PLATFORM_WIN32_WIN32_H

#include "win32/win32_types.h"

#define W32_API __attribute__((visibility("default")))

extern "C" {

// ---------------------------------------------------------------------------
// Window classes
//
// Built in, all with CS_DBLCLKS and procedures that keep text and otherwise do
// what DefWindowProcW does:
//   "Button": push buttons and group boxes; a click does nothing by itself.
//     A BS_GROUPBOX lets the mouse pass through to its parent.
//   "Static": a label or a drawing area; without SS_NOTIFY it lets the mouse
//     pass through to its parent.
//   "Edit": holds text; there is no keyboard input.
// Class names compare without regard to ASCII case. Classes are process-wide:
// the instance handle is recorded but takes no part in lookups.

// Registers a class. Answers 0 for a null record, name or procedure, or a name
// already registered (built-in names included).
W32_API ATOM RegisterClassW(const WNDCLASSW *wndClass);
// Unregisters a class of RegisterClassW; refuses built-in classes and classes
// that still have windows.
W32_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// Copies the window's class name (truncated, always terminated); answers its length.
W32_API int GetClassNameW(HWND window, LPWSTR buffer, int bufferChars);

// ---------------------------------------------------------------------------
// Creating and destroying windows

// Creates a window of a registered or built-in class. WS_CHILD needs a live
// parent and takes `menu` as the child id; without WS_CHILD, `parent` (if
// given) becomes the owner, which GetParent reports and whose destruction
// destroys the owned window first. Negative sizes count as 0. The text is
// stored before WM_NCCREATE; then WM_NCCREATE and WM_CREATE are sent with a
// CREATESTRUCTW. Answers null for an unknown class, a missing or dead parent,
// an injected failure (testing.h), or a procedure that refuses creation (the
// window is then destroyed again, with WM_DESTROY and WM_NCDESTROY).
// A window created with WS_VISIBLE starts with its whole client area invalid.
W32_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                             int height, HWND parent, HMENU menu, HINSTANCE instance, void *param);

// Destroys the window, the windows it owns and its children:
//   1. owned top-level windows, each destroyed completely;
//   2. WM_CAPTURECHANGED (lParam 0) if the window holds the mouse capture,
//      which is released;
//   3. WM_DESTROY to the window, while its children still exist;
//   4. each child destroyed the same way (its WM_DESTROY, its children, its
//      WM_NCDESTROY);
//   5. WM_NCDESTROY to the window; the handle is dead afterwards.
// Answers FALSE for a dead handle or a window whose destruction is already
// under way (a handler that destroys its own window again).
W32_API BOOL DestroyWindow(HWND window);
W32_API BOOL IsWindow(HWND window);

// ---------------------------------------------------------------------------
// Messages

// Calls the window's procedure at once and answers its result; nested sends
// are allowed. A null or dead handle answers 0 and calls nothing.
W32_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls `procedure` (a procedure saved when subclassing); null answers 0.
W32_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default handling:
//   WM_NCCREATE TRUE; WM_CREATE 0; WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH
//   on the window's text; WM_PAINT validates the update area (BeginPaint,
//   EndPaint); WM_ERASEBKGND 0 (classes have no background brush); all else 0.
W32_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Answers the same number for the same name, compared without regard to
// ASCII case, in every library of the process, from the first call on (also
// during static initialisation). Numbers lie in [0xC000, 0xFFFF]; a null or
// empty name, or a full table, answers 0. Names are never unregistered.
W32_API UINT RegisterWindowMessageW(LPCWSTR name);

// Window words (GWLP_*, GWL_*). Setting GWLP_WNDPROC subclasses: the new
// procedure receives every later message and hands on what it does not handle
// with CallWindowProcW(the previous procedure, ...). Setting GWL_STYLE changes
// the visible and enabled bits too, without repainting. Both answer the previous
// value, or 0 for a dead handle or an unknown index.
W32_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
W32_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// ---------------------------------------------------------------------------
// Text (through WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH, so subclassed
// windows see them)

W32_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Copies at most bufferChars - 1 units and a terminator; answers the units copied.
W32_API int GetWindowTextW(HWND window, LPWSTR buffer, int bufferChars);
W32_API int GetWindowTextLengthW(HWND window);

// ---------------------------------------------------------------------------
// Relations

// A child's parent, or a top-level window's owner; null for neither or a dead handle.
W32_API HWND GetParent(HWND window);
// The first direct child of `dialog` with the id; null when there is none.
W32_API HWND GetDlgItem(HWND dialog, int id);
W32_API int GetDlgCtrlID(HWND window);

// ---------------------------------------------------------------------------
// Geometry

// The window rectangle in screen coordinates; FALSE (and `rect` untouched) for
// a dead handle or a null pointer.
W32_API BOOL GetWindowRect(HWND window, LPRECT rect);
// (0, 0, width, height).
W32_API BOOL GetClientRect(HWND window, LPRECT rect);
W32_API BOOL ClientToScreen(HWND window, LPPOINT point);
W32_API BOOL ScreenToClient(HWND window, LPPOINT point);
// Moves (x, y: screen coordinates for a top-level window, parent client
// coordinates for a child) and resizes; SWP_NOMOVE and SWP_NOSIZE keep either.
// A size change makes the whole client area invalid and gives the window a new,
// cleared surface. No message is sent.
W32_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// ---------------------------------------------------------------------------
// Visibility and enabled state (the WS_VISIBLE and WS_DISABLED style bits)

// SW_HIDE clears WS_VISIBLE, SW_SHOW and SW_SHOWNORMAL set it (becoming visible
// makes the client area invalid). Answers non-zero when the window was visible
// before. No message is sent.
W32_API BOOL ShowWindow(HWND window, int command);
// TRUE when the window and all its ancestors have WS_VISIBLE.
W32_API BOOL IsWindowVisible(HWND window);
// Answers non-zero when the window was disabled before. No message is sent.
W32_API BOOL EnableWindow(HWND window, BOOL enable);
W32_API BOOL IsWindowEnabled(HWND window);

// ---------------------------------------------------------------------------
// Mouse capture and cursor clipping
//
// While a window holds the capture, every mouse message goes to it, in its own
// client coordinates, wherever the cursor is.

// Gives the capture to `window` and answers the previous holder. When the
// holder changes, the previous one receives WM_CAPTURECHANGED with lParam =
// the new holder (GetCapture already answers the new one then). Taking the
// capture again sends nothing; a dead handle changes nothing and answers null.
W32_API HWND SetCapture(HWND window);
// Clears the capture and sends WM_CAPTURECHANGED (lParam 0) to the holder, if
// any. Always TRUE.
W32_API BOOL ReleaseCapture(void);
W32_API HWND GetCapture(void);
// Confines the cursor to the rectangle (screen coordinates; right and bottom
// exclusive, so the cursor keeps to [left, right - 1] x [top, bottom - 1]; an
// empty rectangle pins it to left, top); null frees it. The cursor is moved
// into the new rectangle at once. Always TRUE.
W32_API BOOL ClipCursor(const RECT *rect);

// ---------------------------------------------------------------------------
// Painting
//
// Each window has an update rectangle (the bounding box of what was made
// invalid) and an erase flag.

// Adds `rect` (client coordinates; null = the whole client area) to the update
// rectangle; with `erase` the next BeginPaint sends WM_ERASEBKGND first.
W32_API BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase);
// Sends WM_PAINT now when the window is visible and its update rectangle is
// not empty; the window procedure answers it with BeginPaint / EndPaint.
W32_API BOOL UpdateWindow(HWND window);
// Takes and clears the update rectangle; if erasing is pending, sends
// WM_ERASEBKGND with the new DC (fErase = TRUE when that answered 0). The DC
// draws on the window's surface clipped to rcPaint (nothing when it is empty).
W32_API HDC BeginPaint(HWND window, PAINTSTRUCT *paint);
W32_API BOOL EndPaint(HWND window, const PAINTSTRUCT *paint);

// ---------------------------------------------------------------------------
// Device contexts and GDI objects
//
// A DC draws on a target: a window's surface (GetDC(window), BeginPaint), the
// bitmap selected into a memory DC, or nothing (the screen DC, GetDC(null)).
// Drawing is clipped to the target and to the DC's clip rectangle.

W32_API HDC GetDC(HWND window);              // null window: the screen DC
W32_API int ReleaseDC(HWND window, HDC dc);  // 1 when `dc` came from GetDC(window), else 0
// A memory DC; `reference` may be null or any live DC. It starts with a stock
// 1x1 bitmap selected, which has no pixels.
W32_API HDC CreateCompatibleDC(HDC reference);
W32_API BOOL DeleteDC(HDC dc);  // memory DCs only; the selected bitmap is left alive
// Selects a bitmap into a memory DC and answers the one it replaces. Null for
// a dead DC or object, a window or screen DC, a bitmap already selected into
// another DC, or an object other than a bitmap (brushes are passed to FillRect).
W32_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a bitmap or brush. FALSE while it is selected into a DC, or for a
// dead handle; stock objects are never deleted (TRUE).
W32_API BOOL DeleteObject(HGDIOBJ object);

// A bitmap whose pixels are plain memory at *bits (zeroed, owned by the
// bitmap, freed by DeleteObject). Rows are padded to 4 bytes; a negative height
// stores rows top-down, a positive one bottom-up. Accepted: biSize 40, planes 1,
// width > 0, height != 0, and either 32 bpp BI_RGB (pixel 0x00RRGGBB, blue in
// byte 0) or 16 bpp BI_BITFIELDS with masks 0xF800, 0x07E0, 0x001F (RGB565).
// Surfaces above 256 MiB are refused. Only DIB_RGB_COLORS and a null section
// are accepted; `dc` is not used. On failure: null, *bits = null.
W32_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD offset);
W32_API HBRUSH CreateSolidBrush(COLORREF colour);

// Fills (left, top) to (right, bottom), exclusive, with the brush's colour.
// Answers 1, or 0 for a dead DC or brush, a null rectangle or a DC without pixels.
W32_API int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
// Copies width x height pixels from (sx, sy) of the source to (x, y) of the
// destination, converting between 16 and 32 bpp; only SRCCOPY. Pixels outside
// either target or the destination's clip are left out; source and
// destination may overlap. FALSE when either DC is dead or has no pixels.
W32_API BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
// As BitBlt, scaling (sx, sy, sw, sh) onto (x, y, width, height) by nearest
// pixel; a negative extent on one side only mirrors that axis.
W32_API BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                        DWORD rop);
// Answers the previous mode (COLORONCOLOR for a new DC); 0 for a dead DC or an
// unknown mode.
W32_API int SetStretchBltMode(HDC dc, int mode);

// ---------------------------------------------------------------------------
// Message boxes, the tick count, debugger output

// Records the box (see testing.h) instead of showing it; answers IDOK.
W32_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// Milliseconds, wrapping at 2^32: a monotonic clock, or the clock a test set.
W32_API DWORD GetTickCount(void);
// Records the text as one debug line; echoes it to stderr when asked to.
W32_API void OutputDebugStringA(LPCSTR text);

}  // extern "C"

#endif
