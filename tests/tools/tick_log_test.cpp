// The per-tick log's lines, the variables it reports as changed, the file it
// writes, and the progress line of long runs.
#include "host/tick_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/progress.h"
#include "host_files.h"

namespace {

using host::TickRecord;

TEST(TickLog, ALineHoldsEveryFieldOfTheRecord) {
    struct Case {
        const char *what;
        TickRecord record;
        const char *line;
    };
    // Every value differs from the record's defaults except the page and scroll_x, whose 0 must
    // still print as a number and not as "-".
    TickRecord full;
    full.tick = 12;
    full.has_pad = true;
    full.pad_x = 120;
    full.pad_y = 60;
    full.pad_down = true;
    full.has_pointer = true;
    full.pointer_x = 120;
    full.pointer_y = 200;
    full.page = 0;
    full.focused_part = 3501;
    full.scroll_x = 0;
    full.scroll_y = -32;
    full.changed = {{"menu.i_skip", 0}, {"menu.pdta_PD_X_0", -7}};
    full.messages = {"key:SELECT", "WM_CREATE"};
    // A copy that differs only in the button and the two lists, so the pad's point must still
    // print when the button is up, and the emptied lists must leave bare brackets.
    TickRecord up = full;
    up.pad_down = false;
    up.changed.clear();
    up.messages.clear();
    // The name holds the characters the line's own syntax uses (space, =, brackets, backslash) as
    // well as a newline, a control byte and a byte above ASCII. Each must come out as \x and two
    // hex digits, while the colon in the message stays as it is.
    TickRecord hostile;
    hostile.changed = {{"a b=c[d]\\e\n\x01\xe9", 1}};
    hostile.messages = {"key:x]y z"};
    const Case cases[] = {
        {"nothing known", TickRecord{}, "tick=0 pad=- pointer=- page=- focus=- scroll=0,0 changed=[] messages=[]"},
        {"everything", full,
         "tick=12 pad=120,60,down pointer=120,200 page=0 focus=3501 scroll=0,-32 "
         "changed=[menu.i_skip=0 menu.pdta_PD_X_0=-7] messages=[key:SELECT WM_CREATE]"},
        {"the button up", up,
         "tick=12 pad=120,60,up pointer=120,200 page=0 focus=3501 scroll=0,-32 changed=[] messages=[]"},
        {"names from content cannot break the line", hostile,
         "tick=0 pad=- pointer=- page=- focus=- scroll=0,0 "
         "changed=[a\\x20b\\x3Dc\\x5Bd\\x5D\\x5Ce\\x0A\\x01\\xE9=1] messages=[key:x\\x5Dy\\x20z]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::format_tick_line(c.record), c.line);
    }
}

// The watch remembers the last value by name across calls, so the calls below depend on their
// order. A name is reported when it is new or its value differs from the remembered one.
TEST(TickLog, OnlyVariablesThatChangedAreReported) {
    host::VariableWatch watch;
    using V = std::vector<host::VariableValue>;
    const auto names = [](const V &values) {
        std::string text;
        for (const host::VariableValue &v : values) {
            text += v.name + "=" + std::to_string(v.value) + " ";
        }
        return text;
    };
    // On first sight a variable is reported even at 0, so the log shows its starting value.
    EXPECT_EQ(names(watch.changes({{"a", 0}, {"b", 5}})), "a=0 b=5 ");
    EXPECT_EQ(names(watch.changes({{"a", 0}, {"b", 5}})), "");
    // The result follows the order of the call, not of earlier ones: b went from 5 to 6, a is
    // still 0, and c is new.
    EXPECT_EQ(names(watch.changes({{"b", 6}, {"a", 0}, {"c", 0}})), "b=6 c=0 ");
    EXPECT_EQ(names(watch.changes({{"a", 0}})), "") << "an unread variable keeps its last value";
    // b was left out of the call before, yet 6 is still its remembered value, so only a is
    // reported, going from 0 to -1.
    EXPECT_EQ(names(watch.changes({{"b", 6}, {"a", -1}})), "a=-1 ");
}

// Binary mode keeps the line ends as they were written. A file that cannot be opened reads as an
// empty string, which then fails the comparison with the expected text.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TickLog, TheFileHasAHeadingThenOneLinePerTick) {
    hosttest::TempFolder folder;
    const std::string path = folder.file(host::kTickLogName);
    std::string error;
    {
        host::TickLog log;
        ASSERT_TRUE(log.open(path, &error)) << error;
        // A log that is already open refuses a second open. The comparison further down also shows
        // that the refusal neither emptied the file nor added another heading.
        EXPECT_FALSE(log.open(path, &error));
        TickRecord record;
        for (uint32_t tick = 0; tick < 3; ++tick) {
            record.tick = tick;
            // Pages run -1, 0, 1 over the three ticks, so the first line covers the "no page"
            // case, printed as "-", and the others real page numbers.
            record.page = static_cast<int32_t>(tick) - 1;
            ASSERT_TRUE(log.write(record, &error)) << error;
        }
        EXPECT_TRUE(log.close(&error)) << error;
        EXPECT_TRUE(log.close(&error)) << "closing twice is harmless";
        // Writing after the close must fail with a reason instead of dropping the line silently.
        EXPECT_FALSE(log.write(record, &error));
        EXPECT_EQ(error, "the tick log is not open");
    }
    EXPECT_EQ(read_file(path),
              "# tick pad pointer page focus scroll changed messages\n"
              "tick=0 pad=- pointer=- page=- focus=- scroll=0,0 changed=[] messages=[]\n"
              "tick=1 pad=- pointer=- page=0 focus=- scroll=0,0 changed=[] messages=[]\n"
              "tick=2 pad=- pointer=- page=1 focus=- scroll=0,0 changed=[] messages=[]\n");

    host::TickLog elsewhere;
    // The folder "missing" does not exist and open does not create it, so the system's own reason
    // has to reach the error text.
    EXPECT_FALSE(elsewhere.open(folder.file("missing/ticks.log"), &error));
    EXPECT_EQ(error, "cannot write " + folder.file("missing/ticks.log") + ": No such file or directory");
}

// What a progress line prints over a whole run, one update per tick.
std::string progress_of(uint32_t total, bool terminal) {
    char *text = nullptr;
    std::size_t size = 0;
    // open_memstream collects the output in a buffer it allocates itself. The pointer and size are
    // only dependable after a flush or close, so the stream is closed before the string is built,
    // and the caller then frees the buffer.
    std::FILE *out = open_memstream(&text, &size);
    host::ProgressLine progress(out, total, terminal);
    for (uint32_t done = 1; done <= total; ++done) {
        progress.update(done);
    }
    progress.finish();
    std::fclose(out);
    std::string printed(text, size);
    std::free(text);
    return printed;
}

TEST(TickLog, ALongRunShowsItsProgress) {
    EXPECT_EQ(progress_of(host::kLongRunTicks - 1, true), "") << "a short run shows nothing";
    // Away from a terminal a line is printed for the first tick and then whenever another tenth is
    // reached: tick 1, then 100, 200 and so on to 1000, eleven lines in all.
    EXPECT_EQ(progress_of(1000, false),
              "played 1 of 1000 ticks (0%)\nplayed 100 of 1000 ticks (10%)\nplayed 200 of 1000 ticks (20%)\n"
              "played 300 of 1000 ticks (30%)\nplayed 400 of 1000 ticks (40%)\nplayed 500 of 1000 ticks (50%)\n"
              "played 600 of 1000 ticks (60%)\nplayed 700 of 1000 ticks (70%)\nplayed 800 of 1000 ticks (80%)\n"
              "played 900 of 1000 ticks (90%)\nplayed 1000 of 1000 ticks (100%)\n");
    const std::string terminal = progress_of(300, true);
    // On a terminal the line is redrawn when the whole percentage changes. Of 300 ticks, tick 2 is
    // still 0% and prints nothing, while tick 3 is 1%. Searching backwards from position 0 makes
    // this a test of the beginning only.
    EXPECT_EQ(terminal.rfind("\rplayed 1 of 300 ticks (0%)\rplayed 3 of 300 ticks (1%)", 0), 0u);
    EXPECT_NE(terminal.find("\rplayed 150 of 300 ticks (50%)\rplayed 153 of 300 ticks (51%)"), std::string::npos);
    const std::string last = "\rplayed 300 of 300 ticks (100%)\n";
    EXPECT_EQ(terminal.substr(terminal.size() - last.size()), last);
    // One carriage return for each percentage from 0 to 100 makes 101, so no percentage is drawn
    // twice and finish adds no redraw.
    EXPECT_EQ(std::count(terminal.begin(), terminal.end(), '\r'), 101);
}

}  // namespace
