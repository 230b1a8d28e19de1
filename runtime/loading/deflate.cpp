// The deflate glue: how zlib is driven for package entries.
//
// Raw deflate only (window bits -15: no zlib or gzip wrapper, 32 KB window).
// One z_stream per call on the call's own frame; zlib allocates through the
// Allocator passed in, which for ZIP extractions is the reader's cache
// allocator, so repeated extractions reuse zlib's state and window.

#include "loading/deflate.h"

#include <zlib.h>

#include "engine/heap.h"
#include "engine/memory.h"

namespace {

// The version handed to inflateInit2_: zlib checks only that the major
// version matches the one it was built as.
constexpr const char kZlibVersion[] = "1.2.3";
constexpr int kRawDeflateWindowBits = -15;

// Where the compressed bytes come from, and where the output goes.
struct Job {
    Allocator *allocator;
    bool from_stream;  // input read from `stream` in chunks, else `input` at once
    Stream *stream;
    const uint8_t *input;
    uint32_t input_length;
    uint8_t *output;         // null in CRC mode
    uint32_t output_length;  // the expected length in CRC mode
    uint32_t *crc;           // non-null: fold the output into a CRC instead of keeping it
};

int run(const Job &job) {
    const bool crc_mode = job.crc != nullptr;
    uint8_t scratch[INFLATE_SCRATCH_SIZE];
    uint8_t no_room = 0;  // zlib wants an output address even when there is no room

    // The chunk is cleared when obtained: should a caller's stream fail to
    // deliver a read, zlib sees stale compressed bytes, never stale memory.
    uint8_t *chunk = nullptr;
    if (job.from_stream) {
        chunk = static_cast<uint8_t *>(rt::heap_alloc(job.allocator, INFLATE_CHUNK_SIZE));
        if (chunk == nullptr) {
            return INFLATE_NO_MEMORY;
        }
        mem_fill(chunk, 0, INFLATE_CHUNK_SIZE);
    }

    z_stream z;
    mem_fill(&z, 0, sizeof z);
    z.zalloc = zlib_alloc;
    z.zfree = zlib_free;
    z.opaque = job.allocator;
    uint32_t fed = 0;
    if (!job.from_stream) {
        z.next_in = const_cast<Bytef *>(job.input);
        z.avail_in = job.input_length;
        fed = job.input_length;
    }
    if (crc_mode) {
        z.next_out = scratch;
        z.avail_out = INFLATE_SCRATCH_SIZE;
    } else if (job.output != nullptr) {
        z.next_out = job.output;
        z.avail_out = job.output_length;
    } else {
        z.next_out = &no_room;
        z.avail_out = 0;
    }

    int result = inflateInit2_(&z, kRawDeflateWindowBits, kZlibVersion, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK) {
        rt::heap_free(job.allocator, chunk);
        return zlib_status(result);
    }

    uint32_t crc = 0;
    for (;;) {
        const bool input_left = z.total_in < job.input_length;
        const bool scratch_full = crc_mode && z.avail_out == 0;
        if (!input_left && !(scratch_full && z.total_out < job.output_length)) {
            break;
        }
        if (scratch_full) {
            crc = crc32_update(crc, scratch, INFLATE_SCRATCH_SIZE);
            z.next_out = scratch;
            z.avail_out = INFLATE_SCRATCH_SIZE;
        }
        if (job.from_stream && z.avail_in == 0 && fed < job.input_length) {
            // Bytes are still owed but the stream has none: its size lied.
            if (stream_at_end(job.stream)) {
                result = Z_DATA_ERROR;
                break;
            }
            uint32_t rest = job.input_length - fed;
            uint32_t n = rest > INFLATE_CHUNK_SIZE ? INFLATE_CHUNK_SIZE : rest;
            stream_read(job.stream, chunk, n);
            z.next_in = chunk;
            z.avail_in = n;
            fed += n;
        }
        result = inflate(&z, Z_SYNC_FLUSH);
        if (result != Z_OK) {
            break;
        }
    }
    rt::heap_free(job.allocator, chunk);

    if (result != Z_OK && result != Z_STREAM_END) {
        inflateEnd(&z);
        return zlib_status(result);
    }
    if (z.total_out != job.output_length) {
        inflateEnd(&z);
        return INFLATE_BAD_DATA;
    }
    if (crc_mode) {
        crc = crc32_update(crc, scratch, INFLATE_SCRATCH_SIZE - z.avail_out);
    }
    result = inflateEnd(&z);
    if (result != Z_OK) {
        return zlib_status(result);
    }
    if (crc_mode) {
        *job.crc = crc;
    }
    return INFLATE_OK;
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const void *data, uint32_t length) {
    // zlib answers 0 for a null buffer whatever the running value; an empty
    // update must leave the value alone.
    if (length == 0) {
        return crc;
    }
    return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef *>(data), length));
}

uint32_t crc32_buffer(const void *data, uint32_t length) {
    return crc32_update(0, data, length);
}

void *zlib_alloc(void *opaque, unsigned items, unsigned size) {
    return rt::heap_alloc_array(static_cast<Allocator *>(opaque), items, size);
}

void zlib_free(void *opaque, void *block) {
    rt::heap_free(static_cast<Allocator *>(opaque), block);
}

int zlib_status(int result) {
    switch (result) {
        case Z_OK:
            return INFLATE_OK;
        case Z_VERSION_ERROR:
            return INFLATE_BAD_VERSION;
        case Z_MEM_ERROR:
            return INFLATE_NO_MEMORY;
        case Z_DATA_ERROR:
            return INFLATE_BAD_DATA;
        default:
            return INFLATE_FAILED;
    }
}

int inflate_buffer(Allocator *allocator, const void *input, uint32_t input_length, void *output,
                   uint32_t output_length) {
    return run({allocator, false, nullptr, static_cast<const uint8_t *>(input), input_length,
                static_cast<uint8_t *>(output), output_length, nullptr});
}

int inflate_stream(Allocator *allocator, Stream *stream, uint32_t input_length, void *output, uint32_t output_length) {
    return run(
        {allocator, true, stream, nullptr, input_length, static_cast<uint8_t *>(output), output_length, nullptr});
}

int inflate_buffer_crc(Allocator *allocator, const void *input, uint32_t input_length, uint32_t expected_length,
                       uint32_t *crc) {
    if (crc == nullptr) {
        return INFLATE_FAILED;
    }
    return run(
        {allocator, false, nullptr, static_cast<const uint8_t *>(input), input_length, nullptr, expected_length, crc});
}

int inflate_stream_crc(Allocator *allocator, Stream *stream, uint32_t input_length, uint32_t expected_length,
                       uint32_t *crc) {
    if (crc == nullptr) {
        return INFLATE_FAILED;
    }
    return run({allocator, true, stream, nullptr, input_length, nullptr, expected_length, crc});
}
