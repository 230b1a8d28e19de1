// Registered message numbers are one process-wide table, shared by every
// library, from static construction on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform_fixture.h"

extern "C" UINT linked_touch_message();
extern "C" UINT linked_key_message();
extern "C" UINT linked_send_touch(HWND target);

namespace {

using platform_test::PlatformTest;
using platform_test::script;

// The peer that is loaded at run time, as the host loads its extension module.
class LoadedPeer {
public:
    // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call.
    // RTLD_LOCAL keeps the peer's symbols out of the global scope, so the tests reach them through
    // this handle.
    LoadedPeer() : handle_(dlopen(PEER_LOADED_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedPeer() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    // A copy would hold the same handle and close it a second time.
    LoadedPeer(const LoadedPeer &) = delete;
    LoadedPeer &operator=(const LoadedPeer &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Function is a function type such as UINT(HWND), and the cast is unchecked, so it must match
    // the exported signature exactly. A missing name gives null, which is why callers assert on
    // the pointer before calling it.
    template <typename Function>
    Function *get(const char *name) const {
        return reinterpret_cast<Function *>(dlsym(handle_, name));
    }

private:
    void *handle_;
};

class RegisteredMessages : public PlatformTest {};

TEST_F(RegisteredMessages, OneNumberPerNameAcrossLibrariesAndLetterCase) {
    LoadedPeer peer;
    ASSERT_TRUE(peer.loaded()) << dlerror();
    auto loaded_touch = peer.get<UINT()>("loaded_touch_message");
    auto loaded_key = peer.get<UINT()>("loaded_key_message");
    ASSERT_NE(loaded_touch, nullptr);
    ASSERT_NE(loaded_key, nullptr);

    // The test registers the names itself and compares numbers, so neither library's number is
    // taken on trust.
    const UINT touch = RegisterWindowMessageW(u"CStaticTouchPad::m_nMsgTouch");
    const UINT key = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_Key");
    EXPECT_EQ(linked_touch_message(), touch);
    EXPECT_EQ(loaded_touch(), touch);
    EXPECT_EQ(linked_key_message(), key);
    EXPECT_EQ(loaded_key(), key);
    EXPECT_NE(touch, key);
    for (UINT id : {touch, key}) {
        EXPECT_GE(id, REGISTERED_MESSAGE_FIRST);
        EXPECT_LE(id, REGISTERED_MESSAGE_LAST);
    }
}

TEST_F(RegisteredMessages, ALibrarySendsToTheHostsWindowWithTheSharedNumber) {
    LoadedPeer peer;
    ASSERT_TRUE(peer.loaded()) << dlerror();
    auto loaded_send = peer.get<UINT(HWND)>("loaded_send_touch");
    ASSERT_NE(loaded_send, nullptr);

    // The name is spelled in a different letter case here. The script counts a message only if
    // this number equals the one the library sends.
    const UINT touch = RegisterWindowMessageW(u"cStaticTouchPad::M_nMsgTouch");
    int received = 0;
    script = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT *result) {
        if (message != touch) {
            return false;
        }
        EXPECT_EQ(lParam, MAKELPARAM(1, 1));
        ++received;
        *result = 7;
        return true;
    };
    HWND host = top(0, 0, 100, 100);
    // The 7 is the script's own result, so getting it back shows that the send ran the host's
    // procedure and returned its answer.
    EXPECT_EQ(loaded_send(host), 7u);
    EXPECT_EQ(linked_send_touch(host), 7u);
    EXPECT_EQ(received, 2);
    // A dead window is refused in the sender's library as well.
    DestroyWindow(host);
    EXPECT_EQ(loaded_send(host), 0u);
    EXPECT_EQ(received, 2);
}

TEST_F(RegisteredMessages, NumbersSurviveAResetAndBadNamesGetNone) {
    const UINT before = RegisterWindowMessageW(u"Platform test message");
    w32test::reset();
    EXPECT_EQ(RegisterWindowMessageW(u"PLATFORM TEST MESSAGE"), before);
    // A name that merely begins with a registered one is a different name and gets its own number.
    EXPECT_NE(RegisterWindowMessageW(u"Platform test message 2"), before);
    EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

}  // namespace
