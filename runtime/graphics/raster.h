// Pixel arithmetic and clipping shared by the fills, the blitters and the
// transformed drawing. Internal to the runtime.
#ifndef RT_GRAPHICS_RASTER_H
#define RT_GRAPHICS_RASTER_H

#include "graphics/image.h"

namespace rt {

// ARGB8888 to RGB565; the alpha byte is dropped.
constexpr uint16_t rgb565_of(uint32_t c) {
    return static_cast<uint16_t>(((c >> 8) & 0xF800u) | ((c >> 5) & 0x7E0u) | ((c >> 3) & 0x1Fu));
}

// One RGB565 pixel spread into a 32-bit word for blending: red to bits
// 21-25, green to 10-15, blue to 1-5, with a half unit below red (bit 20)
// and below blue (bit 0) so that those two channels round half up. With
// weights summing to 16 no channel can carry into the next.
constexpr uint32_t spread565(uint32_t p) {
    return ((p & 0xF800u) << 10) | ((p & 0x7E0u) << 5) | ((p & 0x1Fu) << 1) | 0x100001u;
}

// s over d with weight level / 16 for s (level 1-14; 0 gives d, 16 gives s).
constexpr uint16_t blend565(uint32_t s, uint32_t d, uint32_t level) {
    uint32_t t = spread565(s) * level + spread565(d) * (16u - level);
    return static_cast<uint16_t>(((t >> 14) & 0xF800u) | ((t >> 9) & 0x7E0u) | ((t >> 5) & 0x1Fu));
}

// A half-open box x0 <= X < x1, y0 <= Y < y1 in destination coordinates. The
// bounds are 64-bit so that a coordinate plus a size near the 32-bit limits
// never wraps; a box with x1 <= x0 or y1 <= y0 is empty.
struct Box {
    int64_t x0, y0, x1, y1;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Box meet(const Box &o) const {
        return {x0 > o.x0 ? x0 : o.x0, y0 > o.y0 ? y0 : o.y0, x1 < o.x1 ? x1 : o.x1, y1 < o.y1 ? y1 : o.y1};
    }
};

inline Box box_of(int64_t x, int64_t y, int64_t w, int64_t h) {
    return {x, y, x + w, y + h};
}

// An image's clip rectangle as a box.
inline Box clip_box(const ImageRec *image) {
    return box_of(image->clip_x, image->clip_y, image->clip_w, image->clip_h);
}

// What a destination surface may be written in: its clip rectangle met with
// the surface itself. The clip is stored unchecked by its setters, so every
// drawing call bounds it here before writing anything.
inline Box surface_box(const ImageRec *surface) {
    return clip_box(surface).meet(box_of(0, 0, surface->width, surface->height));
}

// An index image's palette as 256 entries, those at or beyond its count
// reading as 0: the count is the image's word, and no index may read past
// the palette it describes.
inline void bounded_palette(const ImageRec *image, uint16_t palette[256]) {
    uint32_t count = image->palette_count < 256u ? image->palette_count : 256u;
    for (uint32_t k = 0; k < 256u; ++k) {
        palette[k] = k < count ? image->palette[k] : 0;
    }
}

// Stores into a destination surface's clip rectangle its part inside the
// surface, (0, 0, 0, 0) when they do not meet. For the operations that set
// a display's clip (the engine's clip and render-target setters): drawing
// bounds the clip again at every call, but other readers of the clip (dirty
// rectangles, text surface copies handed to the font engine) expect it
// inside the surface too.
inline void clamp_surface_clip(ImageRec *surface) {
    Box b = surface_box(surface);
    if (b.empty()) {
        image_set_clip(surface, 0, 0, 0, 0);
        return;
    }
    image_set_clip(surface, static_cast<int32_t>(b.x0), static_cast<int32_t>(b.y0), static_cast<int32_t>(b.x1 - b.x0),
                   static_cast<int32_t>(b.y1 - b.y0));
}

}  // namespace rt

#endif
