// One tick of the host program with the touch-pad module attached, on the
// sample package's home page: the pad's button held and moved by a few
// pixels, then the module's pre-step, the engine's step by 40 ms, the
// post-step and a frame; against one full frame of the same page.
//
//     host_tick/pad_move/tick              the whole tick, the frame drawn
//                                          with dirty rectangles (what the
//                                          host does by default)
//     host_tick/pad_move/tick_whole_frame  the same tick with the frame
//                                          drawn whole (--full-frames)
//     host_tick/pad_move/peer_full_frame   one full frame of the page
//                                          (engine_idle)
//
// The goal: a tick with a small pointer move costs at most half a full
// frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "host/host_session.h"
#include "win32/testing.h"

namespace {

constexpr uint32_t kTickMs = 40;

// The session every benchmark plays on: opened once, played until the
// program ends.
struct Stage {
    host::HostOptions options;
    host::HostSession session{options, stderr};
    HWND pad = nullptr;
    int step = 0;

    Stage() {
        options.package = SAMPLE_PACKAGE_PATH;
        options.module = RT_EXT_MODULE_PATH;
        if (session.open() != 0 || (pad = host::find_pad_window()) == nullptr) {
            std::fprintf(stderr, "host_tick_bench: cannot open the host session\n");
            std::exit(1);
        }
        w32test::set_tick_count(host::kStartMilliseconds);
        session.start_play();
        // The first stroke snaps the pointer to the focused check box, and
        // the moves keep it there, away from the edges and from other parts.
        w32test::mouse_down(pad, 120, 60);
        tick();
    }

    void tick() {
        w32test::advance_ticks(kTickMs);
        w32test::mouse_move(pad, (step++ & 1) != 0 ? 118 : 122, 60);
        const std::vector<std::string> failures = session.tick(host::InjectedTick{}, kTickMs);
        if (!failures.empty()) {
            std::fprintf(stderr, "host_tick_bench: %s\n", failures[0].c_str());
            std::exit(1);
        }
    }
};

Stage &stage() {
    static Stage s;
    return s;
}

void BM_tick(benchmark::State &state) {
    Stage &s = stage();
    s.options.full_frames = false;
    for (auto _ : state) {
        s.tick();
    }
}

void BM_tick_whole_frame(benchmark::State &state) {
    Stage &s = stage();
    s.options.full_frames = true;
    for (auto _ : state) {
        s.tick();
    }
    s.options.full_frames = false;
}

void BM_full_frame(benchmark::State &state) {
    Stage &s = stage();
    for (auto _ : state) {
        if (engine_idle(s.session.engine().handle()) != STATUS_OK) {
            state.SkipWithError("the full frame failed");
            break;
        }
    }
}

BENCHMARK(BM_tick)->Name("host_tick/pad_move/tick");
BENCHMARK(BM_tick_whole_frame)->Name("host_tick/pad_move/tick_whole_frame");
BENCHMARK(BM_full_frame)->Name("host_tick/pad_move/peer_full_frame");

}  // namespace

BENCHMARK_MAIN();
