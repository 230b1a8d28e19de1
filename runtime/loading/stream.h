/* Input streams: every package is read through one small interface.
 *
 * A stream is any record whose first field points to a StreamOps table; each
 * operation takes the record first. The table's order is binding, also for
 * streams that an embedding application makes itself: it places
 * `const StreamOps *ops` first in its own record and passes that record as a
 * Stream. The runtime calls a stream only through its table.
 *
 * Streams report no failures. A read or skip that would pass the end leaves
 * the cursor at the end: stream_read then leaves the buffer untouched and the
 * value reads answer 0. Callers that must know check extents against
 * stream_size first or test stream_at_end after the read.
 *
 * Positions are reached through a 32-bit signed displacement, so a stream
 * larger than 0x7FFFFFFF bytes cannot be addressed to its end; the package
 * readers refuse such streams. */
#ifndef RT_LOADING_STREAM_H
#define RT_LOADING_STREAM_H

#include "engine/api.h"
#include "engine/layout.h"

RT_BEGIN_DECLS

typedef struct StreamOps StreamOps;

typedef struct Stream {
    const StreamOps *ops;
} Stream;

/* Seek origins. A MemoryStream treats every origin other than 0 and 1 as
 * STREAM_FROM_END. */
enum { STREAM_FROM_CURRENT = 0, STREAM_FROM_BEGIN = 1, STREAM_FROM_END = 2 };

struct StreamOps {
    void (*read)(Stream *s, void *buffer, uint32_t n);        /* slot 0: all or nothing */
    uint8_t (*read_u8)(Stream *s);                            /* slot 1 */
    uint16_t (*read_u16)(Stream *s);                          /* slot 2: little-endian */
    uint32_t (*read_u32)(Stream *s);                          /* slot 3: little-endian */
    void (*skip)(Stream *s, uint32_t n);                      /* slot 4 */
    int (*at_end)(Stream *s);                                 /* slot 5: 1 at the end, else 0 */
    void (*seek)(Stream *s, int32_t offset, uint16_t origin); /* slot 6 */
    uint32_t (*size)(Stream *s);                              /* slot 7: size in bytes */
};

RT_LAYOUT_SIZE(StreamOps, 32);
RT_LAYOUT_OFFSET(StreamOps, read, 0);
RT_LAYOUT_OFFSET(StreamOps, read_u8, 4);
RT_LAYOUT_OFFSET(StreamOps, read_u16, 8);
RT_LAYOUT_OFFSET(StreamOps, read_u32, 12);
RT_LAYOUT_OFFSET(StreamOps, skip, 16);
RT_LAYOUT_OFFSET(StreamOps, at_end, 20);
RT_LAYOUT_OFFSET(StreamOps, seek, 24);
RT_LAYOUT_OFFSET(StreamOps, size, 28);

/* Calls through a stream's table. A null stream, table or slot does nothing
 * and answers 0, except stream_at_end, which answers 1 so that no loop waits
 * on a stream that cannot move. */
RT_API void stream_read(Stream *s, void *buffer, uint32_t n);
RT_API uint8_t stream_read_u8(Stream *s);
RT_API uint16_t stream_read_u16(Stream *s);
RT_API uint32_t stream_read_u32(Stream *s);
RT_API void stream_skip(Stream *s, uint32_t n);
RT_API int stream_at_end(Stream *s);
RT_API void stream_seek(Stream *s, int32_t offset, uint16_t origin);
RT_API uint32_t stream_size(Stream *s);

/* A block of memory that somebody else owns, read in place. `ops` points at
 * the record's own `table`, so the record must not be copied: a copy would
 * still point at the original's table. begin <= cursor <= end always. */
typedef struct MemoryStream {
    const StreamOps *ops;
    StreamOps table;
    const uint8_t *begin;
    const uint8_t *cursor;
    const uint8_t *end;
} MemoryStream;

/* Fills the table, points ops at it and covers [data, data + length);
 * returns the stream. Allocates nothing. */
RT_API MemoryStream *memory_stream_init(MemoryStream *stream, const void *data, uint32_t length);

RT_API void memory_stream_read(Stream *s, void *buffer, uint32_t n);
RT_API uint8_t memory_stream_read_u8(Stream *s);
RT_API uint16_t memory_stream_read_u16(Stream *s);
RT_API uint32_t memory_stream_read_u32(Stream *s);
RT_API void memory_stream_skip(Stream *s, uint32_t n);
RT_API int memory_stream_at_end(Stream *s);
RT_API void memory_stream_seek(Stream *s, int32_t offset, uint16_t origin);
RT_API uint32_t memory_stream_size(Stream *s);

/* The byte range [offset, offset + length) of a parent stream, presented as
 * a stream of its own. It has no cursor: reads, skips and the end test are
 * the parent's, unclipped; only seeks and the size are the window's. Not to
 * be copied, like MemoryStream. */
typedef struct WindowStream {
    const StreamOps *ops;
    StreamOps table;
    Stream *parent; /* not owned */
    uint32_t offset;
    uint32_t length;
} WindowStream;

/* Fills the table and points ops at it, over the given range of parent.
 * The package reader of the wrapped kind fills its window this way. */
RT_API WindowStream *window_stream_init(WindowStream *stream, Stream *parent, uint32_t offset, uint32_t length);

RT_API void window_stream_read(Stream *s, void *buffer, uint32_t n);
RT_API uint8_t window_stream_read_u8(Stream *s);
RT_API uint16_t window_stream_read_u16(Stream *s);
RT_API uint32_t window_stream_read_u32(Stream *s);
RT_API void window_stream_skip(Stream *s, uint32_t n);
RT_API int window_stream_at_end(Stream *s);
RT_API void window_stream_seek(Stream *s, int32_t offset, uint16_t origin);
RT_API uint32_t window_stream_size(Stream *s);

RT_END_DECLS

#endif
