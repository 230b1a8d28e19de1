// Parsing content streams of 1,000, 10,000 and 50,000 records of mixed
// kinds. Every benchmark parses 50,000 records per iteration (fifty
// streams of 1,000, five of 10,000, or one of 50,000), so that the times
// compare directly: the stream of 1,000 records is the peer, and a parse
// whose cost per record grows with the stream shows as a ratio above 1.
// The "parse" group times the parse alone (releasing the table while the
// clock is paused); "parse_and_release" times both, as a loader that
// replaces its content pays them.
//
// The package (stored, so that the entry read is a copy and a CRC) is made
// at start-up with the test kit's content-stream writer: per unit, an
// inline resource, an element over it, a timeline keying the element, a
// state playing the timeline, an item with a rectangle spec and a rule,
// and a layer; every fifth unit a group over the unit's resource and
// layer; one page and one root at the end.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_writer.h"

namespace {

using namespace testkit;

constexpr uint32_t kRecordsPerIteration = 50000;

void *plain_alloc(Allocator *, size_t size) {
    return std::malloc(size != 0 ? size : 1);
}

void plain_free(Allocator *, void *block) {
    std::free(block);
}

const AllocatorOps kOps = {plain_alloc, plain_free};
Allocator g_allocator = {&kOps};

Bytes mixed_package(uint32_t records) {
    ContentWriter w;
    std::vector<Ref> layers;
    for (uint32_t unit = 0; w.object_count() + 9 <= records; ++unit) {
        const Ref res = w.add(ResourceRec::inline_bytes(0x1001, unit, Bytes(16, static_cast<uint8_t>(unit))));
        ElementRec e;
        e.kind = 1;
        e.id = unit;
        e.children = {res};
        e.x = static_cast<int16_t>(unit);
        e.colour1 = 0xFF000000u | unit;
        const Ref element = w.add(e);
        TimelineRec t;
        t.id = unit + 1;
        t.keys = {{element, 0, 0, 0}, {element, 10, 0x100, 4}};
        const Ref timeline = w.add(t);
        StateRec s;
        s.children = {timeline};
        s.rows = {StateRow(0, 0, {0})};
        s.id = unit;
        const Ref state = w.add(s);
        ItemRec i;
        PartSpecRec rect;
        rect.kind = 1;
        rect.width = 20;
        rect.height = 10;
        i.parts = {{state, rect}};
        i.rules = {{0x01000001, 1}};
        const Ref item = w.add(i);
        LayerRec l;
        l.items = {item};
        layers.push_back(w.add(l));
        if (unit % 5 == 0) {
            GroupRec g;
            g.key = unit + 1;
            g.children = {res, layers.back()};
            w.add(g);
        }
    }
    while (w.object_count() + 2 < records) {
        w.add(GroupRec{});
    }
    PageRec page;
    page.layers = layers;
    const Ref p = w.add(page);
    RootRec root;
    root.pages = {p};
    w.add(root);
    return w.package();
}

void parse_streams(benchmark::State &state, uint32_t records, bool time_release) {
    const Bytes package = mixed_package(records);
    const uint32_t streams = kRecordsPerIteration / records;
    for (auto _ : state) {
        for (uint32_t k = 0; k < streams; ++k) {
            NodeHeader **objects = nullptr;
            uint32_t count = 0;
            uint16_t version = 0;
            if (content_load_buffer(&g_allocator, package.data(), static_cast<uint32_t>(package.size()), LOAD_ALL_KINDS,
                                    0, 0, 0, &objects, &count, &version) != STATUS_OK ||
                count != records) {
                state.SkipWithError("the parse failed");
                return;
            }
            benchmark::DoNotOptimize(objects);
            if (!time_release) {
                state.PauseTiming();
            }
            content_table_release(&g_allocator, objects, count);
            if (!time_release) {
                state.ResumeTiming();
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecordsPerIteration);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    for (const char *group : {"parse", "parse_and_release"}) {
        const bool time_release = group[5] != 0;
        for (uint32_t records : {1000u, 10000u, 50000u}) {
            const std::string name =
                std::string(group) + "/" + (records == 1000 ? "peer_" : "") + "streams_of_" + std::to_string(records);
            benchmark::RegisterBenchmark(name.c_str(), [records, time_release](benchmark::State &s) {
                parse_streams(s, records, time_release);
            })->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
