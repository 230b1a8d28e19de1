// Engine rendering on a 240 x 400 page of 200 elements (16 x 16 raw
// images, 16 x 16 sprites through 8-bit masks, one-line texts through a
// small font engine) over a background fill, played by an engine instance.
//
//     render/full_frame/frame           one drawing frame of the whole page
//     render/full_frame/peer_touch      a memcpy of the display plus a read
//                                       of every source the frame draws from
//     render/one_moved/dirty_frame      one 16 x 16 element moved, then a
//                                       render frame with dirty rectangles
//     render/one_moved/peer_full_frame  the same move, then a full frame
//     render/one_moved/collection_frame the render frame's collection frame
//     render/one_moved/empty_clip_frame a drawing frame clipped to nothing:
//                                       the walk and the node building alone
//
// The frame must stay within three times the bytes it touches; a render
// frame after one small move within a twentieth of a full frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime.h"

namespace {

constexpr uint32_t kW = 240, kH = 400;
constexpr uint32_t kElements = 200;
constexpr uint32_t kSide = 16;
constexpr int32_t kAdvance = 6, kLineHeight = 8;

void *heap_alloc(Allocator *, size_t size) {
    return std::malloc(size);
}
void heap_free(Allocator *, void *block) {
    std::free(block);
}
const AllocatorOps kHeapOps = {heap_alloc, heap_free};
Allocator kHeap = {&kHeapOps};

// A font engine of fixed-size glyphs: each glyph paints its 6 x 8 cell in
// the font's colour inside the destination's clip.
struct BlockFont {
    PluginHead head{};
    PluginFn table[FONT_ENGINE_SLOT_COUNT]{};

