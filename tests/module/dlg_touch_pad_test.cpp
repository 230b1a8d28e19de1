// The emulation dialog: its template, what it keeps of the pad's messages,
// the language commands, the focus-id edit, ending it, and every accessor on
// a dialog without a window.
#include <string>

#include "module_fixture.h"
#include "support/dialog_checks.h"

namespace {

using module_test::ModuleTest;
using module_test::PadDialog;

class DlgTouchPad : public PadDialog {};

TEST_F(DlgTouchPad, TheDialogIsBuiltFromTemplate2004) {
    EXPECT_EQ(testkit::window_text(window), u"RV emulation");
    // The style is compared whole, so an extra style bit fails the test as well as a missing one.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
              WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE);
    EXPECT_EQ(GetParent(window), nullptr);
    RECT frame{};
    GetWindowRect(window, &frame);
    // 167 * 6 / 4 = 250.5 rounds to 251 and 139 * 13 / 8 = 225.875 to 226; the frame is just the
    // template's size, with nothing added for the caption.
    EXPECT_EQ(frame.right - frame.left, 251);  // 167 x 139 dialog units
    EXPECT_EQ(frame.bottom - frame.top, 226);

    // Rectangles in the dialog's client area: x * 6 / 4 and y * 13 / 8 per
    // edge, rounded; the pad resized to its surface.
    testkit::expect_controls(
        window,
        {
            {IDC_TOUCHPAD_GROUP, u"Button", u"SARVENTO", {11, 31, 240, 216}, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
            {IDC_TOUCHPAD, u"Static", u"", {21, 72, 261, 192}, WS_CHILD | WS_VISIBLE | SS_NOTIFY | WS_GROUP},
            {IDC_FOCUS_ID, u"Edit", u"", {87, 10, 240, 29}, WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
            {IDC_STATIC, u"Static", u"Initial focus id:", {11, 13, 83, 26}, WS_CHILD | WS_GROUP},
        });
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_FOCUS_ID)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_STATIC)));
    // The pad is the pad object's own.
    EXPECT_NE(CWnd::FromHandlePermanent(pad), nullptr);
    // FromHandlePermanent finds only objects attached to a window, where FromHandle would make a
    // temporary wrapper, so a result here means that a lasting C++ object is bound to the pad.
    EXPECT_TRUE(CWnd::FromHandlePermanent(pad)->IsKindOf(RUNTIME_CLASS(CStatic)));

    const CRuntimeClass *runtime = dialog->GetRuntimeClass();
    EXPECT_STREQ(runtime->m_lpszClassName, "CDlgTouchPad");
    EXPECT_EQ(runtime->m_pBaseClass, RUNTIME_CLASS(CExtResizableDialog));
    EXPECT_TRUE(dialog->IsKindOf(RUNTIME_CLASS(CDialog)));
}

TEST_F(DlgTouchPad, EachTouchMessageOverwritesBothFlags) {
    struct Case {
        LPARAM lParam;
        int touching;
        int select;
    };
    // The low half of lParam is the touching flag and the high half the select flag. The rows run
    // on one dialog: 0x00000001 after 0x00010000 shows that a message without select clears a
    // pending one, with no call to ClearSelect.
    std::vector<Case> cases = {
        {0x00010001, 1, 1}, {0x00000000, 0, 0}, {0x00000001, 1, 0}, {0x00010000, 0, 1}, {0x00000001, 1, 0},
    };
    if (sizeof(LPARAM) > 4) {
        // Only the low 32 bits carry the two halves.
        cases.push_back({static_cast<LPARAM>(static_cast<uint64_t>(0x7F) << 32 | 0x00010001), 1, 1});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lParam);
        EXPECT_EQ(SendMessageW(window, CStaticTouchPad::m_nMsgTouch, 0, c.lParam), 0);
        EXPECT_EQ(dialog->IsTouching(), c.touching);
        EXPECT_EQ(dialog->IsSelectPending(), c.select);
    }
    // Where LPARAM is 64-bit, the last row left both flags set, so this shows that ClearSelect
    // drops one and keeps the other.
    dialog->ClearSelect();
    EXPECT_FALSE(dialog->IsSelectPending());
    EXPECT_TRUE(dialog->IsTouching());
}

