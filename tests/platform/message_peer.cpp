// A shared object that registers window messages while it loads, as an
// extension module does from its static constructors, and sends them to
// windows it is handed. Built twice: PEER_PREFIX names the exports; the
// loaded build spells the names in other letter cases.
#include "win32/win32.h"

#define PEER_JOIN2(prefix, name) prefix##_##name
#define PEER_JOIN(prefix, name) PEER_JOIN2(prefix, name)
#define PEER_EXPORT(name) extern "C" __attribute__((visibility("default"))) UINT PEER_JOIN(PEER_PREFIX, name)

namespace {

#ifdef PEER_SHOUTS
// Registered in the other order too: numbers must not depend on who comes first.
const UINT key_message = RegisterWindowMessageW(u"CDLGEMULATOR::M_NMSGEXTDLL_KEY");
const UINT touch_message = RegisterWindowMessageW(u"cstatictouchpad::m_nmsgtouch");
#else
const UINT touch_message = RegisterWindowMessageW(u"CStaticTouchPad::m_nMsgTouch");
const UINT key_message = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_Key");
#endif

}  // namespace

PEER_EXPORT(touch_message)() {
    return touch_message;
}
PEER_EXPORT(key_message)() {
    return key_message;
}

// Sends the touch message to `target` with (1, 1) in lParam; answers the result.
PEER_EXPORT(send_touch)(HWND target) {
    return static_cast<UINT>(SendMessageW(target, touch_message, 0, MAKELPARAM(1, 1)));
}
