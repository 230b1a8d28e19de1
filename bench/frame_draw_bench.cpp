// A page of 200 sprites of 16 x 16 through the default frame handler (each
// element built into a display node, the list sorted and drawn) against the
// same draws called directly on the same surface, with the same state
// changes the node drawer makes. The ratio is the display list's own cost on
// top of the pixel work. Half the sprites are colour-keyed, half drawn
// through an 8-bit alpha mask; every eighth is scaled or turned. Layers rise
// with the elements, as content lists them. A second page has no turned
// sprites, so the cheaper pixel work shows the list's cost more plainly.
//
//     frame/200_sprites/display_list        build and draw the list
//     frame/200_sprites/peer_blits          the draw calls alone
//     frame/200_plain_sprites/...           the same without transforms
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime.h"

namespace {

constexpr int kScreenW = 240;
constexpr int kScreenH = 400;
constexpr uint32_t kSprites = 200;
constexpr uint32_t kSide = 16;

void *heap_alloc(Allocator *, size_t size) {
    return std::malloc(size);
}
void heap_free(Allocator *, void *block) {
    std::free(block);
}
const AllocatorOps kHeapOps = {heap_alloc, heap_free};
Allocator kHeap = {&kHeapOps};

ResourceNode *raw_resource(uint16_t kind, uint32_t pixel_bytes, uint32_t seed) {
    ResourceNode *node = resource_node_create(nullptr, &kHeap);
    resource_node_set_kind(node, kind);
    auto *bytes = static_cast<uint8_t *>(std::malloc(8 + pixel_bytes));
    std::memset(bytes, 0, 8);
    bytes[4] = kSide;
    bytes[6] = kSide;
    for (uint32_t i = 0; i < pixel_bytes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[8 + i] = static_cast<uint8_t>(seed >> 24);
    }
    resource_node_set_owned(node);
    resource_node_set_raw(node, 8 + pixel_bytes, bytes);
    return node;
}

struct Sprite {
    ElementNode *element;
    ResourceNode *image;
    ResourceNode *mask;  // or null: keyed
    int32_t x, y;
    uint32_t colour1, colour2;
    int16_t scale, angle;
};

struct Scene {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kScreenW * kScreenH, 0x1234);
    GfxContext gfx{};
    PlayerRec *player = nullptr;
    std::vector<Sprite> sprites;

    explicit Scene(bool transforms) {
        gfx_context_create(&gfx, &kHeap);
        image_set_format(&gfx.surface, PF_RGB565);
        image_set_pixels(&gfx.surface, kScreenW, kScreenH, kScreenW, pixels.data());
        image_set_clip(&gfx.surface, 0, 0, kScreenW, kScreenH);
        player = player_rec_create(nullptr, &kHeap);
        player_set_gfx(player, &gfx);
        player->flags |= PLAYER_PLAYING;
        player->cell_count = kSprites;
        for (uint32_t i = 0; i < kSprites; ++i) {
            Sprite s{};
            s.x = static_cast<int32_t>((i * 37) % (kScreenW - kSide));
            s.y = static_cast<int32_t>((i * 53) % (kScreenH - kSide));
            s.image = raw_resource(RES_KIND_RGB565, 2 * kSide * kSide, i);
            const bool masked = i % 2 == 1;
            s.mask = masked ? raw_resource(RES_KIND_MASK, kSide * kSide, i + 1000) : nullptr;
            // Keyed sprites share colour 1's RGB with colour 2; colour 2's
            // alpha 0 means no background fill.
            s.colour1 = masked ? 0xFF000000u : 0xFF00FF00u;
            s.colour2 = masked ? 0x00000000u : 0x0000FF00u;
            if (!transforms) {
                // drawn as they are
            } else if (i % 8 == 3) {
                s.scale = 6144;  // 1.5
            } else if (i % 8 == 7) {
                s.angle = 512;  // an eighth of a turn
                s.scale = 4096;
            }
            const bool turned = s.scale != 0 || s.angle != 0;
            ElementAttrFields f{};
            f.type = turned ? 5 : 3;
            f.x = s.x;
            f.y = s.y;
            f.clip_width = kSide;
            f.clip_height = kSide;
            f.layer = static_cast<int32_t>(i / 20);
            f.flags = ANCHOR_LEFT | ANCHOR_TOP;
            f.colour1 = s.colour1;
            f.colour2 = s.colour2;
            f.scale_x = f.scale_y = s.scale;
            f.angle = s.angle;
            uint8_t blob[ELEMENT_ATTR_MAX_SIZE];
            const uint32_t size = element_attr_encode(blob, &f);
            s.element = element_node_create(nullptr, &kHeap);
            element_node_set_kind(s.element, masked ? ELEM_KIND_MASKED_IMAGE : ELEM_KIND_IMAGE);
            element_node_set_attr(s.element, size, blob);
            element_node_set_child_count(s.element, masked ? 2 : 1);
            element_node_set_child(s.element, 0, &s.image->header);
            if (masked) {
                element_node_set_child(s.element, 1, &s.mask->header);
            }
            sprites.push_back(s);
        }
    }
    ~Scene() {
        for (Sprite &s : sprites) {
            node_release(&s.element->header);
        }
        player_rec_destroy(player);
        gfx_context_destroy(&gfx);
    }

