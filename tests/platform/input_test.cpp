// Mouse capture, cursor clipping and mouse input as the platform delivers it.
#include "platform_fixture.h"

namespace {

using platform_test::Delivery;
using platform_test::kScriptedClass;
using platform_test::PlatformTest;
using platform_test::script;

class Input : public PlatformTest {};

// Steps a case replays in order. TakeDead aims at a window that is already destroyed; DestroyA
// destroys A, which holds the capture in the case that uses it.
enum class Op { TakeA, TakeB, TakeDead, Release, DestroyA };

// Replays the steps of a case on three fresh windows, then compares the logged WM_CAPTURECHANGED
// and WM_DESTROY messages, in order, with the expected list. Letters stand for windows because the
// handles do not exist until the loop body creates them.
TEST_F(Input, CaptureChangesTellTheLosingWindowWhoGainedIt) {
    // Windows by letter: 'A', 'B', or '0' for none.
    struct Expected {
        char window;
        UINT message;
        // Becomes the expected lParam: the gaining window's handle, or null for '0'. WM_DESTROY
        // rows use '0' as well, since their lParam is expected to be null.
        char gaining;
    };
    struct Case {
        const char *what;
        std::vector<Op> ops;
        std::vector<Expected> expected;
        char holder;
    };
    // Taking the capture again with the holder itself sends nothing. In "change back" A loses to B
    // and then B loses to A, so two messages go to two different windows. In "holder destroyed"
    // the loss has to come before WM_DESTROY, because the lists are compared in order.
    const Case cases[] = {
        {"take", {Op::TakeA}, {}, 'A'},
        {"take again", {Op::TakeA, Op::TakeA}, {}, 'A'},
        {"change", {Op::TakeA, Op::TakeB}, {{'A', WM_CAPTURECHANGED, 'B'}}, 'B'},
        {"change back",
         {Op::TakeA, Op::TakeB, Op::TakeA},
         {{'A', WM_CAPTURECHANGED, 'B'}, {'B', WM_CAPTURECHANGED, 'A'}},
         'A'},
        {"release", {Op::TakeA, Op::Release}, {{'A', WM_CAPTURECHANGED, '0'}}, '0'},
        {"release without a holder", {Op::Release}, {}, '0'},
        {"a dead window cannot take it", {Op::TakeA, Op::TakeDead}, {}, 'A'},
        {"holder destroyed", {Op::TakeA, Op::DestroyA}, {{'A', WM_CAPTURECHANGED, '0'}, {'A', WM_DESTROY, '0'}}, '0'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, not once per case, so each case starts the layer
        // over itself and then turns logging on, in the same order as SetUp. The later calls to
        // top() rely on the scripted class staying registered across the reset.
        w32test::reset();
        w32test::log_messages(true);
        HWND a = top(0, 0, 10, 10);
        HWND b = top(20, 0, 10, 10);
        HWND dead = top(40, 0, 10, 10);
        // Keeps a handle value that no longer names a window. It is destroyed before the log is
        // cleared, so its own WM_DESTROY stays out of the comparison.
        DestroyWindow(dead);
        // Any letter other than 'A' and 'B' gives null. After DestroyA the handle in a is still
        // used, but just as a value to compare with the log.
        auto window_of = [&](char letter) { return letter == 'A' ? a : letter == 'B' ? b : nullptr; };
        w32test::clear_logged_messages();
        for (Op op : c.ops) {
            switch (op) {
                case Op::TakeA:
                    SetCapture(a);
                    break;
                case Op::TakeB:
                    SetCapture(b);
                    break;
                case Op::TakeDead:
                    // Null here means that the call failed, not that nobody held the capture: in
                    // the case that uses this step A holds it before and after.
                    EXPECT_EQ(SetCapture(dead), nullptr);
                    break;
                case Op::Release:
                    // Expected to succeed without a holder too, as the case that consists of a
                    // single Release shows.
                    EXPECT_TRUE(ReleaseCapture());
                    break;
                case Op::DestroyA:
                    DestroyWindow(a);
                    break;
            }
        }
        std::vector<Delivery> expected;
        for (const Expected &e : c.expected) {
            expected.push_back({window_of(e.window), e.message, reinterpret_cast<LPARAM>(window_of(e.gaining))});
        }
        EXPECT_EQ(deliveries({WM_CAPTURECHANGED, WM_DESTROY}), expected);
        EXPECT_EQ(GetCapture(), window_of(c.holder));
    }
}

// Asks for the holder from inside WM_CAPTURECHANGED. The new holder must be recorded before the
// message goes out: if it were recorded afterwards, the script would see a and then b instead of b
// and then null.
TEST_F(Input, TheLosingWindowAlreadySeesTheNewHolder) {
    HWND a = top(0, 0, 10, 10);
    HWND b = top(20, 0, 10, 10);
    std::vector<HWND> seen;
    script = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT *) {
        if (message == WM_CAPTURECHANGED) {
            seen.push_back(GetCapture());
        }
        return false;
    };
    // There is no previous holder, so the result is null and nobody is told. That is why three
    // calls leave two entries in seen.
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(SetCapture(b), a);
    ReleaseCapture();
    EXPECT_EQ(seen, (std::vector<HWND>{b, nullptr}));
}

// The move is aimed at the host, but the pad holds the capture. The point goes through screen
// coordinates: 100 + 10 = 110 on both axes, then 110 - 200 = -90 and 110 - 300 = -190 relative to
// the pad.
TEST_F(Input, TheCaptureHolderGetsTheMouseInItsOwnCoordinates) {
    HWND host = top(100, 100, 200, 200);
    HWND pad = top(200, 300, 240, 120);
    SetCapture(pad);
    w32test::clear_logged_messages();
    // (10, 10) of the host is (-90, -190) of the pad: negative halves arrive
    // sign-extended.
    EXPECT_EQ(w32test::mouse_move(host, 10, 10), pad);
    const std::vector<w32test::LoggedMessage> log = w32test::logged_messages();
    // A single entry in the whole log also shows that the host gets no copy of the move.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].window, pad);
    EXPECT_EQ(log[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(log[0].lParam), -90);
    EXPECT_EQ(GET_Y_LPARAM(log[0].lParam), -190);
}

TEST_F(Input, TheClipRectangleConfinesTheCursorToItsInside) {
    HWND pad = top(50, 60, 240, 120);
    RECT pad_rect{};
    // In screen coordinates this is {50, 60, 290, 180}. Right and bottom are exclusive, so the
    // last point the cursor can reach is (289, 179), which is (239, 119) of the pad.
    GetWindowRect(pad, &pad_rect);
    struct Case {
        const char *what;
        bool clipped;
        RECT clip;
        POINT asked;     // pad client coordinates
        POINT received;  // pad client coordinates
    };
    // For "right of the pad", client x 300 is screen x 350, is held at 289 and arrives as 239. For
    // the empty rectangle, right - 1 would be 69, left of the left edge at 70; the left and top
    // edges win, so the cursor sits at (70, 80), which is (20, 20) of the pad.
    const Case cases[] = {
        {"inside", true, pad_rect, {10, 20}, {10, 20}},
        {"right of the pad", true, pad_rect, {300, 50}, {239, 50}},
        {"above and left", true, pad_rect, {-5, -5}, {0, 0}},
        {"the exclusive corner", true, pad_rect, {240, 120}, {239, 119}},
        {"the last inside pixel", true, pad_rect, {239, 119}, {239, 119}},
        {"free cursor", false, {}, {300, -40}, {300, -40}},
        {"empty rectangle pins to its corner", true, {70, 80, 70, 80}, {0, 0}, {20, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Null lifts the clip. The "free cursor" case needs that, because the case before it
        // leaves one in force.
        ClipCursor(c.clipped ? &c.clip : nullptr);
        RECT read{};
        // The result tells whether a clip is in force; the rectangle is looked at just when there
        // is one.
        EXPECT_EQ(w32test::cursor_clip(&read), c.clipped);
        if (c.clipped) {
            EXPECT_EQ(read.left, c.clip.left);
            EXPECT_EQ(read.bottom, c.clip.bottom);
        }
        SetCapture(pad);  // so that points off the pad still reach it
        w32test::clear_logged_messages();
        ASSERT_EQ(w32test::mouse_move(pad, c.asked.x, c.asked.y), pad);
        const std::vector<w32test::LoggedMessage> log = w32test::messages_to(pad);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(GET_X_LPARAM(log[0].lParam), c.received.x);
        EXPECT_EQ(GET_Y_LPARAM(log[0].lParam), c.received.y);
        // The cursor itself must have been confined, not merely the coordinates in the message.
        // The pad's origin (50, 60) turns the received point back into a screen position.
        const POINT cursor = w32test::cursor_pos();
        EXPECT_EQ(cursor.x, 50 + c.received.x);
        EXPECT_EQ(cursor.y, 60 + c.received.y);
    }
}

// The cursor rests at (400, 10), outside the clip on both axes. ClipCursor alone, without another
// mouse move, must bring it to the nearest inside point: x to 340 - 1 = 339 and y to 100.
TEST_F(Input, ClippingMovesTheCursorInAtOnce) {
    HWND window = top(0, 0, 500, 500);
    w32test::mouse_move(window, 400, 10);
    RECT clip{100, 100, 340, 220};
    ClipCursor(&clip);
    EXPECT_EQ(w32test::cursor_pos().x, 339);
    EXPECT_EQ(w32test::cursor_pos().y, 100);
    ClipCursor(nullptr);
    EXPECT_FALSE(w32test::cursor_clip(nullptr));
    // Repeats the first move; with the clip lifted it reaches x 400 again, so no limit is left
    // behind.
    w32test::mouse_move(window, 400, 10);
    EXPECT_EQ(w32test::cursor_pos().x, 400);
}

TEST_F(Input, FramesAndPlainLabelsPassTheMouseToTheirParent) {
    HWND dialog = top(100, 100, 300, 300);
    // Created without WS_VISIBLE. The label placed in it below does have that style, yet must get
    // nothing, because a hidden ancestor hides it.
    HWND hidden_box = child(dialog, kScriptedClass, 1, 200, 200, 50, 50, 0);
    // Visible but disabled; a label in it that is itself enabled must get nothing either.
    HWND off_dialog = top(500, 100, 100, 100, WS_VISIBLE | WS_DISABLED);
    enum class Receiver { Itself, Parent, Nobody };
    struct Case {
        const char *what;
        HWND window;  // at (10, 20) of its parent; pressed at (5, 5)
        Receiver receiver;
    };
    // The controls on the dialog all lie at the same spot. That does no harm, as the presses name
    // their window and what overlaps it plays no part.
    const Case cases[] = {
        {"label with notify", child(dialog, u"Static", 192, 10, 20, 100, 50, WS_VISIBLE | SS_NOTIFY), Receiver::Itself},
        {"plain label", child(dialog, u"Static", 2, 10, 20, 100, 50), Receiver::Parent},
        {"group box", child(dialog, u"Button", 2005, 10, 20, 100, 50, WS_VISIBLE | BS_GROUPBOX), Receiver::Parent},
        {"push button", child(dialog, u"Button", 1, 10, 20, 100, 50, WS_VISIBLE | BS_PUSHBUTTON), Receiver::Itself},
        {"edit", child(dialog, u"Edit", 4004, 10, 20, 100, 50), Receiver::Itself},
        {"disabled control", child(dialog, u"Static", 3, 10, 20, 100, 50, WS_VISIBLE | WS_DISABLED | SS_NOTIFY),
         Receiver::Nobody},
        {"inside a hidden window", child(hidden_box, u"Static", 4, 10, 20, 10, 10, WS_VISIBLE | SS_NOTIFY),
         Receiver::Nobody},
        {"inside a disabled dialog", child(off_dialog, u"Static", 5, 10, 20, 10, 10, WS_VISIBLE | SS_NOTIFY),
         Receiver::Nobody},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Parent can stand for the dialog alone, because the controls inside the other two
        // containers are all expected to reach nobody.
        HWND expected = c.receiver == Receiver::Itself ? c.window : c.receiver == Receiver::Parent ? dialog : nullptr;
        w32test::clear_logged_messages();
        EXPECT_EQ(w32test::mouse_down(c.window, 5, 5), expected);
        w32test::mouse_up(c.window, 5, 5);
        const std::vector<w32test::LoggedMessage> log = w32test::logged_messages();
        // The whole log must be empty: a press refused by a disabled control is not handed to its
        // parent.
        if (expected == nullptr) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].window, expected);
        EXPECT_EQ(log[0].message, WM_LBUTTONDOWN);
        // The parent gets the point in its own coordinates, so the control's position is added: 10
        // + 5 = 15 across and 20 + 5 = 25 down.
        EXPECT_EQ(GET_X_LPARAM(log[0].lParam), c.receiver == Receiver::Parent ? 15 : 5);
        EXPECT_EQ(GET_Y_LPARAM(log[0].lParam), c.receiver == Receiver::Parent ? 25 : 5);
        w32test::advance_ticks(1000);  // the next case's press is no double click
    }
}

// wParam tells the button state after the event. The press therefore already carries MK_LBUTTON
// and the release no longer does, while of the three moves just the one between them has it.
TEST_F(Input, TheButtonStateTravelsInWParam) {
    HWND pad = top(0, 0, 240, 120);
    w32test::mouse_move(pad, 1, 1);
    w32test::mouse_down(pad, 2, 2);
    w32test::mouse_move(pad, 3, 3);
    w32test::mouse_up(pad, 4, 4);
    w32test::mouse_move(pad, 5, 5);
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const w32test::LoggedMessage &entry : w32test::messages_to(pad)) {
        // The log was not cleared after the window was created, so everything outside the range
        // from WM_MOUSEMOVE to WM_LBUTTONDBLCLK is passed over.
        if (entry.message >= WM_MOUSEMOVE && entry.message <= WM_LBUTTONDBLCLK) {
            seen.emplace_back(entry.message, entry.wParam);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_MOUSEMOVE, 0},
                                                          {WM_LBUTTONDOWN, MK_LBUTTON},
                                                          {WM_MOUSEMOVE, MK_LBUTTON},
                                                          {WM_LBUTTONUP, 0},
                                                          {WM_MOUSEMOVE, 0}}));
}

