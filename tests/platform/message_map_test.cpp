// Message maps: which entry handles a message, in which class, with which
// arguments, and what reaches the window's own procedure.
#include <string>
#include <vector>

#include "mfc/window.h"
#include "platform_fixture.h"

namespace {

using platform_test::PlatformTest;
using platform_test::script;

// Filled by the handlers of both recorder classes, in the order they run. SetUp empties it, since
// it outlives the single test.
std::vector<std::string> calls;
// The map refers to the variable, not to the value it had when the map was built, so assigning to
// it redirects the entry at once.
UINT late_message = 0;  // a registered message number, set by the tests

std::string point_text(const char *what, CPoint point) {
    return std::string(what) + " " + std::to_string(point.x) + " " + std::to_string(point.y);
}

// Its handlers note their decoded arguments as text. Whether the window's own procedure also sees
// a message depends on whether the handler calls the base one.
class Recorder : public CWnd {
protected:
    // Handles the press without the base handler: the window's own
    // procedure sees nothing.
    void OnLButtonDown(UINT nFlags, CPoint point) { calls.push_back(point_text(nFlags ? "down held" : "down", point)); }
    void OnMouseMove(UINT, CPoint point) { calls.push_back(point_text("move", point)); }
    // Keeps the pointer for the test to inspect, then calls the base handler, through which the
    // message goes on to the window's own procedure.
    void OnCaptureChanged(CWnd *pWnd) {
        gaining = pWnd;
        calls.push_back("capture changed");
        CWnd::OnCaptureChanged(pWnd);
    }
    // The 42 comes back as the result of SendMessageW, which sets a handled message apart from an
    // unhandled one, answered with 0 in these tests.
    LRESULT OnLate(WPARAM wParam, LPARAM lParam) {
        calls.push_back("late " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 42;
    }
    void OnSingle() { calls.push_back("single"); }
    void OnRange(UINT nID) { calls.push_back("range " + std::to_string(nID)); }

    DECLARE_MESSAGE_MAP()

public:
    CWnd *gaining = nullptr;
};

// The ON_WM_ macros name no handler: they bind to members with fixed names such as OnMouseMove, so
// renaming one of those breaks its entry.
BEGIN_MESSAGE_MAP(Recorder, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
ON_REGISTERED_MESSAGE(late_message, OnLate)
ON_COMMAND(100, OnSingle)
ON_COMMAND_RANGE(200, 202, OnRange)
END_MESSAGE_MAP()

// Its own entries come first; the rest is looked up in Recorder's map.
class DerivedRecorder : public Recorder {
protected:
    // Hands the move on, one pixel further, to the base class's default.
    void OnMouseMove(UINT nFlags, CPoint point) {
        calls.push_back(point_text("derived move", point));
        // Calls CWnd directly and skips Recorder::OnMouseMove, which would add a "move" line and
        // stop the message there. The changed point shows which arguments are passed on: (3, 4)
        // arrives and (4, 5) leaves.
        CWnd::OnMouseMove(nFlags, CPoint(point.x + 1, point.y + 1));
    }
    void OnMiddle(UINT nID) { calls.push_back("derived range " + std::to_string(nID)); }

    DECLARE_MESSAGE_MAP()
};

// The entry for 201 lies inside Recorder's range of 200 to 202. This map is searched first, so 201
// reaches OnMiddle while 200 and 202 fall through to OnRange.
BEGIN_MESSAGE_MAP(DerivedRecorder, Recorder)
ON_WM_MOUSEMOVE()
ON_COMMAND_RANGE(201, 201, OnMiddle)
END_MESSAGE_MAP()

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen &other) const {
        return message == other.message && wParam == other.wParam && lParam == other.lParam;
    }
};

// Puts a DerivedRecorder over a scripted window. Messages the object does not keep for itself go
// on to the scripted procedure, where the script adds them to original; calls and original
// together show the path of a message.
class MessageMap : public PlatformTest {
protected:
    void SetUp() override {
        // Has to come first: it empties the script and resets the layer, which would undo the
        // script and the window set up below.
        PlatformTest::SetUp();
        calls.clear();
        late_message = 0;
        // What reaches the window's own procedure, under the object.
        script = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *) {
            original.push_back({message, wParam, lParam});
            return false;
        };
        window = top(0, 0, 100, 100);
        ASSERT_TRUE(object.SubclassWindow(window));
        // The script was already in place while the window was created, so the messages of its
        // creation are dropped here.
        original.clear();
    }
    void TearDown() override {
        // Destroys the window while the object is still attached to it and before the base class
        // resets the layer.
        object.DestroyWindow();
        PlatformTest::TearDown();
    }

    HWND window = nullptr;
    DerivedRecorder object;
    std::vector<Seen> original;
};

