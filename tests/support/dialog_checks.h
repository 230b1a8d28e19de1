// Checks of dialogs built on the window system: a window's texts, and every
// control of a dialog against a table.
#ifndef TESTS_SUPPORT_DIALOG_CHECKS_H
#define TESTS_SUPPORT_DIALOG_CHECKS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/win32.h"

namespace testkit {

inline std::u16string window_text(HWND window) {
    WCHAR text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

inline std::u16string window_class_name(HWND window) {
    WCHAR name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

struct ExpectedControl {
    int id;
    std::u16string window_class;
    std::u16string text;
    RECT rect;  // in the dialog's client area
    DWORD style;
};

// Each control exists with its class, text, rectangle and style, enabled.
inline void expect_controls(HWND dialog, const std::vector<ExpectedControl> &controls) {
    RECT frame{};
    GetWindowRect(dialog, &frame);
    for (const ExpectedControl &c : controls) {
        SCOPED_TRACE(c.id);
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(window_class_name(control), c.window_class);
        EXPECT_EQ(window_text(control), c.text);
        RECT rect{};
        GetWindowRect(control, &rect);
        EXPECT_EQ(rect.left - frame.left, c.rect.left);
        EXPECT_EQ(rect.top - frame.top, c.rect.top);
        EXPECT_EQ(rect.right - frame.left, c.rect.right);
        EXPECT_EQ(rect.bottom - frame.top, c.rect.bottom);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)), c.style);
        EXPECT_TRUE(IsWindowEnabled(control));
    }
}

}  // namespace testkit

#endif
