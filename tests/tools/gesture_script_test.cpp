// Gesture scripts: what good scripts turn into tick by tick, the message of
// each kind of mistake with its file and line, reading files, and the
// built-in script.
#include "host/gesture_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host_files.h"

namespace {

using host::Gesture;
using host::GestureKind;
using host::ScriptParse;

// Feeds script text, files and the built-in script to the parser and checks what comes back: the
// tick length, the tick count and the gestures, or a list of errors. Good and bad scripts stand in
// tables, each row with its expected result, and a loop parses row after row under a trace that
// tells which one failed. Gestures are compared as text made by the two describe overloads, so
// that a mismatch prints both sequences. The file cases share a fixture that writes a script into
// a temporary folder.
constexpr GestureKind M = GestureKind::Move;
constexpr GestureKind P = GestureKind::Press;
constexpr GestureKind R = GestureKind::Release;
constexpr GestureKind D = GestureKind::DoubleClick;

// A gesture without its script line, which the table leaves out and GesturesRememberTheirLine
// checks on its own.
struct Expected {
    uint32_t tick;
    GestureKind kind;
    int x;
    int y;
};

// Writes each gesture as tick, name and point. The line number is not printed, so lists that
// differ only there compare equal.
std::string describe(const std::vector<Gesture> &gestures) {
    std::string text;
    for (const Gesture &g : gestures) {
        text += std::to_string(g.tick) + ":" + host::gesture_name(g.kind) + "(" + std::to_string(g.x) + "," +
                std::to_string(g.y) + ") ";
    }
    return text;
}

// Sets the line to 0, which has no effect because the other overload does not print it, and so
// gives both sides one format.
std::string describe(const std::vector<Expected> &gestures) {
    std::vector<Gesture> as_gestures;
    for (const Expected &e : gestures) {
        as_gestures.push_back({e.tick, e.kind, e.x, e.y, 0});
    }
    return describe(as_gestures);
}

TEST(GestureScript, GoodScriptsBecomeGesturesTickByTick) {
    struct Case {
        const char *what;
        const char *text;
        uint32_t tick_ms;
        uint32_t tick_count;
        std::vector<Expected> gestures;
    };
    // A press does not advance the clock but still needs its tick: alone it sits in tick 0 and
    // makes the count 1. A move without a tick count takes one tick. In the stepping row, 5 over 4
    // ticks gives 1.25, 2.5, 3.75 and 5, hence 1, 3, 4 and 5. On the way back, half of -5 is -2.5,
    // which rounds to -3 and leaves x at 2: the offset is rounded, not the position, which would
    // give 3.
    const Case cases[] = {
        {"empty", "", 40, 0, {}},
        {"comments, blank lines, tabs and CR LF", "# only words\n\n  \t\r\n# more\r\n", 40, 0, {}},
        {"a wait spans ticks", "wait 3\n", 40, 3, {}},
        {"a press takes no time", "press 1 2", 40, 1, {{0, P, 1, 2}}},
        {"a release is where the pointer is",
         "press 10 20\nmove 30 40\nrelease\n",
         40,
         2,
         {{0, P, 10, 20}, {0, M, 30, 40}, {1, R, 30, 40}}},
        {
            "a move steps once a tick and ends on its target, rounding half away from zero",
            "press 0 0\nmove 5 -0 4\nmove 0 119 2\n",
            40,
            6,
            {{0, P, 0, 0}, {0, M, 1, 0}, {1, M, 3, 0}, {2, M, 4, 0}, {3, M, 5, 0}, {4, M, 2, 60}, {5, M, 0, 119}},
        },
        {"a move starts from the pad's centre",
         "move 122 60 2 # hovering\n",
         40,
         2,
         {{0, M, 121, 60}, {1, M, 122, 60}}},
        {"a move to the same point holds still", "move 120 60 2", 40, 2, {{0, M, 120, 60}, {1, M, 120, 60}}},
        {"a double click keeps the button down until a release",
         "tick-length 25\nwait 2\ndouble-click 239 119\nwait 1\nrelease\n",
         25,
         4,
         {{2, D, 239, 119}, {3, R, 239, 119}}},
        {"tick-length may come last", "wait 1\ntick-length 1000\n", 1000, 1, {}},
        {"the longest script", "wait 99999\nwait 1", 40, 100000, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ScriptParse parse = host::parse_gesture_script(c.text, "good.txt");
        // The message, and with it errors[0], is evaluated only when the check fails, so an empty
        // list is not indexed.
        ASSERT_TRUE(parse.ok()) << parse.errors[0].text();
        EXPECT_EQ(parse.script.name, "good.txt");
        EXPECT_EQ(parse.script.tick_ms, c.tick_ms);
        EXPECT_EQ(parse.script.tick_count, c.tick_count);
        EXPECT_EQ(describe(parse.script.gestures), describe(c.gestures));
    }
}

TEST(GestureScript, GesturesRememberTheirLine) {
    const ScriptParse parse = host::parse_gesture_script("# a\npress 1 1\n\nmove 2 2 2\r\nrelease", "s");
    ASSERT_TRUE(parse.ok());
    std::vector<int> lines;
    for (const Gesture &g : parse.script.gestures) {
        lines.push_back(g.line);
    }
    EXPECT_EQ(lines, (std::vector<int>{2, 4, 4, 5}));
}

TEST(GestureScript, EachMistakeIsReportedWithFileLineAndReason) {
    struct Case {
        const char *text;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"jump 1 2", {"bad.gs:1: unknown command \"jump\""}},
        {"\nPress 1 2", {"bad.gs:2: unknown command \"Press\""}},
        {"wait 1\n\x01\xff\"x", {"bad.gs:2: unknown command \"\\x01\\xFF\\x22x\""}},
        {"press 1", {"bad.gs:1: wrong number of values for \"press\": expected press X Y"}},
        {"release now", {"bad.gs:1: wrong number of values for \"release\": expected release"}},
        {"move 1 2 3 4", {"bad.gs:1: wrong number of values for \"move\": expected move X Y [TICKS]"}},
        {"wait", {"bad.gs:1: wrong number of values for \"wait\": expected wait TICKS"}},
        {"press 240 0", {"bad.gs:1: x 240 is outside the pad (0 to 239)"}},
        {"press -1 120",
         {"bad.gs:1: x -1 is outside the pad (0 to 239)", "bad.gs:1: y 120 is outside the pad (0 to 119)"}},
        {"move 1 99999999999999999999999", {"bad.gs:1: y 99999999999999999999999 is outside the pad (0 to 119)"}},
        {"double-click 1.5 2", {"bad.gs:1: x \"1.5\" is not a whole number"}},
        {"move 1 2 x3", {"bad.gs:1: tick count \"x3\" is not a whole number"}},
        {"move 1 2 -", {"bad.gs:1: tick count \"-\" is not a whole number"}},
        {"wait 0", {"bad.gs:1: tick count 0 is out of range (1 to 100000)"}},
        {"move 1 2 100001", {"bad.gs:1: tick count 100001 is out of range (1 to 100000)"}},
        {"tick-length 0", {"bad.gs:1: tick length 0 is out of range (1 to 1000)"}},
        {"tick-length 1001", {"bad.gs:1: tick length 1001 is out of range (1 to 1000)"}},
        {"tick-length 20\nwait 1\ntick-length 20", {"bad.gs:3: tick-length given twice (first on line 1)"}},
        {"press 1 1\npress 2 2", {"bad.gs:2: \"press\" while the button is already down"}},
        {"press 1 1\ndouble-click 2 2", {"bad.gs:2: \"double-click\" while the button is already down"}},
        {"release", {"bad.gs:1: \"release\" while the button is up"}},
        {"wait 60000\nmove 1 1 40000\nwait 1\nwait 1", {"bad.gs:3: the script runs past 100000 ticks"}},
        {"wait 100000\npress 1 1\nrelease", {"bad.gs:2: the script runs past 100000 ticks"}},
        {"jump\nwait 0\nrelease\nfly",
         {"bad.gs:1: unknown command \"jump\"", "bad.gs:2: tick count 0 is out of range (1 to 100000)",
          "bad.gs:3: \"release\" while the button is up", "bad.gs:4: unknown command \"fly\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptParse parse = host::parse_gesture_script(c.text, "bad.gs");
        // Whole lists are compared, so an extra, missing or reordered error fails the row as well.
        std::vector<std::string> errors;
        for (const host::ScriptError &e : parse.errors) {
            errors.push_back(e.text());
        }
        EXPECT_EQ(errors, c.errors);
        EXPECT_FALSE(parse.ok());
    }
}

TEST(GestureScript, ALongUnknownWordIsCutInItsMessage) {
    const std::string word(200, 'z');
    const ScriptParse parse = host::parse_gesture_script(word, "s");
    ASSERT_EQ(parse.errors.size(), 1u);
    EXPECT_EQ(parse.errors[0].message, "unknown command \"" + std::string(32, 'z') + "...\"");
}

class GestureScriptFile : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // out before a load reads them. Binary mode keeps line ends as given, and each call replaces
    // the earlier content.
    void write(const std::string &bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    hosttest::TempFolder folder_;
    // Must stay declared after folder_, because members are initialised in that order and this one
    // is built from the folder's path.
    const std::string path_ = folder_.file("script.gs");
};

TEST_F(GestureScriptFile, AFileIsReadAndNamedInItsErrors) {
    write("press 1 1\nwait 2\nrelease\njump\n");
    const ScriptParse parse = host::load_gesture_script(path_);
    EXPECT_EQ(parse.script.name, path_);
    ASSERT_EQ(parse.errors.size(), 1u);
    EXPECT_EQ(parse.errors[0].text(), path_ + ":4: unknown command \"jump\"");
    // The good lines still count beside the error: press in tick 0, two ticks of waiting, release
    // in tick 2, so 3 ticks.
    EXPECT_EQ(parse.script.tick_count, 3u);
}

TEST_F(GestureScriptFile, FilesThatCannotBeUsedAreOneErrorOfTheFile) {
    // One byte over the limit and all of it a comment, so only the size can be at fault.
    write(std::string(host::kMaxScriptBytes + 1, '#'));
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {path_, path_ + ": the gesture script is larger than 1048576 bytes"},
        {path_ + ".missing", path_ + ".missing: cannot read the gesture script: No such file or directory"},
        {folder_.path(), folder_.path() + ": cannot read the gesture script: Is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const ScriptParse parse = host::load_gesture_script(c.path);
        ASSERT_EQ(parse.errors.size(), 1u);
        EXPECT_EQ(parse.errors[0].line, 0);
        EXPECT_EQ(parse.errors[0].text(), c.error);
    }
    // The line end and "wait 1" take the 7 bytes left free, and put a command at the very end of
    // the file.
    write(std::string(host::kMaxScriptBytes - 7, '#') + "\nwait 1");
    EXPECT_TRUE(host::load_gesture_script(path_).ok()) << "exactly the largest size";
}

TEST(GestureScript, TheBuiltInScriptScrollsMovesTheFocusAndSelects) {
    const ScriptParse parse = host::default_gesture_script();
    ASSERT_TRUE(parse.ok()) << parse.errors[0].text();
    EXPECT_EQ(parse.script.name, "<built-in>");
    int presses = 0;
    int double_clicks = 0;
    int releases = 0;
    int drags = 0;
    bool down = false;
    for (const Gesture &g : parse.script.gestures) {
        presses += g.kind == P;
        double_clicks += g.kind == D;
        releases += g.kind == R;
        // Reads down before the next statement updates it, so a move counts as a drag only when an
        // earlier gesture left the button pressed.
        drags += g.kind == M && down;
        down = (down || g.kind == P || g.kind == D) && g.kind != R;
    }
    EXPECT_GE(presses, 2) << "strokes that scroll and move the focus";
    EXPECT_EQ(double_clicks, 1) << "one selection";
    // A double click leaves the button down just as a press does, so each of them needs a release
    // of its own.
    EXPECT_EQ(releases, presses + double_clicks);
    EXPECT_GT(drags, 0);
    EXPECT_FALSE(down) << "the script ends with the button up";
}

}  // namespace