TEST_F(DlgTouchPad, MotionAddsUpUntilItIsTaken) {
    struct Case {
        WPARAM wParam;
        int dx;
        int dy;
    };
    // Each half is a signed 16-bit delta, dx low and dy high: 0x0000FFFF is dx -1, and its sign
    // does not spread into dy.
    std::vector<Case> cases = {
        {MAKEWPARAM(3, 4), 3, 4},
        {0x0000FFFF, -1, 0},
        {0xFFFF0000, 0, -1},
        {MAKEWPARAM(0x8000, 0x7FFF), -32768, 32767},
    };
    if (sizeof(WPARAM) > 4) {
        cases.push_back({static_cast<WPARAM>(static_cast<uint64_t>(0xFFFF) << 32 | MAKEWPARAM(2, 0xFFFE)), 2, -2});
    }
    int dx = 0;
    int dy = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(SendMessageW(window, CStaticTouchPad::m_nMsgTouchMove, c.wParam, 0), 0);
        dx += c.dx;
        dy += c.dy;
    }
    int taken_dx = 0;
    int taken_dy = 0;
    // Nothing is taken inside the loop, so this is the sum of all the messages. The first four
    // rows bring dy to 4 + 0 - 1 + 32767 = 32770, more than a signed 16-bit value can hold, so the
    // totals must be kept wider than the deltas.
    dialog->TakeMovement(taken_dx, taken_dy);
    EXPECT_EQ(taken_dx, dx);
    EXPECT_EQ(taken_dy, dy);
    dialog->TakeMovement(taken_dx, taken_dy);
    EXPECT_EQ(taken_dx, 0);
    EXPECT_EQ(taken_dy, 0);
}

TEST_F(DlgTouchPad, LanguageCommandsOfTheRangeSetTheCode) {
    struct Case {
        const char *what;
        WPARAM wParam;
        LPARAM lParam;
        std::u16string language;  // after the command
    };
    // A control's notification carries the control's handle in lParam, where a menu command has 0.
    // The row that uses this has an id of the range, 2001, and must still leave the code at en.
    const LPARAM from_pad = reinterpret_cast<LPARAM>(pad);
    // The rows build on each other, as the dialog keeps its code between them. It is en when 2000
    // and 2004 arrive, so a change by either would show.
    const Case cases[] = {
        {"2002 before any other", MAKEWPARAM(2002, 0), 0, u""},
        {"2001", MAKEWPARAM(2001, 0), 0, u"jp"},
        {"2002 leaves the code", MAKEWPARAM(2002, 0), 0, u"jp"},
        {"2003", MAKEWPARAM(2003, 0), 0, u"en"},
        {"below the range", MAKEWPARAM(2000, 0), 0, u"en"},
        {"above the range", MAKEWPARAM(2004, 0), 0, u"en"},
        {"a control's notification is no command", MAKEWPARAM(2001, 0x300), from_pad, u"en"},
        {"2001 again", MAKEWPARAM(2001, 0), 0, u"jp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageW(window, WM_COMMAND, c.wParam, c.lParam);
        EXPECT_EQ(std::u16string(dialog->GetLanguage().GetString()), c.language);
        EXPECT_TRUE(dialog->IsWindowVisible()) << "no command ends the dialog";
    }
}

TEST_F(DlgTouchPad, TheFocusIdEditIsDisabledAndEnabledAndStaysHidden) {
    HWND edit = GetDlgItem(window, IDC_FOCUS_ID);
    for (BOOL enable : {FALSE, FALSE, TRUE, FALSE, TRUE}) {
        dialog->EnableFocusIdEdit(enable);
        EXPECT_EQ(IsWindowEnabled(edit), enable);
        EXPECT_FALSE(IsWindowVisible(edit));
    }
}

TEST_F(DlgTouchPad, OkAndCancelHideTheDialogAndKeepIt) {
    for (int command : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(command);
        // The round before left the dialog hidden, so it is shown again; otherwise the check after
        // IDCANCEL would pass even if the command did nothing.
        dialog->ShowWindow(SW_SHOW);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(dialog->m_hWnd, window);
    }
    // Hidden, the pad takes no input; the dialog still keeps its state.
    dialog->EnableFocusIdEdit(FALSE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_FOCUS_ID)));
    EXPECT_EQ(w32test::mouse_down(pad, 5, 5), nullptr);
}

