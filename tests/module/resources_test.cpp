// The module's resources: the two dialog templates that no code of the
// module opens still make their dialogs, with the buttons they name.
#include "module_fixture.h"
#include "support/dialog_checks.h"

namespace {

using module_test::ModuleTest;

// Checks two dialog templates through one table: each case builds a dialog from its resource ID,
// compares caption, size and buttons with the expected values, then presses the last button and
// checks the result code. The dialogs are created modeless, so the test itself has to show them,
// send the button's command and destroy them.
class ModuleResources : public ModuleTest {};

TEST_F(ModuleResources, TheConfigAndAboutTemplatesMakeTheirDialogs) {
    struct Button {
        int id;
        std::u16string text;
        DWORD type;
    };
    struct Case {
        UINT id;
        std::u16string caption;
        // With base units of 6 x 13 pixels, 219 units give 219 * 6 / 4 = 328.5, rounded to 329,
        // and 90 units give 90 * 13 / 8 = 146.25, rounded to 146.
        int width, height;  // pixels of 219 x 90 and 186 x 90 dialog units
        std::vector<Button> buttons;
    };
    const Case cases[] = {
        {IDD_CONFIG,
         u"Ravlet - Config",
         329,
         146,
         {{IDOK, u"OK", BS_DEFPUSHBUTTON}, {IDCANCEL, u"Cancel", BS_PUSHBUTTON}}},
        {IDD_ABOUT, u"About", 279, 146, {{IDCANCEL, u"&Close", BS_PUSHBUTTON}}},
    };
    CModuleStateSwitch active(&ModuleState());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        CDialog dialog(c.id);
        ASSERT_TRUE(dialog.Create(c.id));
        EXPECT_EQ(testkit::window_text(dialog.m_hWnd), c.caption);
        RECT frame{};
        dialog.GetWindowRect(&frame);
        EXPECT_EQ(frame.right - frame.left, c.width);
        EXPECT_EQ(frame.bottom - frame.top, c.height);
        EXPECT_FALSE(dialog.IsWindowVisible());
        for (const Button &b : c.buttons) {
            HWND button = GetDlgItem(dialog.m_hWnd, b.id);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(testkit::window_class_name(button), u"Button");
            EXPECT_EQ(testkit::window_text(button), b.text);
            // The mask drops the window style bits and button flags that share this DWORD, leaving
            // just the kind of button to compare.
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE)) & BS_TYPEMASK, b.type);
        }
        // Its last button ends it.
        dialog.ShowWindow(SW_SHOW);
        const int last = c.buttons.back().id;
        // Same form as a real click: the button's ID in the low word, notification code 0
        // (BN_CLICKED) in the high word, and the button's handle as LPARAM.
        SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(last), 0),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog.m_hWnd, last)));
        // Ending the dialog hides it and records the result but leaves the window in existence,
        // hence the DestroyWindow below.
        EXPECT_FALSE(dialog.IsWindowVisible());
        EXPECT_EQ(dialog.m_nModalResult, last);
        dialog.DestroyWindow();
    }
}

}  // namespace