    // One frame as the player reports it: the mode, the page, one part
    // spanning the display, one draw_node per element, the end of the frame.
    rt_status frame() {
        PluginHead *h = player->frame_handler;
        rt_status status = frame_handler_set_mode(h, 0, 0, 0);
        status |= frame_handler_begin_page(h, player, nullptr);
        status |= frame_handler_set_part(h, player, nullptr, 0, nullptr);
        for (const Sprite &s : sprites) {
            status |= frame_handler_build_element(h, player, nullptr, s.element);
        }
        return static_cast<rt_status>(status | frame_handler_render(h, player));
    }

    // The same pixels, drawn by calling the drawing entries directly with
    // the state changes the image drawer makes.
    rt_status blits() {
        rt_status status = 0;
        gfx_enable_pixel_alpha(&gfx);
        for (const Sprite &s : sprites) {
            ImageRec *image = s.image->image;
            const ImageRec *mask = s.mask != nullptr ? s.mask->image : nullptr;
            image_set_origin(image, 0, 0);
            image_set_clip(image, s.x, s.y, kSide, kSide);
            image->flags = ANCHOR_LEFT | ANCHOR_TOP;
            if (mask != nullptr) {
                gfx_enable_pixel_alpha(&gfx);
                gfx_set_color_key(&gfx, 0, 0);
            } else {
                gfx_disable_pixel_alpha(&gfx);
                gfx_set_color_key(&gfx, 1, argb_to_rgb565(s.colour1));
            }
            gfx_enable_global_alpha(&gfx);
            gfx_set_global_alpha(&gfx, s.colour1 >> 24);
            if (s.scale != 0 || s.angle != 0) {
                status |= gfx_draw_image_transformed(&gfx, s.x, s.y, s.scale, s.scale, s.angle, s.colour2, image, mask);
            } else if (mask != nullptr) {
                status |= gfx_draw_image_masked(&gfx, s.x, s.y, image, mask);
            } else {
                status |= gfx_draw_image(&gfx, s.x, s.y, image);
            }
        }
        gfx_set_color_key(&gfx, 0, 0);
        return status;
    }
};

Scene &scene(bool transforms) {
    static Scene *scenes[2] = {};
    Scene *&s = scenes[transforms ? 1 : 0];
    if (s == nullptr) {
        s = new Scene(transforms);
        if (s->frame() != STATUS_OK) {  // prepares every resource once
            std::abort();
        }
    }
    return *s;
}

void BM_display_list(benchmark::State &state, bool transforms) {
    Scene &s = scene(transforms);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.frame());
        benchmark::ClobberMemory();
    }
}

void BM_blits(benchmark::State &state, bool transforms) {
    Scene &s = scene(transforms);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.blits());
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_display_list, sprites, true)->Name("frame/200_sprites/display_list");
BENCHMARK_CAPTURE(BM_blits, sprites, true)->Name("frame/200_sprites/peer_blits");
BENCHMARK_CAPTURE(BM_display_list, plain, false)->Name("frame/200_plain_sprites/display_list");
BENCHMARK_CAPTURE(BM_blits, plain, false)->Name("frame/200_plain_sprites/peer_blits");

}  // namespace

int main(int argc, char **argv) {
    // Transformed draws allocate their temporaries on every call; keep
    // freed blocks in the process, as an embedder's allocator would in a
    // steady frame loop.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // Both peers must draw the same picture.
    for (bool transforms : {true, false}) {
        Scene &s = scene(transforms);
        s.pixels.assign(s.pixels.size(), 0x1234);
        s.frame();
        const std::vector<uint16_t> through_list = s.pixels;
        s.pixels.assign(s.pixels.size(), 0x1234);
        s.blits();
        if (through_list != s.pixels) {
            std::fprintf(stderr, "the display list and the direct blits drew different pictures\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
