/*
 * Prepares the folder a run writes into: one function makes it, the other clears an earlier run's
 * files out of it. The second needs a folder that exists, and both report failure by returning
 * false with a reason.
 */
#include "host/output_folder.h"

#include <filesystem>
#include <system_error>

#include "host/contact_sheet.h"
#include "host/frame_writer.h"
#include "host/tick_log.h"

namespace host {

bool make_output_folder(const std::string &path, std::string *error) {
    if (path.empty()) {
        *error = "no output folder named";
        return false;
    }
    std::error_code failure;
    std::filesystem::create_directories(path, failure);
    // The result is judged by what is there now, so an existing folder succeeds; failure only
    // supplies the wording.
    if (std::filesystem::is_directory(path)) {
        return true;
    }
    *error = "cannot make the output folder " + path + ": " +
             (failure ? failure.message() : std::string("something else has that name"));
    return false;
}

bool remove_earlier_output(const std::string &folder, std::string *error) {
    std::error_code failure;
    std::filesystem::directory_iterator entries(folder, failure);
    // Opening, stepping and removing share one error code, so trouble in any of them ends the loop
    // and is reported below.
    for (; !failure && entries != std::filesystem::directory_iterator(); entries.increment(failure)) {
        const std::string name = entries->path().filename().string();
        if (!is_frame_name(name) && name != kContactSheetName && name != kTickLogName) {
            continue;
        }
        // symlink_status: a link of such a name is removed, not followed.
        if (std::filesystem::is_directory(entries->symlink_status())) {
            continue;
        }
        if (!std::filesystem::remove(entries->path(), failure)) {
            break;
        }
    }
    if (failure) {
        *error = "cannot remove the earlier run's files from " + folder + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace host
