// The emulation dialog: a small modeless window with the touch pad in a
// group box. It keeps what the pad reports (the touch flag, the select flag
// and the motion since the last collection) until the module's play-time
// operations collect it, and it carries a hidden focus-id edit that the start
// and stop of play disable and enable.
//
// Every accessor is safe on a dialog whose window was never made or is gone:
// the flags read 0 (the end of the window ends any touch, as a lost capture
// does), no motion is added, and EnableFocusIdEdit does nothing.
#ifndef MODULE_DLG_TOUCH_PAD_H
#define MODULE_DLG_TOUCH_PAD_H

#include "module/resources.h"
#include "module/touch_pad.h"
#include "ui/resizable_dialog.h"

class CDlgTouchPad : public CExtResizableDialog {
    DECLARE_DYNAMIC(CDlgTouchPad)

public:
    enum { IDD = IDD_TOUCHPAD };

    explicit CDlgTouchPad(CWnd *pParent = nullptr);

    // Keeps `hWndHost`, creates the modeless dialog from template 2004 with no
    // parent (within the module's state, the caller switches to it) and, when
    // that worked and `bShow` is set, shows it. Answers the creation result.
    BOOL Create(HWND hWndHost, BOOL bShow);
    using CExtResizableDialog::Create;

    BOOL OnInitDialog() override;

    void EnableFocusIdEdit(BOOL bEnable);
    // The motion summed since the last call; zeroes it.
    void TakeMovement(int &dx, int &dy);
    BOOL IsTouching() const { return m_bTouching; }
    BOOL IsSelectPending() const { return m_bSelectPending; }
    void ClearSelect() { m_bSelectPending = 0; }

    // Set by the language commands, read by nothing in the module.
    const CString &GetLanguage() const { return m_strLanguage; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;
    void OnCancel() override;

    LRESULT OnTouch(WPARAM wParam, LPARAM lParam);
    LRESULT OnTouchMove(WPARAM wParam, LPARAM lParam);
    void OnSelectLanguage(UINT nID);

    DECLARE_MESSAGE_MAP()

private:
    CStaticTouchPad m_wndTouchPad;
    HWND m_hWndHost;  // kept, never used
    int m_bTouching = 0;
    int m_bSelectPending = 0;
    int m_nAccDX = 0;
    int m_nAccDY = 0;
    CString m_strLanguage;
};

#endif
