// Windows as records: creation, destruction, procedures and subclassing,
// text, relations, geometry, visibility and enabled state.
#include <string>

#include "platform_fixture.h"

namespace {

using platform_test::Delivery;
using platform_test::kScriptedClass;
using platform_test::PlatformTest;
using platform_test::script;

class Windows : public PlatformTest {};

// Builds the string from the returned length, not from the terminator, so a wrong count shows up
// in the comparison. The buffer holds 63 characters and a terminator; longer text would be cut.
std::u16string text_of(HWND window) {
    WCHAR buffer[64];
    int length = GetWindowTextW(window, buffer, 64);
    return std::u16string(buffer, static_cast<std::size_t>(length));
}

TEST_F(Windows, CreationSendsNcCreateThenCreateWithTheCallersData) {
    int marker = 0;
    std::u16string text_seen;
    std::vector<UINT> seen;
    // This runs inside CreateWindowExW, before the caller has a handle, so it must use the window
    // it is given.
    script = [&](HWND window, UINT message, WPARAM, LPARAM lParam, LRESULT *) {
        if (message == WM_NCCREATE || message == WM_CREATE) {
            seen.push_back(message);
            const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            EXPECT_EQ(create->lpCreateParams, &marker);
            EXPECT_EQ(create->cx, 30);
            EXPECT_EQ(create->style, WS_POPUP);
            // Written on both messages, so the value checked afterwards is the one seen during
            // WM_CREATE.
            text_seen = text_of(window);
        }
        return false;
    };
    HWND window =
        CreateWindowExW(0, kScriptedClass, u"caption", WS_POPUP, 10, 20, 30, 40, nullptr, nullptr, nullptr, &marker);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(text_seen, u"caption");
    // The rectangle holds edges, not a size: 10 + 30 gives right 40, and 20 + 40 gives bottom 60.
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 40);
    EXPECT_EQ(rect.bottom, 60);
}

