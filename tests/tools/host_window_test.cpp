// The host window: where it sits, what it records, the key message with its
// name copied and handed to the key handler, and its end.
#include "host/host_window.h"

#include <gtest/gtest.h>

#include "module/module_fixture.h"
#include "win32/win32.h"

namespace {

using host::HostMessage;
using host::HostWindow;

// Creates the host window, sends it messages directly and checks what it recorded and what it
// passed to its key handler. Messages pile up in the window until take_messages hands them over
// and empties the record, so the tests take the creation messages first when they want to look at
// later ones only. The fixture destroys the window before the base fixture's own teardown,
// whichever way a test ended.
class HostWindowTest : public module_test::ModuleTest {
protected:
    void TearDown() override {
        window.destroy();
        ModuleTest::TearDown();
    }
    // Takes the messages as well as describing them, so a second call shows only what arrived in
    // between.
    std::vector<std::string> described() {
        std::vector<std::string> texts;
        for (const HostMessage &m : window.take_messages()) {
            texts.push_back(host::describe_host_message(m));
        }
        return texts;
    }
    HostWindow window;
};

TEST_F(HostWindowTest, ItIsATopLevelWindowAtItsRectangle) {
    std::string error;
    ASSERT_TRUE(window.create(host::kHostWindowRect, &error)) << error;
    EXPECT_EQ(w32test::top_level_windows(), std::vector<HWND>{window.handle()});
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window.handle(), &rect));
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.right, 280);
    // From 40,40 to 280,440 the window is 240 wide and 400 high.
    EXPECT_EQ(rect.bottom, 440);
    EXPECT_TRUE(IsWindowVisible(window.handle()));
    EXPECT_EQ(described(), (std::vector<std::string>{"WM_NCCREATE", "WM_CREATE"}));
    EXPECT_EQ(described(), std::vector<std::string>{}) << "taken once";
    // A second create is refused with a reason while the first window stands.
    EXPECT_FALSE(window.create(host::kHostWindowRect, &error));
    EXPECT_EQ(error, "the host window exists already");
}

TEST_F(HostWindowTest, TheKeyMessageIsRecordedWithItsNameAndHandedOn) {
    std::string error;
    ASSERT_TRUE(window.create(host::kHostWindowRect, &error)) << error;
    // Drops the creation messages, so that the indices below start at the first message sent here.
    window.take_messages();
    std::vector<std::u16string> keys;
    window.set_key_handler([&keys](const std::u16string &key) { keys.push_back(key); });
    // Registering one name gives the same number each time, so a sender needs only the name to
    // reach the window.
    const UINT key = RegisterWindowMessageW(u"cdlgemulator::M_NMSGEXTDLL_KEY");
    EXPECT_EQ(window.key_message(), key);
    const UINT other = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_StopPlayer");

    std::u16string select = u"SELECT";
    EXPECT_EQ(SendMessageW(window.handle(), key, reinterpret_cast<WPARAM>(select.c_str()), 0), 0);
    // SendMessageW returns after the window has handled the message, so the name must have been
    // copied by then; a kept pointer would not give SELECT below.
    select = u"GARBLED";  // the sender's string is gone after the call
    const std::u16string long_name(100, u'K');
    SendMessageW(window.handle(), key, reinterpret_cast<WPARAM>(long_name.c_str()), 0);
    SendMessageW(window.handle(), key, reinterpret_cast<WPARAM>(u"\u00e9t\u00e9"), 0);
    // A key message without a string counts as a key with an empty name, and the handler is still
    // called.
    SendMessageW(window.handle(), key, 0, 0);
    SendMessageW(window.handle(), other, 7, 9);
    SendMessageW(window.handle(), WM_COMMAND, 2001, 0);

    const std::vector<HostMessage> messages = window.take_messages();
    // Four key messages and two others were sent; all six are recorded, but only the four reach
    // the handler.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_TRUE(messages[0].is_key);
    EXPECT_EQ(messages[0].key, u"SELECT");
    EXPECT_EQ(messages[1].key, std::u16string(host::kMaxKeyName, u'K'));
    EXPECT_FALSE(messages[4].is_key);
    EXPECT_EQ(messages[4].wParam, 7u);
    EXPECT_EQ(messages[4].lParam, 9);
    EXPECT_EQ(keys,
              (std::vector<std::u16string>{u"SELECT", std::u16string(host::kMaxKeyName, u'K'), u"\u00e9t\u00e9", u""}));
    std::vector<std::string> texts;
    for (const HostMessage &m : messages) {
        texts.push_back(host::describe_host_message(m));
    }
    char other_text[64];
    // The number of a registered message is given out at run time, so the expected text is built
    // from it. Such a message is shown with both parameters, WM_COMMAND by its name alone.
    std::snprintf(other_text, sizeof other_text, "0x%04X(0x7,0x9)", other);
    EXPECT_EQ(texts, (std::vector<std::string>{"key:SELECT", "key:" + std::string(host::kMaxKeyName, 'K'),
                                               "key:\\u00E9t\\u00E9", "key:", other_text, "WM_COMMAND"}));
}

TEST_F(HostWindowTest, ItsEndIsRecordedWhoeverEndsIt) {
    // Both passes use the same window object, so the second also shows that it can be created
    // again after its end.
    for (bool by_the_window_system : {false, true}) {
        SCOPED_TRACE(by_the_window_system ? "DestroyWindow" : "destroy");
        std::string error;
        ASSERT_TRUE(window.create(host::kHostWindowRect, &error)) << error;
        window.take_messages();
        if (by_the_window_system) {
            DestroyWindow(window.handle());
        } else {
            window.destroy();
        }
        // The handle is cleared even when DestroyWindow was called past the object.
        EXPECT_EQ(window.handle(), nullptr);
        EXPECT_EQ(w32test::window_count(), 0u);
        EXPECT_EQ(described(), (std::vector<std::string>{"WM_DESTROY", "WM_NCDESTROY"}));
        // Destroying a window that is already gone must do no harm; the teardown does it once
        // more.
        window.destroy();
    }
}

}  // namespace
