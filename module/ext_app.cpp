// The application object and what the module's loading runs, in this order:
// the application object, the five registered messages, then the start-up
// (instance handle, InitInstance). Unloading runs ExitInstance, then the
// destructors in reverse.
#include "module/ext_app.h"

#include "module/registered_messages.h"
#include "module/resources.h"

BEGIN_MESSAGE_MAP(Cext_RavletApp, CWinApp)
END_MESSAGE_MAP()

Cext_RavletApp::Cext_RavletApp() : CWinApp(nullptr) {}

Cext_RavletApp::~Cext_RavletApp() = default;

BOOL Cext_RavletApp::InitInstance() {
    CWinApp::InitInstance();
    SetRegistryKey(u"Velmora");  // nothing is kept under it
    g_extModuleDesc.moduleInstance = m_hInstance;
    return TRUE;
}

int Cext_RavletApp::ExitInstance() {
    return CWinApp::ExitInstance();
}

CDlgTouchPad *Cext_RavletApp::LiveDialog() const {
    return m_pDlgTouchPad != nullptr && m_pDlgTouchPad->GetSafeHwnd() != nullptr ? m_pDlgTouchPad : nullptr;
}

Cext_RavletApp theApp;
MODULE_DEFINE_REGISTERED_MESSAGES();
static CDllAttach g_attach(theApp, ModuleState());