TEST_F(Windows, RefusedCreationsLeaveNoWindow) {
    HWND parent = top(0, 0, 100, 100);
    HWND dead = top(0, 0, 10, 10);
    DestroyWindow(dead);
    struct Case {
        const char *what;
        LPCWSTR window_class;
        DWORD style;
        HWND parent;
        UINT refusing_message;       // 0: the procedure accepts
        std::vector<UINT> messages;  // delivered to the refused window
    };
    // The first three cases are refused before a procedure runs, so no messages are expected. In
    // the last two the window already exists when its procedure refuses, so it still gets
    // WM_DESTROY and WM_NCDESTROY. Refusing WM_NCCREATE also means WM_CREATE is never sent.
    const Case cases[] = {
        {"unknown class", u"NoSuchClass", 0, nullptr, 0, {}},
        {"child without parent", kScriptedClass, WS_CHILD, nullptr, 0, {}},
        {"dead parent", kScriptedClass, WS_CHILD, dead, 0, {}},
        {"WM_NCCREATE answers FALSE", kScriptedClass, 0, nullptr, WM_NCCREATE, {WM_NCCREATE, WM_DESTROY, WM_NCDESTROY}},
        {"WM_CREATE answers -1",
         kScriptedClass,
         WS_CHILD,
         parent,
         WM_CREATE,
         {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HWND refused_window = nullptr;  // set by the first delivery, if any
        script = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT *result) {
            refused_window = window;
            // The two messages refuse in different ways: WM_NCCREATE by answering FALSE, WM_CREATE
            // by answering -1. Other messages are left unanswered so that the clean-up runs
            // normally.
            if (message != c.refusing_message) {
                return false;
            }
            *result = message == WM_CREATE ? -1 : FALSE;
            return true;
        };
        const std::size_t windows_before = w32test::window_count();
        // Cleared for each case so that the log holds just this creation. If nothing was
        // delivered, refused_window stays null and the expected list is empty.
        w32test::clear_logged_messages();
        EXPECT_EQ(CreateWindowExW(0, c.window_class, u"", c.style, 0, 0, 10, 10, c.parent, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(w32test::window_count(), windows_before);
        EXPECT_EQ(messages_of(refused_window), c.messages);
        EXPECT_FALSE(IsWindow(refused_window));
        // The creation passes a null menu, which gives a child the id 0. Finding nothing under
        // that id shows the parent kept no link to the refused child.
        EXPECT_EQ(GetDlgItem(parent, 0), nullptr);
    }
}

TEST_F(Windows, InjectedFailureRefusesExactlyTheChosenCreation) {
    // The index counts from zero: with 1, the first creation succeeds, the second fails and the
    // third succeeds again.
    w32test::fail_window_creation(1);
    HWND first = top(0, 0, 10, 10);
    // Clearing after the first creation leaves only the other two to be logged. The two entries
    // expected below are the third window's WM_NCCREATE and WM_CREATE.
    w32test::clear_logged_messages();
    HWND second = top(0, 0, 10, 10);
    HWND third = top(0, 0, 10, 10);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    // The refused creation reached no procedure.
    EXPECT_EQ(w32test::logged_messages().size(), 2u);
    EXPECT_EQ(w32test::window_count(), 2u);
}

TEST_F(Windows, DestructionOrderOwnedWindowsThenParentAroundItsChildren) {
    HWND parent = top(0, 0, 100, 100);
    // For a popup the last argument names an owner, not a containing parent. GetParent reports the
    // owner all the same, and the window dies with it.
    HWND owned = top(0, 0, 10, 10, WS_POPUP, parent);
    HWND first = child(parent, kScriptedClass, 1, 0, 0, 10, 10);
    HWND grandchild = child(first, kScriptedClass, 3, 0, 0, 5, 5);
    HWND second = child(parent, u"Static", 2, 0, 0, 10, 10);
    EXPECT_EQ(GetParent(owned), parent);

    bool children_alive_in_destroy = false;
    script = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT *) {
        if (window == parent && message == WM_DESTROY) {
            // Sampled at the moment the parent hears WM_DESTROY, because by the time DestroyWindow
            // returns the children are gone either way.
            children_alive_in_destroy = IsWindow(first) && IsWindow(grandchild) && IsWindow(second);
        }
        return false;
    };
    w32test::clear_logged_messages();
    ASSERT_TRUE(DestroyWindow(parent));

    // The owned popup goes completely first. The parent then hears WM_DESTROY before its children
    // do, and WM_NCDESTROY after them. Children follow in creation order, each finishing its own
    // subtree before its WM_NCDESTROY, so the grandchild's pair is nested inside first's.
    EXPECT_EQ(deliveries({WM_DESTROY, WM_NCDESTROY}), (std::vector<Delivery>{{owned, WM_DESTROY, 0},
                                                                             {owned, WM_NCDESTROY, 0},
                                                                             {parent, WM_DESTROY, 0},
                                                                             {first, WM_DESTROY, 0},
                                                                             {grandchild, WM_DESTROY, 0},
                                                                             {grandchild, WM_NCDESTROY, 0},
                                                                             {first, WM_NCDESTROY, 0},
                                                                             {second, WM_DESTROY, 0},
                                                                             {second, WM_NCDESTROY, 0},
                                                                             {parent, WM_NCDESTROY, 0}}));
    EXPECT_TRUE(children_alive_in_destroy);
    for (HWND window : {parent, owned, first, grandchild, second}) {
        EXPECT_FALSE(IsWindow(window));
    }
    EXPECT_EQ(w32test::window_count(), 0u);

    // Dead handles are refused, never followed.
    w32test::clear_logged_messages();
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(SendMessageW(first, WM_GETTEXTLENGTH, 0, 0), 0);
    // An arbitrary value that no creation here returned. It must be looked up and rejected, not
    // dereferenced.
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(uintptr_t{0x5A5A5A5A}), WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_TRUE(w32test::logged_messages().empty());
}

TEST_F(Windows, HandlersMayDestroyWindowsDuringDestruction) {
    HWND parent = top(0, 0, 100, 100);
    HWND first = child(parent, kScriptedClass, 1, 0, 0, 10, 10);
    HWND second = child(parent, kScriptedClass, 2, 0, 0, 10, 10);
    // Starts as TRUE so that the later check for FALSE also proves that the handler ran.
    BOOL again = TRUE;
    script = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT *) {
        if (message == WM_DESTROY && window == first) {
            again = DestroyWindow(first);  // its own destruction is already under way
            DestroyWindow(second);         // a sibling the parent has yet to reach
        }
        return false;
    };
    w32test::clear_logged_messages();
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(again);
    // The nested call on first must not restart its destruction, and the parent must skip second,
    // which is already gone. Each child therefore sees the pair exactly once.
    EXPECT_EQ(messages_of(first), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(messages_of(second), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(w32test::window_count(), 0u);
}

// A subclass that upper-cases the text it is given and hands everything to
// the procedure it replaced.
WNDPROC replaced_procedure = nullptr;
// Needs replaced_procedure to be set, since everything is passed on through it. Only a to z are
// changed; other characters and other messages go through as they came.
LRESULT shouting_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT && lParam != 0) {
        // The caller's string is read-only, so the change is made in a copy. That copy lives until
        // CallWindowProcW returns, which is long enough for the control to take over the text.
        std::u16string text(reinterpret_cast<LPCWSTR>(lParam));
        for (char16_t &c : text) {
            if (c >= u'a' && c <= u'z') {
                c = static_cast<char16_t>(c - u'a' + u'A');
            }
        }
        return CallWindowProcW(replaced_procedure, window, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    return CallWindowProcW(replaced_procedure, window, message, wParam, lParam);
}

TEST_F(Windows, SubclassingRoutesMessagesThroughTheNewProcedureFirst) {
    HWND dialog = top(0, 0, 100, 100);
    HWND pad = child(dialog, u"Static", 192, 0, 0, 10, 10, WS_VISIBLE | SS_NOTIFY);
    // The write returns the previous procedure, which the subclass must keep to pass messages on.
    // It sits in a file-level variable because a window procedure is a plain function and cannot
    // capture anything.
    replaced_procedure =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(pad, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(shouting_procedure)));
    ASSERT_NE(replaced_procedure, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(pad, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(shouting_procedure));

    EXPECT_TRUE(SetWindowTextW(pad, u"sarvento"));
    EXPECT_EQ(text_of(pad), u"SARVENTO");  // WM_GETTEXT went through both procedures
    EXPECT_EQ(GetWindowTextLengthW(pad), 8);

    // Puts the old procedure back. Text set from now on keeps its lower case, which shows that the
    // subclass is out of the path.
    SetWindowLongPtrW(pad, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced_procedure));
    EXPECT_TRUE(SetWindowTextW(pad, u"quiet"));
    EXPECT_EQ(text_of(pad), u"quiet");
    // With no procedure to call, the answer is 0 even though the control's text has five
    // characters.
    EXPECT_EQ(CallWindowProcW(nullptr, pad, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(Windows, ControlsKeepTextAndClassNames) {
    HWND dialog = top(0, 0, 300, 300);
    struct Case {
        LPCWSTR asked_class;
        const char16_t *class_name;
    };
    // Classes are found whatever the letter case, but GetClassNameW reports the registered
    // spelling, so asking for "BUTTON" yields "Button".
    const Case cases[] = {{u"BUTTON", u"Button"}, {u"static", u"Static"}, {u"Edit", u"Edit"}};
    int id = 100;
    for (const Case &c : cases) {
        // For a child window the menu argument carries the control id. The counter is raised
        // first, so the controls get 101, 102 and 103.
        HWND control = CreateWindowExW(0, c.asked_class, u"SARVENTO", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(++id)), nullptr, nullptr);
        ASSERT_NE(control, nullptr);
        WCHAR name[16];
        EXPECT_EQ(GetClassNameW(control, name, 16), static_cast<int>(std::u16string(c.class_name).size()));
        EXPECT_EQ(std::u16string(name), c.class_name);
        EXPECT_EQ(text_of(control), u"SARVENTO");
        EXPECT_TRUE(SetWindowTextW(control, nullptr));
        EXPECT_EQ(GetWindowTextLengthW(control), 0);
        SetWindowTextW(control, u"Initial focus id:");
        // Filled with x so that a missing terminator would show. Four slots hold "Ini" and the
        // terminator, and the returned 3 leaves the terminator out.
        WCHAR small[4] = {u'x', u'x', u'x', u'x'};
        EXPECT_EQ(GetWindowTextW(control, small, 4), 3);  // truncated, always terminated
        EXPECT_EQ(std::u16string(small), u"Ini");
        EXPECT_EQ(GetDlgItem(dialog, id), control);
        EXPECT_EQ(GetDlgCtrlID(control), id);
        EXPECT_EQ(GetParent(control), dialog);
    }
    EXPECT_EQ(GetDlgItem(dialog, 4004), nullptr);
    EXPECT_EQ(GetParent(dialog), nullptr);
}

TEST_F(Windows, EnabledAndVisibleState) {
    // Style 0 leaves the dialog hidden, and the edit control is also created without WS_VISIBLE,
    // so both start invisible.
    HWND dialog = top(0, 0, 300, 300, 0);
    HWND edit = child(dialog, u"Edit", 4004, 0, 0, 10, 10, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    EXPECT_TRUE(IsWindowEnabled(edit));
    // The return value tells whether the window was disabled before the call, not whether the call
    // worked. A first disable therefore answers FALSE and a repeated one TRUE.
    EXPECT_FALSE(EnableWindow(edit, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(edit));
    EXPECT_TRUE(GetWindowLongPtrW(edit, GWL_STYLE) & WS_DISABLED);
    EXPECT_TRUE(EnableWindow(edit, FALSE));  // was disabled
    EXPECT_TRUE(EnableWindow(edit, TRUE));
    EXPECT_TRUE(IsWindowEnabled(edit));

    // ShowWindow returns the window's own earlier visible flag, while IsWindowVisible also needs
    // every ancestor to be visible. That is why the edit is shown here but not yet visible.
    EXPECT_FALSE(ShowWindow(edit, SW_SHOW));  // was hidden
    EXPECT_FALSE(IsWindowVisible(edit));      // the dialog is still hidden
    EXPECT_FALSE(ShowWindow(dialog, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_TRUE(ShowWindow(dialog, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_FALSE(IsWindowVisible(edit));
    // Hiding the dialog never cleared the edit's own flag, so the earlier state reported here is
    // still visible.
    EXPECT_TRUE(ShowWindow(edit, SW_HIDE));
}

TEST_F(Windows, ChildRectanglesAreRelativeToTheParentsClientArea) {
    HWND host = top(1000, 100, 640, 480);
    HWND dialog = top(-50, 664, 250, 230, WS_POPUP | WS_VISIBLE);
    HWND group = child(dialog, u"Button", 2005, 10, 30, 230, 185, WS_VISIBLE | BS_GROUPBOX);
    // Nested two levels deep, so its screen position adds both offsets to the dialog's: -50 + 10 +
    // 11 = -29 across and 664 + 30 + 41 = 735 down.
    HWND pad = child(group, u"Static", 192, 11, 41, 195, 97, WS_VISIBLE | SS_NOTIFY);

    RECT rect{};
    ASSERT_TRUE(GetWindowRect(pad, &rect));
    EXPECT_EQ(rect.left, -50 + 10 + 11);
    EXPECT_EQ(rect.top, 664 + 30 + 41);
    EXPECT_EQ(rect.right - rect.left, 195);
    ASSERT_TRUE(GetClientRect(pad, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 195);
    EXPECT_EQ(rect.bottom, 97);

    POINT point{3, 4};
    ASSERT_TRUE(ClientToScreen(pad, &point));
    EXPECT_EQ(point.x, -29 + 3);
    EXPECT_EQ(point.y, 735 + 4);
    // Converts between unrelated windows by way of the screen: (3, 4) in the pad is (-26, 739) on
    // the screen, and taking off the host's origin (1000, 100) gives (-1026, 639).
    ASSERT_TRUE(ScreenToClient(host, &point));
    EXPECT_EQ(point.x, -26 - 1000);
    EXPECT_EQ(point.y, 739 - 100);

    // Resize without moving (the pad's own set-up), then move without resizing
    // (the dialog placed beside the host).
    ASSERT_TRUE(SetWindowPos(pad, nullptr, 0, 0, 240, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(GetWindowRect(pad, &rect));
    EXPECT_EQ(rect.left, -29);
    EXPECT_EQ(rect.right, -29 + 240);
    EXPECT_EQ(rect.bottom - rect.top, 120);
    RECT host_rect{};
    ASSERT_TRUE(GetWindowRect(host, &host_rect));
    // The host's right edge is 1000 + 640 = 1640, so the dialog's left becomes 1660. Its top, 100
    // + 564 = 664, stays as it was. SWP_NOSIZE makes the zero width and height ignored.
    ASSERT_TRUE(SetWindowPos(dialog, nullptr, host_rect.right + 20, host_rect.top + 564, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ(rect.left, 1660);
    EXPECT_EQ(rect.top, 664);
    EXPECT_EQ(rect.right - rect.left, 250);
    EXPECT_EQ(rect.bottom - rect.top, 230);
    // The pad was not moved itself. Its offsets from the dialog still add up to 21, so its screen
    // position follows.
    ASSERT_TRUE(GetWindowRect(pad, &rect));
    EXPECT_EQ(rect.left, 1660 + 21);  // children move with their parent

    // A dead handle leaves the caller's rectangle alone.
    DestroyWindow(host);
    RECT untouched{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(host, &untouched));
    EXPECT_EQ(untouched.left, 1);
    EXPECT_EQ(untouched.bottom, 4);
}

TEST_F(Windows, WindowWordsRoundTrip) {
    HWND window = top(0, 0, 10, 10);
    int object = 0;
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
    // The call returns the style it replaces, here WS_VISIBLE alone. Writing WS_DISABLED into the
    // style is enough to make IsWindowEnabled answer FALSE.
    EXPECT_EQ(SetWindowLongPtrW(window, GWL_STYLE, WS_VISIBLE | WS_DISABLED), WS_VISIBLE);
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_ID, 77), 0);
    EXPECT_EQ(GetDlgCtrlID(window), 77);
    // An unsupported index reads as 0, and writing to it also answers 0.
    EXPECT_EQ(GetWindowLongPtrW(window, 12345), 0);
    EXPECT_EQ(SetWindowLongPtrW(window, 12345, 1), 0);
}

TEST_F(Windows, ClassRegistrationRefusesDuplicatesAndClassesInUse) {
    WNDCLASSW duplicate{0, DefWindowProcW, nullptr, u"platformtestwindow"};
    EXPECT_EQ(RegisterClassW(&duplicate), 0);
    WNDCLASSW builtin{0, DefWindowProcW, nullptr, u"Static"};
    EXPECT_EQ(RegisterClassW(&builtin), 0);
    WNDCLASSW no_procedure{0, nullptr, nullptr, u"NoProcedure"};
    EXPECT_EQ(RegisterClassW(&no_procedure), 0);
    EXPECT_EQ(RegisterClassW(nullptr), 0);

    WNDCLASSW fresh{0, DefWindowProcW, nullptr, u"FreshClass"};
    // This registration has to succeed, or the refusals to unregister below would prove nothing.
    ASSERT_NE(RegisterClassW(&fresh), 0);
    HWND window = CreateWindowExW(0, u"FreshClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Refused because a window of the class still exists. The built-in Edit class is refused
    // although this test has created no window of it.
    EXPECT_FALSE(UnregisterClassW(u"FreshClass", nullptr));
    EXPECT_FALSE(UnregisterClassW(u"Edit", nullptr));
    DestroyWindow(window);
    // Once the window is gone the class can be removed, under a name in another letter case. The
    // failed creation that follows confirms it.
    EXPECT_TRUE(UnregisterClassW(u"freshclass", nullptr));
    EXPECT_EQ(CreateWindowExW(0, u"FreshClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
