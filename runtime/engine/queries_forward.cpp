/*
 * Merges a record's clip area into one of two dirty rectangles kept on the instance. The entry
 * point rejects missing or empty input and turns the clip into display coordinates as edges; the
 * helper then joins it with the area already pending and cuts the result to the display.
 */
#include "engine/queries_forward.h"

#include "engine/engine_internal.h"

namespace rt {
namespace queries {

namespace {

// Boxes in 64 bits: content and embedder values near the limits of 32 bits
// must neither wrap nor overflow.
struct Box {
    int64_t left, top, right, bottom;
};

void dirty_union(const ImageRec &display, ImageRec *target, Box box) {
    const int64_t width = display.width;
    const int64_t height = display.height;
    if (box.right < 0 || box.bottom < 0 || box.left >= width || box.top >= height) {
        return;
    }
    // Zero width marks an empty target, which the box replaces outright. Otherwise both are
    // joined: target 10,10 sized 20x20 with box edges 25,5,40,15 gives 10,5 sized 30x25.
    if (target->clip_w != 0) {
        box.left = box.left < target->clip_x ? box.left : target->clip_x;
        box.top = box.top < target->clip_y ? box.top : target->clip_y;
        const int64_t right = static_cast<int64_t>(target->clip_x) + target->clip_w;
        const int64_t bottom = static_cast<int64_t>(target->clip_y) + target->clip_h;
        box.right = box.right > right ? box.right : right;
        box.bottom = box.bottom > bottom ? box.bottom : bottom;
    }
    // Clamping after the union brings the edges within the display, so the casts below lose
    // nothing.
    box.left = box.left > 0 ? box.left : 0;
    box.top = box.top > 0 ? box.top : 0;
    box.right = box.right < width ? box.right : width;
    box.bottom = box.bottom < height ? box.bottom : height;
    target->clip_x = static_cast<int32_t>(box.left);
    target->clip_y = static_cast<int32_t>(box.top);
    target->clip_w = static_cast<int32_t>(box.right - box.left);
    target->clip_h = static_cast<int32_t>(box.bottom - box.top);
}

}  // namespace

void forward_dirty_invalidate(EngineHandle handle, const ImageRec *record, uint32_t next) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || instance->gfx_ref == nullptr || record == nullptr) {
        return;
    }
    // dirty_union does not test for area itself, so negative sizes must stop here.
    if (record->clip_w <= 0 || record->clip_h <= 0) {
        return;
    }
    const int64_t left = static_cast<int64_t>(record->clip_x) + record->origin_x;
    const int64_t top = static_cast<int64_t>(record->clip_y) + record->origin_y;
    const Box box{left, top, left + record->clip_w, top + record->clip_h};
    dirty_union(instance->gfx_ref->surface, next == 0 ? &instance->dirty_a : &instance->dirty_b, box);
}

}  // namespace queries
}  // namespace rt
