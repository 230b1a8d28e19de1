// The resizable dialog of the user-interface toolkit, as far as a modeless
// dialog with a fixed frame uses it: construction with a template and a
// parent, Create, OnInitDialog, OnOK and OnCancel, each doing what the plain
// dialog does. Its second base carries nothing here.
#ifndef PLATFORM_UI_RESIZABLE_DIALOG_H
#define PLATFORM_UI_RESIZABLE_DIALOG_H

#include "mfc/dialog.h"

class CExtPmBridge {};

class CExtResizableDialog : public CDialog, public CExtPmBridge {
    DECLARE_DYNAMIC(CExtResizableDialog)

public:
    explicit CExtResizableDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);

    BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr) override;
    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()
};

#endif
