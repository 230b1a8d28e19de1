// The numbers of the window messages the module shares with the host and
// between its own windows, registered by name while the module loads. The
// names are the protocol; the numbers are whatever the window system hands
// out, so code reads these variables when a message arrives.
#ifndef MODULE_REGISTERED_MESSAGES_H
#define MODULE_REGISTERED_MESSAGES_H

#include "win32/win32_types.h"

// To the host's window: wParam points to a key name (u"SELECT"), lParam 0.
extern const UINT g_nMsgExtDll_Key;
// Registered, never sent.
extern const UINT g_nMsgExtDll_StopPlayer;
extern const UINT g_nMsgExtDll_StartPlayer;
// The pad's two messages to its dialog are CStaticTouchPad::m_nMsgTouch and
// CStaticTouchPad::m_nMsgTouchMove (touch_pad.h).

#endif
