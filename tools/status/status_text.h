// Runtime and package statuses by name, for whatever prints them: the host
// program's messages and the test kit's failure output.
//
// A runtime status is an OR of bits, and an operation that runs several
// steps ORs their statuses, so a value equal to one of the composite codes
// may as well be two failures that met: status_parts names the bits, and
// only a caller that knows it holds a single code asks status_code_name.
#pragma once

#include <string>

namespace rtstatus {

// "STATUS_OK" for 0; otherwise the named bits in value order joined by
// " | ", and the bits without a name as one hex word: "STATUS_BAD_DATA |
// STATUS_MISSING", "STATUS_RANGE | 0x0040".
std::string status_parts(unsigned status);

// The composite code equal to the status ("STATUS_ABORTED" for 0x0030), or
// null when it is none.
const char *status_code_name(unsigned status);

// "PKG_NOT_FOUND" for 6; null for a value that is no package status.
const char *package_code_name(int status);

}  // namespace rtstatus
