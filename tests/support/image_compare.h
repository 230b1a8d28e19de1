// Comparing pixel buffers, with pictures on failure: when two images differ,
// a PNG holding the expected image, the actual one and their difference side
// by side is written to the test-artifact directory and named in the
// failure message.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image.h"

namespace testkit {

// An RGB picture, 0xRRGGBB per pixel, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
};

// The picture of an image's width x height pixels: RGB565 expanded to eight
// bits per channel; 8-bit formats as grey levels.
Picture picture_of(const ImageRec &image);

// Where failure pictures go: $RT_TEST_ARTIFACTS, or the build's
// test-artifacts directory.
std::string artifact_dir();

// Equal when both images have the same size and the same pixel values
// (width x height of each, through their pitches). On a difference: the
// first differing pixel, the count, and the path of the PNG written as
// <name>.png.
::testing::AssertionResult same_pixels(const std::string &name, const ImageRec &expected, const ImageRec &actual);

}  // namespace testkit
