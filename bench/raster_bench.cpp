// The raster kernels next to their peers, in one binary: memcpy and memset
// on the same bytes, pixman on the same surfaces, and the tests' plain model
// of the rules. Every benchmark is named operation/size/who, the size being
// the whole 240 x 400 handset screen or a 16 x 16 icon drawn onto that
// screen, and who "runtime" or the peer ("peer_..."); bench/ratios.py turns a
// JSON run into medians of per-repetition ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gfx_context.h"
#include "graphics/reference_raster.h"
#include "graphics/transform.h"

namespace {

// These sizes serve as the display's size, pitch and clip, and the memcpy and memset peers compare
// an area's width with kScreenW to decide whether its rows join into one block.
constexpr int kScreenW = 240;
constexpr int kScreenH = 400;

// A drawing target: name becomes the middle part of the benchmark name, w and h are the size in
// pixels, and x and y are the top left corner on the screen. Widths and heights are even, which
// the scale pair relies on when it halves them.
struct Area {
    const char *name;
    int w, h, x, y;
};
// The icon covers columns 100 to 115 and rows 200 to 215, so it lies wholly inside the screen and
// no clipping enters its timing. Registered benchmarks keep pointers to these entries, so the
// array must have static storage.
const Area kAreas[] = {{"240x400", kScreenW, kScreenH, 0, 0}, {"16x16", 16, 16, 100, 200}};

void *heap_alloc(Allocator *, size_t size) {
    return std::malloc(size);
}
void heap_free(Allocator *, void *block) {
    std::free(block);
}
const AllocatorOps kHeapOps = {heap_alloc, heap_free};
// The hooks ignore their Allocator argument and keep no state, so every Screen can share this one
// object.
Allocator kHeap = {&kHeapOps};

// A repeatable pseudo-random fill.
uint32_t next_random(uint32_t &state) {
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus. The shift drops the
    // low bits, which repeat soonest in such a generator. State 1 becomes 1015568748 and returns
    // 3967065, whose low byte, 89, is the first byte of an image seeded with 1.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// The screen, with a context drawing onto it.
struct Screen {
    // The surface points into this vector, so it must not be resized, and a Screen must stay in
    // place rather than be copied: a copy would draw into the first one's pixels and destroy the
    // context a second time.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kScreenW * kScreenH, 0x1234);
    GfxContext context{};

    Screen() {
        gfx_context_create(&context, &kHeap);
        image_set_format(&context.surface, PF_RGB565);
        // The third size is the pitch in pixels, not bytes; pixman_screen passes the same row as
        // kScreenW * 2 bytes.
        image_set_pixels(&context.surface, kScreenW, kScreenH, kScreenW, pixels.data());
        image_set_clip(&context.surface, 0, 0, kScreenW, kScreenH);
    }
    ~Screen() { gfx_context_destroy(&context); }
    // Unchecked: the caller keeps x and y on the screen. The icon's corner (100, 200) is pixel 200
    // * 240 + 100 = 48100.
    uint16_t *at(int x, int y) { return pixels.data() + y * kScreenW + x; }
};

// An image with pixels it owns; clip = the screen.
struct Image {
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> palette;
    ImageRec rec{};

    // The seed is taken by value, so equal arguments give equal bytes; a runtime benchmark and its
    // peer use the same seed to read the same pixels.
    Image(uint32_t format, int w, int h, uint32_t seed, uint32_t flags = 0) {
        // Only PF_RGB565 takes two bytes a pixel here; the index and mask formats take one.
        size_t size = format == PF_RGB565 ? 2 : 1;
        // Sixteen bytes follow the last row, so a 16 x 16 RGB565 image holds 512 + 16 = 528 bytes.
        // The fill below covers them too.
        bytes.resize(static_cast<size_t>(w) * h * size + 16);
        for (auto &b : bytes) {
            b = static_cast<uint8_t>(next_random(seed));
        }
        rec.format = format;
        rec.flags = flags;
        image_set_pixels(&rec, w, h, w, bytes.data());
        image_set_clip(&rec, 0, 0, kScreenW, kScreenH);
        if (format == PF_INDEX8) {
            // Pixel bytes are random, so the table needs all 256 entries for every index to have a
            // colour. The colours continue the sequence where the pixel bytes left it.
            palette.resize(256);
            for (auto &p : palette) {
                p = static_cast<uint16_t>(next_random(seed));
            }
            image_set_palette(&rec, 256, palette.data());
        }
    }
    // Only for an image made as PF_RGB565: the other formats hold half as many bytes as this view
    // would need.
    uint16_t *pixels565() { return reinterpret_cast<uint16_t *>(bytes.data()); }
};

void report(benchmark::State &state, const Area &a) {
    // Items are pixels, so the reported rate is pixels per second: an iteration counts 96,000 for
    // the screen and 256 for the icon.
    state.SetItemsProcessed(state.iterations() * a.w * a.h);
}

// The measured loop: one drawing call per iteration, its result kept.
template <class Draw>
void measure(benchmark::State &state, const Area &a, Draw draw) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw());
        benchmark::ClobberMemory();
    }
    report(state, a);
}

