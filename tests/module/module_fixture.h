// Shared fixture of the module's tests: a clean window system with a stopped
// clock for each test, a check that nothing is left at the end, the emulation
// dialog opened as the module opens it, and a pixel check that leaves a PNG
// of a surface it rejects.
#ifndef TESTS_MODULE_MODULE_FIXTURE_H
#define TESTS_MODULE_MODULE_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "module/dlg_touch_pad.h"
#include "win32/testing.h"

namespace module_test {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Fails the test if a window, DC or GDI object is left, then resets.
    void TearDown() override;
};

// The dialog made from template 2004 in the module's state and shown, then
// moved to (300, 200) on the screen, so that screen and dialog coordinates
// differ. The pad's screen rectangle is then (321, 272) - (561, 392).
class PadDialog : public ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    struct PadMessages {
        std::vector<LPARAM> touches;             // lParam of each touch message
        std::vector<std::pair<int, int>> moves;  // (dx, dy) of each move message
    };
    // The pad's messages to the dialog since the last call, in order.
    PadMessages take_pad_messages();

    std::unique_ptr<CDlgTouchPad> dialog;
    HWND window = nullptr;  // the dialog's
    HWND pad = nullptr;
};

// Compares every pixel of `surface` with `expected(x, y)`. On a difference the
// surface is written as a PNG named after the test and `what` into the
// working directory, and the test fails with the file's name and the first
// differing pixel.
void expect_surface(const w32test::Surface &surface, int width, int height,
                    const std::function<DWORD(int, int)> &expected, const std::string &what);

}  // namespace module_test

#endif
