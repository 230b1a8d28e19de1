#include "host/host_session.h"

namespace host {

namespace {

// The module publishes its pointer per page, in these content variables.
std::string page_variable(const char *piece, int32_t page) {
    // For example, piece "PD_X" on page 3 gives "menu.pdta_PD_X_3".
    return "menu.pdta_" + std::string(piece) + "_" + std::to_string(page);
}

// A variable the content has not set reads as 0, the same as one set to 0.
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

// One Release among the tick's gestures is enough. A DoubleClick does not count, as it leaves the
// button down.
bool released(const InjectedTick &tick) {
    for (const Gesture &g : tick.gestures) {
        if (g.kind == GestureKind::Release) {
            return true;
        }
    }
    return false;
}

}  // namespace

int HostSession::open() {
    const int status = load();
    return status != 0 ? status : attach();
}

// The exit status tells which stage failed: window or engine creation gives kExitRun, the package
// or its start-up handler kExitPackage, the module file kExitModule.
int HostSession::load() {
    std::string error;
    if (!window_.create(kHostWindowRect, &error) || !engine_.create(&error)) {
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
    // Set before attach(), so a key sent while the module builds its dialog is already answered.
    // Other keys are ignored here, but the window still records them.
    window_.set_key_handler([this](const std::u16string &key) {
        if (key == u"SELECT") {
            engine_.post_select();
            ++selects_;
        }
    });
    return 0;
}

int HostSession::attach() {
    ExtModuleDesc &desc = module_.desc();
    desc.extInitialize();
    desc.hostWindow = window_.handle();
    desc.extCreateWindow(window_.handle());
    // Set before the pad is looked for, so that close() destroys the dialog and finalizes the
    // module even when no pad is found.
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
    // Set only after the engine has started; until then close() leaves out extStopPlay.
    playing_ = true;
    return 0;
}

std::vector<std::string> HostSession::tick(const InjectedTick &input, uint32_t tick_ms) {
    ExtModuleDesc &desc = module_.desc();
    if (released(input)) {
        // A lifted finger ends the module's touch, so the next stroke
        // starts again from the focused part.
        desc.extReleaseTouch();
    }
    const int32_t pre = desc.extPreStep();
    page_at_pre_step_ = engine_.current_page();
    const rt_status step = engine_.advance(static_cast<int32_t>(tick_ms));
    const int32_t post = desc.extPostStep(static_cast<int16_t>(step));
    // The post-step may still move the display origin (a new page's own
    // scroll) and the pointer parts, so the frame comes last: it shows what
    // the tick's log line reports.
    const rt_status frame = engine_.render(options_.full_frames);
    std::vector<std::string> failures;
    const struct {
        const char *what;
        int32_t status;
    } statuses[] = {{"pre-step", pre}, {"step", step}, {"post-step", post}, {"frame", frame}};
    for (const auto &s : statuses) {
        if (s.status != 0) {
            failures.push_back(std::string(s.what) + ":" + status_text(static_cast<rt_status>(s.status)));
        }
    }
    if (input.undelivered != 0) {
        failures.push_back("undelivered:" + std::to_string(input.undelivered));
    }
    return failures;
}

void HostSession::observe(const Injector &injector, TickRecord *r) {
    r->tick = injector.next_tick() - 1;
    r->has_pad = true;
    r->pad_x = injector.x();
    r->pad_y = injector.y();
    r->pad_down = injector.button_down();
    r->page = engine_.current_page();
    const Variables &variables = engine_.variables();
    // The module publishes its pointer to a page's variables before the
    // step; on a tick whose step changed the page, the new page has none
    // of this tick yet (and its pointer parts start hidden).
    if (r->page >= 0 && r->page == page_at_pre_step_ &&
        read_variable(variables, page_variable("PD_SUP", r->page)) != 0) {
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

// The module's dialog goes before the module, the engine after the module
// that drives it, the host window last.
void HostSession::close() {
    if (module_.loaded() && dialog_made_) {
        ExtModuleDesc &desc = module_.desc();
        if (playing_) {
            desc.extStopPlay();
        }
        engine_.stop();
        desc.extDestroyWindow();
        desc.extFinalize();
    }
    // Cleared so that a second close(), such as the destructor's after an explicit one, makes no
    // module calls again.
    dialog_made_ = false;
    playing_ = false;
    module_.unload();
    engine_.destroy();
    window_.destroy();
}

}  // namespace host
