// The application object of a loaded library: the order of its start-up and
// exit, its instance handle and its module state.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform_fixture.h"

namespace {

using platform_test::PlatformTest;

class Application : public PlatformTest {};

TEST_F(Application, LoadingRunsInitInstanceAfterTheStaticsAndUnloadingExitInstanceBeforeTheirDestruction) {
    void *peer = dlopen(APP_PEER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(peer, nullptr) << dlerror();
    EXPECT_EQ(w32test::debug_lines(),
              (std::vector<std::string>{"construct", "register", "init: own state, instance set"}));

    auto instance = reinterpret_cast<HINSTANCE (*)()>(dlsym(peer, "app_peer_instance"));
    auto state_current = reinterpret_cast<int (*)()>(dlsym(peer, "app_peer_state_current"));
    auto message = reinterpret_cast<UINT (*)()>(dlsym(peer, "app_peer_message"));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(state_current, nullptr);
    ASSERT_NE(message, nullptr);
    // The instance handle is the library's load address.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(instance), &info), 0);
    EXPECT_EQ(instance(), static_cast<HINSTANCE>(info.dli_fbase));
    EXPECT_EQ(state_current(), 0) << "the switch of the start-up ended with it";
    EXPECT_EQ(message(), RegisterWindowMessageW(u"AppPeer::message"));

    ASSERT_EQ(dlclose(peer), 0);
    EXPECT_EQ(w32test::debug_lines(),
              (std::vector<std::string>{"construct", "register", "init: own state, instance set", "exit: own state",
                                        "destruct"}));
}

}  // namespace
