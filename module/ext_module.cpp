// The descriptor, the export and the operations that open and close the
// dialog, attach the engine and answer fixed values. The play-time
// operations are in play_ops.cpp.
#include "module/ext_module.h"

#include <new>

#include "module/ext_app.h"
#include "module/ext_operations.h"
#include "module/play_ops.h"
#include "module/resources.h"
#include "win32/win32.h"

namespace {

constexpr char16_t kModelName[] = u"Ravlet";
constexpr char16_t kDescription[] =
    u"Ravlet emulation dll for Korvel Studio\r\n"
    u"Touch-pad emulation for the Ravlet handset, made by its content tools team.";

// Where the dialog goes, from the host window's top-right corner.
constexpr int kDialogOffsetX = 20;
constexpr int kDialogOffsetY = 564;

// The box has no owner window, and the null caption gives it the system's default title.
void show_message(const char16_t *text) {
    MessageBoxW(nullptr, text, nullptr, MB_OK);
}

// Clearing the pointer at the end makes a repeated call harmless and lets extCreateWindow make a
// new dialog.
void destroy_dialog() {
    CDlgTouchPad *dialog = theApp.m_pDlgTouchPad;
    if (dialog == nullptr) {
        return;
    }
    // The window goes while the object is still a whole CDlgTouchPad, so its last messages reach
    // the class's own handlers.
    dialog->DestroyWindow();
    delete dialog;
    theApp.m_pDlgTouchPad = nullptr;
}

}  // namespace

// The initialisers go by position and must follow the order of the struct's fields. Neighbours of
// one type, such as extResetView and extStartPlay, could be swapped without a compile error.
ExtModuleDesc g_extModuleDesc = {
    0x67,
    nullptr,
    nullptr,
    1,
    0,
    0,
    0,
    kModelName,
    kDescription,
    0,
    extInitialize,
    extFinalize,
    extShowAbout,
    extShowConfig,
    extCreateWindow,
    extDestroyWindow,
    extAttachEngine,
    extResetView,
    extStartPlay,
    extStopPlay,
    extPreStep,
    extPostStep,
    extReleaseTouch,
    extNop,
};

// Hands out the record itself, not a copy: what the host writes into hostWindow is what the module
// reads.
extern "C" ExtModuleDesc *getKstExtModule(void) {
    return &g_extModuleDesc;
}

extern "C" {

int32_t extInitialize(void) {
    CModuleStateSwitch state(&ModuleState());
    EndTracking();
    return 1;
}

void extFinalize(void) {
    CModuleStateSwitch state(&ModuleState());
    destroy_dialog();
}

void extShowAbout(void) {
    CModuleStateSwitch state(&ModuleState());
    show_message(u"AboutDlg()");
}

void extShowConfig(void) {
    CModuleStateSwitch state(&ModuleState());
    show_message(u"ConfigDlg()");
}

void extCreateWindow(HWND host) {
    CModuleStateSwitch state(&ModuleState());
    if (theApp.m_pDlgTouchPad != nullptr) {
        return;  // one dialog, left where it is
    }
    CDlgTouchPad *dialog = new (std::nothrow) CDlgTouchPad(nullptr);
    if (dialog == nullptr) {
        return;
    }
    theApp.m_pDlgTouchPad = dialog;
    if (!dialog->Create(host, TRUE)) {
        show_message(u"Error creating Dialog");
        // A message box runs the host's messages while it is up, and the
        // host may close the emulation in them.
        dialog = theApp.m_pDlgTouchPad;
    }
    // Nothing to move without a window, and nowhere to move it without the
    // host's rectangle.
    RECT host_rect{};
    if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr && GetWindowRect(host, &host_rect)) {
        dialog->SetWindowPos(nullptr, host_rect.right + kDialogOffsetX, host_rect.top + kDialogOffsetY, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void extDestroyWindow(void) {
    CModuleStateSwitch state(&ModuleState());
    destroy_dialog();
}

int32_t extAttachEngine(EngineHandle engine, int32_t screenWidth, int32_t screenHeight) {
    CModuleStateSwitch state(&ModuleState());
    theApp.m_cont.Attach(engine, screenWidth, screenHeight);
    return 0;
}

int32_t extResetView(void) {
    CModuleStateSwitch state(&ModuleState());
    theApp.m_cont.Reset();
    return 0;
}

int32_t extStopPlay(void) {
    CModuleStateSwitch state(&ModuleState());
    // Without a dialog window the step is skipped and the answer is still 0.
    if (CDlgTouchPad *dialog = theApp.LiveDialog()) {
        dialog->EnableFocusIdEdit(TRUE);
    }
    return 0;
}

// Works on the controller and the tracking alone, so it needs no dialog.
int32_t extReleaseTouch(void) {
    theApp.m_cont.SetTouchMode(0);
    EndTracking();
    return 0;
}

int32_t extNop(void) {
    return 0;
}

}  // extern "C"
