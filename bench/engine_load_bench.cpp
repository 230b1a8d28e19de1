// Loading a package of about 4 MB into an engine instance from memory
// (opened, every entry inflated and CRC-checked, the content stream parsed
// into a few hundred nodes, the root and tables bound, then unloaded),
// against the cost that cannot be avoided: zlib inflating the same entries
// straight into a buffer that is already there, plus their CRC-32.
//
// The package is the test kit's scene, made at start-up: eight pages of
// image elements over interface art in raw RGB565 (solid panels,
// gradients, soft-edged buttons), photos that barely compress and icons,
// deflated.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/load_scene.h"
#include "zlib_peer.h"

namespace {

using testkit::Bytes;

std::vector<uint16_t> interface_art(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint16_t> out(size_t{width} * height);
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t r = 20 + y * 100 / height, g = 40 + y * 80 / height, b = 90 + (seed % 5) * 20;
            if ((y / 50 + seed) % 4 == 1 && x > 16 && x + 16 < width) {
                r = 230, g = 230, b = 235;
            }
            const int cx = static_cast<int>(x % 80) - 40, cy = static_cast<int>(y % 50) - 25;
            const int d = cx * cx + cy * cy;
            if (d < 300) {
                r = 250, g = 120 + (seed * 7) % 100, b = 30;
            } else if (d < 340) {
                r = (r + 250) / 2, g = (g + 150) / 2, b = (b + 30) / 2;
            }
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            if ((noise & 15) == 0) {
                r ^= 8, g ^= 4;
            }
            out[size_t{y} * width + x] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        }
    }
    return out;
}

// Already-compressed image data compresses no further.
std::vector<uint16_t> photo(uint32_t n, uint32_t seed) {
    std::vector<uint16_t> out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (uint16_t &v : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v = static_cast<uint16_t>(x >> 9);
    }
    return out;
}

testkit::Scene big_scene() {
    testkit::Scene s;
    s.pages = 8;
    s.width = 240;
    s.height = 400;
    for (uint32_t k = 0; k < 6; ++k) {
        s.images.push_back({"img/screen" + std::to_string(k) + ".565", RES_KIND_RGB565, k + 1, 240, 400,
                            interface_art(240, 400, k + 1)});
    }
    for (uint32_t k = 0; k < 18; ++k) {
        s.images.push_back(
            {"img/photo" + std::to_string(k) + ".jpg", RES_KIND_JPEG, 50 + k, 240, 400, photo(240 * 400, 70 + k)});
    }
    for (uint32_t k = 0; k < 40; ++k) {
        s.images.push_back(
            {"img/icon" + std::to_string(k) + ".png", RES_KIND_PNG, 100 + k, 48, 48, interface_art(48, 48, 50 + k)});
    }
    for (uint32_t i = 0; i < 200; ++i) {
        s.placements.push_back(
            {i % 8, i % s.images.size(), static_cast<int16_t>(i % 7 * 30), static_cast<int16_t>(i % 11 * 35), i + 1});
    }
    for (uint32_t p = 0; p < 8; ++p) {
        s.data.push_back({p, 1000 + p, "page " + std::to_string(p)});
    }
    return s;
}

struct Package {
    Bytes bytes;
    std::vector<bench::DeflatedEntry> entries;
    uint64_t total = 0;
    uint32_t largest = 0;
    uint32_t records = 0;
};

const Package &package() {
    static const Package p = [] {
        const testkit::Scene scene = big_scene();
        const testkit::ContentWriter stream = scene.stream();
        std::vector<Bytes> contents = {stream.build()};
        for (const auto &entry : scene.entries()) {
            contents.push_back(entry.second);
        }
        const testkit::ZipArchive z = stream.archive(scene.entries(), 8);
        Package pkg;
        pkg.bytes = z.bytes;
        pkg.records = stream.object_count();
        for (size_t i = 0; i < z.layout.data.size(); ++i) {
            const uint32_t end = i + 1 < z.layout.local.size() ? z.layout.local[i + 1] : z.layout.central[0];
            pkg.entries.push_back({z.layout.data[i], end - z.layout.data[i], static_cast<uint32_t>(contents[i].size()),
                                   testkit::crc32_of(contents[i])});
            pkg.total += contents[i].size();
            pkg.largest = std::max(pkg.largest, static_cast<uint32_t>(contents[i].size()));
        }
        return pkg;
    }();
    return p;
}

void *plain_alloc(Allocator *, size_t size) {
    return std::malloc(size != 0 ? size : 1);
}
void plain_free(Allocator *, void *block) {
    std::free(block);
}
const AllocatorOps kPlainOps = {plain_alloc, plain_free};

void load_cycles(benchmark::State &state, uint32_t flags) {
    const Package &p = package();
    Allocator allocator = {&kPlainOps};
    EngineInstance *slot = nullptr;
    if (engine_create(&slot, &allocator) != STATUS_OK) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        MemoryStream stream;
        memory_stream_init(&stream, p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
        if (engine_load_stream_flags(&slot, reinterpret_cast<Stream *>(&stream), flags) != STATUS_OK) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(slot->table_6);
        engine_unload(&slot);
    }
    engine_destroy(&slot);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.total));
}

// Every entry read and CRC-checked at load, the nodes built, then unloaded.
void runtime_eager(benchmark::State &state) {
    load_cycles(state, 0);
}

// Lazily: only the content stream is read; images wait for their first
// draw.
void runtime_lazy(benchmark::State &state) {
    load_cycles(state, LOAD_LAZY_RELEASE);
}

// The peer: zlib on the same bytes, in memory, into one preallocated buffer.
void zlib_inflates(benchmark::State &state) {
    const Package &p = package();
    bench::zlib_peer_loop(state, p.bytes, p.entries, p.largest, p.total);
}

// Names are "<group>/<who>": ratios.py divides each member of a group by
// the group's peer.
const bool registered = [] {
    benchmark::RegisterBenchmark("load_package/runtime_eager", runtime_eager)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load_package/runtime_lazy", runtime_lazy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load_package/peer_zlib", zlib_inflates)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

int main(int argc, char **argv) {
    const Package &p = package();
    std::printf("package: %zu entries, %u records, %.2f MB of content in %.2f MB\n", p.entries.size(), p.records,
                p.total / 1e6, p.bytes.size() / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
