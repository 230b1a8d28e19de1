/*
 * Derives the resizable dialog from the plain one and forwards creation, initialisation, OK and
 * Cancel straight to CDialog; the message map is empty, so messages also fall through to CDialog.
 */
#include "ui/resizable_dialog.h"

IMPLEMENT_DYNAMIC(CExtResizableDialog, CDialog)

BEGIN_MESSAGE_MAP(CExtResizableDialog, CDialog)
END_MESSAGE_MAP()

CExtResizableDialog::CExtResizableDialog(UINT nIDTemplate, CWnd *pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

BOOL CExtResizableDialog::Create(UINT nIDTemplate, CWnd *pParentWnd) {
    return CDialog::Create(nIDTemplate, pParentWnd);
}

BOOL CExtResizableDialog::OnInitDialog() {
    return CDialog::OnInitDialog();
}

void CExtResizableDialog::OnOK() {
    CDialog::OnOK();
}

void CExtResizableDialog::OnCancel() {
    CDialog::OnCancel();
}
