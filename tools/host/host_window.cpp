/*
 * Creates the host window and turns the messages it receives into HostMessage records. WM_NCCREATE
 * ties the window to its HostWindow object through the user data; procedure() looks the object up
 * there and passes the message to receive(), and WM_NCDESTROY cuts the tie. Key messages go to the
 * handler, the others to DefWindowProcW. take_messages() hands the records over and
 * describe_host_message() turns one into log text.
 */
#include "host/host_window.h"

#include <cstdio>

#include "win32/win32.h"

namespace host {

namespace {

constexpr const char16_t *kClassName = u"ContentHostWindow";
// RegisterWindowMessageW gives the same number for the same string, so this text must match the
// sender's exactly.
constexpr const char16_t *kKeyMessageName = u"CDlgEmulator::m_nMsgExtDll_Key";

// Classes outlive every window and every reset of the window system, so the
// class is registered once for the process.
bool register_class(WNDPROC procedure) {
    // The first call decides for good: its result is kept even if it is false, and the procedure
    // passed by later calls is not used.
    static const bool registered = [procedure] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = procedure;
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

struct MessageName {
    UINT message;
    const char *name;
};

constexpr MessageName kMessageNames[] = {
    {WM_NCCREATE, "WM_NCCREATE"},
    {WM_CREATE, "WM_CREATE"},
    {WM_DESTROY, "WM_DESTROY"},
    {WM_NCDESTROY, "WM_NCDESTROY"},
    {WM_SETTEXT, "WM_SETTEXT"},
    {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
    {WM_PAINT, "WM_PAINT"},
    {WM_ERASEBKGND, "WM_ERASEBKGND"},
    {WM_INITDIALOG, "WM_INITDIALOG"},
    {WM_COMMAND, "WM_COMMAND"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
    {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
    {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
};

}  // namespace

bool HostWindow::create(const RECT &rect, std::string *error) {
    if (window_ != nullptr) {
        *error = "the host window exists already";
        return false;
    }
    key_message_ = RegisterWindowMessageW(kKeyMessageName);
    if (!register_class(&HostWindow::procedure) || key_message_ == 0) {
        *error = "cannot register the host window's class or key message";
        return false;
    }
    // Passing `this` lets procedure() find the object at WM_NCCREATE. Messages sent during
    // creation are recorded already, while window_ is still null. The rectangle's edges become a
    // size: 40 to 280 is a width of 240.
    HWND window =
        CreateWindowExW(0, kClassName, u"Content host", WS_POPUP | WS_CAPTION | WS_VISIBLE, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, this);
    if (window == nullptr) {
        *error = "cannot create the host window";
        return false;
    }
    window_ = window;
    return true;
}

void HostWindow::destroy() {
    // The handle may already be gone if something else destroyed the window; a second call finds
    // null and does nothing.
    if (window_ != nullptr && IsWindow(window_)) {
        DestroyWindow(window_);
    }
    window_ = nullptr;
}

std::vector<HostMessage> HostWindow::take_messages() {
    std::vector<HostMessage> taken;
    taken.swap(messages_);
    return taken;
}

LRESULT HostWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *self = reinterpret_cast<HostWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<HostWindow *>(reinterpret_cast<const CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages that come before WM_NCCREATE or after WM_NCDESTROY have no object and get the
    // default handling.
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->receive(window, message, wParam, lParam);
}

LRESULT HostWindow::receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HostMessage m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.is_key = message == key_message_;
    if (m.is_key && wParam != 0) {
        const auto *name = reinterpret_cast<const char16_t *>(wParam);
        // Stops at the terminator or after kMaxKeyName units, whichever comes first. A key message
        // with a wParam of 0 keeps an empty name and still counts as a key.
        for (std::size_t i = 0; i < kMaxKeyName && name[i] != 0; ++i) {
            m.key += name[i];
        }
    }
    // Recorded before it is handled, so messages sent from within the handler or DefWindowProcW
    // come after it in the list.
    messages_.push_back(m);
    // Clearing both links here means that no stale handle stays behind, whoever destroyed the
    // window.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window_ = nullptr;
    }
    if (m.is_key) {
        // Calling an empty std::function would throw, so a key without a handler is only recorded.
        if (on_key_) {
            on_key_(m.key);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string describe_host_message(const HostMessage &m) {
    if (m.is_key) {
        std::string text = "key:";
        for (char16_t c : m.key) {
            if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
                text += code;
            }
        }
        return text;
    }
    for (const MessageName &n : kMessageNames) {
        if (n.message == m.message) {
            return n.name;
        }
    }
    // The longest text, with eight digits for the message and sixteen for each word, takes 50
    // characters including the terminator.
    char text[80];
    std::snprintf(text, sizeof text, "0x%04X(0x%llX,0x%llX)", static_cast<unsigned>(m.message),
                  static_cast<unsigned long long>(m.wParam), static_cast<unsigned long long>(m.lParam));
    return text;
}

}  // namespace host
