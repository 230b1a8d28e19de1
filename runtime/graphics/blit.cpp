#include "graphics/blit.h"

#include "graphics/blit_spans.h"
#include "graphics/raster.h"

namespace rt {
namespace {

// Pixels gathered per step when a run's source is not walked forwards.
constexpr size_t kChunk = 64;

// One blit, with everything that is fixed for the call worked out once.
// Clipping happened before: every row and column reached here is visible.
struct Job {
    uint16_t *dst;  // surface pixels (top row)
    ptrdiff_t dst_pitch;
    int64_t x, y;  // footprint's top-left on the surface
    int64_t W, H;  // footprint size
    bool mirror_x, mirror_y, rotate;

    const uint8_t *src;  // image pixels, as bytes
    size_t src_size;     // bytes per source pixel
    ptrdiff_t src_pitch;
    int64_t src_h;

    const uint8_t *mask;  // null when no mask is in use
    ptrdiff_t mask_pitch;
    int64_t mask_w, mask_h;

    SpanParams params;
    SpanFn plain;     // pixels no mask covers
    SpanFn covered;   // pixels the mask covers
    bool plain_copy;  // plain is the opaque RGB565 copy
};

// A plane walked along a footprint row: the element at the row's first
// pixel and the step, in elements, from one footprint column to the next.
struct Walk {
    const uint8_t *at;
    ptrdiff_t step;
};

// The source element of footprint pixel (i, v-row) and its step along i.
// Without rotation it is (column u, row v) walked along the row; turned, it
// is (column v, row height - 1 - u) walked up or down the column.
Walk walk_of(const uint8_t *pixels, size_t size, ptrdiff_t pitch, int64_t height, const Job &job, int64_t i,
             int64_t v) {
    int64_t u = job.mirror_x ? job.W - 1 - i : i;
    int64_t col = job.rotate ? v : u;
    int64_t row = job.rotate ? height - 1 - u : v;
    ptrdiff_t step = job.rotate ? (job.mirror_x ? pitch : -pitch) : (job.mirror_x ? -1 : 1);
    const uint8_t *at =
        pixels + (static_cast<ptrdiff_t>(row) * pitch + static_cast<ptrdiff_t>(col)) * static_cast<ptrdiff_t>(size);
    return {at, step};
}

// n pixels of one row through fn. A source or mask that is not walked
// forwards one element at a time is gathered into a contiguous buffer first,
// a chunk at a time; a mirrored opaque copy goes straight across.
template <class T>
void run(const Job &job, SpanFn fn, uint16_t *d, Walk s, const Walk *m, size_t n) {
    const T *sp = reinterpret_cast<const T *>(s.at);
    if (s.step == 1 && (m == nullptr || m->step == 1)) {
        fn(d, sp, m != nullptr ? m->at : nullptr, n, job.params);
        return;
    }
    if (sizeof(T) == 2 && s.step == -1 && m == nullptr && fn == job.plain && job.plain_copy) {
        copy_span_reversed(d, reinterpret_cast<const uint16_t *>(sp), n);
        return;
    }
    T buffer[kChunk];
    uint8_t mask_buffer[kChunk];
    const uint8_t *mp = m != nullptr ? m->at : nullptr;
    while (n != 0) {
        size_t count = n < kChunk ? n : kChunk;
        for (size_t k = 0; k < count; ++k) {
            buffer[k] = sp[static_cast<ptrdiff_t>(k) * s.step];
        }
        if (mp != nullptr) {
            for (size_t k = 0; k < count; ++k) {
                mask_buffer[k] = mp[static_cast<ptrdiff_t>(k) * m->step];
            }
        }
        fn(d, buffer, mp != nullptr ? mask_buffer : nullptr, count, job.params);
        n -= count;
        if (n != 0) {
            d += count;
            sp += static_cast<ptrdiff_t>(count) * s.step;
            if (mp != nullptr) {
                mp += static_cast<ptrdiff_t>(count) * m->step;
            }
        }
    }
}

void run_any(const Job &job, SpanFn fn, uint16_t *d, Walk s, const Walk *m, size_t n) {
    if (job.src_size == 1) {
        run<uint8_t>(job, fn, d, s, m, n);
    } else {
        run<uint16_t>(job, fn, d, s, m, n);
    }
}

uint16_t *dst_row(const Job &job, int64_t Y) {
    return job.dst + static_cast<ptrdiff_t>(Y) * job.dst_pitch;
}

// Footprint columns [i0, i1) of footprint row j. The columns the mask
// covers, if any, form one interval: the mask is anchored at the footprint's
// top-left before mirroring, so mirror x moves that interval to the right.
void draw_row(const Job &job, int64_t j, int64_t i0, int64_t i1) {
    int64_t v = job.mirror_y ? job.H - 1 - j : j;
    uint16_t *d = dst_row(job, job.y + j) + (job.x + i0);
    int64_t c0 = i1, c1 = i1;
    if (job.mask != nullptr) {
        int64_t across = job.rotate ? job.mask_h : job.mask_w;  // mask extent along u
        int64_t down = job.rotate ? job.mask_w : job.mask_h;    // mask extent along v
        if (v < down) {
            c0 = job.mirror_x ? job.W - across : 0;
            c1 = job.mirror_x ? job.W : across;
            c0 = c0 > i0 ? c0 : i0;
            c1 = c1 < i1 ? c1 : i1;
            if (c1 < c0) {
                c0 = c1 = i1;
            }
        }
    }
    struct Piece {
        int64_t from, to;
        bool covered;
    } const pieces[3] = {{i0, c0, false}, {c0, c1, true}, {c1, i1, false}};
    for (const Piece &p : pieces) {
        if (p.to <= p.from) {
            continue;
        }
        Walk s = walk_of(job.src, job.src_size, job.src_pitch, job.src_h, job, p.from, v);
        uint16_t *dp = d + (p.from - i0);
        size_t n = static_cast<size_t>(p.to - p.from);
        if (p.covered) {
            Walk m = walk_of(job.mask, 1, job.mask_pitch, job.mask_h, job, p.from, v);
            run_any(job, job.covered, dp, s, &m, n);
        } else {
            run_any(job, job.plain, dp, s, nullptr, n);
        }
    }
}

// A turned opaque RGB565 copy without a mask or key: eight footprint rows
// at a time, read as 8 x 8 blocks of the source and turned in registers, so
// that every source row is read in 16-byte pieces rather than one pixel per
// cache line. Edges that do not fill a block go through draw_row.
void draw_turned_copy(const Job &job, int64_t i0, int64_t i1, int64_t j0, int64_t j1) {
    const uint8_t *src = job.src;
    int64_t j = j0;
    for (; j + 8 <= j1; j += 8) {
        // Footprint rows j..j+7 read source columns vmin..vmin+7; under mirror
        // y the highest column goes to the first row.
        int64_t vmin = job.mirror_y ? job.H - 1 - (j + 7) : j;
        uint16_t *rows_out[8];
        for (int c = 0; c < 8; ++c) {
            int64_t k = job.mirror_y ? 7 - c : c;
            rows_out[c] = dst_row(job, job.y + j + k) + job.x;
        }
        int64_t i = i0;
        for (; i + 8 <= i1; i += 8) {
            const uint16_t *rows_in[8];
            uint16_t *out[8];
            for (int t = 0; t < 8; ++t) {
                int64_t u = job.mirror_x ? job.W - 1 - (i + t) : i + t;
                int64_t row = job.src_h - 1 - u;
                rows_in[t] = reinterpret_cast<const uint16_t *>(src) + static_cast<ptrdiff_t>(row) * job.src_pitch +
                             static_cast<ptrdiff_t>(vmin);
                out[t] = rows_out[t] + i;
            }
            transpose_block8(out, rows_in);
        }
        if (i < i1) {
            for (int k = 0; k < 8; ++k) {
                draw_row(job, j + k, i, i1);
            }
        }
    }
    for (; j < j1; ++j) {
        draw_row(job, j, i0, i1);
    }
}

// Unturned and without a mask: every row is one run, its source row walked
// forwards or, under mirror x, backwards; the rows advance by one pitch.
void draw_rows(const Job &job, int64_t i0, int64_t i1, int64_t j0, int64_t j1) {
    Walk s = walk_of(job.src, job.src_size, job.src_pitch, job.src_h, job, i0, job.mirror_y ? job.H - 1 - j0 : j0);
    ptrdiff_t src_step = (job.mirror_y ? -job.src_pitch : job.src_pitch) * static_cast<ptrdiff_t>(job.src_size);
    uint16_t *d = dst_row(job, job.y + j0) + (job.x + i0);
    size_t n = static_cast<size_t>(i1 - i0);
    for (int64_t j = j0;;) {
        if (job.plain_copy && s.step == 1) {
            copy_span(d, reinterpret_cast<const uint16_t *>(s.at), n);
        } else {
            run_any(job, job.plain, d, s, nullptr, n);
        }
        if (++j == j1) {
            break;
        }
        d += job.dst_pitch;
        s.at += src_step;
    }
}

// Unturned, masked and walked forwards: the mask covers the same columns
// [i0, c1) on every row it reaches, so those are worked out once and each
// row is at most two span calls. Icon-sized rows are too short to carry
// draw_row's general set-up on each of them.
void draw_masked_rows(const Job &job, int64_t i0, int64_t i1, int64_t j0, int64_t j1) {
    int64_t c1 = job.mask_w < i1 ? job.mask_w : i1;
    c1 = c1 > i0 ? c1 : i0;
    const size_t all = static_cast<size_t>(i1 - i0);
    const size_t covered = static_cast<size_t>(c1 - i0);
    const ptrdiff_t size = static_cast<ptrdiff_t>(job.src_size);
    for (int64_t j = j0; j < j1; ++j) {
        int64_t v = job.mirror_y ? job.H - 1 - j : j;
        uint16_t *d = dst_row(job, job.y + j) + (job.x + i0);
        const uint8_t *s = job.src + (static_cast<ptrdiff_t>(v) * job.src_pitch + static_cast<ptrdiff_t>(i0)) * size;
        if (covered == 0 || v >= job.mask_h) {
            job.plain(d, s, nullptr, all, job.params);
            continue;
        }
        const uint8_t *m = job.mask + static_cast<ptrdiff_t>(v) * job.mask_pitch + static_cast<ptrdiff_t>(i0);
        job.covered(d, s, m, covered, job.params);
        if (covered != all) {
            job.plain(d + covered, s + static_cast<ptrdiff_t>(covered) * size, nullptr, all - covered, job.params);
        }
    }
}

rt_status blit(const GfxContext *context, int32_t x, int32_t y, const ImageRec *image, const ImageRec *mask,
               bool mirror_x, bool mirror_y, uint32_t level, bool index8) {
    const ImageRec *surface = &context->surface;
    // Every field is set below: zeroing the whole record first costs more
    // than a small image's drawing.
    Job job;
    job.rotate = (image->flags & IMG_ROTATE_90) != 0;
    job.W = job.rotate ? image->height : image->width;
    job.H = job.rotate ? image->width : image->height;
    job.x = x;
    job.y = y;
    Box visible = box_of(x, y, job.W, job.H).meet(surface_box(surface)).meet(clip_box(image));
    if (visible.empty()) {
        return STATUS_OK;
    }
    job.dst = static_cast<uint16_t *>(surface->pixels);
    job.dst_pitch = surface->pitch;
    job.mirror_x = mirror_x;
    job.mirror_y = mirror_y;
    job.src = static_cast<const uint8_t *>(image->pixels);
    job.src_size = index8 ? 1 : 2;
    job.src_pitch = image->pitch;
    job.src_h = image->height;

    bool masked = mask != nullptr && mask->pixels != nullptr && mask->width != 0 && mask->height != 0;
    bool opaque = level == 0;
    job.params.level = level;
    job.params.key = static_cast<uint16_t>(context->color_key & COLOR_KEY_COLOUR_MASK);
    job.params.key_index0 = false;
    job.params.palette = nullptr;
    job.mask = nullptr;
    job.mask_pitch = 0;
    job.mask_w = job.mask_h = 0;
    job.covered = nullptr;

    // The palette, bounded: indices past its entries read as black instead
    // of whatever lies behind it.
    uint16_t palette[256];
    if (index8) {
        bounded_palette(image, palette);
        job.params.palette = palette;
    }

    bool key = !masked && (context->color_key & COLOR_KEY_ENABLE_MASK) != 0;
    if (key && index8) {
        job.params.key_index0 = palette[0] == job.params.key;
        key = job.params.key_index0;
    }
    SpanRule plain = key ? (opaque ? SPAN_KEY_COPY : SPAN_KEY_BLEND) : (opaque ? SPAN_COPY : SPAN_BLEND);
    job.plain = span_fn(index8, plain);
    job.plain_copy = !index8 && plain == SPAN_COPY;
    if (masked) {
        job.mask = static_cast<const uint8_t *>(mask->pixels);
        job.mask_pitch = mask->pitch;
        job.mask_w = mask->width;
        job.mask_h = mask->height;
        SpanRule rule = mask->format == PF_ALPHA8 ? (opaque ? SPAN_ALPHA_OPAQUE : SPAN_ALPHA_LEVEL)
                                                  : (opaque ? SPAN_BINARY_COPY : SPAN_BINARY_BLEND);
        job.covered = span_fn(index8, rule);
    }

    int64_t i0 = visible.x0 - job.x, i1 = visible.x1 - job.x;
    int64_t j0 = visible.y0 - job.y, j1 = visible.y1 - job.y;
    if (job.plain_copy && !masked) {
        if (job.rotate) {
            draw_turned_copy(job, i0, i1, j0, j1);
            return STATUS_OK;
        }
        // Whole rows of an image and a surface that both store their rows
        // back to back, top to bottom: one copy of the whole block.
        if (!mirror_x && !mirror_y && i0 == 0 && i1 == job.W && job.src_pitch == job.W && job.dst_pitch == job.W) {
            Walk s = walk_of(job.src, job.src_size, job.src_pitch, job.src_h, job, 0, j0);
            job.plain(dst_row(job, job.y + j0) + job.x, s.at, nullptr, static_cast<size_t>((j1 - j0) * job.W),
                      job.params);
            return STATUS_OK;
        }
    }
    if (!job.rotate && !masked) {
        draw_rows(job, i0, i1, j0, j1);
        return STATUS_OK;
    }
    if (!job.rotate && !mirror_x) {
        draw_masked_rows(job, i0, i1, j0, j1);
        return STATUS_OK;
    }
    for (int64_t j = j0; j < j1; ++j) {
        draw_row(job, j, i0, i1);
    }
    return STATUS_OK;
}

}  // namespace

rt_status blit_rgb565_to_rgb565(const GfxContext *context, int32_t x, int32_t y, const ImageRec *image,
                                const ImageRec *mask, bool mirror_x, bool mirror_y, uint32_t level) {
    return blit(context, x, y, image, mask, mirror_x, mirror_y, level, false);
}

rt_status blit_index8_to_rgb565(const GfxContext *context, int32_t x, int32_t y, const ImageRec *image,
                                const ImageRec *mask, bool mirror_x, bool mirror_y, uint32_t level) {
    return blit(context, x, y, image, mask, mirror_x, mirror_y, level, true);
}

}  // namespace rt
