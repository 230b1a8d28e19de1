/*
 * Lays out the module's dialogs as constant tables and hands out the module state that points at
 * them. The tables chain upward by address: controls into templates, templates into a list, the
 * list into a resource table, and that table into one state object, so the definitions have to
 * stay in this order. Both accessors return references to these file-local objects, so callers of
 * ModuleState share a single state.
 */
#include "module/resources.h"

#include <iterator>

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;  // no system menu, hidden
constexpr LPCWSTR kDialogFont = u"MS Shell Dlg";
constexpr int kDialogPointSize = 8;

const DialogItemTemplate kConfigItems[] = {
    {u"Button", IDOK, u"OK", 162, 7, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {u"Button", IDCANCEL, u"Cancel", 162, 24, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};

const DialogItemTemplate kAboutItems[] = {
    {u"Button", IDCANCEL, u"&Close", 129, 69, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};

const DialogItemTemplate kTouchPadItems[] = {
    {u"Button", IDC_TOUCHPAD_GROUP, u"SARVENTO", 7, 19, 153, 114, WS_VISIBLE | BS_GROUPBOX},
    // SS_NOTIFY: without it the pad would let the mouse through to the dialog.
    {u"Static", IDC_TOUCHPAD, u"", 14, 44, 130, 60, WS_VISIBLE | SS_NOTIFY | WS_GROUP},
    {u"Edit", IDC_FOCUS_ID, u"", 58, 6, 102, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {u"Static", IDC_STATIC, u"Initial focus id:", 7, 8, 48, 8, WS_GROUP},
};

// std::size takes the control count from the array, so a control added there needs no second edit
// here.
const DialogTemplate kConfig = {
    IDD_CONFIG,   u"Ravlet - Config",     0, 0, 219, 90, kDialogStyle, kDialogFont, kDialogPointSize,
    kConfigItems, std::size(kConfigItems)};
const DialogTemplate kAbout = {IDD_ABOUT,
                               u"About",
                               0,
                               0,
                               186,
                               90,
                               kDialogStyle,
                               kDialogFont,
                               kDialogPointSize,
                               kAboutItems,
                               std::size(kAboutItems)};
const DialogTemplate kTouchPad = {
    IDD_TOUCHPAD,   u"RV emulation",          0, 0, 167, 139, kDialogStyle, kDialogFont, kDialogPointSize,
    kTouchPadItems, std::size(kTouchPadItems)};

// A template reaches the resource table only through this list.
const DialogTemplate *const kDialogs[] = {&kConfig, &kAbout, &kTouchPad};

const ResourceTable kResources = {kDialogs, std::size(kDialogs)};

// With no constructor left to run at load time, static objects in other files can use the state
// whatever their order.
CModuleState g_moduleState(&kResources);  // constant-initialised

}  // namespace

const ResourceTable &ModuleResources() {
    return kResources;
}

CModuleState &ModuleState() {
    return g_moduleState;
}
