// What the rendering and element-item suites share: a table 6 listing
// elements by page, a display buffer installed as an instance's display
// image, and the state an instance needs to play a content root (root,
// page, table 6, play running). Content itself comes from ContentBuilder.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime.h"

namespace testkit {

// ElementNodes grouped by page: group k, keyed k + 1, holds pages[k] in
// order. The caller holds one reference (node_release).
TableNode *element_table(Allocator *allocator, const std::vector<std::vector<ElementNode *>> &pages);

// An RGB565 display of its own pixels, width x height, pitch = width.
struct Display {
    Display(uint32_t width, uint32_t height, uint16_t fill = 0);

    // The instance's display image becomes this buffer: format, size,
    // pitch, pixels, clip (0, 0, width, height), origin (0, 0).
    void install(EngineInstance *instance);
    // A view of the pixels, for comparisons.
    ImageRec image();
    uint16_t at(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    uint32_t width, height;
    std::vector<uint16_t> pixels;
};

// The player gets the root and the page (0-based), the instance table 6
// (a reference of its own, released by engine_unload), and play runs:
// PLAY_RUNNING and PLAYER_PLAYING, as a started engine has them.
void play_content(EngineHandle handle, RootNode *root, uint32_t page, TableNode *table_6);

// The clip of a rectangle record, for comparisons: {x, y, width, height}.
std::vector<int32_t> clip_of(const ImageRec &rect);

}  // namespace testkit
