/*
 * Prepares a software drawing target and checks it at the end. The constructor fills the surface
 * and points a new graphics context at it; the destructor destroys that context and then tests the
 * guard band.
 */
#include "support/canvas.h"

#include <gtest/gtest.h>

namespace testkit {

Canvas::Canvas(uint32_t width, uint32_t height, uint32_t fill) : surface(PF_RGB565, width, height, rng) {
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            surface.set(x, y, fill);
        }
    }
    gfx_context_create(&context, allocator);
    image_copy_desc(&context.surface, &surface.image());
}

Canvas::~Canvas() {
    gfx_context_destroy(&context);
    // Checked last so that a stray write during the context's destruction is caught too.
    EXPECT_TRUE(surface.guard_intact()) << "a write landed outside the surface";
}

Canvas::Rows Canvas::rows() const {
    Rows out(surface.image().height);
    for (uint32_t y = 0; y < out.size(); ++y) {
        for (uint32_t x = 0; x < surface.image().width; ++x) {
            out[y].push_back(surface.get(x, y));
        }
    }
    return out;
}

}  // namespace testkit