// ---- pixman. ----------------------------------------------------------

pixman_image_t *pixman_of(pixman_format_code_t format, int w, int h, void *pixels, int stride_bytes) {
    // The stride is in bytes and pixman wants it to be a multiple of four, which holds for every
    // width used here. The image borrows the pixels, so the Screen or Image that owns them must
    // outlive it.
    return pixman_image_create_bits(format, w, h, static_cast<uint32_t *>(pixels), stride_bytes);
}

pixman_image_t *pixman_screen(Screen &screen) {
    return pixman_of(PIXMAN_r5g6b5, kScreenW, kScreenH, screen.pixels.data(), kScreenW * 2);
}

// Sets an affine map from destination to source, the direction pixman samples in: source x = a * x
// + b * y + c and source y = d * x + e * y + f.
void set_matrix(pixman_image_t *image, double a, double b, double c, double d, double e, double f) {
    pixman_transform_t t;
    // Identity supplies the last row (0, 0, 1), which the assignments below leave alone and an
    // affine map needs.
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(a);
    t.matrix[0][1] = pixman_double_to_fixed(b);
    t.matrix[0][2] = pixman_double_to_fixed(c);
    t.matrix[1][0] = pixman_double_to_fixed(d);
    t.matrix[1][1] = pixman_double_to_fixed(e);
    t.matrix[1][2] = pixman_double_to_fixed(f);
    pixman_image_set_transform(image, &t);
}

// One pixman composite per iteration onto the area; the images are
// released afterwards.
void measure_pixman(benchmark::State &state, const Area &a, pixman_op_t op, pixman_image_t *src, pixman_image_t *mask,
                    pixman_image_t *dst) {
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, a.x, a.y, a.w, a.h);
        benchmark::ClobberMemory();
    }
    // Takes over the caller's reference to each image; a null mask is skipped. Unreferencing frees
    // pixman's own record only, as the pixels belong to the caller's Screen and Image.
    for (pixman_image_t *image : {src, mask, dst}) {
        if (image != nullptr) {
            pixman_image_unref(image);
        }
    }
    report(state, a);
}

// ---- Opaque copy and solid fill against memcpy and memset. --------------

void copy_runtime(benchmark::State &state, const Area &a) {
    Screen screen;
    Image image(PF_RGB565, a.w, a.h, 1);
    measure(state, a, [&] { return gfx_draw_image(&screen.context, a.x, a.y, &image.rec); });
}

