/*
 * Collects frames as packed RGB bytes and paints them into one grid picture, which is then saved
 * as a PNG. Adding a frame can enlarge the cell size shared by the whole sheet, so cell positions
 * are final only after the last add. Rendering works from the stored copies and leaves them
 * unchanged, so it can be repeated. Choosing which ticks to show is a separate calculation that
 * needs no sheet.
 */
#include "host/contact_sheet.h"

#include <algorithm>

#include "host/frame_writer.h"

namespace host {

namespace {

// Rows of three bits, the left pixel in bit 2.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
// Three glyph columns and one blank column, scaled: 8 pixels from digit to digit.
constexpr int kGlyphAdvance = 4 * kLabelScale;

// Does no clipping: the caller must keep the rectangle inside the sheet.
void fill(SheetPicture *sheet, int x, int y, int w, int h, uint32_t colour) {
    for (int row = y; row < y + h; ++row) {
        std::fill_n(sheet->rgb.begin() + static_cast<std::ptrdiff_t>(row) * sheet->width + x, w, colour);
    }
}

// Draws the digits of `number` from (x, y), clipped to `width` pixels.
void draw_number(SheetPicture *sheet, int x, int y, int width, uint32_t number) {
    const std::string digits = std::to_string(number);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int left = x + static_cast<int>(i) * kGlyphAdvance;
        // A digit that would not fit whole ends the label. In a cell 10 pixels wide the first
        // digit needs 6 and fits, but the second would end at 14, so 123 is drawn as "1".
        if (left + 3 * kLabelScale > x + width) {
            return;
        }
        const uint8_t *glyph = kDigits[digits[i] - '0'];
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                // The mask goes 4, 2, 1 from left to right, so a row value of 6 lights the left
                // and middle columns.
                if (glyph[row] & (4 >> col)) {
                    fill(sheet, left + col * kLabelScale, y + row * kLabelScale, kLabelScale, kLabelScale, kSheetLabel);
                }
            }
        }
    }
}

}  // namespace

std::vector<uint32_t> choose_sheet_ticks(uint32_t tick_count, uint32_t count) {
    std::vector<uint32_t> ticks;
    if (tick_count == 0 || count == 0) {
        return ticks;
    }
    // The spacing below divides by count - 1, so a count of 1 has to be answered here.
    if (count == 1) {
        return {0};
    }
    const uint64_t last = tick_count - 1;
    for (uint64_t k = 0; k < count; ++k) {
        // Adding half the divisor rounds to the nearest tick, and 64 bits keep the product from
        // overflowing. For 10 ticks and a count of 4 this is (9k + 1) / 3, giving 0, 3, 6, 9. For
        // 3 ticks and a count of 5 it gives 0, 1, 1, 2, 2. The values never decrease, so comparing
        // with the last one kept removes the repeats.
        const uint32_t tick = static_cast<uint32_t>((last * k + (count - 1) / 2) / (count - 1));
        if (ticks.empty() || ticks.back() != tick) {
            ticks.push_back(tick);
        }
    }
    return ticks;
}

// At least one column, because the column count is used as a divisor.
ContactSheet::ContactSheet(int columns) : columns_(std::max(1, columns)) {}

bool ContactSheet::add(uint32_t tick, const ImageRec &frame, std::string *error) {
    if (cells_.size() >= kMaxSheetFrames) {
        *error = "a contact sheet holds at most " + std::to_string(kMaxSheetFrames) + " frames";
        return false;
    }
    // The check must come before the conversion, which returns no bytes for a refused frame.
    if (!check_frame(frame, error)) {
        return false;
    }
    Cell cell{tick, static_cast<int>(frame.width), static_cast<int>(frame.height), frame_rgb(frame)};
    cell_width_ = std::max(cell_width_, cell.width);
    cell_height_ = std::max(cell_height_, cell.height);
    cells_.push_back(std::move(cell));
    return true;
}

int ContactSheet::cell_x(std::size_t k) const {
    return kMargin + static_cast<int>(k % columns_) * (cell_width_ + kMargin);
}

int ContactSheet::label_y(std::size_t k) const {
    return kMargin + static_cast<int>(k / columns_) * (kLabelHeight + cell_height_ + kMargin);
}

SheetPicture ContactSheet::render() const {
    SheetPicture sheet;
    if (cells_.empty()) {
        return sheet;
    }
    const int columns = std::min<int>(columns_, static_cast<int>(cells_.size()));
    // Rounds up: 5 frames in 4 columns need 2 rows. A sheet with fewer frames than columns is only
    // as wide as its frames need.
    const int rows = static_cast<int>((cells_.size() + columns_ - 1) / columns_);
    sheet.width = kMargin + columns * (cell_width_ + kMargin);
    sheet.height = kMargin + rows * (kLabelHeight + cell_height_ + kMargin);
    // The background fills everything first, so it remains around smaller frames and in unused
    // cells of the last row.
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kSheetBackground);
    for (std::size_t k = 0; k < cells_.size(); ++k) {
        const Cell &cell = cells_[k];
        // Centres the digits in the label band: (14 - 10) / 2 leaves 2 pixels above them.
        draw_number(&sheet, cell_x(k), label_y(k) + (kLabelHeight - 5 * kLabelScale) / 2, cell_width_, cell.tick);
        const uint8_t *p = cell.rgb.data();
        for (int y = 0; y < cell.height; ++y) {
            // The sheet position is worked out anew for each row, while p runs straight on because
            // the cell's rows have no padding.
            uint32_t *out = &sheet.rgb[static_cast<std::size_t>(picture_y(k) + y) * sheet.width + cell_x(k)];
            for (int x = 0; x < cell.width; ++x, p += 3) {
                out[x] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
            }
        }
    }
    return sheet;
}

bool ContactSheet::write(const std::string &path, std::string *error) const {
    const SheetPicture sheet = render();
    if (sheet.rgb.empty()) {
        *error = "the contact sheet has no frames";
        return false;
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(sheet.rgb.size() * 3);
    // Shifting the channels out gives red, green, blue order whatever the machine's byte order.
    for (uint32_t c : sheet.rgb) {
        rgb.push_back(static_cast<uint8_t>(c >> 16));
        rgb.push_back(static_cast<uint8_t>(c >> 8));
        rgb.push_back(static_cast<uint8_t>(c));
    }
    return write_png_rgb(path, static_cast<uint32_t>(sheet.width), static_cast<uint32_t>(sheet.height), rgb, error);
}

}  // namespace host
