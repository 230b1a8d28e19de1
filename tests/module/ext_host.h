// A small host for the extension module: it loads the built module with
// dlopen, owns a window at a known rectangle and plays an engine instance
// holding the pad content, on the same shared runtime and window system as
// the module. It drives the module only through the descriptor and the
// emulation dialog only through the pad's registered messages, as the host
// program does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/ext_module.h"
#include "pad_content.h"
#include "support/tracking_allocator.h"
#include "win32/testing.h"

namespace exthost {

// The host window's screen rectangle.
constexpr RECT kHostRect = {100, 50, 340, 450};
// Where the module puts its dialog: host right + 20, host top + 564.
constexpr int kDialogX = 360;
constexpr int kDialogY = 614;
// The clock when a test begins.
constexpr DWORD kStartTicks = 10000;

class ExtHost : public ::testing::Test {
protected:
    void SetUp() override;
    // Closes the dialog, unloads the module and checks that no window is
    // left.
    void TearDown() override;

    // The module's top-level windows: every one but the host's.
    std::vector<HWND> module_windows() const;
    // The emulation dialog's window (fails the test unless there is one).
    HWND dialog_window() const;

    // The dialog beside the host, the engine attached (240 x 400) and play
    // started on page 0, whose pad support is on. The writes of the start
    // are forgotten.
    void start_play();

    // What the pad sends its dialog.
    void touch(bool touching, bool double_click = false);
    void move(int dx, int dy);

    // One engine step bracketed as the host brackets it; the pre-step's and
    // the post-step's results.
    struct StepResult {
        int32_t pre;
        int32_t post;
    };
    StepResult step();

    // The key names the host window received, in order, since the last call.
    static std::vector<std::u16string> take_keys();
    // What the host window does once it has taken a key, inside the send
    // (nothing when empty; each test starts with nothing).
    static void on_key(std::function<void()> reaction);

    void *library = nullptr;
    ExtModuleDesc *desc = nullptr;
    HWND host = nullptr;
    // The host's own registration of the module's message names.
    UINT msg_key = 0;
    UINT msg_touch = 0;
    UINT msg_touch_move = 0;
    testkit::TrackingAllocator allocator;
    padtest::PadEngine scene{allocator};
};

}  // namespace exthost
