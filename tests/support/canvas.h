// A drawing target for graphics tests: an RGB565 surface inside a guard
// band, filled with one value, and a graphics context drawing onto it in
// software. When the canvas goes, the test fails if anything outside the
// surface was written or a block of its allocator is still live.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/gfx_context.h"
#include "support/surfaces.h"
#include "support/tracking_allocator.h"

namespace testkit {

class Canvas {
public:
    using Rows = std::vector<std::vector<uint32_t>>;

    Canvas(uint32_t width, uint32_t height, uint32_t fill = 0);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    // The surface's pixels, row by row.
    Rows rows() const;

    TrackingAllocator allocator;
    Rng rng{0xCA17A5};  // the same band on every canvas, so canvases compare
    GuardedImage surface;
    GfxContext context{};
};

}  // namespace testkit
