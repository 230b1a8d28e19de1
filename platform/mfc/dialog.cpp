#include "mfc/dialog.h"

#include <cstdint>
#include <string>

namespace {

// The dialog class is named after this copy of the library, so that two
// binaries that each link the library do not share (and unregister) one
// class whose procedure lives in only one of them. The name is a plain
// array, never destroyed: a module unregisters the class from the
// destructor of its attach object, which runs after the destructors of
// function statics first used later than that object was made.
const char16_t *dialog_class_name() {
    constexpr char16_t kPrefix[] = u"Dialog ";
    constexpr size_t kPrefixLength = sizeof kPrefix / sizeof kPrefix[0] - 1;
    static char16_t name[kPrefixLength + 2 * sizeof(uintptr_t) + 1] = {};
    if (name[0] == 0) {
        const auto address = reinterpret_cast<uintptr_t>(&CWnd::ObjectWindowProc);
        size_t at = 0;
        for (; at < kPrefixLength; ++at) {
            name[at] = kPrefix[at];
        }
        for (int shift = static_cast<int>(sizeof address * 8) - 4; shift >= 0; shift -= 4) {
            name[at++] = u"0123456789abcdef"[(address >> shift) & 0xF];
        }
    }
    return name;
}

bool g_dialogClassRegistered = false;

LPCWSTR dialog_class() {
    if (!g_dialogClassRegistered) {
        const WNDCLASSW windowClass{CS_DBLCLKS, &CWnd::ObjectWindowProc, nullptr, dialog_class_name()};
        g_dialogClassRegistered = RegisterClassW(&windowClass) != 0;
    }
    return g_dialogClassRegistered ? dialog_class_name() : nullptr;
}

// Dialog units to pixels, rounded to the nearest (halves away from zero).
int scale(int units, int numerator, int denominator) {
    const int64_t product = int64_t{units} * numerator;
    const int64_t magnitude = ((product < 0 ? -product : product) + denominator / 2) / denominator;
    return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

// Each edge is mapped on its own, as the platform maps a dialog rectangle.
RECT to_pixels(int x, int y, int cx, int cy) {
    return RECT{scale(x, 6, 4), scale(y, 13, 8), scale(x + cx, 6, 4), scale(y + cy, 13, 8)};
}

}  // namespace

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl) {
    if (rControl.m_hWnd != nullptr) {
        return;
    }
    HWND hWnd = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (hWnd == nullptr || rControl.SubclassWindow(hWnd) == FALSE) {
        pDX->Fail();
    }
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

BOOL CDialog::Create(UINT nIDTemplate, CWnd *pParentWnd) {
    const CModuleState *state = GetCurrentModuleState();
    const DialogTemplate *dialog = state->FindDialogTemplate(nIDTemplate);
    LPCWSTR windowClass = dialog_class();
    if (m_hWnd != nullptr || dialog == nullptr || windowClass == nullptr) {
        return FALSE;
    }
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    HINSTANCE instance = state->m_hCurrentInstanceHandle;

    const RECT frame = to_pixels(dialog->x, dialog->y, dialog->cx, dialog->cy);
    HWND hWnd = CreateWindowExW(0, windowClass, dialog->caption, dialog->style & ~WS_VISIBLE, frame.left, frame.top,
                                frame.right - frame.left, frame.bottom - frame.top,
                                pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr, nullptr, instance,
                                static_cast<CWnd *>(this));
    if (hWnd == nullptr) {
        return FALSE;
    }
    HWND firstTabStop = nullptr;
    for (std::size_t i = 0; i < dialog->itemCount; ++i) {
        const DialogItemTemplate &item = dialog->items[i];
        const RECT box = to_pixels(item.x, item.y, item.cx, item.cy);
        HWND control = CreateWindowExW(0, item.className, item.text, WS_CHILD | item.style, box.left, box.top,
                                       box.right - box.left, box.bottom - box.top, hWnd,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
        if (control == nullptr) {
            DestroyWindow();
            return FALSE;
        }
        if (firstTabStop == nullptr && (item.style & WS_TABSTOP) != 0) {
            firstTabStop = control;
        }
    }
    SendMessageW(hWnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), 0);
    if (m_hWnd != hWnd) {
        return FALSE;  // the initialisation destroyed the dialog
    }
    if ((dialog->style & WS_VISIBLE) != 0) {
        ShowWindow(SW_SHOW);
    }
    return TRUE;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    ShowWindow(SW_HIDE);
}

void CDialog::OnOK() {
    if (UpdateData(TRUE) != FALSE) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void ReleaseWindowClasses() {
    if (g_dialogClassRegistered && UnregisterClassW(dialog_class_name(), nullptr) != FALSE) {
        g_dialogClassRegistered = false;
    }
}
