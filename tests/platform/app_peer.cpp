// A shared object with an application object, as an extension module has:
// each step of its loading and unloading writes one debug line, so that a
// test can read the order back.
#include <cstdio>

#include "mfc/application.h"
#include "win32/win32.h"

namespace {

CModuleState g_peerState;

bool own_state_current() {
    return GetCurrentModuleState() == &g_peerState;
}

class PeerApp : public CWinApp {
public:
    PeerApp() { OutputDebugStringA("construct"); }
    ~PeerApp() override { OutputDebugStringA("destruct"); }

    BOOL InitInstance() override {
        CWinApp::InitInstance();
        const bool ready = own_state_current() && GetCurrentModuleState()->m_pCurrentWinApp == this &&
                           m_hInstance != nullptr && GetCurrentModuleState()->m_hCurrentInstanceHandle == m_hInstance;
        OutputDebugStringA(ready ? "init: own state, instance set" : "init: not ready");
        return TRUE;
    }
    int ExitInstance() override {
        OutputDebugStringA(own_state_current() ? "exit: own state" : "exit: other state");
        return CWinApp::ExitInstance();
    }
};

PeerApp theApp;
const UINT g_message = (OutputDebugStringA("register"), RegisterWindowMessageW(u"AppPeer::message"));
CDllAttach g_attach(theApp, g_peerState);

}  // namespace

extern "C" __attribute__((visibility("default"))) HINSTANCE app_peer_instance() {
    return theApp.m_hInstance;
}

extern "C" __attribute__((visibility("default"))) int app_peer_state_current() {
    return own_state_current() ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) UINT app_peer_message() {
    return g_message;
}