void copy_memcpy(benchmark::State &state, const Area &a) {
    Screen screen;
    Image image(PF_RGB565, a.w, a.h, 1);
    for (auto _ : state) {
        // At full width the rows of image and screen are both 240 pixels with no gap, so one call
        // moves all 192,000 bytes. The icon's rows lie 240 pixels apart on the screen but 16 apart
        // in the image, so each needs its own 32-byte copy.
        if (a.w == kScreenW) {
            std::memcpy(screen.at(0, a.y), image.pixels565(), static_cast<size_t>(a.w) * a.h * 2);
        } else {
            for (int r = 0; r < a.h; ++r) {
                std::memcpy(screen.at(a.x, a.y + r), image.pixels565() + r * a.w, a.w * 2);
            }
        }
        // Tells the compiler that the written memory may be read, so it can't drop the copies as
        // dead stores.
        benchmark::ClobberMemory();
    }
    report(state, a);
}

void fill_runtime(benchmark::State &state, const Area &a) {
    Screen screen;
    measure(state, a, [&] { return gfx_fill_rect(&screen.context, a.x, a.y, a.w, a.h, 0xFF336699); });
}

void fill_memset(benchmark::State &state, const Area &a) {
    Screen screen;
    for (auto _ : state) {
        if (a.w == kScreenW) {
            // memset repeats one byte, so every pixel becomes 0x5A5A; a colour with two different
            // bytes could not be written this way.
            std::memset(screen.at(0, a.y), 0x5A, static_cast<size_t>(a.w) * a.h * 2);
        } else {
            for (int r = 0; r < a.h; ++r) {
                std::memset(screen.at(a.x, a.y + r), 0x5A, a.w * 2);
            }
        }
        benchmark::ClobberMemory();
    }
    report(state, a);
}

// ---- Turned and mirrored copies against pixman's transformed SRC. -------

enum Turn { TURN_90, TURN_180, MIRROR };

void turned_runtime(benchmark::State &state, const Area &a, Turn turn) {
    Screen screen;
    uint32_t flags = turn == TURN_90 ? IMG_ROTATE_90 : (turn == TURN_180 ? IMG_ROTATE_180 : IMG_MIRROR_X);
    // A quarter turn draws a h x w image into the w x h area.
    Image image(PF_RGB565, turn == TURN_90 ? a.h : a.w, turn == TURN_90 ? a.w : a.h, 2, flags);
    measure(state, a, [&] { return gfx_draw_image(&screen.context, a.x, a.y, &image.rec); });
}

void turned_pixman(benchmark::State &state, const Area &a, Turn turn) {
    Screen screen;
    // The source takes the swapped size for a quarter turn: for the full screen it is 400 wide and
    // 240 high.
    int sw = turn == TURN_90 ? a.h : a.w, sh = turn == TURN_90 ? a.w : a.h;
    Image image(PF_RGB565, sw, sh, 2);
    pixman_image_t *src = pixman_of(PIXMAN_r5g6b5, sw, sh, image.bytes.data(), sw * 2);
    pixman_image_t *dst = pixman_screen(screen);
    // Destination to source, in pixels relative to the composite origin:
    // a quarter turn clockwise reads source (y, sh - x).
    switch (turn) {
        case TURN_90:
            // Pixman maps pixel centres. For the icon sh is 16, so destination pixel (0, 0),
            // centre (0.5, 0.5), reads source (0.5, 15.5), which is the first pixel of the last
            // row.
            set_matrix(src, 0, 1, 0, -1, 0, sh);
            break;
        case TURN_180:
            // Both axes run backwards: destination column 0 has its centre at 0.5 and reads sw -
            // 0.5, the last source column.
            set_matrix(src, -1, 0, sw, 0, -1, sh);
            break;
        case MIRROR:
            set_matrix(src, -1, 0, sw, 0, 1, 0);
            break;
    }
    // Centres land exactly on centres under these maps, so nearest sampling moves each pixel
    // unchanged, with no blending.
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    measure_pixman(state, a, PIXMAN_OP_SRC, src, nullptr, dst);
}

// ---- Coverage mask and global alpha against pixman. --------------------

