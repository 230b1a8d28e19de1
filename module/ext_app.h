// The module's application object: it owns the emulation dialog and holds
// the touch-pad controller. There is one, theApp, in static storage.
#ifndef MODULE_EXT_APP_H
#define MODULE_EXT_APP_H

#include "mfc/application.h"
#include "module/dlg_touch_pad.h"
#include "module/ext_module.h"
#include "module/rvkrl_cont.h"

class Cext_RavletApp : public CWinApp {
public:
    Cext_RavletApp();
    // Leaves the dialog alone: the host destroys it before unloading.
    ~Cext_RavletApp() override;

    // Names the settings root and gives the descriptor the module's instance.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The dialog that extCreateWindow made, null while there is none; it
    // stays set when only the dialog's window could not be made.
    CDlgTouchPad *m_pDlgTouchPad = nullptr;
    CRVKRLCont m_cont;

    // The dialog when it has a window, else null: what the play-time
    // operations use, so that they skip their dialog steps without one.
    CDlgTouchPad *LiveDialog() const;

    DECLARE_MESSAGE_MAP()
};

extern Cext_RavletApp theApp;
extern ExtModuleDesc g_extModuleDesc;

#endif
