// Files the tools tests read: the images under fixtures/, made by
// fixtures/make_images.py.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace toolstest {

inline std::vector<uint8_t> read_fixture(const std::string &name) {
    std::ifstream in(std::string(TOOLS_FIXTURES_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace toolstest
