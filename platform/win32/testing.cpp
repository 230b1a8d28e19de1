// The test API's reset, message log, failure injection and window inspection.
#include "win32/state.h"

using namespace w32;

namespace w32test {

void reset() {
    State &s = state();
    s.logging = false;
    s.fail_window_in = -1;
    s.fail_dib_in = -1;
    // A few rounds, in case a handler creates windows while being destroyed;
    // whatever still refuses to go is dropped without messages.
    for (int round = 0; round < 4 && !s.top_levels.empty(); ++round) {
        for (HWND window : std::vector<HWND>(s.top_levels)) {
            DestroyWindow(window);
        }
    }
    s.windows.clear();
    s.top_levels.clear();
    s.capture = nullptr;
    s.clip_on = false;
    s.cursor = POINT{};
    s.left_button_down = false;
    s.last_press = LastPress{};
    reset_gdi();
    s.fake_clock = false;
    s.fake_ticks = 0;
    s.log.clear();
    ++s.log_generation;
    s.message_boxes.clear();
    s.debug_lines.clear();
    s.echo_debug = false;
}

void log_messages(bool on) {
    state().logging = on;
}

std::vector<LoggedMessage> logged_messages() {
    return state().log;
}

std::vector<LoggedMessage> messages_to(HWND window) {
    std::vector<LoggedMessage> selected;
    for (const LoggedMessage &entry : state().log) {
        if (entry.window == window) {
            selected.push_back(entry);
        }
    }
    return selected;
}

void clear_logged_messages() {
    State &s = state();
    s.log.clear();
    ++s.log_generation;
}

void fail_window_creation(unsigned skip) {
    state().fail_window_in = static_cast<long>(skip);
}

void fail_dib_section(unsigned skip) {
    state().fail_dib_in = static_cast<long>(skip);
}

std::vector<HWND> top_level_windows() {
    return state().top_levels;
}

std::size_t window_count() {
    return state().windows.size();
}

}  // namespace w32test
