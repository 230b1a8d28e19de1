/*
 * Surrounds a test image with guard pixels in one flat buffer and later tells whether drawing code
 * wrote outside it. The constructor fills the buffer from the generator, keeps a snapshot, then
 * aims the image record at the inner window. Column and row access and the record's pixel pointer
 * and pitch use the same mapping, so both agree for top-down and bottom-up images.
 */
#include "support/surfaces.h"

#include <cstring>

namespace testkit {

// Slack sits between the image and the right guard band: width 5, slack 2 and guard 3 give a
// stride of 13 elements.
GuardedImage::GuardedImage(uint32_t format, uint32_t width, uint32_t height, Rng &rng, uint32_t slack, bool bottom_up,
                           uint32_t guard)
    : width_(width),
      height_(height),
      stride_(width + slack + 2 * guard),
      rows_(height + 2 * guard),
      guard_(guard),
      element_size_(format == PF_RGB565 ? 2 : 1),
      bottom_up_(bottom_up) {
    image_.format = format;
    size_t elements = static_cast<size_t>(stride_) * rows_;
    // Rounds the byte count up to whole 16-bit words and adds a spare one, so data() has storage
    // even for an empty image.
    storage_.resize((elements * element_size() + 1) / 2 + 1);
    for (size_t k = 0; k < elements; ++k) {
        uint32_t v = rng.u32();
        std::memcpy(element(k), &v, element_size());
    }
    initial_ = storage_;
    image_.width = width;
    image_.height = height;
    image_.clip_w = static_cast<int32_t>(width);
    image_.clip_h = static_cast<int32_t>(height);
    point_pixels();
}

GuardedImage::GuardedImage(const GuardedImage &other)
    : width_(other.width_),
      height_(other.height_),
      stride_(other.stride_),
      rows_(other.rows_),
      guard_(other.guard_),
      element_size_(other.element_size_),
      bottom_up_(other.bottom_up_),
      storage_(other.storage_),
      initial_(other.initial_),
      image_(other.image_) {
    // The copied record still points into the other object's storage until this call aims it at
    // our own.
    point_pixels();
}

void GuardedImage::point_pixels() {
    // With height 4 and guard 3, a bottom-up image has its top row in stored row 6 and its last in
    // row 3, reached by the negative pitch.
    uint32_t top = bottom_up_ ? guard_ + height_ - 1 : guard_;
    image_.pixels = element(static_cast<size_t>(top) * stride_ + guard_);
    image_.pitch = bottom_up_ ? -static_cast<int32_t>(stride_) : static_cast<int32_t>(stride_);
}

uint8_t *GuardedImage::element(size_t index) {
    return reinterpret_cast<uint8_t *>(storage_.data()) + index * element_size();
}

const uint8_t *GuardedImage::element(size_t index) const {
    return reinterpret_cast<const uint8_t *>(storage_.data()) + index * element_size();
}

size_t GuardedImage::index_of(uint32_t col, uint32_t row) const {
    uint32_t stored_row = bottom_up_ ? guard_ + height_ - 1 - row : guard_ + row;
    return static_cast<size_t>(stored_row) * stride_ + guard_ + col;
}

// Slack columns count as outside, so guard_intact() checks them along with the band.
bool GuardedImage::in_window(size_t index) const {
    size_t row = index / stride_, col = index % stride_;
    return row >= guard_ && row < guard_ + height_ && col >= guard_ && col < guard_ + width_;
}

ImageRec GuardedImage::whole() const {
    ImageRec all = image_;
    all.width = stride_;
    all.height = rows_;
    // The pitch is positive even for bottom-up images, so rows come out in storage order.
    all.pitch = static_cast<int32_t>(stride_);
    all.pixels = const_cast<uint8_t *>(element(0));
    return all;
}

uint32_t GuardedImage::get(uint32_t col, uint32_t row) const {
    // Zeroed first because an 8-bit or 16-bit element fills only part of the value.
    uint32_t v = 0;
    std::memcpy(&v, element(index_of(col, row)), element_size());
    return v;
}

void GuardedImage::set(uint32_t col, uint32_t row, uint32_t value) {
    std::memcpy(element(index_of(col, row)), &value, element_size());
}

bool GuardedImage::guard_intact() const {
    size_t elements = static_cast<size_t>(stride_) * rows_;
    for (size_t k = 0; k < elements; ++k) {
        if (!in_window(k) &&
            std::memcmp(element(k), reinterpret_cast<const uint8_t *>(initial_.data()) + k * element_size(),
                        element_size()) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace testkit
