// The numbers of the window messages the module shares with the host and
// between its own windows, registered by name while the module loads. The
// names are the protocol; the numbers are whatever the window system hands
// out, so code reads these variables when a message arrives.
#ifndef MODULE_REGISTERED_MESSAGES_H
#define MODULE_REGISTERED_MESSAGES_H

#include "module/touch_pad.h"
#include "win32/win32.h"
#include "win32/win32_types.h"

// To the host's window: wParam points to a key name (u"SELECT"), lParam 0.
extern const UINT g_nMsgExtDll_Key;
// Registered, never sent.
extern const UINT g_nMsgExtDll_StopPlayer;
extern const UINT g_nMsgExtDll_StartPlayer;
// The pad's two messages to its dialog are CStaticTouchPad::m_nMsgTouch and
// CStaticTouchPad::m_nMsgTouchMove (touch_pad.h).

// Defines the five numbers, registered in this order. The module expands it
// once, in the file of its application object, after that object and before
// the object that runs the application's start-up: the order of static
// objects holds within one file only.
#define MODULE_DEFINE_REGISTERED_MESSAGES()                                                                  \
    const UINT g_nMsgExtDll_Key = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_Key");                 \
    const UINT g_nMsgExtDll_StopPlayer = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_StopPlayer");   \
    const UINT g_nMsgExtDll_StartPlayer = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_StartPlayer"); \
    const UINT CStaticTouchPad::m_nMsgTouch = RegisterWindowMessageW(u"CStaticTouchPad::m_nMsgTouch");       \
    const UINT CStaticTouchPad::m_nMsgTouchMove = RegisterWindowMessageW(u"CStaticTouchPad::m_nMsgTouchMove")

#endif
