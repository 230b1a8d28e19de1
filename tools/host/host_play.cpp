#include "host/host_play.h"

#include <unistd.h>

#include <vector>

#include "host/contact_sheet.h"
#include "host/extension_module.h"
#include "host/frame_writer.h"
#include "host/host_engine.h"
#include "host/host_window.h"
#include "host/injector.h"
#include "host/output_folder.h"
#include "host/progress.h"
#include "host/tick_log.h"
#include "win32/testing.h"

namespace host {

namespace {

// The module publishes its pointer per page, in these content variables.
std::string page_variable(const char *piece, int32_t page) {
    return "menu.pdta_" + std::string(piece) + "_" + std::to_string(page);
}

int32_t read_variable(const Variables &variables, const std::string &name) {
    const auto it = variables.find(name);
    return it == variables.end() ? 0 : it->second;
}

std::vector<VariableValue> variable_list(const Variables &variables) {
    std::vector<VariableValue> list;
    list.reserve(variables.size());
    for (const auto &[name, value] : variables) {
        list.push_back({name, value});
    }
    return list;
}

bool released(const InjectedTick &tick) {
    for (const Gesture &g : tick.gestures) {
        if (g.kind == GestureKind::Release) {
            return true;
        }
    }
    return false;
}

// One run, from the first window to the last check of what is left.
class Session {
public:
    Session(const HostOptions &options, const GestureScript &script, std::FILE *out, std::FILE *err)
        : options_(options), script_(script), out_(out), err_(err), frames_(options.output, options.frame_interval) {}

    PlayOutcome run();

private:
    int prepare();
    int start_play();
    int play_ticks();
    bool play_tick(Injector &injector, TickRecord *record);
    void observe(const Injector &injector, TickRecord *record);
    bool write_output(uint32_t tick, const TickRecord &record, const std::vector<uint32_t> &sheet_ticks,
                      std::size_t *next_sheet);
    void shut_down();
    void fail(const std::string &message) { std::fprintf(err_, "rt_host: %s\n", message.c_str()); }
    uint32_t tick_count() const;

