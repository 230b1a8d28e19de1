/*
 * Splits each line of a text file at its tabs and returns, in file order, the records whose first
 * field equals the wanted kind.
 */
#include "support/fixture_records.h"

#include <fstream>
#include <sstream>

namespace testkit {

std::vector<Record> fixture_records(const std::string &path, const std::string &kind) {
    std::vector<Record> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        Record fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) {
            fields.push_back(field);
        }
        // For "a", tab, "b", tab, the loop yields only two fields, and this adds the empty third.
        if (line.size() > 0 && line.back() == '\t') {
            fields.push_back("");  // getline drops a trailing empty field
        }
        if (!fields.empty() && fields.front() == kind) {
            fields.erase(fields.begin());
            records.push_back(fields);
        }
    }
    return records;
}

}  // namespace testkit
