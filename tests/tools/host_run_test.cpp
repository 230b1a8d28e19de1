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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "host/gesture_script.h"
#include "host/sample_layout.h"
#include "host_run_fixture.h"
#include "support/image_compare.h"
#include "support/load_scene.h"
#include "win32/testing.h"

namespace {

namespace sample = host::sample;

const std::string kFixtures = HOST_RUN_FIXTURES;
// The first frame, home at its bottom with the page button focused, the
// list page's first frame and the list page scrolled.
constexpr uint32_t kCheckedTicks[] = {0, 72, 90, 140};

host::GestureScript walk_script() {
    return hostrun::fixture_script("walk.gs");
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

// The display as it stands, for comparing with a later drawing.
struct Shown {
    std::vector<uint16_t> pixels;
    ImageRec image{};
};

Shown copy_display(host::HostEngine &engine) {
    const ImageRec display = engine.display();
    Shown shown;
    shown.pixels.resize(static_cast<std::size_t>(display.width) * display.height);
    for (uint32_t y = 0; y < display.height; ++y) {
        const auto *row = static_cast<const uint16_t *>(display.pixels) + static_cast<ptrdiff_t>(y) * display.pitch;
        std::copy(row, row + display.width, shown.pixels.begin() + static_cast<ptrdiff_t>(y) * display.width);
    }
    image_create(&shown.image, nullptr);
    image_set_format(&shown.image, PF_RGB565);
    image_set_pixels(&shown.image, display.width, display.height, static_cast<int32_t>(display.width),
                     shown.pixels.data());
    return shown;
}

// host_run/both_pages.gs selects Next page on home and Back to home on the
// list. The module sets a new page's own scroll after the engine's step, so
// a frame drawn before that showed the new page at the old page's scroll.
// The frame of each page change must be the whole frame of the new page at
// the scroll its log line gives, which is the page's own.
TEST(HostRun, APageChangesFrameIsTheWholeNewPageAtItsLoggedScroll) {
    hosttest::TempFolder folder;
    hostrun::Stepper stepper(hostrun::sample_options(folder.path()), hostrun::fixture_script("both_pages.gs"));
    ASSERT_TRUE(stepper.open());
    int32_t page = 0;
    std::vector<int32_t> visited;
    while (!stepper.finished()) {
        const host::TickRecord record = stepper.step();
        ASSERT_TRUE(record.failures.empty()) << host::format_tick_line(record);
        if (record.page == page) {
            continue;
        }
        SCOPED_TRACE(host::format_tick_line(record));
        page = record.page;
        visited.push_back(page);
        const std::string suffix = "_" + std::to_string(page);
        const host::Variables &variables = stepper.engine().variables();
        EXPECT_EQ(record.scroll_x, variables.at("menu.pdta_SCR_X" + suffix));
        EXPECT_EQ(record.scroll_y, variables.at("menu.pdta_SCR_Y" + suffix));
        EXPECT_FALSE(record.has_pointer) << "the module has not shown its pointer on the new page yet";
        const Shown frame = copy_display(stepper.engine());
        EngineHandle handle = stepper.engine().handle();
        engine_set_origin(handle, record.scroll_x, record.scroll_y);
        ASSERT_EQ(engine_idle(handle), STATUS_OK);
        const Shown whole = copy_display(stepper.engine());
        EXPECT_TRUE(testkit::same_pixels("host_page_change_" + std::to_string(record.tick), whole.image, frame.image));
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{1, 0}));
}

// Held at any edge, the pointer scrolls the page that way and the module
// shows that edge's arrow part at the pointer: the arrow must then lie on
// the screen whole. The script drags home down, right and left, holding at
// each edge, then starts a stroke again and drags up.
TEST(HostRun, EveryScrollArrowShowsWholeOnTheScreen) {
    const host::ScriptParse parse = host::parse_gesture_script(
        "press 0 0\nmove 1 1\nmove 1 119 10\nwait 15\nmove 239 119 10\nwait 15\nmove 0 119 10\nwait 15\n"
        "release\nwait 2\npress 120 100\nmove 120 99\nmove 120 0 10\nwait 15\nrelease\n",
        "four edges");
    ASSERT_TRUE(parse.ok());
    hosttest::TempFolder folder;
    hostrun::Stepper stepper(hostrun::sample_options(folder.path()), parse.script);
    ASSERT_TRUE(stepper.open());
    const uint32_t arrows[] = {sample::kPartArrowLeft, sample::kPartArrowRight, sample::kPartArrowUp,
                               sample::kPartArrowDown};
    std::vector<uint32_t> shown;
    while (!stepper.finished()) {
        const host::TickRecord record = stepper.step();
        ASSERT_TRUE(record.failures.empty()) << host::format_tick_line(record);
        ASSERT_EQ(record.page, 0);
        for (uint32_t id : arrows) {
            PartRect rect;
            ASSERT_EQ(engine_get_part_rect(stepper.engine().handle(), -1, static_cast<int32_t>(id), &rect), STATUS_OK);
            if (rect.origin_x == sample::kHiddenX) {
                continue;
            }
            SCOPED_TRACE("arrow " + std::to_string(id) + " at " + host::format_tick_line(record));
            const int32_t x = rect.x + record.scroll_x;
            const int32_t y = rect.y + record.scroll_y;
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LE(x + rect.width, sample::kScreenWidth);
            EXPECT_LE(y + rect.height, sample::kScreenHeight);
            if (std::find(shown.begin(), shown.end(), id) == shown.end()) {
                shown.push_back(id);
            }
        }
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, std::vector<uint32_t>(std::begin(arrows), std::end(arrows)));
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
