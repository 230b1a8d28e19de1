// The module's registered messages, in the order they are registered at load.
// The module's application object is to be constructed before them, and its
// attach object after them, in this same file (the order of static objects
// holds within one file only).
#include "module/registered_messages.h"

#include "module/touch_pad.h"
#include "win32/win32.h"

const UINT g_nMsgExtDll_Key = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_Key");
const UINT g_nMsgExtDll_StopPlayer = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_StopPlayer");
const UINT g_nMsgExtDll_StartPlayer = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_StartPlayer");
const UINT CStaticTouchPad::m_nMsgTouch = RegisterWindowMessageW(u"CStaticTouchPad::m_nMsgTouch");
const UINT CStaticTouchPad::m_nMsgTouchMove = RegisterWindowMessageW(u"CStaticTouchPad::m_nMsgTouchMove");
