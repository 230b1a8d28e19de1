// The host's hold on the touch-pad module: the file it is given is the file
// it loads.
#include "host/extension_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_files.h"
#include "win32/testing.h"

namespace {

// A module named without a folder is the file of that name in the working
// directory, like any other path on the command line, and not a library
// looked up on the dynamic linker's search path.
TEST(ExtensionModule, ANameWithoutAFolderIsTheFileInTheWorkingDirectory) {
    hosttest::TempFolder folder;
    std::filesystem::copy_file(RT_EXT_MODULE_PATH, folder.file("pad_module.so"));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    host::ExtensionModule module;
    std::string error;
    const bool loaded = module.load("pad_module.so", &error);
    std::filesystem::current_path(before);
    EXPECT_TRUE(loaded) << error;
    EXPECT_EQ(module.model_name(), "Ravlet");
    module.unload();
    EXPECT_EQ(w32test::window_count(), 0u);
}

}  // namespace