    const HostOptions &options_;
    const GestureScript &script_;
    std::FILE *out_;
    std::FILE *err_;
    HostWindow window_;
    HostEngine engine_;
    ExtensionModule module_;
    bool dialog_made_ = false;
    bool playing_ = false;
    FrameWriter frames_;
    ContactSheet sheet_;
    TickLog log_;
    VariableWatch watch_;
    PlayOutcome outcome_;
};

uint32_t Session::tick_count() const {
    const uint32_t ticks = options_.tick_limit != 0 ? options_.tick_limit : script_.tick_count;
    return ticks == 0 ? 1 : ticks;
}

PlayOutcome Session::run() {
    int status = prepare();
    if (status == 0) {
        status = start_play();
    }
    if (status == 0) {
        status = play_ticks();
    }
    shut_down();
    std::string error;
    if (!log_.close(&error)) {
        fail(error);
        status = status != 0 ? status : kExitRun;
    }
    if (status == 0 && options_.sheet_frames != 0) {
        outcome_.sheet_path = options_.output + "/" + kContactSheetName;
        if (!sheet_.write(outcome_.sheet_path, &error)) {
            fail(error);
            status = kExitRun;
        }
    }
    outcome_.left.windows = w32test::window_count();
    outcome_.left.dcs = w32test::dc_count();
    outcome_.left.gdi_objects = w32test::gdi_object_count();
    outcome_.left.runtime_blocks = engine_.allocator().live_blocks();
    if (outcome_.left.any()) {
        fail("left behind: " + std::to_string(outcome_.left.windows) + " windows, " +
             std::to_string(outcome_.left.dcs) + " DCs, " + std::to_string(outcome_.left.gdi_objects) +
             " GDI objects, " + std::to_string(outcome_.left.runtime_blocks) + " runtime blocks");
        status = status != 0 ? status : kExitRun;
    }
    outcome_.exit_status = status;
    return outcome_;
}

int Session::prepare() {
    std::string error;
    outcome_.frames_folder = options_.output;
    if (!make_output_folder(options_.output, &error)) {
        fail(error);
        return kExitRun;
    }
    outcome_.log_path = options_.output + "/" + kTickLogName;
    if (!log_.open(outcome_.log_path, &error) || !window_.create(kHostWindowRect, &error)) {
        fail(error);
        return kExitRun;
    }
    if (!engine_.create(&error)) {
        fail(error);
        return kExitRun;
    }
    bool has_startup = false;
    if (!engine_.load(options_.package, &error) || !engine_.run_startup(&has_startup, &error)) {
        fail(error);
        return kExitPackage;
    }
    if (!module_.load(options_.module, &error)) {
        fail(error);
        return kExitModule;
    }
    window_.set_key_handler([this](const std::u16string &key) {
        if (key == u"SELECT") {
            engine_.post_select();
            ++outcome_.selects;
        }
    });
    return 0;
}

int Session::start_play() {
    ExtModuleDesc &desc = module_.desc();
    desc.extInitialize();
    desc.hostWindow = window_.handle();
    desc.extCreateWindow(window_.handle());
    dialog_made_ = true;
    if (find_pad_window() == nullptr) {
        fail("the module " + options_.module + " opened no touch pad");
        return kExitModule;
    }
    desc.extAttachEngine(engine_.handle(), kScreenWidth, kScreenHeight);
    const rt_status status = engine_.start();
    if (status != STATUS_OK) {
        fail("cannot start playing " + options_.package + ": " + status_text(status));
        return kExitPackage;
    }
    playing_ = true;
    return 0;
}

int Session::play_ticks() {
    const uint32_t ticks = tick_count();
    // The module's timing reads the window system's clock, which the
    // injector sets at its start: play starts on the script's clock.
    Injector injector(script_, find_pad_window());
    module_.desc().extStartPlay();
    const std::vector<uint32_t> sheet_ticks = choose_sheet_ticks(ticks, options_.sheet_frames);
    std::size_t next_sheet = 0;
    ProgressLine progress(out_, ticks, isatty(fileno(out_)) != 0);
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        TickRecord record;
        if (!play_tick(injector, &record)) {
            ++outcome_.failed_ticks;
        }
        ++outcome_.ticks;
        if (!write_output(tick, record, sheet_ticks, &next_sheet)) {
            progress.finish();
            return kExitRun;
        }
        progress.update(tick + 1);
    }
    progress.finish();
    if (outcome_.failed_ticks != 0) {
        fail(std::to_string(outcome_.failed_ticks) + " of " + std::to_string(ticks) +
             " ticks had a failing status (see " + outcome_.log_path + ")");
        return kExitRun;
    }
    return 0;
}

// One tick in the order the module expects around the engine's step.
bool Session::play_tick(Injector &injector, TickRecord *record) {
    ExtModuleDesc &desc = module_.desc();
    const InjectedTick input = injector.inject_next_tick();
    if (released(input)) {
        // A lifted finger ends the module's touch, so the next stroke
        // starts again from the focused part.
        desc.extReleaseTouch();
    }
    const int32_t pre = desc.extPreStep();
    const rt_status step = engine_.advance(static_cast<int32_t>(script_.tick_ms));
    const rt_status frame = engine_.render(options_.full_frames);
    const int32_t post = desc.extPostStep(static_cast<int16_t>(step));
    observe(injector, record);
    const struct {
        const char *what;
        int32_t status;
    } statuses[] = {{"pre-step", pre}, {"step", step}, {"frame", frame}, {"post-step", post}};
    for (const auto &s : statuses) {
        if (s.status != 0) {
            record->failures.push_back(std::string(s.what) + ":" + status_text(static_cast<rt_status>(s.status)));
        }
    }
    if (input.undelivered != 0) {
        record->failures.push_back("undelivered:" + std::to_string(input.undelivered));
    }
    return record->failures.empty();
}

void Session::observe(const Injector &injector, TickRecord *r) {
    r->tick = injector.next_tick() - 1;
    r->has_pad = true;
    r->pad_x = injector.x();
    r->pad_y = injector.y();
    r->pad_down = injector.button_down();
    r->page = engine_.current_page();
    const Variables &variables = engine_.variables();
    if (r->page >= 0 && read_variable(variables, page_variable("PD_SUP", r->page)) != 0) {
        r->has_pointer = true;
        r->pointer_x = read_variable(variables, page_variable("PD_X", r->page));
        r->pointer_y = read_variable(variables, page_variable("PD_Y", r->page));
    }
    const int32_t focused = engine_.focused_part();
    r->focused_part = focused > 0 ? focused : -1;
    const ImageRec display = engine_.display();
    r->scroll_x = display.origin_x;
    r->scroll_y = display.origin_y;
    r->changed = watch_.changes(variable_list(variables));
    for (const HostMessage &m : window_.take_messages()) {
        r->messages.push_back(describe_host_message(m));
    }
}

bool Session::write_output(uint32_t tick, const TickRecord &record, const std::vector<uint32_t> &sheet_ticks,
                           std::size_t *next_sheet) {
    std::string error;
    const ImageRec display = engine_.display();
    bool ok = log_.write(record, &error) && frames_.write(tick, display, &error);
    if (ok && *next_sheet < sheet_ticks.size() && sheet_ticks[*next_sheet] == tick) {
        ok = sheet_.add(tick, display, &error);
        ++*next_sheet;
    }
    if (!ok) {
        fail(error);
    }
    outcome_.frames = frames_.written();
    return ok;
}

// The module's dialog goes before the module, the engine after the module
// that drives it, the host window last.
void Session::shut_down() {
    if (module_.loaded() && dialog_made_) {
        ExtModuleDesc &desc = module_.desc();
        if (playing_) {
            desc.extStopPlay();
        }
        engine_.stop();
        desc.extDestroyWindow();
        desc.extFinalize();
    }
    module_.unload();
    engine_.destroy();
    window_.destroy();
}

}  // namespace

PlayOutcome play_package(const HostOptions &options, const GestureScript &script, std::FILE *out, std::FILE *err) {
    Session session(options, script, out, err);
    return session.run();
}

}  // namespace host
