// Modeless dialogs from templates held as data: layout in pixels, the order
// of initialisation and data exchange, the module state the template comes
// from, failures, and ending a modeless dialog.
#include <iterator>
#include <string>
#include <vector>

#include "mfc/dialog.h"
#include "platform_fixture.h"
#include "support/dialog_checks.h"

namespace {

using platform_test::PlatformTest;

// WS_VISIBLE is left out so that kHidden stays hidden and kShown adds it. The style test compares
// the created window's style with this exact value.
constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;

// Positions are in dialog units, and WS_CHILD is absent here although the finished controls carry
// it. The label comes first but has no WS_TABSTOP, so OK is the first tab stop.
const DialogItemTemplate kItems[] = {
    {u"Static", 5, u"label", 5, 5, 30, 8, WS_VISIBLE},
    {u"Button", IDOK, u"OK", 10, 30, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {u"Edit", 6, u"", 50, 5, 40, 12, WS_TABSTOP | WS_BORDER},
};
// 10, 20, 100, 50 gives left 10 * 6 / 4 = 15, top 20 * 13 / 8 = 32.5, rounded to 33, right 110 * 6
// / 4 = 165 and bottom 70 * 13 / 8 = 113.75, rounded to 114.
const DialogTemplate kHidden = {7001,   u"Test dialog",   10, 20, 100, 50, kFrame, u"MS Shell Dlg", 8,
                                kItems, std::size(kItems)};
const DialogTemplate kShown = {7002,   u"Shown dialog",  10, 20, 100, 50, kFrame | WS_VISIBLE, u"MS Shell Dlg", 8,
                               kItems, std::size(kItems)};
const DialogTemplate *const kDialogs[] = {&kHidden, &kShown};
const ResourceTable kTable = {kDialogs, std::size(kDialogs)};

// Writes down what it sees during initialisation, so that a test can compare the order of binding,
// exchange and showing afterwards.
class TestDialog : public CDialog {
public:
    // The template id is left at 0 because the tests pass it to Create. A boundId that no item has
    // makes the data exchange fail.
    explicit TestDialog(int boundId = 5) : CDialog(0), m_boundId(boundId) {}

    BOOL OnInitDialog() override {
        // Taken before the base call: a label with a window here would mean that the exchange ran
        // too soon.
        seen.push_back(m_label.m_hWnd == nullptr ? "unbound" : "bound early");
        // The base runs the data exchange, which comes back into DoDataExchange below and binds
        // m_label.
        CDialog::OnInitDialog();
        seen.push_back(m_label.m_hWnd != nullptr && m_label.m_hWnd == ::GetDlgItem(m_hWnd, 5) ? "bound" : "unbound");
        // Gives "hidden" even for a WS_VISIBLE template, since the window is shown after this
        // method returns.
        seen.push_back(IsWindowVisible() ? "visible" : "hidden");
        return TRUE;
    }

    CStatic m_label;
    std::vector<std::string> seen;

protected:
    void DoDataExchange(CDataExchange *pDX) override {
        CDialog::DoDataExchange(pDX);
        // Attaches m_label to the control with this id. With no such control the exchange fails
        // and UpdateData returns FALSE.
        DDX_Control(pDX, m_boundId, m_label);
    }

private:
    int m_boundId;
};

class Dialog : public PlatformTest {
protected:
    // Holding the table does not make this state current; a test does that with a
    // CModuleStateSwitch.
    CModuleState state{&kTable};
};

TEST_F(Dialog, TheTemplateBecomesAWindowAndControlsInPixels) {
    // Declared before the dialog, so the dialog is destroyed first, while this state is still
    // current.
    CModuleStateSwitch active(&state);
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(7001));
    HWND window = dialog.m_hWnd;

    RECT frame{};
    GetWindowRect(window, &frame);
    // x * 6 / 4 and y * 13 / 8, each edge rounded on its own.
    EXPECT_EQ(frame.left, 15);
    EXPECT_EQ(frame.top, 33);
    EXPECT_EQ(frame.right, 165);
    EXPECT_EQ(frame.bottom, 114);
    EXPECT_EQ(testkit::window_text(window), u"Test dialog");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), kFrame);
    EXPECT_EQ(GetParent(window), nullptr);
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(dialog.IsKindOf(RUNTIME_CLASS(CStatic)));

    testkit::expect_controls(
        window, {
                    {5, u"Static", u"label", {8, 8, 53, 21}, WS_CHILD | WS_VISIBLE},
                    {IDOK, u"Button", u"OK", {15, 49, 75, 72}, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
                    {6, u"Edit", u"", {75, 8, 135, 28}, WS_CHILD | WS_TABSTOP | WS_BORDER},
                });

    // Initialisation came once the controls existed, with the first tab stop;
    // the base's initialisation bound the control.
    EXPECT_EQ(dialog.seen, (std::vector<std::string>{"unbound", "bound", "hidden"}));
    // Comparing the whole list also proves that WM_INITDIALOG was sent exactly once.
    std::vector<WPARAM> init;
    for (const w32test::LoggedMessage &m : w32test::messages_to(window)) {
        if (m.message == WM_INITDIALOG) {
            init.push_back(m.wParam);
        }
    }
    EXPECT_EQ(init, (std::vector<WPARAM>{reinterpret_cast<WPARAM>(GetDlgItem(window, IDOK))}));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(dialog.Create(7001)) << "one window per object";
    EXPECT_EQ(w32test::top_level_windows().size(), 1u);
}

