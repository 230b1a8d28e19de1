// Reading and writing byte-packed data. Package, content and blob formats are
// little-endian and are read byte by byte, never through a struct cast; the
// lazy resource key is the one value stored high byte first. Internal to the
// runtime.
#ifndef RT_ENGINE_BYTES_H
#define RT_ENGINE_BYTES_H

#include <stdint.h>

namespace rt {

inline uint16_t load_le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t load_le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t load_le32_signed(const uint8_t *p) {
    return static_cast<int32_t>(load_le32(p));
}

inline void store_le16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void store_le32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint16_t load_be16(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline void store_be16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Cursor forms for the blob codecs (element attributes, part specs, the
// frame handler's readers): a put writes the low bits of a 32-bit value, cut
// to the field's width, and answers the position after it, so a blob is
// written field after field; they read back with the loads above and
// get_i16_le, and the caller widens the value as the field's type says.

inline uint8_t *put_u16_le(uint8_t *p, uint32_t v) {
    store_le16(p, static_cast<uint16_t>(v));
    return p + 2;
}

inline uint8_t *put_u32_le(uint8_t *p, uint32_t v) {
    store_le32(p, v);
    return p + 4;
}

inline int16_t get_i16_le(const uint8_t *p) {
    return static_cast<int16_t>(load_le16(p));
}

}  // namespace rt

#endif
