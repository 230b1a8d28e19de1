// PNG frames of the display: the RGB565 display image written as an 8-bit
// RGB PNG through libpng, every tick or every n-th, into the output folder.
//
// Each 5- or 6-bit channel is widened by repeating its top bits, so white
// stays white and the top bits of each 8-bit channel give back the RGB565
// value exactly.
#ifndef HOST_FRAME_WRITER_H
#define HOST_FRAME_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image.h"

namespace host {

// Frames wider or taller than this are refused as not a display.
constexpr uint32_t kMaxFrameSide = 4096;

// True for an RGB565 image with pixels, a size within kMaxFrameSide and a
// pitch (either sign) of at least its width; otherwise false with a reason.
bool check_frame(const ImageRec &image, std::string *error);

// The image as rows of 8-bit R, G, B, top row first, whichever way its rows
// are stored. Empty when check_frame refuses it.
std::vector<uint8_t> frame_rgb(const ImageRec &image);

// Writes `rgb` (width x height x 3 bytes, rows top-down) as a PNG.
bool write_png_rgb(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb,
                   std::string *error);

bool write_frame_png(const std::string &path, const ImageRec &image, std::string *error);

// True for the names FrameWriter gives its files: "frame-", digits, ".png".
bool is_frame_name(const std::string &name);

// Writes the frames of ticks 0, n, 2n, ... as frame-NNNNNN.png into a folder.
class FrameWriter {
public:
    FrameWriter(std::string folder, uint32_t interval);

    bool due(uint32_t tick) const { return tick % interval_ == 0; }
    std::string path_for(uint32_t tick) const;
    // Writes the tick's frame when it is due; true when nothing was due.
    bool write(uint32_t tick, const ImageRec &display, std::string *error);
    uint32_t written() const { return written_; }

private:
    std::string folder_;
    uint32_t interval_;
    uint32_t written_ = 0;
};

}  // namespace host

#endif
