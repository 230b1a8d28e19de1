// Reads a fuzz input as a sequence of small fields. Past the end every
// field reads as 0, so any input, however short, describes something;
// formats give 0 the plainest meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

class Input {
public:
    Input(const uint8_t *bytes, size_t size) : at_(bytes), left_(size) {}

    bool empty() const { return left_ == 0; }
    size_t left() const { return left_; }

    uint8_t u8() {
        if (left_ == 0) {
            return 0;
        }
        --left_;
        return *at_++;
    }
    // Little-endian; each byte read in its own statement, since the order
    // in which operands are evaluated is the compiler's.
    uint16_t u16() {
        const uint32_t low = u8();
        return static_cast<uint16_t>(low | u8() << 8);
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | uint32_t{u16()} << 16;
    }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    // 0 .. n - 1, for n from 1 to 256.
    uint32_t below(uint32_t n) { return u8() % n; }
    // A value of a short list, by the next byte.
    template <class T, size_t N>
    T pick(const T (&choices)[N]) {
        return choices[below(N)];
    }
    // A length byte (taken modulo most + 1), then that many bytes.
    std::vector<uint8_t> bytes(uint32_t most) {
        const uint32_t n = below(most + 1);
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n && left_ > 0; ++i) {
            out.push_back(u8());
        }
        return out;
    }
    std::string text(uint32_t most) {
        const std::vector<uint8_t> b = bytes(most);
        return std::string(b.begin(), b.end());
    }

private:
    const uint8_t *at_;
    size_t left_;
};

}  // namespace fuzz
