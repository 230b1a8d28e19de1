// The host program run as a user runs it: its exit status and what it says
// for good and bad command lines and scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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

ProgramRun run_host(const std::string &arguments) {
    ProgramRun run;
    // The pipe carries only stdout, so stderr is joined to it. The arguments are not quoted: the
    // shell splits them at blanks, so a path among them must hold none.
    const std::string command = std::string(RT_HOST_PATH) + " " + arguments + " 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char chunk[512];
    std::size_t n = 0;
    // Reads to the end before pclose, since closing early could stop a program that is still
    // writing and change its status.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        run.output.append(chunk, n);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(HostProgram, EachCommandLineEndsWithItsStatusAndMessage) {
    hosttest::TempFolder folder;
    // This script presses in tick 0, waits 4 ticks and releases in tick 4, hence the 5 ticks and 2
    // gestures expected below.
    std::ofstream(folder.file("good.gs")) << "press 1 1\nwait 4\nrelease\n";
    std::ofstream(folder.file("bad.gs")) << "press 1 1\nhop\n";
    std::ofstream(folder.file("far.gs")) << "press 300 10\n";
    struct Case {
        std::string arguments;
        int status;
        std::string output;  // the whole output, or its start when it ends in "..."
    };
    // Status 1 answers a bad script, 2 a bad command line and 3 a package that cannot be loaded.
    const Case cases[] = {
        {"--check-script", 0, "<built-in>: ..."},
        {"--check-script --script " + folder.file("good.gs"), 0,
         folder.file("good.gs") + ": 5 ticks of 40 ms, 2 gestures\n"},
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
        // The length test keeps size() - 3 from wrapping around. An output shorter than the
        // expected start simply compares unequal, since substr cuts the length to what is there.
        if (c.output.size() > 3 && c.output.compare(c.output.size() - 3, 3, "...") == 0) {
            EXPECT_EQ(run.output.substr(0, c.output.size() - 3), c.output.substr(0, c.output.size() - 3));
        } else {
            EXPECT_EQ(run.output, c.output);
        }
    }
}

}  // namespace
