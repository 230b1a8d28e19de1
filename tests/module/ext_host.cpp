#include "ext_host.h"

#include <dlfcn.h>

#include <utility>

#include "support/status_names.h"

namespace exthost {

namespace {

constexpr char16_t kHostClass[] = u"ExtTestHost";

// The window procedure is a free function without access to the fixture, so the list is static. It
// outlives a test, which is why SetUp clears it.
std::vector<std::u16string> &received_keys() {
    static std::vector<std::u16string> keys;
    return keys;
}

std::function<void()> &key_reaction() {
    static std::function<void()> reaction;
    return reaction;
}

// The host window takes the key message as the host program does: wParam
// points to the key's name for the duration of the send.
LRESULT host_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static const UINT key = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_Key");
    if (message == key) {
        EXPECT_EQ(lParam, 0);
        received_keys().emplace_back(reinterpret_cast<const char16_t *>(wParam));
        if (key_reaction()) {
            key_reaction()();
        }
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void ExtHost::SetUp() {
    w32test::reset();
    w32test::set_tick_count(kStartTicks);
    received_keys().clear();
    key_reaction() = nullptr;

    static const ATOM host_class = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = host_procedure;
        wc.lpszClassName = kHostClass;
        return RegisterClassW(&wc);
    }();
    ASSERT_NE(host_class, 0);
    host = CreateWindowExW(0, kHostClass, u"host", WS_POPUP | WS_VISIBLE, kHostRect.left, kHostRect.top,
                           kHostRect.right - kHostRect.left, kHostRect.bottom - kHostRect.top, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(host, nullptr);

    msg_key = RegisterWindowMessageW(u"CDlgEmulator::m_nMsgExtDll_Key");
    msg_touch = RegisterWindowMessageW(u"CStaticTouchPad::m_nMsgTouch");
    msg_touch_move = RegisterWindowMessageW(u"CStaticTouchPad::m_nMsgTouchMove");

    library = dlopen(RT_EXT_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<GetKstExtModuleFn>(dlsym(library, "getKstExtModule"));
    ASSERT_NE(entry, nullptr) << dlerror();
    desc = entry();
    ASSERT_NE(desc, nullptr);
    desc->hostWindow = host;
    EXPECT_EQ(desc->extInitialize(), 1);
    scene.start();
}

void ExtHost::TearDown() {
    key_reaction() = nullptr;
    if (desc != nullptr) {
        desc->extFinalize();
    }
    if (library != nullptr) {
        EXPECT_EQ(dlclose(library), 0);
    }
    if (host != nullptr) {
        DestroyWindow(host);
    }
    EXPECT_EQ(w32test::window_count(), 0u);
    w32test::reset();
}

std::vector<HWND> ExtHost::module_windows() const {
    std::vector<HWND> windows;
    for (HWND window : w32test::top_level_windows()) {
        if (window != host) {
            windows.push_back(window);
        }
    }
    return windows;
}

HWND ExtHost::dialog_window() const {
    const std::vector<HWND> windows = module_windows();
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? nullptr : windows.front();
}

void ExtHost::start_play() {
    desc->extCreateWindow(host);
    ASSERT_EQ(module_windows().size(), 1u);
    scene.script.variables[padtest::var("PD_SUP")] = 1;
    EXPECT_EQ(desc->extAttachEngine(scene.handle(), padtest::kScreenW, padtest::kScreenH), 0);
    EXPECT_EQ(desc->extStartPlay(), 0);
    scene.script.writes.clear();
}

void ExtHost::touch(bool touching, bool double_click) {
    const LPARAM flags = (touching ? 1 : 0) | (double_click ? 0x10000 : 0);
    SendMessageW(dialog_window(), msg_touch, 0, flags);
}

void ExtHost::move(int dx, int dy) {
    // Each delta is cut to 16 bits before widening, or a negative dx would fill dy's half with
    // ones: move(-1, 4) gives 0x0004FFFF.
    const WPARAM deltas = (static_cast<WPARAM>(static_cast<uint16_t>(dy)) << 16) | static_cast<uint16_t>(dx);
    SendMessageW(dialog_window(), msg_touch_move, deltas, 0);
}

ExtHost::StepResult ExtHost::step() {
    StepResult result{};
    result.pre = desc->extPreStep();
    const rt_status status = engine_advance(scene.handle(), 1);
    // The cast keeps the low 16 bits as a signed value, so a status with its top bit set is passed
    // on as a negative number.
    result.post = desc->extPostStep(static_cast<int16_t>(status));
    return result;
}

void ExtHost::on_key(std::function<void()> reaction) {
    key_reaction() = std::move(reaction);
}

std::vector<std::u16string> ExtHost::take_keys() {
    std::vector<std::u16string> keys;
    keys.swap(received_keys());
    return keys;
}

}  // namespace exthost
