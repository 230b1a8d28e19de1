/*
 * Turns RGB565 display images into PNG files named by tick. A due frame passes from
 * FrameWriter::write through the frame check and the widening to 8-bit RGB, and then to libpng.
 * The check comes first because the pixel loop relies on its limits for size, format and pitch.
 * Failures come back as false with a reason in the caller's string, and only frames that were
 * really written are counted.
 */
#include "host/frame_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace host {

bool check_frame(const ImageRec &image, std::string *error) {
    const char *reason = nullptr;
    // The pitch counts pixels, not bytes, and may be negative. Widening it to 64 bits first means
    // that dropping the sign cannot overflow.
    const int64_t pitch = image.pitch;
    if (image.format != PF_RGB565) {
        reason = "the frame is not RGB565";
    } else if (image.pixels == nullptr) {
        reason = "the frame has no pixels";
    } else if (image.width == 0 || image.height == 0 || image.width > kMaxFrameSide || image.height > kMaxFrameSide) {
        reason = "the frame's size is 0 or too large";
    } else if ((pitch < 0 ? -pitch : pitch) < image.width) {
        reason = "the frame's pitch is shorter than its width";
    }
    // The error may be null, as frame_rgb passes it when it only needs the answer.
    if (reason != nullptr && error != nullptr) {
        *error = reason;
    }
    return reason == nullptr;
}

std::vector<uint8_t> frame_rgb(const ImageRec &image) {
    std::vector<uint8_t> rgb;
    if (!check_frame(image, nullptr)) {
        return rgb;
    }
    rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    uint8_t *out = rgb.data();
    for (uint32_t y = 0; y < image.height; ++y) {
        // With a negative pitch, pixels points at the top row and later rows lie at lower
        // addresses: at pitch -240, row 2 starts 480 pixels before it. The row number is made
        // signed so that this product can be negative.
        const uint16_t *row = static_cast<const uint16_t *>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch;
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t p = row[x];
            // For 0x8410 the channels are 16, 32 and 16, which widen to 132, 130 and 132. Red
            // needs no mask, since nothing lies above its five bits.
            const uint32_t r = p >> 11;
            const uint32_t g = (p >> 5) & 0x3F;
            const uint32_t b = p & 0x1F;
            *out++ = static_cast<uint8_t>(r << 3 | r >> 2);
            *out++ = static_cast<uint8_t>(g << 2 | g >> 4);
            *out++ = static_cast<uint8_t>(b << 3 | b >> 2);
        }
    }
    return rgb;
}

bool write_png_rgb(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb,
                   std::string *error) {
    // libpng is given no buffer length and reads by width and height alone, so a short buffer has
    // to be refused here.
    if (width == 0 || height == 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
        *error = "no picture to write to " + path;
        return false;
    }
    // libpng's simplified interface keeps its error jumps inside the library.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGB;
    // Cleared so that an error left by some earlier call is not reported as the reason for this
    // one.
    errno = 0;
    if (png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        // libpng removes the file it could not finish; its message does not
        // say why the system refused.
        *error = "cannot write " + path + ": " + png.message;
        const char *why = errno != 0 ? std::strerror(errno) : nullptr;
        // The system's reason is added only when libpng's message does not already say the same.
        if (why != nullptr && std::strcmp(why, png.message) != 0) {
            *error += std::string(" (") + why + ")";
        }
        png_image_free(&png);
        return false;
    }
    return true;
}

bool write_frame_png(const std::string &path, const ImageRec &image, std::string *error) {
    // Checked here although frame_rgb checks again, because that call discards the reason and just
    // returns an empty buffer.
    if (!check_frame(image, error)) {
        return false;
    }
    return write_png_rgb(path, image.width, image.height, frame_rgb(image), error);
}

bool is_frame_name(const std::string &name) {
    constexpr std::size_t kPrefix = 6;  // "frame-"
    constexpr std::size_t kSuffix = 4;  // ".png"
    // The length test demands at least one digit and keeps the subtraction below from wrapping.
    // The number of digits is left open, since ticks from 1000000 on need more than six.
    if (name.size() <= kPrefix + kSuffix || name.compare(0, kPrefix, "frame-") != 0 ||
        name.compare(name.size() - kSuffix, kSuffix, ".png") != 0) {
        return false;
    }
    for (std::size_t i = kPrefix; i < name.size() - kSuffix; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

// An interval of 0 becomes 1, because due() divides by it.
FrameWriter::FrameWriter(std::string folder, uint32_t interval)
    : folder_(std::move(folder)), interval_(interval == 0 ? 1 : interval) {}

std::string FrameWriter::path_for(uint32_t tick) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", static_cast<unsigned>(tick));
    // An empty folder gives a bare relative name; joining with "/" would point to the root folder.
    return folder_.empty() ? std::string(name) : folder_ + "/" + name;
}

bool FrameWriter::write(uint32_t tick, const ImageRec &display, std::string *error) {
    if (!due(tick)) {
        return true;
    }
    if (!write_frame_png(path_for(tick), display, error)) {
        return false;
    }
    ++written_;
    return true;
}

}  // namespace host
