/*
 * Gives each test a freshly reset window layer, makes windows for it and picks entries out of the
 * message log. A message to a scripted window goes to the current script first, and to
 * DefWindowProcW if the script is empty or answers false. SetUp has to run before windows are
 * made, as it registers their class and turns the logging on.
 */
#include "platform_fixture.h"

#include <algorithm>
#include <ostream>

namespace platform_test {

const WCHAR kScriptedClass[] = u"PlatformTestWindow";
Script script;

namespace {

LRESULT scripted_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (script && script(window, message, wParam, lParam, &result)) {
        return result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void register_scripted_class() {
    // The static runs the registration once per process, although SetUp calls this function for
    // each test.
    static const ATOM atom = [] {
        WNDCLASSW window_class{CS_DBLCLKS, scripted_procedure, nullptr, kScriptedClass};
        return RegisterClassW(&window_class);
    }();
    ASSERT_NE(atom, 0);
}

}  // namespace

void PlatformTest::SetUp() {
    script = nullptr;
    w32test::reset();
    register_scripted_class();
    w32test::log_messages(true);
}

void PlatformTest::TearDown() {
    script = nullptr;  // it may refer to the test's locals, which are gone
    w32test::reset();
    // The reset itself has to remove windows that the test left behind.
    EXPECT_EQ(w32test::window_count(), 0u);
}

HWND PlatformTest::top(int x, int y, int width, int height, DWORD style, HWND owner) {
    return CreateWindowExW(0, kScriptedClass, u"top", style, x, y, width, height, owner, nullptr, nullptr, nullptr);
}

HWND PlatformTest::child(HWND parent, LPCWSTR window_class, int id, int x, int y, int width, int height, DWORD style) {
    // For a child window the menu argument carries the control id.
    return CreateWindowExW(0, window_class, u"", WS_CHILD | style, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

std::vector<Delivery> PlatformTest::deliveries(std::initializer_list<UINT> messages) {
    std::vector<Delivery> selected;
    for (const w32test::LoggedMessage &entry : w32test::logged_messages()) {
        if (std::find(messages.begin(), messages.end(), entry.message) != messages.end()) {
            selected.push_back({entry.window, entry.message, entry.lParam});
        }
    }
    return selected;
}

std::vector<UINT> PlatformTest::messages_of(HWND window) {
    std::vector<UINT> selected;
    for (const w32test::LoggedMessage &entry : w32test::messages_to(window)) {
        selected.push_back(entry.message);
    }
    return selected;
}

std::ostream &operator<<(std::ostream &out, const Delivery &delivery) {
    // Switches back to decimal at the end, because std::hex would otherwise stay in force for
    // later output.
    return out << "{window " << delivery.window << ", message 0x" << std::hex << delivery.message << ", lParam 0x"
               << delivery.lParam << std::dec << "}";
}

}  // namespace platform_test
