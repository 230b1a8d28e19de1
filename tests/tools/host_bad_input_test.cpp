// The host's main loop on inputs it cannot play: each answers its exit
// status with a message that names the input and the fault, and leaves no
// window, GDI object or runtime block behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_run_fixture.h"
#include "support/zip_writer.h"
#include "win32/testing.h"

namespace {

std::vector<uint8_t> sample_bytes() {
    std::ifstream in(SAMPLE_PACKAGE_PATH, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HostBadInput, EachBadInputNamesItsFaultAndLeavesNothing) {
    hosttest::TempFolder folder;
    const std::string garbage = folder.file("garbage.zip");
    hostrun::write_file(garbage, {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
    const std::string cut = folder.file("cut.zip");
    std::vector<uint8_t> half = sample_bytes();
    ASSERT_FALSE(half.empty());
    half.resize(half.size() / 2);
    hostrun::write_file(cut, half);
    const std::string empty_zip = folder.file("no-content.zip");
    testkit::ZipWriter zip;
    zip.add("README.TXT", {'h', 'i'});
    hostrun::write_file(empty_zip, zip.build().bytes);
    const std::string out_file = folder.file("taken");
    hostrun::write_file(out_file, {'x'});

    struct Case {
        const char *what;
        std::function<void(host::HostOptions *)> change;
        int status;
        std::string message;  // a part of what the run says
    };
    const Case cases[] = {
        {"missing package", [&](host::HostOptions *o) { o->package = folder.file("none.zip"); }, host::kExitPackage,
         "cannot load the package " + folder.file("none.zip") + ": No such file or directory"},
        {"not a package", [&](host::HostOptions *o) { o->package = garbage; }, host::kExitPackage,
         "cannot load the package " + garbage + ": it is damaged or not a content package"},
        {"cut package", [&](host::HostOptions *o) { o->package = cut; }, host::kExitPackage,
         "cannot load the package " + cut + ": it is damaged or not a content package"},
        {"package without content", [&](host::HostOptions *o) { o->package = empty_zip; }, host::kExitPackage,
         "cannot load the package " + empty_zip + ": "},
        {"missing module", [&](host::HostOptions *o) { o->module = folder.file("none.so"); }, host::kExitModule,
         "cannot load the module " + folder.file("none.so") + ": "},
        {"module that is no library", [&](host::HostOptions *o) { o->module = garbage; }, host::kExitModule,
         "cannot load the module " + garbage + ": "},
        {"library that is no module", [&](host::HostOptions *o) { o->module = RT_RUNTIME_LIBRARY_PATH; },
         host::kExitModule, std::string(RT_RUNTIME_LIBRARY_PATH) + " is not a touch-pad module"},
        {"output folder is a file", [&](host::HostOptions *o) { o->output = out_file; }, host::kExitRun, out_file},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::HostOptions options = hostrun::sample_options(folder.file("out"));
        c.change(&options);
        const hostrun::Run run = hostrun::run_host(options, hostrun::short_script());
        EXPECT_EQ(run.outcome.exit_status, c.status) << run.said;
        EXPECT_NE(run.said.find(c.message), std::string::npos) << run.said;
        EXPECT_EQ(run.outcome.ticks, 0u);
        EXPECT_FALSE(run.outcome.left.any());
        EXPECT_EQ(w32test::window_count(), 0u);
    }
}

// The module shows its own message box when its dialog cannot be made; the
// host then has no pad to play on, says so, and still takes the module's
// half-made dialog down before unloading it.
TEST(HostBadInput, AModuleWithoutItsDialogEndsTheRunCleanly) {
    hosttest::TempFolder folder;
    w32test::reset();
    w32test::fail_window_creation(1);  // the host window is made; the dialog is not
    const hostrun::Run run = hostrun::run_host(hostrun::sample_options(folder.file("out")), hostrun::short_script());
    EXPECT_EQ(run.outcome.exit_status, host::kExitModule);
    EXPECT_NE(run.said.find("opened no touch pad"), std::string::npos) << run.said;
    ASSERT_EQ(w32test::message_boxes().size(), 1u);
    EXPECT_EQ(w32test::message_boxes()[0].text, u"Error creating Dialog");
    EXPECT_FALSE(run.outcome.left.any());
    w32test::reset();
}

}  // namespace
