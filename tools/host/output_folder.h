// The folder the command line names for a run's frames, contact sheet and
// log: made with any missing parents; files already in it stay.
#ifndef HOST_OUTPUT_FOLDER_H
#define HOST_OUTPUT_FOLDER_H

#include <string>

namespace host {

// True when `path` is a folder afterwards; false with a reason when it names
// something else or cannot be made.
bool make_output_folder(const std::string &path, std::string *error);

}  // namespace host

#endif
