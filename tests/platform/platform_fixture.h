// Shared fixture of the window system tests: a clean layer for each test, a
// window class whose behaviour each test can script, and log readers.
#ifndef TESTS_PLATFORM_PLATFORM_FIXTURE_H
#define TESTS_PLATFORM_PLATFORM_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <iosfwd>
#include <vector>

#include "win32/testing.h"
#include "win32/win32.h"

namespace platform_test {

// Answers true (with *result) to handle a message itself; false hands it to
// DefWindowProcW.
using Script = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT *result)>;

extern const WCHAR kScriptedClass[];  // registered once, CS_DBLCLKS

// Every message to a window of kScriptedClass goes through this first; the
// fixture empties it around each test.
extern Script script;

struct Delivery {
    HWND window;
    UINT message;
    LPARAM lParam;
    bool operator==(const Delivery &other) const {
        return window == other.window && message == other.message && lParam == other.lParam;
    }
};

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static HWND top(int x, int y, int width, int height, DWORD style = WS_VISIBLE, HWND owner = nullptr);
    static HWND child(HWND parent, LPCWSTR window_class, int id, int x, int y, int width, int height,
                      DWORD style = WS_VISIBLE);

    // The logged deliveries of the given messages, in order.
    static std::vector<Delivery> deliveries(std::initializer_list<UINT> messages);
    // The messages logged for one window, in order.
    static std::vector<UINT> messages_of(HWND window);
};

std::ostream &operator<<(std::ostream &out, const Delivery &delivery);

}  // namespace platform_test

#endif