// Pins both limits from either side: a gap of 499 ms still counts and 500 does not; an offset of 2
// pixels still counts and 3 does not. The window's class must also ask for double clicks.
TEST_F(Input, AQuickSecondPressNearTheFirstIsADoubleClick) {
    HWND scripted = top(0, 0, 100, 100);  // CS_DBLCLKS
    // Style 0 leaves out CS_DBLCLKS, which is the difference from the scripted class that matters
    // here.
    WNDCLASSW single{0, DefWindowProcW, nullptr, u"NoDoubleClicks"};
    RegisterClassW(&single);  // may exist from an earlier test
    HWND plain =
        CreateWindowExW(0, u"NoDoubleClicks", u"", WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    struct Case {
        const char *what;
        HWND window;
        DWORD start;  // tick count of the first press
        DWORD gap;    // milliseconds to the second press
        int dx;       // offset of the second press, both axes
        UINT second;
    };
    // In the wrap-around case 0xFFFFFF00 + 0x150 overflows 32 bits and the clock shows 0x50.
    // Unsigned subtraction still gives 0x150, or 336 ms, which is within the limit; comparing the
    // two tick counts directly would go wrong.
    const Case cases[] = {
        {"at once", scripted, 1000, 0, 0, WM_LBUTTONDBLCLK},
        {"just in time", scripted, 1000, 499, 0, WM_LBUTTONDBLCLK},
        {"too late", scripted, 1000, 500, 0, WM_LBUTTONDOWN},
        {"near enough", scripted, 1000, 100, 2, WM_LBUTTONDBLCLK},
        {"too far", scripted, 1000, 100, 3, WM_LBUTTONDOWN},
        {"across the clock's wrap-around", scripted, 0xFFFFFF00u, 0x150, 0, WM_LBUTTONDBLCLK},
        {"class without double clicks", plain, 1000, 0, 0, WM_LBUTTONDOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w32test::set_tick_count(c.start);
        w32test::mouse_down(c.window, 10, 10);
        w32test::mouse_up(c.window, 10, 10);
        w32test::advance_ticks(c.gap);
        // Drops the first press and release, so that the front of the window's list is the second
        // press.
        w32test::clear_logged_messages();
        w32test::mouse_down(c.window, 10 + c.dx, 10 + c.dx);
        w32test::mouse_up(c.window, 10 + c.dx, 10 + c.dx);
        ASSERT_FALSE(messages_of(c.window).empty());
        EXPECT_EQ(messages_of(c.window).front(), c.second);
        w32test::advance_ticks(1000);
    }
    // The press after a double click starts afresh, however quick.
    w32test::clear_logged_messages();
    w32test::double_click(scripted, 50, 50);
    w32test::mouse_down(scripted, 50, 50);
    // Three quick presses give one double click, not two: the third is not paired with the second.
    EXPECT_EQ(messages_of(scripted),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN}));
}

}  // namespace
