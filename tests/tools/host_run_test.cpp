// The host's main loop end to end: the sample package played with the
// touch-pad module attached under a gesture script of the test's own
// (host_run/walk.gs: home scrolled to its bottom, the page button focused and
// selected, the list page scrolled). Every tick's log line (pad, pointer,
// page, focus, scroll, changed variables, host-window messages) must match
// host_run/walk.ticks, and chosen frames must match host_run/frame-*.png bit
// for bit. A run that leaves a window, a GDI object or a runtime block fails.
//
// After a deliberate change of the sample, the module or the drawing, run
// this suite with HOST_RUN_REGENERATE=1 to rewrite the expectations, and
// look at the new frames before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/gesture_script.h"
#include "host_run_fixture.h"
#include "support/image_compare.h"
#include "support/load_scene.h"
#include "win32/testing.h"

namespace {

const std::string kFixtures = HOST_RUN_FIXTURES;
// The first frame, home at its bottom with the page button focused, the
// list page's first frame and the list page scrolled.
constexpr uint32_t kCheckedTicks[] = {0, 72, 90, 140};

host::GestureScript walk_script() {
    const host::ScriptParse parse = host::load_gesture_script(kFixtures + "/walk.gs");
    EXPECT_TRUE(parse.ok()) << (parse.errors.empty() ? "" : parse.errors[0].text());
    return parse.script;
}

void expect_nothing_left(const hostrun::Run &run) {
    const host::Leftovers &left = run.outcome.left;
    EXPECT_EQ(left.windows, 0u);
    EXPECT_EQ(left.dcs, 0u);
    EXPECT_EQ(left.gdi_objects, 0u);
    EXPECT_EQ(left.runtime_blocks, 0u);
    EXPECT_TRUE(w32test::top_level_windows().empty());
}

bool regenerating() {
    const char *flag = std::getenv("HOST_RUN_REGENERATE");
    return flag != nullptr && *flag != '\0';
}

TEST(HostRun, TheWalkMatchesItsTickLogAndFrames) {
    hosttest::TempFolder folder;
    const hostrun::Run run = hostrun::run_host(hostrun::sample_options(folder.path()), walk_script());
    ASSERT_EQ(run.outcome.exit_status, 0) << run.said;
    expect_nothing_left(run);
    EXPECT_EQ(run.outcome.selects, 1u);
    EXPECT_EQ(run.outcome.frames, run.outcome.ticks);
    EXPECT_TRUE(std::filesystem::is_regular_file(run.outcome.sheet_path));
    if (regenerating()) {
        std::filesystem::copy_file(run.outcome.log_path, kFixtures + "/walk.ticks",
                                   std::filesystem::copy_options::overwrite_existing);
        for (uint32_t tick : kCheckedTicks) {
            std::filesystem::copy_file(folder.file(hostrun::frame_name(tick)),
                                       kFixtures + "/" + hostrun::frame_name(tick),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        GTEST_SKIP() << "expectations rewritten in " << kFixtures;
    }

    const std::vector<std::string> expected = hostrun::read_lines(kFixtures + "/walk.ticks");
    const std::vector<std::string> actual = hostrun::read_lines(run.outcome.log_path);
    ASSERT_FALSE(expected.empty());
    int shown = 0;
    for (std::size_t i = 0; i < expected.size() && i < actual.size() && shown < 5; ++i) {
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << "line " << i + 1 << " of the tick log\n  expected: " << expected[i]
                          << "\n  actual:   " << actual[i];
            ++shown;
        }
    }
    EXPECT_EQ(actual.size(), expected.size());

    for (uint32_t tick : kCheckedTicks) {
        SCOPED_TRACE(hostrun::frame_name(tick));
        hostrun::Frame want, got;
        hostrun::read_frame(kFixtures + "/" + hostrun::frame_name(tick), &want);
        hostrun::read_frame(folder.file(hostrun::frame_name(tick)), &got);
        ASSERT_TRUE(want.ok && got.ok);
        EXPECT_TRUE(testkit::same_pixels("host_walk_tick_" + std::to_string(tick), want.image, got.image));
    }
}

// Frames drawn with dirty rectangles, the way the host draws by default,
// against the same run with every frame drawn whole.
TEST(HostRun, EveryFrameOfTheWalkIsTheWholeFrame) {
    hosttest::TempFolder changed, whole;
    host::HostOptions options = hostrun::sample_options(changed.path());
    const hostrun::Run by_change = hostrun::run_host(options, walk_script());
    options.output = whole.path();
    options.full_frames = true;
    const hostrun::Run by_frame = hostrun::run_host(options, walk_script());
    ASSERT_EQ(by_change.outcome.exit_status, 0) << by_change.said;
    ASSERT_EQ(by_frame.outcome.exit_status, 0) << by_frame.said;
    expect_nothing_left(by_change);
    ASSERT_EQ(by_change.outcome.frames, by_frame.outcome.frames);
    for (uint32_t tick = 0; tick < by_change.outcome.frames; ++tick) {
        hostrun::Frame a, b;
        hostrun::read_frame(changed.file(hostrun::frame_name(tick)), &a);
        hostrun::read_frame(whole.file(hostrun::frame_name(tick)), &b);
        ASSERT_TRUE(a.ok && b.ok) << tick;
        ASSERT_TRUE(testkit::same_pixels("host_walk_whole_" + std::to_string(tick), b.image, a.image));
    }
}

// Content the sample does not resemble still plays: a page without
// elements (which the engine's change tracking cannot follow, so its frames
// are drawn whole), no start-up handler, no pad support.
TEST(HostRun, APageWithoutElementsPlaysWithWholeFrames) {
    hosttest::TempFolder folder;
    testkit::Scene scene;
    scene.width = 240;
    scene.height = 400;
    hostrun::write_file(folder.file("bare.zip"), scene.zip());
    host::HostOptions options = hostrun::sample_options(folder.file("out"));
    options.package = folder.file("bare.zip");
    const hostrun::Run run = hostrun::run_host(options, hostrun::short_script());
    EXPECT_EQ(run.outcome.exit_status, 0) << run.said;
    EXPECT_EQ(run.outcome.failed_ticks, 0u);
    EXPECT_EQ(run.outcome.frames, run.outcome.ticks);
    EXPECT_FALSE(run.outcome.left.any());
}

}  // namespace