void alpha_mask_runtime(benchmark::State &state, const Area &a) {
    Screen screen;
    Image image(PF_RGB565, a.w, a.h, 3);
    Image mask(PF_ALPHA8, a.w, a.h, 4);
    gfx_enable_pixel_alpha(&screen.context);
    measure(state, a, [&] { return gfx_draw_image_masked(&screen.context, a.x, a.y, &image.rec, &mask.rec); });
}

void alpha_mask_pixman(benchmark::State &state, const Area &a) {
    Screen screen;
    // Same seed as the runtime's mask, so both blend through identical coverage. The source here
    // is one opaque colour, so per pixel only the mask and the destination are read from memory.
    Image mask(PF_ALPHA8, a.w, a.h, 4);
    pixman_color_t colour = {0x3300, 0x6600, 0x9900, 0xFFFF};
    pixman_image_t *src = pixman_image_create_solid_fill(&colour);
    pixman_image_t *msk = pixman_of(PIXMAN_a8, a.w, a.h, mask.bytes.data(), a.w);
    pixman_image_t *dst = pixman_screen(screen);
    measure_pixman(state, a, PIXMAN_OP_OVER, src, msk, dst);
}

void global_alpha_runtime(benchmark::State &state, const Area &a) {
    Screen screen;
    Image image(PF_RGB565, a.w, a.h, 5);
    gfx_enable_global_alpha(&screen.context);
    gfx_set_global_alpha(&screen.context, 0x80);
    measure(state, a, [&] { return gfx_draw_image(&screen.context, a.x, a.y, &image.rec); });
}

void global_alpha_pixman(benchmark::State &state, const Area &a) {
    Screen screen;
    Image image(PF_RGB565, a.w, a.h, 5);
    // Pixman's colour channels have 16 bits: 0x8080 is the runtime's 8-bit 0x80 widened by 257. As
    // a mask only its alpha counts, so the zero colour channels do not darken the image.
    pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t *src = pixman_of(PIXMAN_r5g6b5, a.w, a.h, image.bytes.data(), a.w * 2);
    pixman_image_t *msk = pixman_image_create_solid_fill(&half);
    pixman_image_t *dst = pixman_screen(screen);
    measure_pixman(state, a, PIXMAN_OP_OVER, src, msk, dst);
}

// ---- Colour key, binary mask and palette against the plain model. -------

enum Plain { KEY_COPY, BINARY_MASK, PALETTE };

// The input shared by the runtime and the plain model for one kind of draw: the pictures, plus the
// drawing state held in the model's form. Both sides build it from the same fixed seeds and so
// draw the same data.
struct PlainJob {
    Image image;
    Image mask;
    ref::State model;

    // The mask is built for every kind, but only BINARY_MASK hands it to the draw.
    explicit PlainJob(Plain kind, const Area &a)
        : image(kind == PALETTE ? PF_INDEX8 : PF_RGB565, a.w, a.h, 6), mask(PF_MASK8, a.w, a.h, 7) {
        uint32_t seed = 8;
        if (kind == KEY_COPY) {
            // Half the pixels carry the key colour.
            uint16_t *p = image.pixels565();
            for (int k = 0; k < a.w * a.h; ++k) {
                p[k] = (next_random(seed) & 1) != 0 ? 0xF81F : static_cast<uint16_t>(next_random(seed));
            }
            // The low 16 bits equal the 0xF81F written into about half the pixels above.
            model.color_key = 0x0100F81F;
        }
        if (kind == BINARY_MASK) {
            for (auto &b : mask.bytes) {
                // Coverage is all or nothing, with no partial values, so each pixel is either
                // drawn in full or left out.
                b = (next_random(seed) & 1) != 0 ? 255 : 0;
            }
            model.flags = GFX_PIXEL_ALPHA;
        }
    }
    const ImageRec *mask_or_null(Plain kind) const { return kind == BINARY_MASK ? &mask.rec : nullptr; }
};

