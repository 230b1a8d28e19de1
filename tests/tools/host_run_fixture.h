// Runs of the host's main loop inside the test process, so that a test sees
// what a run leaves behind (windows, GDI objects, runtime blocks) and what it
// said, and reads back its frames as RGB565 images.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "host/gesture_script.h"
#include "host/host_play.h"
#include "host_files.h"

namespace hostrun {

// The run's options: the sample package, the module the build made, the
// given output folder; every frame written, a sheet of four.
inline host::HostOptions sample_options(const std::string &out) {
    host::HostOptions options;
    options.package = SAMPLE_PACKAGE_PATH;
    options.module = RT_EXT_MODULE_PATH;
    options.output = out;
    options.sheet_frames = 4;
    return options;
}

// A press, a few ticks and a release: enough to start play and stop it.
inline host::GestureScript short_script() {
    const host::ScriptParse parse = host::parse_gesture_script("press 10 10\nwait 3\nrelease\n", "short");
    EXPECT_TRUE(parse.ok());
    return parse.script;
}

// A script of the test's folder of host runs (tests/tools/host_run).
inline host::GestureScript fixture_script(const std::string &name) {
    const host::ScriptParse parse = host::load_gesture_script(std::string(HOST_RUN_FIXTURES) + "/" + name);
    EXPECT_TRUE(parse.ok()) << (parse.errors.empty() ? "" : parse.errors[0].text());
    return parse.script;
}

// The host session stepped tick by tick as the main loop steps it, so that
// a test can look at the engine between ticks.
class Stepper {
public:
    Stepper(const host::HostOptions &options, host::GestureScript script)
        : options_(options), script_(std::move(script)), session_(options_, stderr) {}

    // Opens the session and starts play; false when the session cannot.
    bool open() {
        if (session_.open() != 0) {
            return false;
        }
        injector_ = std::make_unique<host::Injector>(script_, host::find_pad_window());
        session_.start_play();
        return true;
    }
    bool finished() const { return injector_->finished(); }
    // One tick, with what its log line shows.
    host::TickRecord step() {
        host::TickRecord record;
        record.failures = session_.tick(injector_->inject_next_tick(), script_.tick_ms);
        session_.observe(*injector_, &record);
        return record;
    }
    host::HostEngine &engine() { return session_.engine(); }

private:
    host::HostOptions options_;
    host::GestureScript script_;
    host::HostSession session_;
    std::unique_ptr<host::Injector> injector_;
};

struct Run {
    host::PlayOutcome outcome;
    std::string said;  // everything the run wrote, out and err together
};

inline Run run_host(const host::HostOptions &options, const host::GestureScript &script) {
    Run run;
    std::FILE *capture = std::tmpfile();
    if (capture == nullptr) {
        ADD_FAILURE() << "no temporary file to capture the run's output";
        return run;
    }
    run.outcome = host::play_package(options, script, capture, capture);
    std::rewind(capture);
    char chunk[512];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, capture)) > 0) {
        run.said.append(chunk, n);
    }
    std::fclose(capture);
    return run;
}

// A frame file as the display image it was written from: the frame writer
// keeps each RGB565 value in the top bits of the 8-bit channels.
struct Frame {
    bool ok = false;
    std::vector<uint16_t> pixels;
    ImageRec image{};
};

inline void read_frame(const std::string &path, Frame *frame) {
    const hosttest::ReadPng png = hosttest::read_png(path);
    frame->ok = png.ok;
    if (!png.ok) {
        return;
    }
    frame->pixels.resize(static_cast<std::size_t>(png.width) * png.height);
    for (std::size_t i = 0; i < frame->pixels.size(); ++i) {
        const uint8_t *p = &png.rgb[3 * i];
        frame->pixels[i] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
    }
    image_create(&frame->image, nullptr);
    image_set_format(&frame->image, PF_RGB565);
    image_set_pixels(&frame->image, png.width, png.height, static_cast<int32_t>(png.width), frame->pixels.data());
}

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string frame_name(uint32_t tick) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", tick);
    return name;
}

inline std::vector<std::string> read_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return lines;
    }
    std::string line;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    std::fclose(file);
    return lines;
}

}  // namespace hostrun
