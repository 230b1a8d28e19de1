// The folder the command line names for a run's frames, contact sheet and
// log: made with any missing parents. A run first removes what an earlier
// run of the host wrote there (its frames, contact sheet and log, by their
// names), so that the folder holds one run only; every other file stays.
#ifndef HOST_OUTPUT_FOLDER_H
#define HOST_OUTPUT_FOLDER_H

#include <string>

namespace host {

// True when `path` is a folder afterwards; false with a reason when it names
// something else or cannot be made.
bool make_output_folder(const std::string &path, std::string *error);

// Removes the files named as the host names its output (frame-N.png, the
// contact sheet, the tick log) from `folder`; folders of those names stay.
// False with a reason when one cannot be removed.
bool remove_earlier_output(const std::string &folder, std::string *error);

}  // namespace host

#endif