void plain_runtime(benchmark::State &state, const Area &a, Plain kind) {
    Screen screen;
    PlainJob job(kind, a);
    // Copies the model's state into the context so that both sides draw under the same flags and
    // key. It must happen before the measured loop.
    screen.context.flags = job.model.flags;
    screen.context.color_key = job.model.color_key;
    measure(state, a,
            [&] { return gfx_draw_image_masked(&screen.context, a.x, a.y, &job.image.rec, job.mask_or_null(kind)); });
}

void plain_reference(benchmark::State &state, const Area &a, Plain kind) {
    Screen screen;
    PlainJob job(kind, a);
    measure(state, a, [&] {
        // The model writes to the same kind of surface but takes its flags and key from job.model,
        // so the context's own settings need no change here.
        return ref::draw_image(job.model, screen.context.surface, a.x, a.y, job.image.rec, job.mask_or_null(kind));
    });
}

// ---- Bilinear scale and rotation against pixman's bilinear filter. -------

constexpr int32_t kAngle30 = 341;  // 4096ths of a turn

void scale_runtime(benchmark::State &state, const Area &a) {
    Screen screen;
    // Half the area's size each way, 8 x 8 for the icon, so that doubling it fills the area.
    Image image(PF_RGB565, a.w / 2, a.h / 2, 9, ANCHOR_LEFT | ANCHOR_TOP);
    measure(state, a, [&] {
        // 8192 is twice the 4096 that rotate_runtime passes for an image drawn at its own size.
        return gfx_draw_image_transformed(&screen.context, a.x, a.y, 8192, 8192, 0, 0, &image.rec, nullptr);
    });
}

void scale_pixman(benchmark::State &state, const Area &a) {
    Screen screen;
    Image image(PF_RGB565, a.w / 2, a.h / 2, 9);
    // The row is a.w / 2 pixels of two bytes, which comes to a.w bytes.
    pixman_image_t *src = pixman_of(PIXMAN_r5g6b5, a.w / 2, a.h / 2, image.bytes.data(), a.w);
    pixman_image_t *dst = pixman_screen(screen);
    // The map runs from destination to source, so enlarging twice means a factor of 0.5.
    set_matrix(src, 0.5, 0, 0, 0, 0.5, 0);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Bilinear samples at the border reach past the image; padding repeats the edge pixels there
    // instead of blending in transparent black.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    measure_pixman(state, a, PIXMAN_OP_SRC, src, nullptr, dst);
}

void rotate_runtime(benchmark::State &state, const Area &a) {
    Screen screen;
    Image image(PF_RGB565, a.w, a.h, 10, ANCHOR_LEFT | ANCHOR_TOP);
    measure(state, a, [&] {
        return gfx_draw_image_transformed(&screen.context, a.x, a.y, 4096, 4096, kAngle30, 0xFF000000, &image.rec,
                                          nullptr);
    });
}

void rotate_pixman(benchmark::State &state, const Area &a) {
    Screen screen;
    Image image(PF_RGB565, a.w, a.h, 10);
    pixman_image_t *src = pixman_of(PIXMAN_r5g6b5, a.w, a.h, image.bytes.data(), a.w * 2);
    pixman_image_t *dst = pixman_screen(screen);
    // Turned about the image's centre; outside the image is transparent, so
    // the edges blend as the runtime's turned copy does through its mask.
    double angle = 2 * 3.14159265358979323846 * kAngle30 / 4096, c = std::cos(angle), s = std::sin(angle);
    double cx = a.w / 2.0, cy = a.h / 2.0;
    // The constant terms keep the centre fixed: putting x = cx, y = cy into the first row cancels
    // to cx, and into the second to cy. The angle is 341 / 4096 of a turn, about 29.97 degrees.
    set_matrix(src, c, s, cx - c * cx - s * cy, -s, c, cy + s * cx - c * cy);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // OVER rather than SRC, because SRC would write the transparent samples outside the turned
    // image over the screen's corners.
    measure_pixman(state, a, PIXMAN_OP_OVER, src, nullptr, dst);
}

