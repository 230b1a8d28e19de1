/*
 * Carries an application object through the loading and unloading of its library. CDllAttach fills
 * in the module state and the instance handle before InitInstance, so that InitInstance can rely
 * on both. Its destructor calls ExitInstance while the window classes, window tables and
 * application pointer are still in place.
 */
#include "mfc/application.h"

#include <dlfcn.h>

#include "mfc/dialog.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey) {
    m_strRegistryKey = lpszRegistryKey;
}

namespace {

// The load address of the binary that holds `object`: the instance handle of
// a library is its load address.
HINSTANCE instance_of(const void *object) {
    Dl_info info{};
    // dladdr answers 0 when no loaded binary holds the address; the handle is then null.
    if (dladdr(object, &info) == 0) {
        return nullptr;
    }
    return static_cast<HINSTANCE>(info.dli_fbase);
}

}  // namespace

CDllAttach::CDllAttach(CWinApp &app, CModuleState &state) : m_app(app), m_state(state) {
    CModuleStateSwitch active(&state);
    HINSTANCE instance = instance_of(&app);
    state.m_hCurrentInstanceHandle = instance;
    state.m_pCurrentWinApp = &app;
    app.m_hInstance = instance;
    m_bInitialized = app.InitInstance() != FALSE;
}

CDllAttach::~CDllAttach() {
    CModuleStateSwitch active(&m_state);
    m_app.ExitInstance();
    ReleaseWindowClasses();
    ReleaseWindowTables();
    m_state.m_pCurrentWinApp = nullptr;
}
