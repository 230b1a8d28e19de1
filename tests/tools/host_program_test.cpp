// The host program run as a user runs it: its exit status and what it says
// for good and bad command lines and scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host_files.h"

namespace {

// Starts the host program through a shell and compares its exit status and combined output with a
// table. The test first writes the scripts its rows name into a temporary folder, then hands each
// row's arguments to run_host, which returns both values. A status of -1 means that no pipe could
// be opened or that the command did not exit normally.
struct ProgramRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// `before` runs in the same shell first, e.g. "ulimit -f 8;".
ProgramRun run_host(const std::string &arguments, const std::string &before = "") {
    ProgramRun run;
    const std::string command = before + std::string(RT_HOST_PATH) + " " + arguments + " 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char chunk[512];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        run.output.append(chunk, n);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(HostProgram, EachCommandLineEndsWithItsStatusAndMessage) {
    hosttest::TempFolder folder;
    std::ofstream(folder.file("good.gs")) << "press 1 1\nwait 4\nrelease\n";
    std::ofstream(folder.file("bad.gs")) << "press 1 1\nhop\n";
    std::ofstream(folder.file("far.gs")) << "press 300 10\n";
    std::ofstream(folder.file("one.gs")) << "press 1 1\n";
    struct Case {
        std::string arguments;
        int status;
        std::string output;  // the whole output, or its start when it ends in "..."
    };
    const Case cases[] = {
        {"--check-script", 0, "<built-in>: ..."},
        {"--check-script --script " + folder.file("good.gs"), 0,
         folder.file("good.gs") + ": 5 ticks of 40 ms, 2 gestures\n"},
        {"--check-script --script " + folder.file("one.gs"), 0,
         folder.file("one.gs") + ": 1 tick of 40 ms, 1 gesture\n"},
        {"--script " + folder.file("one.gs") + " --sheet-frames 0 --out " + folder.file("one"), 0,
         "rt_host: played 1 tick of ..."},
        {"--script " + folder.file("bad.gs"), 1, folder.file("bad.gs") + ":2: unknown command \"hop\"\n"},
        {"--script " + folder.file("far.gs"), 1, folder.file("far.gs") + ":1: x 300 is outside the pad (0 to 239)\n"},
        {"--check-script --script " + folder.file("none.gs"), 1,
         folder.file("none.gs") + ": cannot read the gesture script: No such file or directory\n"},
        {"--ticks 0", 2, "rt_host: --ticks takes a whole number from 1 to 1000000, not '0' (see --help)\n"},
        {"package.zip", 2, "rt_host: unexpected argument 'package.zip' (options begin with --) (see --help)\n"},
        {"--help", 0, "usage: rt_host [options]\n..."},
        {"--package " + folder.file("p.zip") + " --out " + folder.file("out"), 3,
         "rt_host: cannot load the package " + folder.file("p.zip") + ": No such file or directory ..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = run_host(c.arguments);
        EXPECT_EQ(run.status, c.status);
        if (c.output.size() > 3 && c.output.compare(c.output.size() - 3, 3, "...") == 0) {
            EXPECT_EQ(run.output.substr(0, c.output.size() - 3), c.output.substr(0, c.output.size() - 3));
        } else {
            EXPECT_EQ(run.output, c.output);
        }
    }
}

// Under a file size limit the closing summary names only the files that
// were written whole, and what could not be written is said on stderr. The
// limits lie between the sizes of this run's files: its frames are about
// 10 KB, its sheet of four frames about 16 KB, its log under 1 KB.
TEST(HostProgram, TheSummaryNamesOnlyTheFilesWrittenWhole) {
    hosttest::TempFolder folder;
    std::ofstream(folder.file("short.gs")) << "press 10 10\nwait 3\nrelease\n";
    const std::string out = folder.file("out");
    const std::string sheet = out + "/contact-sheet.png";
    const std::string log = out + "/ticks.log";
    const struct {
        int blocks;  // of 512 bytes
        std::string refused;
        bool frames, sheet, log;
    } cases[] = {
        {28, sheet, true, false, true},
        {8, out + "/frame-000000.png", false, false, true},
        {1, log, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blocks);
        const ProgramRun run = run_host("--script " + folder.file("short.gs") + " --sheet-frames 4 --out " + out,
                                        "ulimit -f " + std::to_string(c.blocks) + "; ");
        EXPECT_EQ(run.status, 5) << run.output;
        EXPECT_NE(run.output.find("rt_host: cannot write " + c.refused + ": "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("  frames:        4 in " + out + "\n") != std::string::npos, c.frames) << run.output;
        EXPECT_EQ(run.output.find("  frames:") != std::string::npos, c.frames) << run.output;
        EXPECT_EQ(run.output.find("  contact sheet: " + sheet + "\n") != std::string::npos, c.sheet) << run.output;
        EXPECT_EQ(run.output.find("  contact sheet:") != std::string::npos, c.sheet) << run.output;
        EXPECT_EQ(run.output.find("  tick log:      " + log + "\n") != std::string::npos, c.log) << run.output;
        EXPECT_EQ(run.output.find("  tick log:") != std::string::npos, c.log) << run.output;
        EXPECT_FALSE(std::filesystem::exists(sheet)) << "a sheet cut short stays behind";
    }
}

}  // namespace
