// Reading line-based fixtures: one record per line, fields separated by
// tabs, the first field naming the record's kind.
#pragma once

#include <string>
#include <vector>

namespace testkit {

using Record = std::vector<std::string>;

// The records of one kind in a fixture file, the kind field dropped. A file
// that cannot be read gives no records (the caller checks the count).
std::vector<Record> fixture_records(const std::string &path, const std::string &kind);

}  // namespace testkit
