// Message boxes and debugger output are recorded; the tick count comes from a
// clock a test can stop, set and advance.
#include <cstdio>

#include "platform_fixture.h"

namespace {

using platform_test::PlatformTest;

class System : public PlatformTest {};

TEST_F(System, MessageBoxesAreRecordedInOrderAndAnsweredOk) {
    HWND owner = top(0, 0, 10, 10);
    EXPECT_EQ(MessageBoxW(nullptr, u"Error creating Dialog", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(owner, u"AboutDlg()", u"Ravlet", MB_OK), IDOK);
    // Null text and a null caption are accepted; the record holds empty strings in their place.
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
    // The records are copied into a local vector, so the checks below don't depend on the live
    // list that reset() empties.
    const std::vector<w32test::MessageBoxRecord> boxes = w32test::message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, u"Error creating Dialog");
    EXPECT_EQ(boxes[0].caption, u"");
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[1].owner, owner);
    EXPECT_EQ(boxes[1].text, u"AboutDlg()");
    EXPECT_EQ(boxes[1].caption, u"Ravlet");
    EXPECT_EQ(boxes[2].text, u"");
    w32test::reset();
    EXPECT_TRUE(w32test::message_boxes().empty());
}

TEST_F(System, DebugOutputIsKeptAsGivenAndEchoedOnRequest) {
    char line[100];
    std::snprintf(line, sizeof line, "currentX=%d currentY=%d x=%d y=%d\n", 120, 200, -3, 359);
    OutputDebugStringA(line);
    OutputDebugStringA("no newline");
    // A null line still counts as a call and is kept as an empty string, the third entry below.
    OutputDebugStringA(nullptr);
    EXPECT_EQ(w32test::debug_lines(),
              (std::vector<std::string>{"currentX=120 currentY=200 x=-3 y=359\n", "no newline", ""}));

    ::testing::internal::CaptureStderr();
    // Echoing is off until requested, so this line is recorded but must not appear in the captured
    // stderr.
    OutputDebugStringA("quiet\n");
    w32test::echo_debug_output(true);
    OutputDebugStringA("loud\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "loud\n");
    // Three earlier lines plus "quiet" and "loud": echoing adds to the recording and does not
    // replace it.
    EXPECT_EQ(w32test::debug_lines().size(), 5u);
    w32test::reset();
    EXPECT_TRUE(w32test::debug_lines().empty());
}

TEST_F(System, TheTestClockStandsStillUntilAdvancedAndWrapsAt32Bits) {
    w32test::set_tick_count(1000);
    EXPECT_EQ(GetTickCount(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    w32test::advance_ticks(300);
    EXPECT_EQ(GetTickCount(), 1300u);

    w32test::set_tick_count(0xFFFFFF00u);
    const DWORD start = GetTickCount();
    // 0xFFFFFF00 + 0x150 is 0x100000050, and keeping the low 32 bits leaves 0x50. Unsigned
    // subtraction undoes the wrap, so now - start is 0x150 again.
    w32test::advance_ticks(0x150);
    const DWORD now = GetTickCount();
    EXPECT_EQ(now, 0x50u);
    EXPECT_EQ(static_cast<DWORD>(now - start), 0x150u);  // elapsed time across the wrap

    w32test::use_real_clock();
    w32test::advance_ticks(5);  // starts a test clock at 0
    EXPECT_EQ(GetTickCount(), 5u);
}

TEST_F(System, TheRealClockRunsForwardInMilliseconds) {
    const DWORD first = GetTickCount();
    const DWORD second = GetTickCount();
    // The difference is unsigned, so a clock that stepped backwards would give a huge value and
    // fail. The minute of slack tolerates a slow machine.
    EXPECT_LT(static_cast<DWORD>(second - first), 60000u);
    w32test::set_tick_count(7);
    w32test::reset();  // back to the real clock
    EXPECT_LT(static_cast<DWORD>(GetTickCount() - first), 60000u);
}

}  // namespace
