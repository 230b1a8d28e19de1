/*
 * Gives each test a freshly reset window system and checks at the end that the test gave back what
 * it took. The dialog fixture builds on this: its set-up work follows the base's and its tear-down
 * work precedes it, because the base counts what is left. Tests drive the dialog, then drain the
 * message log or compare a surface pixel by pixel.
 */
#include "module_fixture.h"

#include <cstdio>

#include "support/image_compare.h"
#include "support/png_writer.h"

namespace module_test {

void ModuleTest::SetUp() {
    w32test::reset();
    w32test::set_tick_count(10000);
    w32test::log_messages(true);
}

void ModuleTest::TearDown() {
    // The counts are read before the reset, which would hide a leak. EXPECT rather than ASSERT
    // lets the reset run even when a count is wrong.
    EXPECT_EQ(w32test::window_count(), 0u);
    EXPECT_EQ(w32test::dc_count(), 0u);
    EXPECT_EQ(w32test::gdi_object_count(), 0u);
    w32test::reset();
}

void PadDialog::SetUp() {
    ModuleTest::SetUp();
    CModuleStateSwitch active(&ModuleState());
    dialog = std::make_unique<CDlgTouchPad>();
    ASSERT_TRUE(dialog->Create(nullptr, TRUE));
    window = dialog->m_hWnd;
    ASSERT_TRUE(SetWindowPos(window, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    pad = GetDlgItem(window, IDC_TOUCHPAD);
    ASSERT_NE(pad, nullptr);
    // Messages logged while the dialog was created and moved are dropped, so the first
    // take_pad_messages() starts with the test's own input.
    w32test::clear_logged_messages();
}

void PadDialog::TearDown() {
    if (dialog != nullptr) {
        dialog->DestroyWindow();
        dialog.reset();
    }
    ModuleTest::TearDown();
}

PadDialog::PadMessages PadDialog::take_pad_messages() {
    PadMessages taken;
    for (const w32test::LoggedMessage &m : w32test::messages_to(window)) {
        if (m.message == CStaticTouchPad::m_nMsgTouch) {
            EXPECT_EQ(m.wParam, 0u);
            taken.touches.push_back(m.lParam);
        } else if (m.message == CStaticTouchPad::m_nMsgTouchMove) {
            EXPECT_EQ(m.lParam, 0);
            // Each half of wParam is a signed 16-bit distance, and the casts restore the sign:
            // 0xFFFB0003 gives (3, -5).
            taken.moves.emplace_back(static_cast<int16_t>(m.wParam & 0xFFFF),
                                     static_cast<int16_t>((m.wParam >> 16) & 0xFFFF));
        }
    }
    w32test::clear_logged_messages();
    return taken;
}

void expect_surface(const w32test::Surface &surface, int width, int height,
                    const std::function<DWORD(int, int)> &expected, const std::string &what) {
    ASSERT_EQ(surface.width, width) << what;
    ASSERT_EQ(surface.height, height) << what;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (surface.at(x, y) == expected(x, y)) {
                continue;
            }
            const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." + what + ".png";
            // Parameterised gtest names contain '/', which would otherwise be taken as a directory
            // in the path.
            for (char &c : name) {
                if (c == '/' || c == ' ') {
                    c = '_';
                }
            }
            const std::string path = testkit::artifact_dir() + "/" + name;
            const bool written = testkit::write_png_rgb(path, width, height, surface.pixels);
            char detail[96];
            std::snprintf(detail, sizeof detail, "pixel (%d, %d) is 0x%08X, expected 0x%08X", x, y,
                          static_cast<unsigned>(surface.at(x, y)), static_cast<unsigned>(expected(x, y)));
            ADD_FAILURE() << what << ": " << detail << "; surface "
                          << (written ? "written to " + path : "could not be written");
            // Returning here keeps a bad surface to one failure and one PNG.
            return;
        }
    }
}

}  // namespace module_test
