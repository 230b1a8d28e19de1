// Fuzz target: a gesture script of any bytes, parsed and replayed into the
// touch pad of a real emulation dialog, as the host does. Besides a crash or
// a sanitizer report, a parse that claims success but breaks what the
// injector relies on counts (gestures in tick order, before the script's
// end, on the pad), and so does a replay whose ticks, clock, pad input or
// touch state disagree with the script's: every message reaches the pad,
// the clock moves by the tick length, and the dialog touches (and holds the
// capture) exactly while the script holds the button down.
//
// In the failing mode (fuzz_new.h) one allocation of the parse throws; the
// parse must let std::bad_alloc out and leak nothing.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_new.h"
#include "host/gesture_script.h"
#include "host/injector.h"
#include "module/dlg_touch_pad.h"
#include "win32/testing.h"

namespace {

// Ticks replayed at most: enough for every gesture of a short script and
// for the scripts of the seeds, not for an hour of waiting.
constexpr uint32_t kMostTicks = 600;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void check_parse(const host::ScriptParse &parse) {
    for (const host::ScriptError &e : parse.errors) {
        check(e.line >= 1 && !e.message.empty() && e.message.find('\n') == std::string::npos);
    }
    const host::GestureScript &script = parse.script;
    check(script.tick_count <= host::kMaxScriptTicks && script.tick_ms >= 1 &&
          script.tick_ms <= host::kMaxTickMilliseconds);
    uint32_t tick = 0;
    for (const host::Gesture &g : script.gestures) {
        check(g.tick >= tick && g.tick < script.tick_count && g.x >= 0 && g.x < host::kPadWidth && g.y >= 0 &&
              g.y < host::kPadHeight);
        tick = g.tick;
    }
}

// The script played into a fresh dialog on a fresh window system.
void replay(const host::GestureScript &script) {
    w32test::reset();
    {
        CModuleStateSwitch active(&ModuleState());
        CDlgTouchPad dialog;
        check(dialog.Create(nullptr, TRUE) != 0);
        HWND pad = GetDlgItem(dialog.m_hWnd, IDC_TOUCHPAD);
        check(pad != nullptr && host::find_pad_window() == pad);
        host::Injector injector(script, pad);
        const uint32_t ticks = script.tick_count < kMostTicks ? script.tick_count + 1 : kMostTicks;
        for (uint32_t t = 0; t < ticks; ++t) {
            const host::InjectedTick injected = injector.inject_next_tick();
            check(injected.tick == t && injected.clock == host::kStartMilliseconds + script.tick_ms * t);
            check(GetTickCount() == injected.clock && injected.undelivered == 0);
            const bool touching = dialog.IsTouching() != 0;
            check(touching == injector.button_down() && (GetCapture() == pad) == touching);
            int dx = 0, dy = 0;
            dialog.TakeMovement(dx, dy);
            check(dx > -host::kPadWidth && dx < host::kPadWidth && dy > -host::kPadHeight && dy < host::kPadHeight);
        }
        check(injector.finished() == (ticks >= script.tick_count));
        if (injector.button_down()) {
            w32test::mouse_up(pad, injector.x(), injector.y());
            check(dialog.IsTouching() == 0 && GetCapture() == nullptr);
        }
        dialog.DestroyWindow();
    }
    check(w32test::window_count() == 0 && w32test::dc_count() == 0 && w32test::gdi_object_count() == 0);
    w32test::reset();
}

void parse_and_replay(const uint8_t *bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(bytes), size);
    host::ScriptParse parse;
    try {
        parse = host::parse_gesture_script(text, "fuzz");
    } catch (const std::bad_alloc &) {
        return;  // out of memory: the parse said so, and the sanitizer checks that it kept nothing
    }
    // Only the parse is tested for running out of memory: the window system
    // and the dialog stand in for the platform.
    fuzz::NewPause replaying;
    check_parse(parse);
    replay(parse.script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    fuzz::run_failing_new([&] { parse_and_replay(bytes, size); }, fuzz::input_hash(bytes, size));
    return 0;
}
