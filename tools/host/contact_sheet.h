// A contact sheet: chosen frames of a run side by side in one PNG, in tick
// order, each under a label with its tick number, so a whole run can be
// judged at a glance.
//
// Layout: `columns` cells a row; each cell is a label band of kLabelHeight
// pixels above a frame-sized picture area; kMargin pixels around and
// between cells. Cells are as large as the largest frame; a smaller frame
// sits at its cell's top left. Labels are drawn in a built-in 3 x 5 digit
// font at twice its size.
#ifndef HOST_CONTACT_SHEET_H
#define HOST_CONTACT_SHEET_H

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image.h"

namespace host {

// The sheet's file name in the output folder.
constexpr const char *kContactSheetName = "contact-sheet.png";
constexpr int kMargin = 8;
constexpr int kLabelScale = 2;
constexpr int kLabelHeight = 5 * kLabelScale + 4;
constexpr uint32_t kSheetBackground = 0x202020;
constexpr uint32_t kSheetLabel = 0xFFFFFF;
constexpr uint32_t kMaxSheetFrames = 64;

// `count` ticks spread evenly over 0 .. tick_count - 1, first and last
// included, in increasing order without repeats (fewer when the run is
// shorter than `count`).
std::vector<uint32_t> choose_sheet_ticks(uint32_t tick_count, uint32_t count);

struct SheetPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top-down
    uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

class ContactSheet {
public:
    explicit ContactSheet(int columns = 4);

    // Copies the frame's pixels. Refuses a frame check_frame refuses, and
    // more than kMaxSheetFrames frames.
    bool add(uint32_t tick, const ImageRec &frame, std::string *error);
    std::size_t size() const { return cells_.size(); }

    // Where cell k's label band and picture area begin on the sheet.
    int cell_x(std::size_t k) const;
    int label_y(std::size_t k) const;
    int picture_y(std::size_t k) const { return label_y(k) + kLabelHeight; }

    SheetPicture render() const;
    bool write(const std::string &path, std::string *error) const;

private:
    struct Cell {
        uint32_t tick;
        int width;
        int height;
        std::vector<uint8_t> rgb;
    };

    int columns_;
    int cell_width_ = 0;
    int cell_height_ = 0;
    std::vector<Cell> cells_;
};

}  // namespace host

#endif
