// The timeline player's cost per item: one advance (which ends with the
// frame walk that lays the page out) and one redraw-collecting frame with
// its draw callback, over pages of 10, 100 and 1,000 items.
//
// Every iteration handles 1,000 items (100 advances of the 10-item page, 10
// of the 100-item page, one of the 1,000-item page), so iteration times
// compare per item; the 100-item page is each group's peer, and a ratio
// near 1 for the 1,000-item page means the cost grows linearly.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime.h"

namespace {

void *plain_alloc(Allocator *, size_t size) {
    return std::malloc(size != 0 ? size : 1);
}
void plain_free(Allocator *, void *block) {
    std::free(block);
}
const AllocatorOps kPlainOps = {plain_alloc, plain_free};

constexpr uint32_t kItemsPerIteration = 1000;

void put16(std::vector<uint8_t> &out, int32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A kind-1 part spec: origin, box and depth.
std::vector<uint8_t> part_spec(int32_t x, int32_t y, int32_t w, int32_t h, int32_t z) {
    std::vector<uint8_t> spec{1};
    for (int32_t v : {0, 0, x, y, w, h, z}) {
        put16(spec, v);
    }
    return spec;
}

ElementNode *fill_element(Allocator *allocator, int32_t x, uint32_t alpha) {
    ElementNode *element = element_node_create(nullptr, allocator);
    uint8_t blob[ELEMENT_ATTR_MAX_SIZE];
    const uint32_t n = element_attr_build_type1(blob, x, 2, 0, 0, 8, 8, 0, (alpha << 24) | 0x00336699u, 0xFF000000u, 0);
    element_node_set_kind(element, ELEM_KIND_IMAGE);
    element_node_set_attr(element, n, blob);
    return element;
}

// A page of n items on one layer. Each item has one part whose cell plays
// keys at 0 (tweened), 100 and 200 (looping), every key a filled element,
// so that most frames draw a tween. Nodes start with no references: the
// player's is the root's only one and frees the page with it.
struct Page {
    Allocator allocator{&kPlainOps};
    RootNode *root = nullptr;
    LayerNode *layer = nullptr;
    EngineInstance *instance = nullptr;

    explicit Page(uint32_t n) {
        root = root_node_create(nullptr, &allocator);
        PageNode *page = page_node_create(nullptr, &allocator);
        layer = layer_node_create(nullptr, &allocator);
        root_node_set_child_count(root, 1);
        root_node_set_child(root, 0, RT_NODE(page));
        page_node_set_child_count(page, 1);
        page_node_set_child(page, 0, RT_NODE(layer));
        layer_node_set_child_count(layer, n);
        for (uint32_t i = 0; i < n; ++i) {
            ItemNode *item = item_node_create(nullptr, &allocator);
            StateNode *part = state_node_create(nullptr, &allocator);
            TimelineNode *timeline = timeline_node_create(nullptr, &allocator);
            layer_node_set_child(layer, i, RT_NODE(item));
            item_node_set_part_count(item, 1);
            item_node_set_part(item, 0, RT_NODE(part));
            const std::vector<uint8_t> spec = part_spec(static_cast<int32_t>(i % 24) * 10, 0, 240, 400, 1);
            item_node_set_spec(item, 0, static_cast<uint32_t>(spec.size()), spec.data());
            state_node_set_child_count(part, 1);
            state_node_set_child(part, 0, RT_NODE(timeline));
            state_node_set_row_count(part, 1);
            const uint32_t cell = 0;
            state_node_set_cells(part, 0, 1, &cell);
            state_node_set_cell_time(part, 0, 0, i % 200);
            timeline_node_set_key_count(timeline, 3);
            const uint32_t flags[3] = {KEY_TWEEN, 0, KEY_END_LOOP};
            for (uint32_t k = 0; k < 3; ++k) {
                timeline_node_set_key_object(timeline, k, RT_NODE(fill_element(&allocator, 40 * k, 0x40 * k + 0x3F)));
                timeline_node_set_key_time(timeline, k, 100 * k);
                timeline_node_set_key_flags(timeline, k, flags[k]);
            }
        }
        instance = static_cast<EngineInstance *>(std::calloc(1, sizeof(EngineInstance)));
        PlayerRec *p = player_rec_create(&instance->player, &allocator);
        rt::player_set_owner(p, instance);
        gfx_context_create(&instance->gfx, &allocator);
        player_set_gfx(p, &instance->gfx);
        player_set_root(p, root);
        p->flags |= PLAYER_PLAYING;
    }
    ~Page() {
        player_rec_destroy(&instance->player);
        gfx_context_destroy(&instance->gfx);
        std::free(instance);
    }
    PlayerRec *player() { return &instance->player; }
};

// Statuses a frame may answer here: 0, or STATUS_UNSUPPORTED from an end of
// frame that does not draw yet.
bool frame_ok(rt_status status) {
    return status == STATUS_OK || status == STATUS_UNSUPPORTED;
}

void advance(benchmark::State &state, uint32_t items) {
    Page page(items);
    PlayerRec *player = page.player();
    const uint32_t repeats = kItemsPerIteration / items;
    for (auto _ : state) {
        for (uint32_t r = 0; r < repeats; ++r) {
            if (!frame_ok(player_advance(player, 1))) {
                state.SkipWithError("advance failed");
                return;
            }
            event_clear_queue(player, EVENT_QUEUE_CONTENT);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItemsPerIteration);
}

rt_status count_node(rt_word context, const DrawRecord *record) {
    *reinterpret_cast<uint64_t *>(context) += record->clip_width;
    return STATUS_OK;
}

void redraw_frame(benchmark::State &state, uint32_t items) {
    Page page(items);
    PlayerRec *player = page.player();
    uint64_t widths = 0;
    player_set_draw_callback(player, reinterpret_cast<rt_word>(&widths), count_node);
    const uint32_t repeats = kItemsPerIteration / items;
    for (auto _ : state) {
        for (uint32_t r = 0; r < repeats; ++r) {
            if (!frame_ok(player_step_mode(player, FRAME_SKIP_DRAW))) {
                state.SkipWithError("frame failed");
                return;
            }
        }
    }
    benchmark::DoNotOptimize(widths);
    if (widths == 0) {
        state.SkipWithError("the frames reported no nodes");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItemsPerIteration);
}

// Names are "<group>/<who>": ratios.py divides each member of a group by
// the group's peer, the 100-item page.
const bool registered = [] {
    benchmark::RegisterBenchmark("advance_per_1000_items/peer_page_of_100", advance, 100);
    benchmark::RegisterBenchmark("advance_per_1000_items/page_of_10", advance, 10);
    benchmark::RegisterBenchmark("advance_per_1000_items/page_of_1000", advance, 1000);
    benchmark::RegisterBenchmark("redraw_frame_per_1000_items/peer_page_of_100", redraw_frame, 100);
    benchmark::RegisterBenchmark("redraw_frame_per_1000_items/page_of_10", redraw_frame, 10);
    benchmark::RegisterBenchmark("redraw_frame_per_1000_items/page_of_1000", redraw_frame, 1000);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
