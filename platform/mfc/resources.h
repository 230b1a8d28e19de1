// Resources held as C++ data: dialog templates, looked up by id in the
// resource table of the current module state (module_state.h).
//
// Coordinates and sizes are in dialog units. A horizontal unit is a quarter
// and a vertical unit an eighth of the dialog font's average character cell,
// fixed here at 6 x 13 pixels (the cell of the 8-point dialog font the
// templates name; no text is measured). So x pixels = x units * 6 / 4 and
// y pixels = y units * 13 / 8, rounded to the nearest pixel.
#ifndef PLATFORM_MFC_RESOURCES_H
#define PLATFORM_MFC_RESOURCES_H

#include <cstddef>

#include "win32/win32_types.h"

struct DialogItemTemplate {
    LPCWSTR className;  // "Button", "Static", "Edit" or a registered class
    int id;             // -1 for a control no code addresses
    LPCWSTR text;
    int x, y, cx, cy;
    DWORD style;  // WS_CHILD is added
};

struct DialogTemplate {
    UINT id;
    LPCWSTR caption;
    int x, y, cx, cy;  // the client area; x, y on the screen for a dialog without a parent
    DWORD style;       // WS_VISIBLE shows the dialog once it is initialised
    LPCWSTR fontName;  // kept; the dialog units above assume the 8-point dialog font
    int pointSize;
    const DialogItemTemplate *items;
    std::size_t itemCount;
};

struct ResourceTable {
    const DialogTemplate *const *dialogs;
    std::size_t dialogCount;

    // Null when no template has the id.
    const DialogTemplate *FindDialog(UINT id) const;
};

#endif
