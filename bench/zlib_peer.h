// The peer of the benchmarks that read packages: zlib inflating each
// entry's raw-deflate bytes straight into a buffer that is already there,
// plus the CRC-32 of the result, the cost no reader of the same bytes can
// avoid.
#pragma once

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace bench {

// Where one deflated entry lies in the archive, and what it holds.
struct DeflatedEntry {
    uint32_t data_offset, compressed, size, crc;
};

// Inflates every entry into out (at least as large as the largest entry);
// false when one does not inflate to its size and CRC.
inline bool zlib_inflate_all(const std::vector<uint8_t> &archive, const std::vector<DeflatedEntry> &entries,
                             std::vector<uint8_t> &out) {
    for (const DeflatedEntry &e : entries) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef *>(archive.data() + e.data_offset);
        z.avail_in = e.compressed;
        z.next_out = out.data();
        z.avail_out = e.size;
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (result != Z_STREAM_END || crc32(0, out.data(), e.size) != e.crc) {
            return false;
        }
    }
    return true;
}

// The peer's benchmark loop: every entry inflated once per iteration into
// one buffer of the largest entry's size; total is the bytes the entries
// inflate to, for the throughput column.
inline void zlib_peer_loop(benchmark::State &state, const std::vector<uint8_t> &archive,
                           const std::vector<DeflatedEntry> &entries, uint32_t largest, uint64_t total) {
    std::vector<uint8_t> out(largest);
    for (auto _ : state) {
        if (!zlib_inflate_all(archive, entries, out)) {
            state.SkipWithError("zlib failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

}  // namespace bench