// This fixture is built on ModuleTest, not PadDialog, because the test expects a window count of 0
// after each case.
class DlgTouchPadWithoutWindow : public ModuleTest {};

TEST_F(DlgTouchPadWithoutWindow, TheAccessorsDoNothingAndReadZero) {
    enum class State { NeverCreated, CreationFailed, OutsideTheModule, DestroyedMidTouch };
    struct Case {
        const char *what;
        State state;
    };
    const Case cases[] = {
        {"never created", State::NeverCreated},
        {"its window could not be made", State::CreationFailed},
        {"created outside the module's state", State::OutsideTheModule},
        {"destroyed during a touch", State::DestroyedMidTouch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CDlgTouchPad dialog;
        switch (c.state) {
            case State::NeverCreated:
                break;
            case State::CreationFailed: {
                // The switch lasts to the end of this case's block. The same Create call fails
                // without it in OutsideTheModule and succeeds with it in DestroyedMidTouch.
                CModuleStateSwitch active(&ModuleState());
                // Two creations succeed before the failure, so the window count of 0 checked below
                // also shows that the dialog and its group box are taken down again.
                w32test::fail_window_creation(2);  // the dialog, its group box, then the pad fails
                EXPECT_FALSE(dialog.Create(nullptr, TRUE));
                break;
            }
            case State::OutsideTheModule:
                EXPECT_FALSE(dialog.Create(nullptr, TRUE));
                break;
            case State::DestroyedMidTouch: {
                CModuleStateSwitch active(&ModuleState());
                ASSERT_TRUE(dialog.Create(nullptr, TRUE));
                HWND pad = GetDlgItem(dialog.m_hWnd, IDC_TOUCHPAD);
                w32test::mouse_down(pad, 10, 10);
                // The drag from (10, 10) to (20, 20) gathers the movement of 10 each way that is
                // taken below.
                w32test::mouse_move(pad, 20, 20);
                ASSERT_TRUE(dialog.IsTouching());
                // The button is still down, so destroying the window must itself let go of the
                // mouse capture and the cursor clip, and end the touch that IsTouching is asked
                // about after the switch.
                dialog.DestroyWindow();
                int dx = 0;
                int dy = 0;
                dialog.TakeMovement(dx, dy);  // what was gathered before the end stays takeable
                EXPECT_EQ(dx, 10);
                EXPECT_EQ(dy, 10);
                EXPECT_EQ(GetCapture(), nullptr);
                EXPECT_FALSE(w32test::cursor_clip(nullptr));
                break;
            }
        }
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        EXPECT_EQ(w32test::window_count(), 0u);
        dialog.EnableFocusIdEdit(FALSE);
        dialog.EnableFocusIdEdit(TRUE);
        dialog.ClearSelect();
        // Starting from -1 proves that TakeMovement writes the zeros. The destroyed dialog's
        // movement was already taken in its case, so it too has nothing left.
        int dx = -1;
        int dy = -1;
        dialog.TakeMovement(dx, dy);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        EXPECT_FALSE(dialog.IsTouching());
        EXPECT_FALSE(dialog.IsSelectPending());
    }
}

}  // namespace
