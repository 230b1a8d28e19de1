// The touch pad in the emulation dialog, driven with mouse input as the
// window system delivers it: capture and cursor clipping, the messages to the
// dialog, the dialog's flags and motion, and the pad's pixels.
#include "module_fixture.h"

namespace {

using module_test::expect_surface;
using module_test::ModuleTest;
using module_test::PadDialog;

// The pad's rectangle on the screen with the dialog at (300, 200): the pad
// sits at (21, 72) of the dialog (14, 44 dialog units) and is 240 x 120.
constexpr RECT kPadOnScreen{321, 272, 561, 392};

// Drives the pad with simulated mouse input and watches the effects on several sides: the messages
// the dialog receives, the capture and cursor clip, and the dialog's own touch, select and motion
// state. The long test runs one table of steps in which each step starts from the state the one
// before left behind, so their order matters. Shorter tests cover consuming the select flag and
// painting.
class TouchPad : public PadDialog {};

TEST_F(TouchPad, ADragADoubleClickAndALostCaptureStepByStep) {
    // A separate top-level window, not a child of the dialog, which can take the capture away from
    // the pad in the middle of a touch.
    HWND other = CreateWindowExW(0, u"Button", u"other", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    enum class Act { Move, Down, Up, Send, Wait, OtherTakesCapture, OtherReleases, Take };
    enum class Holder { None, Pad, Other };
    using Moves = std::vector<std::pair<int, int>>;
    struct Step {
        const char *what;
        Act act;
        int x, y;  // pad coordinates; milliseconds for Wait; the expected sums for Take
        // The LPARAMs of the touch messages this step alone must cause, in order; 0 marks the end
        // of a touch. A release lists two zeros because letting go of the capture reports the end
        // once more.
        std::vector<LPARAM> touches;
        // Differences from the previous point after limiting to the pad, not positions: moving
        // from (15, 28) to x = 300 counts as x = 239, so the step reports 239 - 15 = 224 and 50 -
        // 28 = 22.
        Moves moves;
        Holder capture;
        bool clipped;
        int touching;
        int select;
    };
    const LPARAM kTouch = 0x00000001;
    // The low word says that the pad is touched, the high word that the press was the second of a
    // double click.
    const LPARAM kDoubleClick = 0x00010001;
    // Inserting or changing a move also changes the next Take. The first one expects 5 + 224 - 239
    // + 239 = 229 across and 8 + 22 - 50 + 119 = 99 down. The waits of 600 ms keep a press from
    // pairing with an earlier one as a double click.
    const Step steps[] = {
        {"a move without the button", Act::Move, 10, 10, {}, {}, Holder::None, false, 0, 0},
        {"press", Act::Down, 10, 20, {kTouch}, {}, Holder::Pad, true, 1, 0},
        {"drag", Act::Move, 15, 28, {}, {{5, 8}}, Holder::Pad, true, 1, 0},
        {"drag past the right edge: the cursor stays on the pad",
         Act::Move,
         300,
         50,
         {},
         {{224, 22}},
         Holder::Pad,
         true,
         1,
         0},
        {"a point left of and above the pad counts as (0, 0)",
         Act::Send,
         -5,
         -5,
         {},
         {{-239, -50}},
         Holder::Pad,
         true,
         1,
         0},
        {"a point far outside counts as (239, 119)", Act::Send, 600, 500, {}, {{239, 119}}, Holder::Pad, true, 1, 0},
        {"the motion so far", Act::Take, 229, 99, {}, {}, Holder::Pad, true, 1, 0},
        {"taken once", Act::Take, 0, 0, {}, {}, Holder::Pad, true, 1, 0},
        {"release: the end of the touch, from the release and from the lost capture",
         Act::Up,
         239,
         119,
         {0, 0},
         {},
         Holder::None,
         false,
         0,
         0},
        {"time passes", Act::Wait, 600, 0, {}, {}, Holder::None, false, 0, 0},
        {"press again", Act::Down, 50, 50, {kTouch}, {}, Holder::Pad, true, 1, 0},
        {"quick release", Act::Up, 50, 50, {0, 0}, {}, Holder::None, false, 0, 0},
        {"a quick second press, held: a double click", Act::Down, 51, 49, {kDoubleClick}, {}, Holder::Pad, true, 1, 1},
        {"drag during the double click", Act::Move, 41, 59, {}, {{-10, 10}}, Holder::Pad, true, 1, 1},
        {"release clears both flags", Act::Up, 41, 59, {0, 0}, {}, Holder::None, false, 0, 0},
        {"time passes", Act::Wait, 600, 0, {}, {}, Holder::None, false, 0, 0},
        {"press", Act::Down, 100, 100, {kTouch}, {}, Holder::Pad, true, 1, 0},
        {"another window takes the capture: the end of the touch",
         Act::OtherTakesCapture,
         0,
         0,
         {0},
         {},
         Holder::Other,
         false,
         0,
         0},
        {"moves go to the new holder", Act::Move, 120, 100, {}, {}, Holder::Other, false, 0, 0},
        {"the holder lets go", Act::OtherReleases, 0, 0, {}, {}, Holder::None, false, 0, 0},
        {"a release with no capture anywhere sends nothing", Act::Up, 120, 100, {}, {}, Holder::None, false, 0, 0},
        {"the motion of the double click", Act::Take, -10, 10, {}, {}, Holder::None, false, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.act) {
            case Act::Move:
                w32test::mouse_move(pad, step.x, step.y);
                break;
            case Act::Down:
                EXPECT_EQ(w32test::mouse_down(pad, step.x, step.y), pad);
                break;
            case Act::Up:
                w32test::mouse_up(pad, step.x, step.y);
                break;
            case Act::Send:
                // Sent straight to the pad, because simulated moves are held inside the clip
                // rectangle and could not deliver an outside point. Masking keeps the low 16 bits,
                // so -5 travels as 0xFFFB and reads back as -5 when taken as a signed word.
                SendMessageW(pad, WM_MOUSEMOVE, MK_LBUTTON,
                             MAKELPARAM(static_cast<WORD>(step.x & 0xFFFF), static_cast<WORD>(step.y & 0xFFFF)));
                break;
            case Act::Wait:
                w32test::advance_ticks(static_cast<DWORD>(step.x));
                break;
            case Act::OtherTakesCapture:
                SetCapture(other);
                break;
            case Act::OtherReleases:
                ReleaseCapture();
                break;
            case Act::Take: {
                // No Take step expects -1, so a call that left its outputs untouched would fail,
                // even where the expected motion is 0.
                int dx = -1;
                int dy = -1;
                dialog->TakeMovement(dx, dy);
                EXPECT_EQ(dx, step.x);
                EXPECT_EQ(dy, step.y);
                break;
            }
        }
        // Collected after every step, including those that expect nothing, so a stray message is
        // blamed on the step that caused it.
        const PadDialog::PadMessages sent = take_pad_messages();
        EXPECT_EQ(sent.touches, step.touches);
        EXPECT_EQ(sent.moves, step.moves);
        const HWND holder = step.capture == Holder::Pad ? pad : step.capture == Holder::Other ? other : nullptr;
        EXPECT_EQ(GetCapture(), holder);
        RECT clip{};
        EXPECT_EQ(w32test::cursor_clip(&clip), step.clipped);
        // The clip is in screen coordinates, unlike the steps' points, and must match the pad's
        // rectangle exactly.
        if (step.clipped) {
            EXPECT_EQ(clip.left, kPadOnScreen.left);
            EXPECT_EQ(clip.top, kPadOnScreen.top);
            EXPECT_EQ(clip.right, kPadOnScreen.right);
            EXPECT_EQ(clip.bottom, kPadOnScreen.bottom);
        }
        EXPECT_EQ(dialog->IsTouching(), step.touching);
        EXPECT_EQ(dialog->IsSelectPending(), step.select);
    }
    DestroyWindow(other);
}

TEST_F(TouchPad, TheSelectFlagCanBeConsumedBeforeTheRelease) {
    w32test::double_click(pad, 30, 30);  // released: nothing pending
    EXPECT_FALSE(dialog->IsSelectPending());
    // Lets the double-click time run out, so the next press starts a new pair instead of joining
    // the clicks above.
    w32test::advance_ticks(600);
    w32test::mouse_down(pad, 30, 30);
    w32test::mouse_up(pad, 30, 30);
    // Left held on purpose: releasing the button would clear the flag before ClearSelect could be
    // tested.
    w32test::mouse_down(pad, 30, 30);
    ASSERT_TRUE(dialog->IsSelectPending());
    dialog->ClearSelect();
    EXPECT_FALSE(dialog->IsSelectPending());
    EXPECT_TRUE(dialog->IsTouching());
    w32test::mouse_move(pad, 35, 30);  // the touch goes on without the flag
    EXPECT_FALSE(dialog->IsSelectPending());
    w32test::mouse_up(pad, 35, 30);
    EXPECT_FALSE(dialog->IsTouching());
}

TEST_F(TouchPad, ThePadPaintsItsSurfaceOverItsWholeRectangle) {
    RECT rect{};
    GetWindowRect(pad, &rect);
    EXPECT_EQ(rect.left, kPadOnScreen.left);
    EXPECT_EQ(rect.top, kPadOnScreen.top);
    EXPECT_EQ(rect.right, kPadOnScreen.right);
    EXPECT_EQ(rect.bottom, kPadOnScreen.bottom);

    w32test::paint_pending();
    expect_surface(
        w32test::window_surface(pad), 240, 120, [](int, int) { return 0x00BCE2BCu; }, "pad");
    // Painting must also validate the pad; an area still marked for update would bring further
    // paint messages.
    EXPECT_FALSE(w32test::update_rect(pad, nullptr));
    // No background is erased under the surface.
    std::vector<LRESULT> erased;
    for (const w32test::LoggedMessage &m : w32test::messages_to(pad)) {
        if (m.message == WM_ERASEBKGND) {
            erased.push_back(m.result);
        }
    }
    // Comparing the whole list fixes the count as well as the answer: exactly one erase request,
    // answered with 0, meaning the background was not erased.
    EXPECT_EQ(erased, std::vector<LRESULT>{0});
}

class TouchPadAlone : public ModuleTest {};

TEST_F(TouchPadAlone, BeforeSetupTheSurfaceIsOneYellowPixel) {
    HWND parent = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND control = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10, 4, 3, parent,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_TOUCHPAD)), nullptr, nullptr);
    {
        CStaticTouchPad touchPad;
        ASSERT_TRUE(touchPad.SubclassWindow(control));
        UpdateWindow(control);
        // The control is 4 x 3 but only pixel (0, 0) is yellow, which shows that the surface is
        // drawn at its own size and not stretched.
        expect_surface(
            w32test::window_surface(control), 4, 3, [](int x, int y) { return x == 0 && y == 0 ? 0x00FFFF00u : 0u; },
            "first surface");
    }
    // The window goes with the C++ object at the end of the block, even though it was created
    // separately and only subclassed.
    EXPECT_FALSE(IsWindow(control));
    DestroyWindow(parent);
}

TEST_F(TouchPadAlone, ASurfaceThatCouldNotBeMadeStillSizesThePadAndPaintsNothing) {
    struct Case {
        const char *what;
        // 0 fails the one-pixel surface, and the pad's own is still made and painted; 1 lets that
        // first one through and fails the pad's, so the pixels stay 0. The 240 x 120 size holds in
        // both cases.
        unsigned skip;  // surfaces made before the one that fails
        DWORD pixel;
    };
    const Case cases[] = {
        {"the first surface", 0, 0x00BCE2BC},
        {"the pad's surface", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CModuleStateSwitch active(&ModuleState());
        // Set before the dialog is constructed, so that the count starts at its first surface.
        w32test::fail_dib_section(c.skip);
        CDlgTouchPad dialog;
        ASSERT_TRUE(dialog.Create(nullptr, TRUE));
        HWND pad = GetDlgItem(dialog.m_hWnd, IDC_TOUCHPAD);
        w32test::paint_pending();
        expect_surface(
            w32test::window_surface(pad), 240, 120, [&](int, int) { return c.pixel; }, c.what);
        dialog.DestroyWindow();
    }
}

}  // namespace
