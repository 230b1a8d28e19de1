// Little-endian byte output for the test kit's writers of files and blobs.
#pragma once

#include <cstdint>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(Bytes &out, uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

}  // namespace testkit
