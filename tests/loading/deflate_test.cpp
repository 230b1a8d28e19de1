// The deflate glue: exact output lengths, chunked stream input, the CRC
// scratch, and memory failures at every allocation.

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "loading/deflate.h"
#include "support/oom_sweep.h"
#include "support/test_stream.h"
#include "support/tracking_allocator.h"
#include "support/zip_writer.h"

namespace {

using testkit::Bytes;

// Checks the inflate functions by packing known bytes, unpacking them and comparing status, output
// or CRC with what zlib and the test support give. The function run is the common path: it sends
// the same input through four forms, from a buffer or a stream, and either keeping the output or
// only its CRC. Input comes from sample, which gives the same bytes for the same length and seed,
// so results can be repeated. Each run gets a tracking allocator, which shows whether memory was
// left behind.
Bytes sample(size_t n, uint32_t seed = 1) {
    Bytes b(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps, which the generator relies on. The top four bits give 0 to
        // 15, and a band of 0, 16 or 32 that changes each 64 bytes is added: at i = 130 the band
        // is 130 / 64 % 3 = 2, so 32 is added.
        x = x * 1664525u + 1013904223u;
        // Half-compressible: runs of a few symbols.
        b[i] = static_cast<uint8_t>((x >> 28) + (i / 64 % 3) * 16);
    }
    return b;
}

// Compressed data whose length is exactly n bytes: random bytes stored
// inside deflate's own framing at level 0.
Bytes compressed_of_length(size_t n) {
    // The search counts down from n because stored data grows by its framing. One stored block
    // adds 5 bytes, so a length of 1023 is met with 1018 plain bytes.
    for (size_t plain = n; plain > 0; --plain) {
        Bytes c = testkit::deflate_raw(sample(plain, 7), 0);
        if (c.size() == n) {
            return c;
        }
    }
    // No plain length gave n bytes. The caller has to check the size before it uses the result.
    return {};
}

// The numeric values appear in the trace messages, where 0 is Buffer and 3 is StreamCrc.
enum class Via { Buffer, Stream, BufferCrc, StreamCrc };

struct Outcome {
    int status;
    Bytes output;
    uint32_t crc;
};

Outcome run(Via via, Allocator *a, const Bytes &input, uint32_t expected, Stream *stream = nullptr) {
    // The extra byte gives the output a real address even when expected is 0. Status and crc start
    // at values that show whether the call stored anything.
    Outcome o{-1, Bytes(expected + 1, 0xAB), 0xFFFFFFFF};
    testkit::TestStream own(input);
    // The stream over the input is always built, but it is used only if the caller passed none.
    // Callers pass their own to look at its reads afterwards.
    Stream *s = stream != nullptr ? stream : own.get();
    uint32_t n = static_cast<uint32_t>(input.size());
    switch (via) {
        case Via::Buffer:
            o.status = inflate_buffer(a, input.data(), n, o.output.data(), expected);
            break;
        case Via::Stream:
            o.status = inflate_stream(a, s, n, o.output.data(), expected);
            break;
        case Via::BufferCrc:
            // The CRC forms return no data, so the output keeps its filler and only o.crc is of
            // use.
            o.status = inflate_buffer_crc(a, input.data(), n, expected, &o.crc);
            break;
        case Via::StreamCrc:
            o.status = inflate_stream_crc(a, s, n, expected, &o.crc);
            break;
    }
    // Removes the extra byte, so that the output can be compared with the plain data as a whole.
    o.output.resize(expected);
    return o;
}

const Via kAllWays[] = {Via::Buffer, Via::Stream, Via::BufferCrc, Via::StreamCrc};

TEST(Deflate, StatusesByInputAndExpectedLength) {
    const Bytes plain = sample(5000);
    const Bytes packed = testkit::deflate_raw(plain);
    Bytes corrupt = packed;
    corrupt[0] ^= 0x06;  // the first block's type becomes the reserved one
    // Cut off the final bytes: the inflater never sees the stream's end.
    Bytes truncated(packed.begin(), packed.end() - 40);

    struct Case {
        const char *what;
        const Bytes *input;
        uint32_t expected;
        int status;
        int crc_status;  // the CRC forms keep folding where the buffer is full
    };
    const uint32_t n = static_cast<uint32_t>(plain.size());
    // With n = 5000, asking for 5001 runs out of stream before the output is full. Asking for 4999
    // fills the buffer while data remains, which the buffer forms report as a failure of their
    // own; the CRC forms have no buffer to fill, read on and find the wrong length.
    const Case cases[] = {
        {"exact length", &packed, n, INFLATE_OK, INFLATE_OK},
        {"one byte more than the data", &packed, n + 1, INFLATE_BAD_DATA, INFLATE_BAD_DATA},
        {"one byte less than the data", &packed, n - 1, INFLATE_FAILED, INFLATE_BAD_DATA},
        {"corrupt block type", &corrupt, n, INFLATE_BAD_DATA, INFLATE_BAD_DATA},
        {"truncated stream", &truncated, n, INFLATE_BAD_DATA, INFLATE_BAD_DATA},
    };
    for (const Case &c : cases) {
        for (Via via : kAllWays) {
            SCOPED_TRACE(std::string(c.what) + ", way " + std::to_string(static_cast<int>(via)));
            testkit::TrackingAllocator a;
            Outcome o = run(via, a, *c.input, c.expected);
            bool crc = via == Via::BufferCrc || via == Via::StreamCrc;
            EXPECT_EQ(o.status, crc ? c.crc_status : c.status);
            if (o.status == INFLATE_OK) {
                if (crc) {
                    EXPECT_EQ(o.crc, testkit::crc32_of(plain));
                } else {
                    EXPECT_EQ(o.output, plain);
                }
            } else if (crc) {
                EXPECT_EQ(o.crc, 0xFFFFFFFFu) << "a failed check stores no crc";
            }
            // Holds for the failed runs as well, so the error paths must release zlib's state too.
            EXPECT_EQ(a.live_blocks(), 0u);
        }
    }
}

TEST(Deflate, EmptyInputAndOutputSucceedWithoutInflating) {
    for (Via via : kAllWays) {
        testkit::TrackingAllocator a;
        // Zero bytes are not a valid deflate stream, as even empty data needs a final block. The
        // success therefore cannot come from inflating. The CRC of no bytes is 0.
        Outcome o = run(via, a, Bytes{}, 0);
        EXPECT_EQ(o.status, INFLATE_OK);
        if (via == Via::BufferCrc || via == Via::StreamCrc) {
            EXPECT_EQ(o.crc, 0u);
        }
    }
}

TEST(Deflate, AllInputConsumedWithExactOutputNeedsNoStreamEnd) {
    // A sync-flushed stream without its final block: every byte is consumed
    // and the output is complete, but zlib never reports the end.
    const Bytes plain = sample(3000);
    // The negative window size selects raw deflate with no zlib header or trailer, the form that
    // ZIP entries use.
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The flush adds a marker of its own behind the data, so some room is left beyond the bound.
    Bytes packed(deflateBound(&z, plain.size()) + 16);
    z.next_in = const_cast<Bytef *>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    // Z_OK and not Z_STREAM_END: the data is flushed to a byte boundary, but no final block is
    // written.
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    packed.resize(z.total_out);
    // The stream was not finished, so deflateEnd may return Z_DATA_ERROR here. It frees the state
    // all the same.
    deflateEnd(&z);
    for (Via via : kAllWays) {
        testkit::TrackingAllocator a;
        Outcome o = run(via, a, packed, static_cast<uint32_t>(plain.size()));
        EXPECT_EQ(o.status, INFLATE_OK);
        if (via == Via::Buffer || via == Via::Stream) {
            EXPECT_EQ(o.output, plain);
        } else {
            EXPECT_EQ(o.crc, testkit::crc32_of(plain));
        }
    }
}

TEST(Deflate, StreamInputArrivesInChunksOf1024) {
    struct Case {
        size_t compressed;
        std::vector<uint32_t> reads;
    };
    // The lengths lie around the chunk size. Exactly 1024 bytes must take one read with no empty
    // one after it, and 3000 split into 1024 + 1024 + 952.
    const Case cases[] = {{1023, {1023}}, {1024, {1024}}, {1025, {1024, 1}}, {3000, {1024, 1024, 952}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.compressed);
        Bytes packed = compressed_of_length(c.compressed);
        ASSERT_EQ(packed.size(), c.compressed);
        // The helper returns only the compressed bytes, so zlib is used directly here to learn the
        // plain length that the calls below must be given.
        Bytes plain(64 * 1024);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = packed.data();
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = plain.data();
        z.avail_out = static_cast<uInt>(plain.size());
        ASSERT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        uint32_t length = static_cast<uint32_t>(z.total_out);
        inflateEnd(&z);

        for (Via via : {Via::Stream, Via::StreamCrc}) {
            testkit::TrackingAllocator a;
            testkit::TestStream s(packed);
            Outcome o = run(via, a, packed, length, s);
            EXPECT_EQ(o.status, INFLATE_OK);
            // Comparing the list of read sizes also catches extra reads and reads beyond the
            // compressed length.
            EXPECT_EQ(s.read_sizes(), c.reads);
        }
    }
}

TEST(Deflate, CrcScratchMatchesCrcOfTheWholeOutput) {
    for (size_t n : {0, 1, 31, 32, 33, 64, 1000, 4096}) {
        SCOPED_TRACE(n);
        const Bytes plain = sample(n, static_cast<uint32_t>(n));
        const Bytes packed = testkit::deflate_raw(plain);
        testkit::TrackingAllocator a;
        for (Via via : {Via::BufferCrc, Via::StreamCrc}) {
            Outcome o = run(via, a, packed, static_cast<uint32_t>(n));
            EXPECT_EQ(o.status, INFLATE_OK);
            // The CRC built up while inflating must equal the one taken over the plain bytes at
            // once, whatever the length. The check after the loop compares that function with an
            // independent one.
            EXPECT_EQ(o.crc, crc32_buffer(plain.data(), static_cast<uint32_t>(n)));
        }
        EXPECT_EQ(crc32_buffer(plain.data(), static_cast<uint32_t>(n)), testkit::crc32_of(plain));
    }
    // An empty update keeps the running value, also with no buffer.
    EXPECT_EQ(crc32_update(0x12345678u, nullptr, 0), 0x12345678u);
    // Continuing a CRC over a second part equals the CRC of the whole.
    const Bytes whole = testkit::bytes_of("123456789");
    // The parts are "1234" and "56789". The expected number is the well-known check value of
    // CRC-32 for these nine digits.
    EXPECT_EQ(crc32_update(crc32_buffer(whole.data(), 4), whole.data() + 4, 5), 0xCBF43926u);
}

TEST(Deflate, StreamThatLiesAboutItsBytesGivesBadData) {
    // The stream ends before the compressed bytes that the caller promised.
    const Bytes plain = sample(20000);
    const Bytes packed = testkit::deflate_raw(plain);
    // The cut relies on the packed sample being longer than 1500 bytes, which 20000 bytes with
    // four varying bits each ensure.
    Bytes short_input(packed.begin(), packed.begin() + 1500);
    for (Via via : {Via::Stream, Via::StreamCrc}) {
        testkit::TrackingAllocator a;
        testkit::TestStream s(short_input);
        Outcome o{};
        if (via == Via::Stream) {
            o.output.resize(plain.size());
            // The length passed is that of the full packed data, so the call expects more bytes
            // than the stream can deliver.
            o.status = inflate_stream(a, s, static_cast<uint32_t>(packed.size()), o.output.data(),
                                      static_cast<uint32_t>(plain.size()));
        } else {
            o.status = inflate_stream_crc(a, s, static_cast<uint32_t>(packed.size()),
                                          static_cast<uint32_t>(plain.size()), &o.crc);
        }
        EXPECT_EQ(o.status, INFLATE_BAD_DATA);
    }
}

TEST(Deflate, ZlibResultsMapOntoGlueStatuses) {
    EXPECT_EQ(zlib_status(Z_OK), INFLATE_OK);
    EXPECT_EQ(zlib_status(Z_VERSION_ERROR), INFLATE_BAD_VERSION);
    EXPECT_EQ(zlib_status(Z_MEM_ERROR), INFLATE_NO_MEMORY);
    EXPECT_EQ(zlib_status(Z_DATA_ERROR), INFLATE_BAD_DATA);
    EXPECT_EQ(zlib_status(Z_BUF_ERROR), INFLATE_FAILED);
    EXPECT_EQ(zlib_status(Z_STREAM_ERROR), INFLATE_FAILED);
    // The end of the stream is no success in this mapping, so the inflate functions must recognise
    // a proper end before they translate a result.
    EXPECT_EQ(zlib_status(Z_STREAM_END), INFLATE_FAILED);
}

TEST(Deflate, ZlibAllocationsGoThroughTheAllocator) {
    testkit::TrackingAllocator a;
    void *block = zlib_alloc(a.get(), 3, 100);
    ASSERT_NE(block, nullptr);
    // Three items of 100 bytes must arrive at the allocator as one request for 300.
    EXPECT_EQ(a.block_size(block), 300u);
    zlib_free(a.get(), block);
    EXPECT_EQ(a.live_blocks(), 0u);
    // Only a 32-bit size can overflow here: 0x10000 * 0x10001 is 0x100010000, which would wrap to
    // 0x10000 and give a block far too small.
    if (sizeof(size_t) == 4) {
        // The product does not fit a 32-bit size: refused, not wrapped.
        EXPECT_EQ(zlib_alloc(a.get(), 0x10000u, 0x10001u), nullptr);
        // Still the one allocation from above, so the request was refused before the allocator was
        // asked.
        EXPECT_EQ(a.allocations(), 1u);
    }
}

TEST(Deflate, EveryAllocationFailureIsNoMemoryAndLeavesNothing) {
    const Bytes plain = sample(40000);
    const Bytes packed = testkit::deflate_raw(plain);
    for (Via via : kAllWays) {
        SCOPED_TRACE(static_cast<int>(via));
        uint64_t runs = testkit::oom_sweep([&](testkit::TrackingAllocator &a) {
            Outcome o = run(via, a, packed, static_cast<uint32_t>(plain.size()));
            // The status must name the lack of memory and not bad data, whichever allocation
            // failed.
            EXPECT_EQ(o.status, a.failures_injected() ? INFLATE_NO_MEMORY : INFLATE_OK);
        });
        // The chunk (stream forms), zlib's state and its window.
        EXPECT_EQ(runs, via == Via::Stream || via == Via::StreamCrc ? 4u : 3u);
    }
}

}  // namespace
