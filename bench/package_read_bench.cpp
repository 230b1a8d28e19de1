// Reading every entry of a package, verified, against the cost that cannot
// be avoided: zlib inflating the same raw-deflate bytes straight into a
// buffer that is already there, plus the CRC-32 of the result.
//
// The package is made at start-up: interface images in RGB565 (solid
// areas, gradients, anti-aliased edges), a few photo-like images that
// barely compress, and text.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/zip_writer.h"
#include "zlib_peer.h"

namespace {

using testkit::Bytes;

// A xorshift generator: each call scrambles the state and returns it, so a given seed yields the
// same bytes on every run. The state must not be zero, because shifts and XORs keep zero at zero;
// the seeds used below start at 1.
struct Rng {
    uint32_t x;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

// Packs red into the top 5 bits, green into 6 and blue into 5, and stores the low byte first
// whatever the host's byte order. For example, (230, 230, 235) becomes 28, 57 and 29, which is
// 0xE73D, stored as 3D E7.
void put565(Bytes &b, size_t i, uint32_t r, uint32_t g, uint32_t bl) {
    uint16_t v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (bl >> 3));
    b[2 * i] = static_cast<uint8_t>(v);
    b[2 * i + 1] = static_cast<uint8_t>(v >> 8);
}

// 240 x 400 interface art: panels of solid colour, a vertical gradient,
// rounded buttons with soft edges, a little dithering noise.
Bytes interface_image(uint32_t seed) {
    const int w = 240, h = 400;
    Bytes b(static_cast<size_t>(w) * h * 2);
    Rng rng{seed};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t r = 20 + y * 100 / h, g = 40 + y * 80 / h, bl = 90 + (seed % 5) * 20;
            // The image is cut into bands 50 rows high and every fourth one becomes a light panel.
            // With seed 1 these are rows 0 to 49 and 200 to 249, so each seed shifts the pattern.
            int panel = (y / 50 + seed) % 4;
            if (panel == 1 && x > 16 && x < w - 16) {
                r = 230, g = 230, bl = 235;
            }
            // Offsets from the centre of an 80 by 50 cell. Comparing the squared distance avoids a
            // root: below 300 (a radius of about 17) is the solid button, and the thin ring up to
            // 340 averages button and background for the soft edge.
            int cx = x % 80 - 40, cy = y % 50 - 25;
            int d = cx * cx + cy * cy;
            if (d < 300) {
                r = 250, g = 120 + (seed * 7) % 100, bl = 30;
            } else if (d < 340) {
                r = (r + 250) / 2, g = (g + 150) / 2, bl = (bl + 30) / 2;
            }
            // Drawn once per pixel, and true for about one in sixteen. The flipped bits are the
            // lowest that survive the packing to 565, so the noise moves red and green by a single
            // step.
            if ((rng.next() & 15) == 0) {
                r ^= 8, g ^= 4;
            }
            put565(b, static_cast<size_t>(y) * w + static_cast<size_t>(x), r & 0xFF, g & 0xFF, bl & 0xFF);
        }
    }
    return b;
}

// Already-compressed image data compresses no further.
Bytes photo(uint32_t seed, size_t n) {
    Bytes b(n);
    Rng rng{seed};
    for (auto &c : b) {
        c = static_cast<uint8_t>(rng.next() >> 11);
    }
    return b;
}

Bytes text(uint32_t seed, size_t n) {
    static const char *const words[] = {"menu",  "page",     "layer",  "item",    "focus",  "scroll",   "cursor",
                                        "arrow", "select",   "touch",  "pointer", "frame",  "timeline", "state",
                                        "event", "resource", "image",  "text",    "the",    "of",       "and",
                                        "to",    "content",  "player", "engine",  "screen", "handset",  "window"};
    Rng rng{seed};
    std::string s;
    // Appends whole words until there are at least n bytes, then cuts to exactly n, so the last
    // word may be incomplete. The small vocabulary repeats often, which lets deflate shrink this
    // text well.
    while (s.size() < n) {
        s += words[rng.next() % (sizeof words / sizeof words[0])];
        s += (rng.next() % 11 == 0) ? ".\n" : " ";
    }
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

struct Package {
    Bytes bytes;
    std::vector<bench::DeflatedEntry> entries;
    uint64_t total = 0;
    uint32_t largest = 0;
};

// Built on the first call and shared by all the benchmarks, so each one reads identical bytes. It
// holds 46 entries with 3,634,176 bytes of content; the largest are the screens, at 240 * 400 * 2
// = 192,000 bytes.
const Package &package() {
    static const Package p = [] {
        testkit::ZipWriter w;
        for (uint32_t k = 0; k < 12; ++k) {
            w.add("img/screen" + std::to_string(k) + ".565", interface_image(k + 1));
        }
        for (uint32_t k = 0; k < 4; ++k) {
            w.add("img/photo" + std::to_string(k) + ".jpg", photo(100 + k, 96 * 1024));
        }
        for (uint32_t k = 0; k < 30; ++k) {
            w.add("text/strings" + std::to_string(k) + ".txt", text(200 + k, 16 * 1024 + k * 1024));
        }
        testkit::ZipArchive z = w.build();
        Package pkg;
        pkg.bytes = z.bytes;
        for (size_t i = 0; i < z.layout.data.size(); ++i) {
            const testkit::ZipEntrySpec &e = w.entry(i);
            // The compressed size is the distance from an entry's data to the next local header,
            // or to the first central record for the last entry. Data at 100 and a next header at
            // 600 give 500 bytes. This holds only while nothing stands between the data and that
            // header.
            uint32_t compressed =
                (i + 1 < z.layout.local.size() ? z.layout.local[i + 1] : z.layout.central[0]) - z.layout.data[i];
            // Size and CRC are taken from the uncompressed content, since that is what inflating
            // must reproduce.
            pkg.entries.push_back(
                {z.layout.data[i], compressed, static_cast<uint32_t>(e.data.size()), testkit::crc32_of(e.data)});
            pkg.total += e.data.size();
            pkg.largest = std::max(pkg.largest, static_cast<uint32_t>(e.data.size()));
        }
        return pkg;
    }();
    return p;
}

// malloc(0) may return null, which would look like a failed allocation, so at least one byte is
// requested.
void *plain_alloc(Allocator *, size_t size) {
    return std::malloc(size != 0 ? size : 1);
}
void plain_free(Allocator *, void *block) {
    std::free(block);
}
const AllocatorOps kPlainOps = {plain_alloc, plain_free};

void read_all(benchmark::State &state, PackageReader *reader, size_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *data = nullptr;
        uint32_t length = 0;
        if (package_read_index(reader, i, &data, &length) != PKG_OK) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(data);
        // The buffer belongs to the caller and goes back through the reader's own allocator. This
        // happens inside the timed loop, so its cost counts towards the runtime's figure.
        reader->allocator->ops->free(reader->allocator, data);
    }
}

