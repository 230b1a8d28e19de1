// MemoryStream and WindowStream, and the calls through a stream's table.

#include "loading/stream.h"

#include "loading/stream_internal.h"

#include "engine/bytes.h"
#include "engine/memory.h"

namespace {

MemoryStream *as_memory(Stream *s) {
    return reinterpret_cast<MemoryStream *>(s);
}

WindowStream *as_window(Stream *s) {
    return reinterpret_cast<WindowStream *>(s);
}

// Bytes between the cursor and the end. Positions are kept as distances
// from begin so that no pointer outside [begin, end] is ever formed.
uint32_t remaining(const MemoryStream *m) {
    return static_cast<uint32_t>(m->end - m->cursor);
}

// Consumes n bytes when they are there and answers their address; otherwise
// moves the cursor to the end and answers null.
const uint8_t *take(MemoryStream *m, uint32_t n) {
    if (remaining(m) < n) {
        m->cursor = m->end;
        return nullptr;
    }
    const uint8_t *at = m->cursor;
    m->cursor += n;
    return at;
}

constexpr StreamOps kMemoryOps = {
    memory_stream_read, memory_stream_read_u8, memory_stream_read_u16, memory_stream_read_u32,
    memory_stream_skip, memory_stream_at_end,  memory_stream_seek,     memory_stream_size,
};

constexpr StreamOps kWindowOps = {
    window_stream_read, window_stream_read_u8, window_stream_read_u16, window_stream_read_u32,
    window_stream_skip, window_stream_at_end,  window_stream_seek,     window_stream_size,
};

}  // namespace

// ---- calls through the table ----

void stream_read(Stream *s, void *buffer, uint32_t n) {
    if (s != nullptr && s->ops != nullptr && s->ops->read != nullptr) {
        s->ops->read(s, buffer, n);
    }
}

uint8_t stream_read_u8(Stream *s) {
    return s != nullptr && s->ops != nullptr && s->ops->read_u8 != nullptr ? s->ops->read_u8(s) : 0;
}

uint16_t stream_read_u16(Stream *s) {
    return s != nullptr && s->ops != nullptr && s->ops->read_u16 != nullptr ? s->ops->read_u16(s) : 0;
}

uint32_t stream_read_u32(Stream *s) {
    return s != nullptr && s->ops != nullptr && s->ops->read_u32 != nullptr ? s->ops->read_u32(s) : 0;
}

void stream_skip(Stream *s, uint32_t n) {
    if (s != nullptr && s->ops != nullptr && s->ops->skip != nullptr) {
        s->ops->skip(s, n);
    }
}

int stream_at_end(Stream *s) {
    return s != nullptr && s->ops != nullptr && s->ops->at_end != nullptr ? s->ops->at_end(s) : 1;
}

void stream_seek(Stream *s, int32_t offset, uint16_t origin) {
    if (s != nullptr && s->ops != nullptr && s->ops->seek != nullptr) {
        s->ops->seek(s, offset, origin);
    }
}

uint32_t stream_size(Stream *s) {
    return s != nullptr && s->ops != nullptr && s->ops->size != nullptr ? s->ops->size(s) : 0;
}

// ---- MemoryStream ----

MemoryStream *memory_stream_init(MemoryStream *stream, const void *data, uint32_t length) {
    if (stream == nullptr) {
        return nullptr;
    }
    stream->table = kMemoryOps;
    stream->ops = &stream->table;
    stream->begin = static_cast<const uint8_t *>(data);
    stream->cursor = stream->begin;
    // A null block is an empty stream; pointer arithmetic on null is not.
    stream->end = data != nullptr ? stream->begin + length : stream->begin;
    return stream;
}

void memory_stream_read(Stream *s, void *buffer, uint32_t n) {
    MemoryStream *m = as_memory(s);
    if (m->cursor == m->end) {
        return;
    }
    const uint8_t *from = take(m, n);
    if (from != nullptr && n != 0) {
        mem_copy(buffer, from, n);
    }
}

uint8_t memory_stream_read_u8(Stream *s) {
    const uint8_t *p = take(as_memory(s), 1);
    return p != nullptr ? p[0] : 0;
}

