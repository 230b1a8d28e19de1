// A content package as the loading tests, the fuzz seeds and the benchmark
// use it: pages of image elements whose images are package entries, with
// data items and the well-known tables, written with the content writer.
//
// The stream holds, in order: one data object per image (a reference to
// its entry), the data items (one-line texts), one image element per
// placed image with its timeline, per page a part with every element of the
// page in row 0, an item, a layer and the page; then the groups and the six
// tables the engine takes (roots 1 to 6: data items by page, images in one
// group of key 1, three empty ones, elements by page), and the root last.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/content_writer.h"

namespace testkit {

struct SceneImage {
    std::string entry;  // the package entry holding the file
    uint16_t kind;      // RES_KIND_PNG, RES_KIND_JPEG, RES_KIND_PNG_ALPHA or RES_KIND_RGB565
    uint32_t id;        // the resource id, as table 2 finds it
    uint16_t width, height;
    std::vector<uint16_t> pixels;

    // The file: a PNG or JPEG stand-in, or raw RGB565 bytes.
    Bytes file() const;
};

struct ScenePlacement {
    uint32_t page;  // 0-based
    size_t image;   // index into Scene::images
    int16_t x, y;   // top-left on the display
    uint32_t element_id = 0;
};

struct SceneData {
    uint32_t page;
    uint32_t id;
    std::string text;
};

struct Scene {
    uint16_t version = 0x107;
    uint32_t pages = 1;
    uint32_t width = 48, height = 32;  // the display the parts cover
    std::vector<SceneImage> images;
    std::vector<ScenePlacement> placements;
    std::vector<SceneData> data;

    ContentWriter stream() const;
    // Every image entry, in image order.
    std::vector<std::pair<std::string, Bytes>> entries() const;
    // A ZIP package: the stream first, then the entries, each written with
    // the method (0 stored, 8 deflated).
    Bytes zip(uint16_t method = 8) const;
};

// Two pages of 48 x 32: page 0 shows a PNG, a JPEG and a raw image, page 1
// the same PNG again and another PNG; one data item per page.
Scene two_page_scene();

}  // namespace testkit
