// The injector replaying scripts into a real emulation dialog: per tick, the
// clock, the dialog's touch and select flags and the motion it gathered.
#include "host/injector.h"

#include <gtest/gtest.h>

#include "module/module_fixture.h"

namespace {

using host::InjectedTick;
using host::Injector;

// Replays gesture scripts into a real dialog and compares its state after each tick with a table.
// A script text is parsed by the fixture, handed to an Injector with the pad window, and advanced
// by inject_next_tick, which sets the clock and delivers that tick's gestures. The tests then read
// the dialog's flags, its movement and the injector's own position and button state.
class InjectorTest : public module_test::PadDialog {
protected:
    // A parse failure is reported but does not stop the test, which goes on with the script as the
    // parser left it.
    host::GestureScript script(const char *text) {
        const host::ScriptParse parse = host::parse_gesture_script(text, "test");
        EXPECT_TRUE(parse.ok());
        return parse.script;
    }
};

TEST_F(InjectorTest, ThePadOfTheDialogIsFound) {
    EXPECT_EQ(host::find_pad_window(), pad);
    dialog->DestroyWindow();
    EXPECT_EQ(host::find_pad_window(), nullptr);
}

TEST_F(InjectorTest, EachTickDeliversItsGesturesAtItsTime) {
    Injector injector(script("tick-length 100\n"
                             "press 10 20\n"
                             "move 30 20 2\n"
                             "wait 1\n"
                             "release\n"
                             "wait 6\n"
                             "double-click 50 50\n"
                             "move 60 62\n"
                             "release\n"),
                      pad);
    struct Tick {
        std::size_t gestures;
        int touching;
        int select;
        int dx;
        int dy;
    };
    // Moves and waits use up ticks, while presses and releases do not. The move takes ticks 0 and
    // 1 and the wait tick 2, so the release falls on tick 3 along with the first of six waiting
    // ticks, and the double click on tick 9.
    const Tick ticks[] = {
        {2, 1, 0, 10, 0},   // 0: the press, then the first drag step
        {1, 1, 0, 10, 0},   // 1: the second drag step
        {0, 1, 0, 0, 0},    // 2: held still
        {1, 0, 0, 0, 0},    // 3: released
        {0, 0, 0, 0, 0},    // 4 to 8: waiting
        {0, 0, 0, 0, 0},    //
        {0, 0, 0, 0, 0},    //
        {0, 0, 0, 0, 0},    //
        {0, 0, 0, 0, 0},    //
        {2, 1, 1, 10, 12},  // 9: 900 ms after the first press the double click starts afresh; held, then dragged
        {1, 0, 0, 0, 0},    // 10: the release clears both flags
        {0, 0, 0, 0, 0},    // 11: past the end, the clock still moves
    };
    EXPECT_EQ(injector.script().tick_count, 11u);
    for (uint32_t t = 0; t < sizeof ticks / sizeof ticks[0]; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(injector.finished(), t >= 11);
        const InjectedTick injected = injector.inject_next_tick();
        EXPECT_EQ(injected.tick, t);
        EXPECT_EQ(injected.clock, host::kStartMilliseconds + 100 * t);
        EXPECT_EQ(GetTickCount(), injected.clock);
        EXPECT_EQ(injected.gestures.size(), ticks[t].gestures);
        EXPECT_EQ(injected.undelivered, 0);
        EXPECT_EQ(dialog->IsTouching(), ticks[t].touching);
        EXPECT_EQ(dialog->IsSelectPending(), ticks[t].select);
        int dx = 0;
        int dy = 0;
        // Taking the movement also resets it, so each row holds that tick's share: 10 to 30 in two
        // steps is 10 and 10, then 0.
        dialog->TakeMovement(dx, dy);
        EXPECT_EQ(dx, ticks[t].dx);
        EXPECT_EQ(dy, ticks[t].dy);
        EXPECT_EQ(GetCapture() == pad, ticks[t].touching == 1);
    }
    EXPECT_EQ(injector.next_tick(), 12u);
    EXPECT_FALSE(injector.button_down());
    EXPECT_EQ(injector.x(), 60);
    EXPECT_EQ(injector.y(), 62);
}

TEST_F(InjectorTest, TheTickLengthDecidesWhetherTwoPressesAreADoubleClick) {
    struct Case {
        const char *text;
        int select;  // on the second press
    };
    // The second press comes one tick after the first, so the tick length is the time between
    // them. At 499 ms it is a double click, at 500 ms no longer.
    const Case cases[] = {
        {"tick-length 40\npress 5 5\nrelease\nwait 1\npress 5 5\n", 1},
        {"tick-length 499\npress 5 5\nrelease\nwait 1\npress 5 5\n", 1},
        {"tick-length 500\npress 5 5\nrelease\nwait 1\npress 5 5\n", 0},
    };
    DWORD start = 200000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        start += 10000;  // well past the presses of the case before
        Injector injector(script(c.text), pad, start);
        injector.inject_next_tick();
        EXPECT_FALSE(dialog->IsTouching());
        injector.inject_next_tick();
        EXPECT_TRUE(dialog->IsTouching());
        EXPECT_EQ(dialog->IsSelectPending(), c.select);
        injector.inject_next_tick();
        // The script ends with the button down. Letting it up here lets the next case begin
        // untouched.
        w32test::mouse_up(pad, 5, 5);
    }
}

TEST_F(InjectorTest, InputToAHiddenDialogIsCountedAsUndelivered) {
    dialog->ShowWindow(SW_HIDE);
    Injector injector(script("double-click 5 5\nmove 6 6\n"), pad);
    const InjectedTick injected = injector.inject_next_tick();
    EXPECT_EQ(injected.gestures.size(), 2u);
    // Two gestures give four undelivered, so this is a finer count than the gestures themselves.
    EXPECT_EQ(injected.undelivered, 4);
    EXPECT_FALSE(dialog->IsTouching());
    EXPECT_TRUE(injector.button_down()) << "the script's own state goes on";
}

}  // namespace