uint16_t memory_stream_read_u16(Stream *s) {
    const uint8_t *p = take(as_memory(s), 2);
    return p != nullptr ? rt::load_le16(p) : 0;
}

uint32_t memory_stream_read_u32(Stream *s) {
    const uint8_t *p = take(as_memory(s), 4);
    return p != nullptr ? rt::load_le32(p) : 0;
}

void memory_stream_skip(Stream *s, uint32_t n) {
    take(as_memory(s), n);
}

int memory_stream_at_end(Stream *s) {
    MemoryStream *m = as_memory(s);
    return m->cursor == m->end ? 1 : 0;
}

void memory_stream_seek(Stream *s, int32_t offset, uint16_t origin) {
    MemoryStream *m = as_memory(s);
    int64_t size = m->end - m->begin;
    int64_t base = origin == STREAM_FROM_CURRENT ? m->cursor - m->begin : origin == STREAM_FROM_BEGIN ? 0 : size;
    int64_t target = base + offset;
    if (target < 0) {
        target = 0;
    } else if (target > size) {
        target = size;
    }
    m->cursor = m->begin + target;
}

uint32_t memory_stream_size(Stream *s) {
    MemoryStream *m = as_memory(s);
    return static_cast<uint32_t>(m->end - m->begin);
}

// ---- WindowStream ----

WindowStream *window_stream_init(WindowStream *stream, Stream *parent, uint32_t offset, uint32_t length) {
    if (stream == nullptr) {
        return nullptr;
    }
    stream->table = kWindowOps;
    stream->ops = &stream->table;
    stream->parent = parent;
    stream->offset = offset;
    stream->length = length;
    return stream;
}

void window_stream_read(Stream *s, void *buffer, uint32_t n) {
    stream_read(as_window(s)->parent, buffer, n);
}

uint8_t window_stream_read_u8(Stream *s) {
    return stream_read_u8(as_window(s)->parent);
}

uint16_t window_stream_read_u16(Stream *s) {
    return stream_read_u16(as_window(s)->parent);
}

uint32_t window_stream_read_u32(Stream *s) {
    return stream_read_u32(as_window(s)->parent);
}

void window_stream_skip(Stream *s, uint32_t n) {
    stream_skip(as_window(s)->parent, n);
}

int window_stream_at_end(Stream *s) {
    return stream_at_end(as_window(s)->parent);
}

void window_stream_seek(Stream *s, int32_t offset, uint16_t origin) {
    WindowStream *w = as_window(s);
    if (origin == STREAM_FROM_CURRENT) {
        stream_seek(w->parent, offset, STREAM_FROM_CURRENT);
        return;
    }
    // The parent position is computed wide; a target beyond the parent's
    // 32-bit signed reach is pinned to that reach, and the parent clamps it
    // further to its own bounds.
    int64_t base = origin == STREAM_FROM_BEGIN ? int64_t{w->offset} : int64_t{w->offset} + w->length;
    int64_t target = base + offset;
    if (target > INT32_MAX) {
        target = INT32_MAX;
    } else if (target < INT32_MIN) {
        target = INT32_MIN;
    }
    stream_seek(w->parent, static_cast<int32_t>(target), STREAM_FROM_BEGIN);
}

uint32_t window_stream_size(Stream *s) {
    return as_window(s)->length;
}

// ---- in-place access to the runtime's own streams ----

namespace rt {

const uint8_t *stream_bytes(Stream *s, uint32_t position, uint32_t length) {
    // A window inside a window inside ... is followed a few levels at most;
    // the runtime itself never nests deeper than one.
    for (int depth = 0; s != nullptr && depth < 4; ++depth) {
        if (s->ops == &as_memory(s)->table && s->ops->read == memory_stream_read) {
            MemoryStream *m = as_memory(s);
            if (uint64_t{position} + length > static_cast<uint64_t>(m->end - m->begin)) {
                return nullptr;
            }
            return m->begin + position;
        }
        if (s->ops == &as_window(s)->table && s->ops->read == window_stream_read) {
            WindowStream *w = as_window(s);
            if (uint64_t{position} + length > w->length || uint64_t{w->offset} + position > UINT32_MAX) {
                return nullptr;
            }
            position += w->offset;
            s = w->parent;
            continue;
        }
        return nullptr;
    }
    return nullptr;
}

}  // namespace rt
