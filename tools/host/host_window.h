// The host's own window: a top-level window at a known rectangle, standing
// for the emulator window the module is placed beside and sends its keys
// to. Its procedure records every message it receives; the registered
// "CDlgEmulator::m_nMsgExtDll_Key" message carries a wide key name
// ("SELECT"), which is copied at once, since the sender's string need not
// outlive the call. A key handler, when set, runs inside that call, so the
// loop can pass the key on to the engine.
#ifndef HOST_HOST_WINDOW_H
#define HOST_HOST_WINDOW_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win32/win32_types.h"

namespace host {

// Where the host window sits on the screen: a 240 x 400 screen's worth.
constexpr RECT kHostWindowRect{40, 40, 280, 440};
// Longest key name copied out of a key message.
constexpr std::size_t kMaxKeyName = 64;

struct HostMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool is_key = false;
    std::u16string key;  // the key message's name, cut at kMaxKeyName
};

class HostWindow {
public:
    using KeyHandler = std::function<void(const std::u16string &key)>;

    HostWindow() = default;
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;
    ~HostWindow() { destroy(); }

    bool create(const RECT &rect, std::string *error);
    // Destroys the window; the messages of its destruction are recorded too.
    void destroy();
    HWND handle() const { return window_; }
    UINT key_message() const { return key_message_; }

    void set_key_handler(KeyHandler handler) { on_key_ = std::move(handler); }
    // The messages received since the last call, in order.
    std::vector<HostMessage> take_messages();

private:
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    UINT key_message_ = 0;
    KeyHandler on_key_;
    std::vector<HostMessage> messages_;
};

// A message as the tick log shows it: "key:SELECT" for a key, a name for the
// window system's own messages, else the number and both words in hex. Key
// names outside ASCII show their code units as \uXXXX.
std::string describe_host_message(const HostMessage &message);

}  // namespace host

#endif
