/*
 * Creates a folder with its missing parents, then judges success by what stands at the path.
 */
#include "host/output_folder.h"

#include <filesystem>
#include <system_error>

namespace host {

bool make_output_folder(const std::string &path, std::string *error) {
    if (path.empty()) {
        *error = "no output folder named";
        return false;
    }
    std::error_code failure;
    std::filesystem::create_directories(path, failure);
    // The folder's presence decides, not the error code; the code only supplies the reason.
    if (std::filesystem::is_directory(path)) {
        return true;
    }
    *error = "cannot make the output folder " + path + ": " +
             (failure ? failure.message() : std::string("something else has that name"));
    return false;
}

}  // namespace host
