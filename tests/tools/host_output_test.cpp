// What a run does to its output folder: nothing when it cannot start, and
// when it can, it first removes what an earlier run of the host wrote there
// (by the names the host gives its files) and nothing else. And a package
// given as a folder of its entries plays as its ZIP file does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host_run_fixture.h"
#include "loading/package_reader.h"
#include "support/temp_folder.h"
#include "support/tracking_allocator.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path &path) {
    // Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry of a folder: a file by its bytes, a folder as "<folder>".
std::map<std::string, std::string> contents(const std::string &folder) {
    // Keyed by name, so two folders compare equal whatever order the iterator visits them in.
    // Sub-folders are not entered; only their presence shows.
    std::map<std::string, std::string> found;
    for (const fs::directory_entry &e : fs::directory_iterator(folder)) {
        found[e.path().filename().string()] = e.is_directory() ? "<folder>" : read_text(e.path());
    }
    return found;
}

// A good run fills the folder first, then each failing run is aimed once at that folder and once
// at a path that does not exist. The first must keep every byte, the second must not come into
// being.
TEST(HostOutput, ARunThatCannotStartLeavesTheFolderAsItWas) {
    hosttest::TempFolder folder;
    const std::string out = folder.file("out");
    const hostrun::Run good = hostrun::run_host(hostrun::sample_options(out), hostrun::short_script());
    ASSERT_EQ(good.outcome.exit_status, 0) << good.said;
    const std::map<std::string, std::string> before = contents(out);
    // Without these two files the later comparison could pass on a folder that had nothing to
    // lose.
    ASSERT_EQ(before.count("ticks.log"), 1u);
    ASSERT_EQ(before.count("contact-sheet.png"), 1u);

    const struct {
        const char *what;
        std::function<void(host::HostOptions *)> change;
        int status;
    } cases[] = {
        {"missing package", [&](host::HostOptions *o) { o->package = folder.file("none.zip"); }, host::kExitPackage},
        {"missing module", [&](host::HostOptions *o) { o->module = folder.file("none.so"); }, host::kExitModule},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &target : {out, folder.file("not-made")}) {
            host::HostOptions options = hostrun::sample_options(target);
            // Applied after the sample options are filled in, so each case differs from a working
            // run in one option only.
            c.change(&options);
            const hostrun::Run run = hostrun::run_host(options, hostrun::short_script());
            EXPECT_EQ(run.outcome.exit_status, c.status) << run.said;
            EXPECT_TRUE(run.outcome.log_path.empty());
            EXPECT_TRUE(run.outcome.sheet_path.empty());
        }
        EXPECT_EQ(contents(out), before);
        EXPECT_FALSE(fs::exists(folder.file("not-made"))) << "a folder was made for a run that did not start";
    }
}

// Plants files under names the host would use and under near misses, runs once, then compares the
// whole folder with a map of what may be there.
TEST(HostOutput, ARunRemovesWhatAnEarlierRunWroteAndNothingElse) {
    hosttest::TempFolder folder;
    const std::string out = folder.file("out");
    // A folder with a frame's name must survive, as only files count as earlier output. The call
    // also makes the output folder itself, which the writes below need.
    fs::create_directories(out + "/frame-000009.png");
    // Frame numbers of one, six and seven digits: all of them must go, not just those of the usual
    // width.
    const std::vector<std::string> earlier = {"frame-000500.png", "frame-7.png", "frame-1234567.png",
                                              "contact-sheet.png", "ticks.log"};
    // Each misses a host name in one way: another name altogether, letters or nothing for the
    // number, a further suffix, or a capital letter.
    const std::vector<std::string> others = {"notes.txt",  "frame-abc.png",    "frame-000001.png.bak",
                                             "frame-.png", "Frame-000002.png", "ticks.log.old"};
    for (const std::string &name : earlier) {
        std::ofstream(out + "/" + name) << "earlier run";
    }
    for (const std::string &name : others) {
        std::ofstream(out + "/" + name) << "kept";
    }
    // A link of a frame's name goes, what it points to stays.
    std::ofstream(folder.file("elsewhere.png")) << "not the host's";
    // The link is left out of the expected map, so one that survived would show up there as an
    // extra entry.
    fs::create_symlink(folder.file("elsewhere.png"), out + "/frame-000600.png");

    host::HostOptions options = hostrun::sample_options(out);
    // With no sheet made by this run, the planted contact-sheet.png can only be absent because it
    // was removed, not because it was overwritten.
    options.sheet_frames = 0;
    const hostrun::Run run = hostrun::run_host(options, hostrun::short_script());
    ASSERT_EQ(run.outcome.exit_status, 0) << run.said;

    std::map<std::string, std::string> expected;
    for (const std::string &name : others) {
        expected[name] = "kept";
    }
    expected["frame-000009.png"] = "<folder>";
    const std::map<std::string, std::string> after = contents(out);
    // The run's own frames are taken into the expected map with whatever bytes they hold. With 3
    // ticks that covers ticks 0 to 2, so a planted frame of a higher number is still reported if
    // it stayed.
    for (uint32_t tick = 0; tick < run.outcome.ticks; ++tick) {
        const std::string name = hostrun::frame_name(tick);
        ASSERT_EQ(after.count(name), 1u) << name;
        expected[name] = after.at(name);
    }
    ASSERT_EQ(after.count("ticks.log"), 1u);
    // A result of 0 from rfind started at 0 means the text begins with this prefix, so the log is
    // a new one and not the planted "earlier run".
    EXPECT_EQ(after.at("ticks.log").rfind("# tick ", 0), 0u);
    expected["ticks.log"] = after.at("ticks.log");
    // Comparing whole maps catches both a kept file that vanished and an old one that stayed.
    EXPECT_EQ(after, expected);
    EXPECT_EQ(read_text(folder.file("elsewhere.png")), "not the host's");
}

