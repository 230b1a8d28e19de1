// The one name hash of the runtime, shared by the ZIP directory and the
// name index. Internal to the runtime.
#ifndef RT_LOADING_NAME_HASH_H
#define RT_LOADING_NAME_HASH_H

#include <stddef.h>
#include <stdint.h>

namespace rt {

// h = h * 65599 + byte over the bytes from the last to the first; 0 for
// no bytes.
inline uint32_t name_hash_bytes(const uint8_t *bytes, size_t length) {
    uint32_t h = 0;
    for (size_t i = length; i > 0; --i) {
        h = h * 65599u + bytes[i - 1];
    }
    return h;
}

}  // namespace rt

#endif