// Sends one message per case and compares both what the handlers noted and what reached the
// window's own procedure. An empty original means that the message stopped at its handler.
TEST_F(MessageMap, EntriesOfTheClassThenOfItsBasesWithTheHandlersArguments) {
    HWND control = child(window, u"Button", 7, 0, 0, 10, 10);
    const LPARAM from_control = reinterpret_cast<LPARAM>(control);
    struct Case {
        const char *what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::string> calls;
        std::vector<Seen> original;
    };
    // The word 0xFFFB read as a signed 16-bit number is -5. For WM_COMMAND the low word of wParam
    // is the id and the high word the notification code: code 1 without a control is an
    // accelerator and counts as a command, code 0 from a control is a click and counts too, but
    // code 5 from a control does not.
    const std::vector<Case> cases = {
        {"a press with a point left of and below the origin",
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         MAKELPARAM(0xFFFB, 7),
         {"down held -5 7"},
         {}},
        {"the derived entry hides the base's; the base handler passes on its own arguments",
         WM_MOUSEMOVE,
         0,
         MAKELPARAM(3, 4),
         {"derived move 3 4"},
         {{WM_MOUSEMOVE, 0, MAKELPARAM(4, 5)}}},
        {"one command", WM_COMMAND, MAKEWPARAM(100, 0), 0, {"single"}, {}},
        {"a range's first id", WM_COMMAND, MAKEWPARAM(200, 0), 0, {"range 200"}, {}},
        {"a derived range inside the base's", WM_COMMAND, MAKEWPARAM(201, 0), 0, {"derived range 201"}, {}},
        {"a range's last id", WM_COMMAND, MAKEWPARAM(202, 0), 0, {"range 202"}, {}},
        {"below the range", WM_COMMAND, MAKEWPARAM(199, 0), 0, {}, {{WM_COMMAND, MAKEWPARAM(199, 0), 0}}},
        {"above the range", WM_COMMAND, MAKEWPARAM(203, 0), 0, {}, {{WM_COMMAND, MAKEWPARAM(203, 0), 0}}},
        {"an accelerator's command", WM_COMMAND, MAKEWPARAM(200, 1), 0, {"range 200"}, {}},
        {"a control's click", WM_COMMAND, MAKEWPARAM(202, 0), from_control, {"range 202"}, {}},
        {"a control's other notification is no command",
         WM_COMMAND,
         MAKEWPARAM(200, 5),
         from_control,
         {},
         {{WM_COMMAND, MAKEWPARAM(200, 5), from_control}}},
        {"no entry: the window's own procedure", WM_GETTEXTLENGTH, 0, 0, {}, {{WM_GETTEXTLENGTH, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        original.clear();
        SendMessageW(window, c.message, c.wParam, c.lParam);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(original, c.original);
    }
}

TEST_F(MessageMap, ARegisteredMessageIsMatchedByTheNumberItsVariableHoldsWhenTheMessageArrives) {
    // Not registered yet: the entry matches nothing, not even message 0.
    EXPECT_EQ(SendMessageW(window, 0, 1, 2), 0);
    EXPECT_TRUE(calls.empty());

    const UINT first = RegisterWindowMessageW(u"MessageMapTest::late");
    const UINT second = RegisterWindowMessageW(u"MessageMapTest::later");
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, first);
    EXPECT_EQ(SendMessageW(window, first, 1, 2), 0);  // the map was built before the number was known
    EXPECT_TRUE(calls.empty());

    late_message = first;
    EXPECT_EQ(SendMessageW(window, first, 1, 2), 42);
    late_message = second;
    EXPECT_EQ(SendMessageW(window, first, 3, 4), 0);
    EXPECT_EQ(SendMessageW(window, second, 5, 6), 42);
    EXPECT_EQ(calls, (std::vector<std::string>{"late 1 2", "late 5 6"}));
    // Lists the three messages that found no entry: number 0, the first number before the variable
    // held it, and the first number after the variable had moved on. The two answered with 42 are
    // absent.
    EXPECT_EQ(original, (std::vector<Seen>{{0, 1, 2}, {first, 1, 2}, {first, 3, 4}}));
}

// Sends WM_CAPTURECHANGED by hand with different handles in lParam and checks which CWnd the
// handler is given for each.
TEST_F(MessageMap, TheWindowGainingTheCaptureArrivesAsItsObject) {
    HWND bound = top(0, 0, 10, 10);
    Recorder other;
    ASSERT_TRUE(other.SubclassWindow(bound));
    HWND foreign = top(0, 0, 10, 10);
    enum class Expect { Itself, Other, Temporary, None };
    struct Case {
        const char *what;
        HWND gaining;
        Expect expect;
    };
    const Case cases[] = {
        {"its own window", window, Expect::Itself},
        {"a window with an object", bound, Expect::Other},
        {"a window without one", foreign, Expect::Temporary},
        {"nobody (a release)", nullptr, Expect::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        original.clear();
        SendMessageW(window, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(c.gaining));
        switch (c.expect) {
            case Expect::Itself:
                EXPECT_EQ(object.gaining, &object);
                break;
            case Expect::Other:
                EXPECT_EQ(object.gaining, &other);
                break;
            case Expect::None:
                EXPECT_EQ(object.gaining, nullptr);
                break;
            case Expect::Temporary:
                ASSERT_NE(object.gaining, nullptr);
                EXPECT_EQ(object.gaining->m_hWnd, foreign);
                // The foreign window must not become permanently bound to an object just because a
                // message mentioned it.
                EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
                EXPECT_EQ(CWnd::FromHandle(foreign), object.gaining);  // one temporary per window
                break;
        }
        // The base handler hands the same window on.
        EXPECT_EQ(original, (std::vector<Seen>{{WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(c.gaining)}}));
    }
    // The object is a local, so its window has to go before it does; otherwise the window would
    // still be attached to it when TearDown resets the layer.
    other.DestroyWindow();
}

}  // namespace
