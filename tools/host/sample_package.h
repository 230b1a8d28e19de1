// Writes the host's sample package (sample_layout.h) as a ZIP package: the
// content stream "SERIDATA.KRL" first, then the pictures it names.
#ifndef HOST_SAMPLE_PACKAGE_H
#define HOST_SAMPLE_PACKAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace host::sample {

using Bytes = std::vector<uint8_t>;

// Reads the files of pictures() from a folder, in that order; false with
// the reason in *error when one cannot be read or is empty.
bool read_pictures(const std::string &folder, std::vector<Bytes> *files, std::string *error);

// The package, from the picture files in pictures() order.
Bytes build_package(const std::vector<Bytes> &files);

}  // namespace host::sample

#endif  // HOST_SAMPLE_PACKAGE_H