// The sample's ZIP file unpacked into a folder through the runtime's own
// package reader.
void unpack_sample(const testkit::TempFolder &into) {
    std::ifstream in(SAMPLE_PACKAGE_PATH, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(zip.empty());
    // Declared before the reader is opened and destroyed at the end of the function, so a block
    // left by the reader or by an entry's data fails the test.
    testkit::TrackingAllocator allocator;
    PackageReader *reader = package_open_buffer(allocator, zip.data(), static_cast<uint32_t>(zip.size()));
    ASSERT_NE(reader, nullptr);
    uint32_t count = 0;
    ASSERT_EQ(package_entry_count(reader, &count), PKG_OK);
    ASSERT_GT(count, 1u);
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = nullptr;
        uint8_t *data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(package_entry_name(reader, i, &name), PKG_OK);
        ASSERT_EQ(package_read_index(reader, i, &data, &length), PKG_OK);
        // The bytes are copied out before the block goes back to the allocator it came from. An
        // entry name with a folder in it gets that folder made by write.
        into.write(name, testkit::Bytes(data, data + length));
        allocator.get()->ops->free(allocator.get(), data);
    }
    package_close(reader);
}

TEST(HostOutput, AFolderPackagePlaysAsItsZipFileDoes) {
    testkit::TempFolder package;
    unpack_sample(package);
    // A failed ASSERT in the helper returns from the helper alone, so the test has to stop itself
    // here before it plays a half-unpacked package.
    if (HasFatalFailure()) {
        return;
    }
    hosttest::TempFolder folder;
    const std::string from_zip = folder.file("zip");
    const hostrun::Run zip = hostrun::run_host(hostrun::sample_options(from_zip), hostrun::short_script());
    ASSERT_EQ(zip.outcome.exit_status, 0) << zip.said;
    // With a trailing separator too, as a shell's completion gives it.
    for (const std::string &path : {package.path().string(), package.path().string() + "/"}) {
        SCOPED_TRACE(path);
        host::HostOptions options = hostrun::sample_options(folder.file("folder"));
        options.package = path;
        // Both passes write to the same output folder, so the second also has to clear away the
        // first one's files for the comparison to hold.
        const hostrun::Run run = hostrun::run_host(options, hostrun::short_script());
        ASSERT_EQ(run.outcome.exit_status, 0) << run.said;
        EXPECT_FALSE(run.outcome.left.any());
        // Names and bytes must both match, so nothing the run writes may depend on the form or
        // path of the package.
        EXPECT_EQ(contents(folder.file("folder")), contents(from_zip));
    }

    // A folder without the package's content stream is no package.
    host::HostOptions options = hostrun::sample_options(folder.file("none"));
    // This folder exists and already holds the outputs of the runs above, so the refusal is about
    // what it lacks and not about a missing path.
    options.package = folder.path();
    const hostrun::Run run = hostrun::run_host(options, hostrun::short_script());
    EXPECT_EQ(run.outcome.exit_status, host::kExitPackage);
    EXPECT_NE(run.said.find("cannot load the package " + folder.path() + ": the folder holds no readable SERIDATA.KRL"),
              std::string::npos)
        << run.said;
}

}  // namespace