TEST_F(Dialog, AVisibleTemplateIsShownOnceInitialised) {
    CModuleStateSwitch active(&state);
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(7002));
    EXPECT_EQ(dialog.seen.back(), "hidden");
    EXPECT_TRUE(dialog.IsWindowVisible());
}

TEST_F(Dialog, TemplatesComeFromTheCurrentModuleState) {
    CModuleState *process = GetCurrentModuleState();
    {
        TestDialog dialog;
        EXPECT_FALSE(dialog.Create(7001)) << "the process's own state has no templates";
        EXPECT_EQ(w32test::window_count(), 0u);
    }
    // Built without a table, so making it current hides the templates of `state`.
    CModuleState other;
    {
        CModuleStateSwitch outer(&state);
        EXPECT_EQ(GetCurrentModuleState(), &state);
        {
            CModuleStateSwitch inner(&other);
            EXPECT_EQ(GetCurrentModuleState(), &other);
            TestDialog dialog;
            EXPECT_FALSE(dialog.Create(7001));
            // A switch to null changes nothing: the state of the inner switch stays current.
            CModuleStateSwitch none(nullptr);
            EXPECT_EQ(GetCurrentModuleState(), &other);
        }
        EXPECT_EQ(GetCurrentModuleState(), &state);
        TestDialog dialog;
        EXPECT_FALSE(dialog.Create(7999)) << "an id the state does not hold";
        EXPECT_TRUE(dialog.Create(7001));
        dialog.DestroyWindow();
    }
    // The switches ended in reverse order, each putting back the state it had found.
    EXPECT_EQ(GetCurrentModuleState(), process);
}

TEST_F(Dialog, AFailedCreationLeavesNothingAndTheObjectCanTryAgain) {
    CModuleStateSwitch active(&state);
    struct Case {
        const char *what;
        unsigned skip;  // windows made before the one that fails
    };
    // A creation makes four windows: the dialog, then label, button and edit. Skipping 3 therefore
    // lets the first three through and fails the edit.
    const Case cases[] = {{"the dialog window", 0}, {"the first control", 1}, {"the last control", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDialog dialog;
        // The failure is used up by the first Create, which is why the second one below succeeds
        // without a reset.
        w32test::fail_window_creation(c.skip);
        EXPECT_FALSE(dialog.Create(7001));
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        EXPECT_EQ(w32test::window_count(), 0u);
        EXPECT_TRUE(dialog.seen.empty()) << "no initialisation";
        EXPECT_TRUE(dialog.Create(7001));
        dialog.DestroyWindow();
    }
}

TEST_F(Dialog, EndingAModelessDialogHidesItAndKeepsTheWindow) {
    CModuleStateSwitch active(&state);
    struct Case {
        const char *what;
        WPARAM wParam;
        bool from_button;
        int result;
    };
    // The first two cases differ in lParam alone, null against the button's handle, and must end
    // the dialog alike.
    const Case cases[] = {
        {"Enter", MAKEWPARAM(IDOK, 0), false, IDOK},
        {"the default button", MAKEWPARAM(IDOK, 0), true, IDOK},
        {"Escape", MAKEWPARAM(IDCANCEL, 0), false, IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDialog dialog;
        ASSERT_TRUE(dialog.Create(7002));
        HWND button = GetDlgItem(dialog.m_hWnd, IDOK);
        SendMessageW(dialog.m_hWnd, WM_COMMAND, c.wParam, c.from_button ? reinterpret_cast<LPARAM>(button) : 0);
        EXPECT_FALSE(dialog.IsWindowVisible());
        // Ending hides the window but leaves it alive, so the case has to call DestroyWindow
        // itself.
        EXPECT_TRUE(IsWindow(dialog.m_hWnd));
        EXPECT_EQ(dialog.m_nModalResult, c.result);
        dialog.DestroyWindow();
    }
}

TEST_F(Dialog, DataExchangeBindsOnceAndAMissingControlFailsIt) {
    CModuleStateSwitch active(&state);
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(7002));
    const HWND label = dialog.m_label.m_hWnd;
    EXPECT_TRUE(dialog.UpdateData(TRUE));
    // A second exchange over a bound control must keep the binding and still succeed.
    EXPECT_EQ(dialog.m_label.m_hWnd, label);

    // No item in kItems has the id 99.
    TestDialog missing(99);
    ASSERT_TRUE(missing.Create(7002)) << "a failed exchange does not stop the initialisation";
    EXPECT_EQ(missing.m_label.m_hWnd, nullptr);
    EXPECT_FALSE(missing.UpdateData(TRUE));
    // OK ends the dialog only after a good exchange.
    SendMessageW(missing.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    // Template 7002 was shown at creation, so being visible still means that OK was turned down.
    EXPECT_TRUE(missing.IsWindowVisible());
}

TEST_F(Dialog, AnOwnedDialogGoesWithItsOwner) {
    CModuleStateSwitch active(&state);
    CWnd owner;
    ASSERT_TRUE(owner.SubclassWindow(top(0, 0, 50, 50)));
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(7001, &owner));
    EXPECT_EQ(GetParent(dialog.m_hWnd), owner.m_hWnd);
    owner.DestroyWindow();
    // The dialog was never destroyed directly; its object lost the handle when the owner's
    // destruction took the owned window along.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(w32test::window_count(), 0u);
}

}  // namespace
