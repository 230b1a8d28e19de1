// Binding objects to windows: subclassing, the end of a binding from either
// side, and temporary objects for windows without one.
#include <memory>
#include <string>
#include <vector>

#include "mfc/window.h"
#include "platform_fixture.h"

namespace {

using platform_test::PlatformTest;
using platform_test::script;

// Shared by the Watched handlers and the window script so that one list shows how their calls
// interleave. SetUp empties it before each test.
std::vector<std::string> events;

class Watched : public CStatic {
protected:
    // Answers the message without calling the base class, so WM_DESTROY stops here and the
    // window's own procedure doesn't see it while the object is bound.
    LRESULT OnDestroyMessage(WPARAM, LPARAM) {
        events.push_back("object: destroy");
        return 0;
    }
    void PostNcDestroy() override { events.push_back("object: after destruction"); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Watched, CStatic)
ON_MESSAGE(WM_DESTROY, OnDestroyMessage)
END_MESSAGE_MAP()

class WindowObject : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        events.clear();
        // The window's own procedure, under any object.
        script = [](HWND, UINT message, WPARAM, LPARAM, LRESULT *) {
            if (message == WM_DESTROY) {
                events.push_back("window: destroy");
            } else if (message == WM_NCDESTROY) {
                events.push_back("window: last message");
            }
            // Returning false records the message without answering it, so normal handling goes
            // on.
            return false;
        };
    }
};

TEST_F(WindowObject, ASubclassedControlKeepsItsOwnBehaviourForWhatTheObjectLeaves) {
    HWND dialog = top(0, 0, 100, 100);
    HWND label = child(dialog, u"Static", 5, 0, 0, 50, 10);
    ASSERT_TRUE(SetWindowTextW(label, u"before"));
    Watched object;
    // Watched maps nothing but WM_DESTROY. Text messages therefore fall through to the Static
    // control's procedure, and text set before the binding must still be readable after it.
    ASSERT_TRUE(object.SubclassWindow(label));
    EXPECT_EQ(object.m_hWnd, label);
    EXPECT_EQ(CWnd::FromHandlePermanent(label), &object);
    // The dialog has no object of its own, so both sides have to yield the same temporary object
    // for its handle.
    EXPECT_EQ(object.GetParent(), CWnd::FromHandle(dialog));

    WCHAR text[16] = {};
    GetWindowTextW(label, text, 16);
    EXPECT_EQ(std::u16string(text), u"before");
    SetWindowTextW(label, u"after");
    GetWindowTextW(label, text, 16);
    EXPECT_EQ(std::u16string(text), u"after");
}

TEST_F(WindowObject, SubclassingIsRefusedWhereTheBindingWouldBeAmbiguous) {
    HWND first = top(0, 0, 10, 10);
    HWND second = top(0, 0, 10, 10);
    HWND dead = top(0, 0, 10, 10);
    DestroyWindow(dead);
    CWnd holder;
    ASSERT_TRUE(holder.SubclassWindow(first));
    // Both procedures are read after holder is bound and before the refused attempts, so the
    // comparisons below show that a refusal leaves neither window half subclassed.
    const LONG_PTR bound_procedure = GetWindowLongPtrW(first, GWLP_WNDPROC);
    const LONG_PTR free_procedure = GetWindowLongPtrW(second, GWLP_WNDPROC);

    CWnd fresh;
    EXPECT_FALSE(holder.SubclassWindow(second)) << "an object with a window";
    EXPECT_FALSE(fresh.SubclassWindow(first)) << "a window with an object";
    EXPECT_FALSE(fresh.SubclassWindow(dead)) << "a dead window";
    EXPECT_FALSE(fresh.SubclassWindow(nullptr)) << "no window";
    EXPECT_EQ(holder.m_hWnd, first);
    EXPECT_EQ(fresh.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(first), &holder);
    EXPECT_EQ(GetWindowLongPtrW(first, GWLP_WNDPROC), bound_procedure);
    EXPECT_EQ(GetWindowLongPtrW(second, GWLP_WNDPROC), free_procedure);
    holder.DestroyWindow();
}

TEST_F(WindowObject, DestroyingTheWindowFirstEndsTheBindingAfterItsLastMessage) {
    Watched object;
    ASSERT_TRUE(object.SubclassWindow(top(0, 0, 10, 10)));
    // Kept aside because m_hWnd is cleared during destruction, and the lookup below still needs
    // the old handle.
    const HWND window = object.m_hWnd;
    EXPECT_TRUE(object.DestroyWindow());
    // There is no "window: destroy" entry because the object's handler answered WM_DESTROY itself.
    // WM_NCDESTROY has no handler in Watched, so it reaches the window's procedure, and
    // PostNcDestroy runs after that.
    EXPECT_EQ(events,
              (std::vector<std::string>{"object: destroy", "window: last message", "object: after destruction"}));
    EXPECT_EQ(object.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
    EXPECT_FALSE(object.DestroyWindow());
    // The object may be bound again.
    EXPECT_TRUE(object.SubclassWindow(top(0, 0, 10, 10)));
    object.DestroyWindow();
}

TEST_F(WindowObject, DestroyingTheObjectFirstUnbindsAndThenDestroysItsWindow) {
    HWND window = top(0, 0, 10, 10);
    auto object = std::make_unique<Watched>();
    ASSERT_TRUE(object->SubclassWindow(window));
    // Runs the destructor while the window is still alive. Had the object stayed bound during the
    // destruction, "object: destroy" would appear in place of "window: destroy".
    object.reset();
    // No message reached the half-destroyed object; the window's own
    // procedure saw the whole destruction.
    EXPECT_EQ(events, (std::vector<std::string>{"window: destroy", "window: last message"}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
}

TEST_F(WindowObject, TemporaryObjectsStandForWindowsWithoutOne) {
    HWND dialog = top(0, 0, 100, 100);
    HWND edit = child(dialog, u"Edit", 4, 0, 0, 50, 10);
    CWnd owner;
    ASSERT_TRUE(owner.SubclassWindow(dialog));

    EXPECT_EQ(owner.GetDlgItem(99), nullptr);
    // The Edit control has no bound object, so the lookup wraps its handle in a temporary one.
    // FromHandlePermanent ignores such wrappers and still answers null.
    CWnd *temporary = owner.GetDlgItem(4);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->m_hWnd, edit);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
    // The temporary acts on the real window, as the check through the plain handle shows.
    temporary->EnableWindow(FALSE);
    EXPECT_FALSE(IsWindowEnabled(edit));
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

    // Once the window has an object of its own, that object stands for it.
    CWnd bound;
    ASSERT_TRUE(bound.SubclassWindow(edit));
    // The same lookup that returned the temporary now has to prefer the permanent object.
    EXPECT_EQ(owner.GetDlgItem(4), &bound);
    owner.DestroyWindow();
    EXPECT_EQ(bound.m_hWnd, nullptr);  // destroyed with its parent
}

}  // namespace
