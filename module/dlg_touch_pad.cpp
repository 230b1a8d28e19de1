/*
 * Gathers the pad's registered messages into flags and sums for a caller that polls. OnTouch
 * replaces both flags, while OnTouchMove adds to sums that TakeMovement empties. OnInitDialog
 * binds the pad and clears that state, so each new window starts with no touch and no motion.
 */
#include "module/dlg_touch_pad.h"

namespace {

// Cuts 16 bits out of the word and widens them with their sign: 0x0005FFFE gives -2 at shift 0 and
// 5 at shift 16.
int signed_half(uintptr_t word, int shift) {
    return static_cast<int16_t>((word >> shift) & 0xFFFFu);
}

}  // namespace

IMPLEMENT_DYNAMIC(CDlgTouchPad, CExtResizableDialog)

BEGIN_MESSAGE_MAP(CDlgTouchPad, CExtResizableDialog)
ON_REGISTERED_MESSAGE(CStaticTouchPad::m_nMsgTouch, OnTouch)
ON_REGISTERED_MESSAGE(CStaticTouchPad::m_nMsgTouchMove, OnTouchMove)
ON_COMMAND_RANGE(ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST, OnSelectLanguage)
END_MESSAGE_MAP()

CDlgTouchPad::CDlgTouchPad(CWnd *pParent)
    : CExtResizableDialog(IDD, pParent), m_hWndHost(pParent != nullptr ? pParent->m_hWnd : nullptr) {}

BOOL CDlgTouchPad::Create(HWND hWndHost, BOOL bShow) {
    m_hWndHost = hWndHost;
    // OnInitDialog runs inside this call, so the pad is set up before ShowWindow.
    const BOOL created = CExtResizableDialog::Create(IDD, nullptr);
    if (created && bShow) {
        ShowWindow(SW_SHOW);
    }
    return created;
}

void CDlgTouchPad::DoDataExchange(CDataExchange *pDX) {
    CExtResizableDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TOUCHPAD, m_wndTouchPad);
}

BOOL CDlgTouchPad::OnInitDialog() {
    CExtResizableDialog::OnInitDialog();  // binds the pad (data exchange)
    m_wndTouchPad.Setup();
    m_bTouching = 0;
    m_bSelectPending = 0;
    m_nAccDX = 0;
    m_nAccDY = 0;
    return TRUE;
}

void CDlgTouchPad::OnOK() {
    CExtResizableDialog::OnOK();
}

void CDlgTouchPad::OnCancel() {
    CExtResizableDialog::OnCancel();
}

LRESULT CDlgTouchPad::OnTouch(WPARAM, LPARAM lParam) {
    // The low word is the touch flag, the high word the select flag: 0x00010001 sets both, 0
    // clears both.
    m_bTouching = LOWORD(static_cast<uintptr_t>(lParam));
    m_bSelectPending = HIWORD(static_cast<uintptr_t>(lParam));
    return 0;
}

LRESULT CDlgTouchPad::OnTouchMove(WPARAM wParam, LPARAM) {
    // Moves of (3, -1) and (2, 4) add up to (5, 3) until collected.
    m_nAccDX += signed_half(wParam, 0);
    m_nAccDY += signed_half(wParam, 16);
    return 0;
}

// An id in the range other than these two leaves the language unchanged.
void CDlgTouchPad::OnSelectLanguage(UINT nID) {
    if (nID == ID_LANGUAGE_JP) {
        m_strLanguage = u"jp";
    } else if (nID == ID_LANGUAGE_EN) {
        m_strLanguage = u"en";
    }
}

void CDlgTouchPad::EnableFocusIdEdit(BOOL bEnable) {
    // Also called by the start and stop of play when creating the window
    // failed: then there is nothing to enable.
    HWND edit = m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, IDC_FOCUS_ID) : nullptr;
    if (edit != nullptr) {
        ::EnableWindow(edit, bEnable);
    }
}

void CDlgTouchPad::TakeMovement(int &dx, int &dy) {
    dx = m_nAccDX;
    dy = m_nAccDY;
    m_nAccDX = 0;
    m_nAccDY = 0;
}
