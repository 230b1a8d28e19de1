/*
 * Runs one play from opening the host to counting leftovers, and gathers the result in a
 * PlayOutcome. Session::run carries a status through the stages: opening and play go on only while
 * it is 0, but closing and the leftover count happen on every path. Within play, each tick injects
 * input, steps the host, observes the result and then writes it out. A tick with a failing status
 * does not stop the play, while a failed write does.
 */
#include "host/host_play.h"

#include <unistd.h>

#include <vector>

#include "host/contact_sheet.h"
#include "host/frame_writer.h"
#include "host/host_session.h"
#include "host/output_folder.h"
#include "host/progress.h"
#include "win32/testing.h"

namespace host {

namespace {

// One run, from the output folder to the last check of what is left.
class Session {
public:
    Session(const HostOptions &options, const GestureScript &script, std::FILE *out, std::FILE *err)
        : options_(options),
          script_(script),
          out_(out),
          host_(options, err),
          frames_(options.output, options.frame_interval) {}

    PlayOutcome run();

private:
    int open_output();
    int play_ticks();
    bool write_output(uint32_t tick, const TickRecord &record, const std::vector<uint32_t> &sheet_ticks,
                      std::size_t *next_sheet);
    uint32_t tick_count() const;

    // options_ and script_ are references, so the caller's objects must outlive the session.
    const HostOptions &options_;
    const GestureScript &script_;
    std::FILE *out_;
    HostSession host_;
    FrameWriter frames_;
    ContactSheet sheet_;
    TickLog log_;
    PlayOutcome outcome_;
};

uint32_t Session::tick_count() const {
    // A limit from the options wins over the script's length, whether shorter or longer: limit 50
    // with a 200-tick script runs 50 ticks, limit 500 runs 500. With both at 0 a single tick is
    // still played.
    const uint32_t ticks = options_.tick_limit != 0 ? options_.tick_limit : script_.tick_count;
    return ticks == 0 ? 1 : ticks;
}

PlayOutcome Session::run() {
    // The output folder is touched only once the run can start, so a run
    // that cannot leaves an earlier run's output as it was.
    int status = host_.open();
    if (status == 0) {
        status = open_output();
    }
    if (status == 0) {
        status = play_ticks();
    }
    outcome_.selects = host_.selects();
    host_.close();
    std::string error;
    const std::string log_path = log_.path();
    // A close that fails without a text adds no message but still makes the run fail. An earlier
    // status is kept, so a package fault stays exit status 3 and does not turn into 5.
    if (!log_.close(&error)) {
        if (!error.empty()) {
            host_.fail(error);
        }
        status = status != 0 ? status : kExitRun;
    } else {
        outcome_.log_path = log_path;
    }
    // Needs a status still at 0, so a run with even one failing tick, or a log that did not close
    // well, gets no contact sheet.
    if (status == 0 && options_.sheet_frames != 0) {
        const std::string sheet_path = options_.output + "/" + kContactSheetName;
        if (sheet_.write(sheet_path, &error)) {
            outcome_.sheet_path = sheet_path;
        } else {
            host_.fail(error);
            status = kExitRun;
        }
    }
    // Counted after host_.close(), since before it the window and the engine's own blocks would be
    // taken for leftovers. The allocator belongs to the HostEngine object, not to the destroyed
    // instance, so its count is still there to read.
    outcome_.left.windows = w32test::window_count();
    outcome_.left.dcs = w32test::dc_count();
    outcome_.left.gdi_objects = w32test::gdi_object_count();
    outcome_.left.runtime_blocks = host_.engine().allocator().live_blocks();
    if (outcome_.left.any()) {
        host_.fail("left behind: " + std::to_string(outcome_.left.windows) + " windows, " +
                   std::to_string(outcome_.left.dcs) + " DCs, " + std::to_string(outcome_.left.gdi_objects) +
                   " GDI objects, " + std::to_string(outcome_.left.runtime_blocks) + " runtime blocks");
        status = status != 0 ? status : kExitRun;
    }
    outcome_.exit_status = status;
    return outcome_;
}

int Session::open_output() {
    std::string error;
    outcome_.frames_folder = options_.output;
    // The short-circuit keeps the order: the folder must exist before old output is removed, and
    // the log is opened last so that the removal cannot take the new one.
    if (!make_output_folder(options_.output, &error) || !remove_earlier_output(options_.output, &error) ||
        !log_.open(options_.output + "/" + kTickLogName, &error)) {
        host_.fail(error);
        return kExitRun;
    }
    return 0;
}

int Session::play_ticks() {
    const uint32_t ticks = tick_count();
    // The module's timing reads the window system's clock, which the
    // injector sets at its start: play starts on the script's clock.
    Injector injector(script_, find_pad_window());
    host_.start_play();
    const std::vector<uint32_t> sheet_ticks = choose_sheet_ticks(ticks, options_.sheet_frames);
    // Index of the next entry of sheet_ticks still to be reached; write_output moves it on.
    std::size_t next_sheet = 0;
    ProgressLine progress(out_, ticks, isatty(fileno(out_)) != 0);
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        TickRecord record;
        // Injecting comes first: the host's tick needs to know what reached the pad, and observe
        // takes the tick number from the injector's next_tick() - 1.
        const InjectedTick input = injector.inject_next_tick();
        record.failures = host_.tick(input, script_.tick_ms);
        host_.observe(injector, &record);
        outcome_.failed_ticks += record.failures.empty() ? 0 : 1;
        // Counted before the output is written, so a tick whose write fails is included.
        ++outcome_.ticks;
        if (!write_output(tick, record, sheet_ticks, &next_sheet)) {
            progress.finish();
            return kExitRun;
        }
        progress.update(tick + 1);
    }
    progress.finish();
    if (outcome_.failed_ticks != 0) {
        host_.fail(std::to_string(outcome_.failed_ticks) + " of " + std::to_string(ticks) +
                   " ticks had a failing status (see " + log_.path() + ")");
        return kExitRun;
    }
    return 0;
}

bool Session::write_output(uint32_t tick, const TickRecord &record, const std::vector<uint32_t> &sheet_ticks,
                           std::size_t *next_sheet) {
    std::string error;
    const ImageRec display = host_.engine().display();
    // A failed log line skips the frame. The frame writer is called on every tick, having been
    // given the frame interval when it was built.
    bool ok = log_.write(record, &error) && frames_.write(tick, display, &error);
    // Only the entry at *next_sheet is compared, so sheet_ticks must ascend without repeats. With
    // 0, 40, 80 the index becomes 1 after tick 0 and waits there until tick 40; an entry that was
    // passed over would block those behind it.
    if (ok && *next_sheet < sheet_ticks.size() && sheet_ticks[*next_sheet] == tick) {
        ok = sheet_.add(tick, display, &error);
        ++*next_sheet;
    }
    if (!ok) {
        host_.fail(error);
    }
    // Updated on failure too, so the outcome still tells how many frames were written before the
    // run stopped.
    outcome_.frames = frames_.written();
    return ok;
}

}  // namespace

PlayOutcome play_package(const HostOptions &options, const GestureScript &script, std::FILE *out, std::FILE *err) {
    Session session(options, script, out, err);
    return session.run();
}

}  // namespace host
