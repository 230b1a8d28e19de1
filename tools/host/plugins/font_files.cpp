#include "plugins/font_files.h"

#include <sys/stat.h>

#include <cstdlib>

namespace host {

namespace {

constexpr const char *kDefaultDataDirs = "/usr/local/share:/usr/share";
constexpr const char *kFontFolder = "/fonts/truetype/dejavu/";

bool is_regular_file(const std::string &path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first folder of a colon-separated list that holds the file.
std::string find_in(const std::string &list, const std::string &file_name) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string dir = list.substr(start, end - start);
        // Relative entries are ignored, as the base-directory rules say.
        if (!dir.empty() && dir[0] == '/') {
            std::string path = dir + kFontFolder + file_name;
            if (is_regular_file(path)) {
                return path;
            }
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

std::string find_font_file(const std::string &file_name) {
    if (file_name.empty() || file_name.find('/') != std::string::npos) {
        return {};
    }
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    std::string path = dirs != nullptr ? find_in(dirs, file_name) : std::string();
    // A desktop's own list may leave out the system folders.
    return path.empty() ? find_in(kDefaultDataDirs, file_name) : path;
}

FontFaces find_default_faces() {
    return FontFaces{find_font_file("DejaVuSans.ttf"), find_font_file("DejaVuSans-Bold.ttf")};
}

}  // namespace host
