// Registered messages, message boxes, the tick count and debugger output.
#include <chrono>
#include <cstdio>

#include "win32/state.h"

using namespace w32;

extern "C" {

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (name == nullptr || name[0] == 0) {
        return 0;
    }
    State &s = state();
    // The table is searched before the capacity check, so a name already registered still gets its
    // number when the table is full. The number comes from the position: the third name gets
    // REGISTERED_MESSAGE_FIRST + 2, so entries must never be removed or reordered.
    for (std::size_t i = 0; i < s.registered_messages.size(); ++i) {
        if (ascii_equal_ignoring_case(s.registered_messages[i], name)) {
            return REGISTERED_MESSAGE_FIRST + static_cast<UINT>(i);
        }
    }
    // Both bounds are usable numbers, hence `>`: with 0xC000 to 0xFFFF the difference is 0x3FFF,
    // and the 0x4000th name still fits.
    if (s.registered_messages.size() > REGISTERED_MESSAGE_LAST - REGISTERED_MESSAGE_FIRST) {
        return 0;
    }
    s.registered_messages.emplace_back(name);
    return REGISTERED_MESSAGE_FIRST + static_cast<UINT>(s.registered_messages.size() - 1);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    state().message_boxes.push_back({owner, from_wide(text), from_wide(caption), type});
    return IDOK;
}

DWORD GetTickCount(void) {
    const State &s = state();
    if (s.fake_clock) {
        return s.fake_ticks;
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The narrowing keeps the low 32 bits, which gives the wrap at 2^32.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void OutputDebugStringA(LPCSTR text) {
    State &s = state();
    s.debug_lines.emplace_back(text == nullptr ? "" : text);
    if (s.echo_debug) {
        // Echoes the stored copy, which is an empty string for null input; fputs adds no newline.
        std::fputs(s.debug_lines.back().c_str(), stderr);
    }
}

}  // extern "C"

namespace w32test {

std::vector<MessageBoxRecord> message_boxes() {
    return state().message_boxes;
}

std::vector<std::string> debug_lines() {
    return state().debug_lines;
}

void echo_debug_output(bool on) {
    state().echo_debug = on;
}

void set_tick_count(DWORD ticks) {
    State &s = state();
    s.fake_clock = true;
    s.fake_ticks = ticks;
}

void advance_ticks(DWORD milliseconds) {
    State &s = state();
    // Ticks left from an earlier test clock are discarded: set 500, return to the real clock,
    // advance 10, and the count is 10.
    if (!s.fake_clock) {
        s.fake_clock = true;
        s.fake_ticks = 0;
    }
    s.fake_ticks += milliseconds;  // DWORD arithmetic: wraps at 2^32
}

void use_real_clock() {
    state().fake_clock = false;
}

}  // namespace w32test