    BlockFont() {
        head.ops = table;
        rt::plugin_set<rt::op::FontSelectFont>(table, &select_font);
        rt::plugin_set<rt::op::FontMeasureLine>(table, &measure_line);
        rt::plugin_set<rt::op::FontDrawLine>(table, &draw_line);
    }
    static rt_status select_font(PluginHead *, FontRec *font, uint32_t) {
        font->line_height = kLineHeight;
        return STATUS_OK;
    }
    static int32_t measure_line(PluginHead *, FontRec *, uint32_t length, const uint8_t *) {
        return static_cast<int32_t>(length) * kAdvance;
    }
    static rt_status draw_line(PluginHead *, FontRec *, uint32_t length, const uint8_t *, int32_t x, int32_t y,
                               ImageRec *d) {
        const int32_t x0 = std::max(x, d->clip_x), y0 = std::max(y, d->clip_y);
        const int32_t x1 = std::min(x + static_cast<int32_t>(length) * kAdvance, d->clip_x + d->clip_w);
        const int32_t y1 = std::min(y + kLineHeight, d->clip_y + d->clip_h);
        auto *pixels = static_cast<uint16_t *>(d->pixels);
        for (int32_t row = y0; row < y1; ++row) {
            for (int32_t col = x0; col < x1; ++col) {
                pixels[row * d->pitch + col] = 0xFFFF;
            }
        }
        return STATUS_OK;
    }
};

ResourceNode *resource(uint16_t kind, std::vector<uint8_t> bytes) {
    ResourceNode *node = resource_node_create(nullptr, &kHeap);
    resource_node_set_kind(node, kind);
    auto *copy = static_cast<uint8_t *>(std::malloc(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    resource_node_set_owned(node);
    resource_node_set_raw(node, static_cast<uint32_t>(bytes.size()), copy);
    return node;
}

// A raw 16 x 16 image (2 bytes a pixel) or 8-bit mask behind the 8-byte
// header, filled with a seeded pattern.
ResourceNode *raw(uint16_t kind, uint32_t bytes_per_pixel, uint32_t seed) {
    std::vector<uint8_t> bytes(8 + kSide * kSide * bytes_per_pixel);
    bytes[4] = kSide;
    bytes[6] = kSide;
    for (size_t i = 8; i < bytes.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>(seed >> 24);
    }
    return resource(kind, bytes);
}

std::vector<uint8_t> attr(int32_t x, int32_t y, uint32_t w, uint32_t h, int32_t layer, uint32_t colour1,
                          uint32_t colour2) {
    ElementAttrFields f{};
    f.type = 1;
    f.x = x;
    f.y = y;
    f.clip_width = w;
    f.clip_height = h;
    f.layer = layer;
    f.flags = ANCHOR_LEFT | ANCHOR_TOP;
    f.colour1 = colour1;
    f.colour2 = colour2;
    std::vector<uint8_t> blob(ELEMENT_ATTR_MAX_SIZE);
    blob.resize(element_attr_encode(blob.data(), &f));
    return blob;
}

ElementNode *element(uint16_t kind, uint32_t id, const std::vector<uint8_t> &blob,
                     std::vector<ResourceNode *> children) {
    ElementNode *e = element_node_create(nullptr, &kHeap);
    element_node_set_kind(e, kind);
    element_node_set_id(e, id);
    element_node_set_attr(e, static_cast<uint32_t>(blob.size()), blob.data());
    element_node_set_child_count(e, static_cast<uint32_t>(children.size()));
    for (uint32_t i = 0; i < children.size(); ++i) {
        element_node_set_child(e, i, &children[i]->header);
    }
    return e;
}

struct Scene {
    EngineInstance *slot = nullptr;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kW * kH, 0x1234);
    std::vector<ElementNode *> elements;
    std::vector<ResourceNode *> sources;  // what a full frame reads pixels from
    BlockFont font;
    RootNode *root = nullptr;
    ElementNode *moving = nullptr;
    int32_t moving_x = 0, moving_y = 0;
    bool moved = false;

    Scene() {
        engine_create(&slot, &kHeap);
        engine_set_plugin(&slot, PLUGIN_FONT_ENGINE, &font.head);
        engine_apply_plugins(&slot, 0);
        ImageRec *display = &slot->gfx.surface;
        image_set_format(display, PF_RGB565);
        image_set_pixels(display, kW, kH, kW, pixels.data());
        image_set_clip(display, 0, 0, kW, kH);

        elements.push_back(element(ELEM_KIND_IMAGE, 1, attr(0, 0, kW, kH, 0, 0xFF000000u, 0xFF203040u), {}));
        for (uint32_t i = 0; i < kElements; ++i) {
            const int32_t x = static_cast<int32_t>((i % 13) * 18), y = static_cast<int32_t>((i / 13) * 25);
            // Opaque images are copied as they are (colour 2's RGB differs from
            // colour 1's, so no colour key); sprites blend through their masks.
            const std::vector<uint8_t> box = attr(x, y, kSide, kSide, 1, 0xFF000000u, 0x00FFFFFFu);
            ElementNode *e = nullptr;
            switch (i % 5) {
                case 0:
                case 1: {
                    ResourceNode *image = raw(RES_KIND_RGB565, 2, i);
                    sources.push_back(image);
                    e = element(ELEM_KIND_IMAGE, i + 2, box, {image});
                    break;
                }
                case 2:
                case 3: {
                    ResourceNode *image = raw(RES_KIND_RGB565, 2, i), *mask = raw(RES_KIND_MASK, 1, i + 1000);
                    sources.push_back(image);
                    sources.push_back(mask);
                    e = element(ELEM_KIND_MASKED_IMAGE, i + 2, box, {image, mask});
                    break;
                }
                default: {
                    const char text[] = "Item 123";
                    ResourceNode *line = resource(RES_KIND_TEXT_LINE, {text, text + 8});
                    e = element(ELEM_KIND_TEXT, i + 2, attr(x, y, 8 * kAdvance, kLineHeight, 1, 0xFFFFFFFFu, 0),
                                {line});
                    break;
                }
            }
            elements.push_back(e);
        }
        moving = elements[1];
        build_page();
        player_set_root(slot->player_ref, root);
        player_set_page(slot->player_ref, 0);
        TableNode *table = table_node_create(nullptr, &kHeap);
        GroupNode *group = group_node_create(nullptr, &kHeap);
        group_node_set_key(group, 1);
        group_node_set_child_count(group, static_cast<uint32_t>(elements.size()));
        for (uint32_t i = 0; i < elements.size(); ++i) {
            group_node_set_child(group, i, &elements[i]->header);
        }
        table_node_set_child_count(table, 1);
        table_node_set_child(table, 0, &group->header);
        slot->table_6 = table;
        node_addref(&table->header);
        slot->play_state = PLAY_RUNNING;
        slot->player_ref->flags |= PLAYER_PLAYING;
    }
    ~Scene() { engine_destroy(&slot); }

    // One part over the display showing every element: a timeline with one
    // key per element and a cell for each in row 0.
    void build_page() {
        root = root_node_create(nullptr, &kHeap);
        PageNode *page = page_node_create(nullptr, &kHeap);
        LayerNode *layer = layer_node_create(nullptr, &kHeap);
        ItemNode *item = item_node_create(nullptr, &kHeap);
        StateNode *part = state_node_create(nullptr, &kHeap);
        const uint32_t n = static_cast<uint32_t>(elements.size());
        state_node_set_child_count(part, n);
        std::vector<uint32_t> cells;
        for (uint32_t i = 0; i < n; ++i) {
            TimelineNode *timeline = timeline_node_create(nullptr, &kHeap);
            timeline_node_set_key_count(timeline, 1);
            timeline_node_set_key_object(timeline, 0, &elements[i]->header);
            state_node_set_child(part, i, &timeline->header);
            cells.push_back(i);
        }
        state_node_set_row_count(part, 1);
        state_node_set_cells(part, 0, n, cells.data());
        uint8_t spec[PART_SPEC_RECT_SIZE];
        const uint32_t length = part_spec_encode(spec, 0, 0, 0, 0, kW, kH, 0);
        item_node_set_part_count(item, 1);
        item_node_set_part(item, 0, &part->header);
        item_node_set_spec(item, 0, length, spec);
        layer_node_set_child_count(layer, 1);
        layer_node_set_child(layer, 0, &item->header);
        page_node_set_child_count(page, 1);
        page_node_set_child(page, 0, &layer->header);
        root_node_set_child_count(root, 1);
        root_node_set_child(root, 0, &page->header);
    }

    // Moves the first sprite 20 pixels across and back, one step per call.
    void move() {
        moved = !moved;
        const int32_t x = moved ? 20 : 0;
        const std::vector<uint8_t> blob = attr(x, 0, kSide, kSide, 1, 0xFF000000u, 0x00FFFFFFu);
        element_node_set_attr(moving, static_cast<uint32_t>(blob.size()), blob.data());
    }

    rt_status full_frame() { return player_step(slot->player_ref); }
    // The two frames a render frame runs, on their own: the collection
    // frame, and a drawing frame whose clip holds no pixel.
    rt_status collection_frame() { return player_step_mode(slot->player_ref, FRAME_SKIP_DRAW); }
    rt_status empty_clip_frame() {
        image_set_clip(&slot->gfx.surface, 0, 0, 0, 0);
        const rt_status status = player_step(slot->player_ref);
        image_set_clip(&slot->gfx.surface, 0, 0, kW, kH);
        return status;
    }
    rt_status dirty_frame() { return engine_render_frame(&slot, nullptr); }
};

Scene &scene() {
    static Scene *s = nullptr;
    if (s == nullptr) {
        s = new Scene();
        // Prepares every resource and starts the tracking.
        if (s->full_frame() != STATUS_OK || s->dirty_frame() != STATUS_OK) {
            std::abort();
        }
    }
    return *s;
}

void BM_full_frame(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.full_frame());
        benchmark::ClobberMemory();
    }
}