// operation, who ("runtime" or the peer), and the measurement.
struct Registration {
    const char *operation;
    const char *who;
    // Holds either a plain function or a lambda that fixes the extra Turn or Plain argument, so
    // every entry is called the same way.
    std::function<void(benchmark::State &, const Area &)> run;
};

// Each operation needs one "runtime" entry and one peer under the same operation name, since the
// names are what pair them up. A new operation is added as two such entries.
const Registration kRegistrations[] = {
    {"copy", "runtime", copy_runtime},
    {"copy", "peer_memcpy", copy_memcpy},
    {"fill", "runtime", fill_runtime},
    {"fill", "peer_memset", fill_memset},
    {"turn90", "runtime", [](benchmark::State &s, const Area &a) { turned_runtime(s, a, TURN_90); }},
    {"turn90", "peer_pixman", [](benchmark::State &s, const Area &a) { turned_pixman(s, a, TURN_90); }},
    {"turn180", "runtime", [](benchmark::State &s, const Area &a) { turned_runtime(s, a, TURN_180); }},
    {"turn180", "peer_pixman", [](benchmark::State &s, const Area &a) { turned_pixman(s, a, TURN_180); }},
    {"mirror", "runtime", [](benchmark::State &s, const Area &a) { turned_runtime(s, a, MIRROR); }},
    {"mirror", "peer_pixman", [](benchmark::State &s, const Area &a) { turned_pixman(s, a, MIRROR); }},
    {"alpha8_mask", "runtime", alpha_mask_runtime},
    {"alpha8_mask", "peer_pixman", alpha_mask_pixman},
    {"global_alpha", "runtime", global_alpha_runtime},
    {"global_alpha", "peer_pixman", global_alpha_pixman},
    {"key_copy", "runtime", [](benchmark::State &s, const Area &a) { plain_runtime(s, a, KEY_COPY); }},
    {"key_copy", "peer_model", [](benchmark::State &s, const Area &a) { plain_reference(s, a, KEY_COPY); }},
    {"binary_mask", "runtime", [](benchmark::State &s, const Area &a) { plain_runtime(s, a, BINARY_MASK); }},
    {"binary_mask", "peer_model", [](benchmark::State &s, const Area &a) { plain_reference(s, a, BINARY_MASK); }},
    {"palette", "runtime", [](benchmark::State &s, const Area &a) { plain_runtime(s, a, PALETTE); }},
    {"palette", "peer_model", [](benchmark::State &s, const Area &a) { plain_reference(s, a, PALETTE); }},
    {"bilinear_scale", "runtime", scale_runtime},
    {"bilinear_scale", "peer_pixman", scale_pixman},
    {"bilinear_rotate", "runtime", rotate_runtime},
    {"bilinear_rotate", "peer_pixman", rotate_pixman},
};

}  // namespace

// Sets up the heap, registers every operation for every area, then lets the library parse its
// flags and run what they select.
int main(int argc, char **argv) {
    // The transformed draws allocate their temporaries through the
    // allocator on every call. Keep freed blocks in the process, as an
    // embedder's allocator would in a steady frame loop, rather than
    // returning them to the kernel and faulting fresh pages in each time.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Free memory at the top of the heap goes back to the system only once it exceeds 128 MiB, far
    // more than a draw of one screen needs.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    for (const Registration &r : kRegistrations) {
        for (const Area &a : kAreas) {
            // Gives names such as "copy/240x400/runtime"; the ratios depend on this order of
            // parts.
            std::string name = std::string(r.operation) + "/" + a.name + "/" + r.who;
            auto run = r.run;
            const Area *area = &a;
            // The lambda runs only later, inside RunSpecifiedBenchmarks, so it holds its own copy
            // of the function and a pointer into the static kAreas rather than references to the
            // loop variables.
            benchmark::RegisterBenchmark(name.c_str(), [run, area](benchmark::State &s) { run(s, *area); });
        }
    }
    // Removes the flags the library knows from argv, so whatever is left is unrecognised and ends
    // the program with 1 before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
