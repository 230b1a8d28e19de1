// Dialogs: modeless dialogs made from the templates of the current module
// state, the data exchange that binds their controls to member objects, and
// ending a dialog.
//
// There is no dialog manager in the window system: a dialog here is a
// top-level window of this library's dialog class (no frame: the template's
// size is the client area) with one child window per template item, each
// with the item's id. Creation, in order:
//   1. the template is looked up by id in the current module state;
//   2. the dialog window, then each control in template order;
//   3. WM_INITDIALOG (wParam: the first control with WS_TABSTOP), which runs
//      OnInitDialog; CDialog::OnInitDialog runs the data exchange
//      (UpdateData(FALSE)), so a derived class's controls are bound once the
//      base initialisation has returned;
//   4. shown when the template has WS_VISIBLE.
// Any failure destroys what was made and answers FALSE.
//
// WM_COMMAND IDOK and IDCANCEL (the Enter and Escape commands) run OnOK and
// OnCancel; both end the dialog, which for a modeless dialog means hiding it:
// the window lives on until DestroyWindow.
#ifndef PLATFORM_MFC_DIALOG_H
#define PLATFORM_MFC_DIALOG_H

#include "mfc/module_state.h"
#include "mfc/window.h"

class CDataExchange {
public:
    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate) : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}

    void Fail() { m_bFailed = true; }

    CWnd *m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
    bool m_bFailed = false;
};

// Binds the dialog's control `nIDC` to `rControl` by subclassing it, the first
// time only; a missing control, or one bound elsewhere, fails the exchange.
void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);

    // Creates the modeless dialog from template `nIDTemplate` (see above);
    // with a parent the dialog is owned by it, without one it stands alone.
    // FALSE when the object already has a window.
    virtual BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
    virtual BOOL OnInitDialog();
    // Keeps the result and hides the dialog.
    void EndDialog(int nResult);

    UINT m_nIDTemplate;
    CWnd *m_pParentWnd;
    int m_nModalResult = 0;

protected:
    // UpdateData(TRUE), then EndDialog(IDOK) when the exchange succeeded.
    virtual void OnOK();
    // EndDialog(IDCANCEL).
    virtual void OnCancel();
    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

// Unregisters this library's window classes; called as the library's binary
// unloads (CDllAttach). Refused while a window of them is left.
void ReleaseWindowClasses();
// Frees the tables that map windows to this library's objects, as its binary
// unloads: the stand-ins for windows without an object of their own go,
// the table of bound objects once no object is bound. A binary that stays
// loaded to the end of the process need not call it.
void ReleaseWindowTables();

#endif
