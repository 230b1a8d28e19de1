// One playing session of the host: the host window, the engine with the
// package loaded and its start-up handler run, and the touch-pad module
// attached to it, driven one tick at a time in the order the module
// expects:
//
//   open:  extInitialize, hostWindow written, extCreateWindow,
//          extAttachEngine (240 x 400), engine_start;
//   start: extStartPlay, once the window system's clock runs on the
//          script's time;
//   tick:  extReleaseTouch when the pad's button came up, extPreStep, the
//          engine's step by the tick length, extPostStep with the step's
//          status, then a frame, so that it shows every change the module
//          made in the tick (a page change's own scroll among them);
//   close: extStopPlay, engine_stop, extDestroyWindow, extFinalize, the
//          module unloaded, the engine unloaded and destroyed, the host
//          window destroyed.
//
// The host window answers the module's "SELECT" by posting the handset's
// select key to the engine.
#ifndef HOST_HOST_SESSION_H
#define HOST_HOST_SESSION_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/extension_module.h"
#include "host/host_engine.h"
#include "host/host_window.h"
#include "host/injector.h"
#include "host/options.h"
#include "host/tick_log.h"

namespace host {

// Exit statuses of the host program (1 and 2 are the script's and the
// command line's).
constexpr int kExitPackage = 3;  // the package cannot be read or played
constexpr int kExitModule = 4;   // the module cannot be loaded or attached
constexpr int kExitRun = 5;      // a step failed, output could not be written, or something was left behind

class HostSession {
public:
    // Faults are said on `err`, one line each.
    HostSession(const HostOptions &options, std::FILE *err) : options_(options), err_(err) {}
    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;
    ~HostSession() { close(); }

    // Everything up to the start of play; 0, or the exit status of the
    // fault it said.
    int open();
    void start_play() { module_.desc().extStartPlay(); }
    // One tick after `input` reached the pad; the steps that answered a
    // failing status, as "step:STATUS_...".
    std::vector<std::string> tick(const InjectedTick &input, uint32_t tick_ms);
    // What the tick log shows of the content and the host window now.
    void observe(const Injector &injector, TickRecord *record);
    // Takes everything down in reverse order; safe after a failed open.
    void close();

    HostEngine &engine() { return engine_; }
    uint32_t selects() const { return selects_; }
    void fail(const std::string &message) { std::fprintf(err_, "rt_host: %s\n", message.c_str()); }

private:
    int load();
    int attach();

    const HostOptions &options_;
    std::FILE *err_;
    HostWindow window_;
    HostEngine engine_;
    ExtensionModule module_;
    bool dialog_made_ = false;
    bool playing_ = false;
    uint32_t selects_ = 0;
    int32_t page_at_pre_step_ = -1;  // the page the module last published to
    VariableWatch watch_;
};

}  // namespace host

#endif