void BM_touch(benchmark::State &state) {
    Scene &s = scene();
    std::vector<uint16_t> copy(s.pixels.size());
    std::vector<uint8_t> scratch(2 * kSide * kSide);
    for (auto _ : state) {
        std::memcpy(copy.data(), s.pixels.data(), s.pixels.size() * sizeof(uint16_t));
        for (const ResourceNode *source : s.sources) {
            std::memcpy(scratch.data(), source->raw_bytes + 8, source->raw_size - 8);
            benchmark::DoNotOptimize(scratch.data());
        }
        benchmark::ClobberMemory();
    }
}

void BM_moved(benchmark::State &state, rt_status (Scene::*frame)()) {
    Scene &s = scene();
    for (auto _ : state) {
        s.move();
        benchmark::DoNotOptimize((s.*frame)());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_full_frame)->Name("render/full_frame/frame");
BENCHMARK(BM_touch)->Name("render/full_frame/peer_touch");
BENCHMARK_CAPTURE(BM_moved, dirty, &Scene::dirty_frame)->Name("render/one_moved/dirty_frame");
BENCHMARK_CAPTURE(BM_moved, full, &Scene::full_frame)->Name("render/one_moved/peer_full_frame");
BENCHMARK_CAPTURE(BM_moved, collect, &Scene::collection_frame)->Name("render/one_moved/collection_frame");
BENCHMARK_CAPTURE(BM_moved, walk, &Scene::empty_clip_frame)->Name("render/one_moved/empty_clip_frame");

}  // namespace

int main(int argc, char **argv) {
    // A render frame after a move must give the picture of a full frame.
    Scene &s = scene();
    s.move();
    if (s.dirty_frame() != STATUS_OK) {
        std::fprintf(stderr, "the render frame failed\n");
        return 1;
    }
    const std::vector<uint16_t> dirty = s.pixels;
    s.pixels.assign(s.pixels.size(), 0x1234);
    s.full_frame();
    if (dirty != s.pixels) {
        std::fprintf(stderr, "the dirty render frame and the full frame drew different pictures\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