// The runtime: every entry by index, CRC checked, out of one open reader.
void runtime_reads(benchmark::State &state) {
    const Package &p = package();
    Allocator allocator = {&kPlainOps};
    // Opened before the loop, so only the reads are timed. The allocator must outlive the reader,
    // as read_all frees through it.
    PackageReader *reader = package_open_buffer(&allocator, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    for (auto _ : state) {
        read_all(state, reader, p.entries.size());
    }
    package_close(reader);
    // Throughput counts uncompressed bytes, the same total the peer is given, so the rates compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.total));
}

// The same, opening and closing the package each time.
void runtime_open_and_reads(benchmark::State &state) {
    const Package &p = package();
    Allocator allocator = {&kPlainOps};
    for (auto _ : state) {
        PackageReader *reader = package_open_buffer(&allocator, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
        read_all(state, reader, p.entries.size());
        package_close(reader);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.total));
}

// A caller's stream over the same memory: the runtime cannot look into
// it, so deflated entries come through 1024-byte chunks.
struct CallerStream {
    // Must stay the first member: the object is passed as a Stream pointer, and its operations are
    // looked up at its start.
    const StreamOps *ops;
    MemoryStream memory;
};
// Undoes that cast to reach the wrapped memory stream, which holds the read position.
Stream *inner(Stream *s) {
    return reinterpret_cast<Stream *>(&reinterpret_cast<CallerStream *>(s)->memory);
}
// The entries are positional and must follow the field order of StreamOps. Each forwards unchanged
// to the memory stream.
const StreamOps kCallerOps = {
    [](Stream *s, void *b, uint32_t n) { memory_stream_read(inner(s), b, n); },
    [](Stream *s) { return memory_stream_read_u8(inner(s)); },
    [](Stream *s) { return memory_stream_read_u16(inner(s)); },
    [](Stream *s) { return memory_stream_read_u32(inner(s)); },
    [](Stream *s, uint32_t n) { memory_stream_skip(inner(s), n); },
    [](Stream *s) { return memory_stream_at_end(inner(s)); },
    [](Stream *s, int32_t offset, uint16_t origin) { memory_stream_seek(inner(s), offset, origin); },
    [](Stream *s) { return memory_stream_size(inner(s)); },
};

void runtime_reads_from_caller_stream(benchmark::State &state) {
    const Package &p = package();
    Allocator allocator = {&kPlainOps};
    CallerStream stream;
    stream.ops = &kCallerOps;
    // Initialises only the inner stream; the outer table set above is what the reader sees. Both
    // live on this stack frame, so the reader is closed before they go.
    memory_stream_init(&stream.memory, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    PackageReader *reader = package_open_stream(&allocator, reinterpret_cast<Stream *>(&stream));
    for (auto _ : state) {
        read_all(state, reader, p.entries.size());
    }
    package_close(reader);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.total));
}

// The peer: zlib on the same bytes, in memory, into one preallocated buffer.
void zlib_inflates(benchmark::State &state) {
    const Package &p = package();
    // A buffer of p.largest bytes can hold any entry, so one serves them all.
    bench::zlib_peer_loop(state, p.bytes, p.entries, p.largest, p.total);
}

// Names are "<group>/<who>": ratios.py divides each member of a group by
// the group's peer.
const bool registered = [] {
    // Registration runs during static initialisation, before main, and only records names and
    // functions; the package is not built here.
    benchmark::RegisterBenchmark("read_all_entries/runtime", runtime_reads)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_all_entries/runtime_open_close", runtime_open_and_reads)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_all_entries/runtime_caller_stream", runtime_reads_from_caller_stream)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_all_entries/peer_zlib", zlib_inflates)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

int main(int argc, char **argv) {
    // Building the package here keeps that work out of every benchmark's time.
    const Package &p = package();
    std::printf("package: %zu entries, %.2f MB of content in %.2f MB\n", p.entries.size(), p.total / 1e6,
                p.bytes.size() / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
