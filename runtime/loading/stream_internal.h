// What the runtime may know of the streams it made itself. Not public.
#ifndef RT_LOADING_STREAM_INTERNAL_H
#define RT_LOADING_STREAM_INTERNAL_H

#include "loading/stream.h"

namespace rt {

// The address of the bytes [position, position + length) of s when s is a
// MemoryStream, or a WindowStream over one, and the range lies within it;
// null for any other stream, which is then read through its table. A record
// is taken for one of ours only when its table is its own and holds our
// operations, so a caller's stream is never looked into.
const uint8_t *stream_bytes(Stream *s, uint32_t position, uint32_t length);

}  // namespace rt

#endif
