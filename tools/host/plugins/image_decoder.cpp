/*
 * Decodes PNG and JPEG pictures for the engine through a table of plug-in operations. The three
 * decode operations share one routine that checks the arguments, runs the matching reader and
 * passes on the images it made. A failure leaves a status and a message in the decoder until
 * another failure or a close replaces them. Success does not reset them, so the last error is
 * meaningful only just after a decode returned null.
 */
#include "plugins/image_decoder.h"

#include <cstring>
#include <new>

#include "plugins/decoded_image.h"
#include "plugins/image_readers.h"

namespace host {

struct ImageDecoder::Ops {
    enum class Kind { Png, Jpeg, PngAlpha };

    static ImageRec *decode(PluginHead *record, Kind kind, Allocator *allocator, uint32_t length, const uint8_t *bytes,
                            ImageRec **alpha) {
        ImageDecoder *self = owner_of<ImageDecoder>(record);
        // Cleared before anything can fail, so the caller finds null here after a failed decode.
        if (alpha != nullptr) {
            *alpha = nullptr;
        }
        if (self == nullptr) {
            return nullptr;
        }
        DecodeOutcome outcome;
        // Bad arguments take the same path as a failed read, so last_error can report them.
        if (!allocator_usable(allocator) || bytes == nullptr || length == 0) {
            outcome.status = STATUS_BAD_ARGUMENT;
            set_message(&outcome, "no allocator or no bytes");
        } else {
            DecodeRequest request;
            request.allocator = allocator;
            request.bytes = bytes;
            request.length = length;
            // A split-alpha request does not ask for true colour, whatever the decoder was set to.
            request.true_colour = kind != Kind::PngAlpha && self->colours_ == DecodeColours::TrueColour;
            request.split_alpha = kind == Kind::PngAlpha;
            if (kind == Kind::Jpeg) {
                read_jpeg(request, &outcome);
            } else {
                read_png(request, &outcome);
            }
        }
        // The image decides, not the status; without one, fail records the reason.
        if (outcome.image == nullptr) {
            self->fail(outcome);
            return nullptr;
        }
        if (alpha != nullptr) {
            *alpha = outcome.alpha;
        } else {
            // The caller gave no place for a mask, so one that was made is freed here; null is
            // ignored.
            release_image(outcome.alpha);
        }
        return outcome.image;
    }

    static rt_status init(PluginHead *, rt_word, rt_word, rt_word) { return STATUS_OK; }

    // Forgets only the last failure; the colour setting stays, and decoding does not depend on a
    // new init.
    static rt_status close(PluginHead *record) {
        if (ImageDecoder *self = owner_of<ImageDecoder>(record)) {
            self->last_error_ = STATUS_OK;
            self->last_message_.clear();
        }
        return STATUS_OK;
    }

    static ImageRec *decode_jpeg(PluginHead *record, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
        return decode(record, Kind::Jpeg, allocator, length, bytes, nullptr);
    }

    static ImageRec *decode_png(PluginHead *record, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
        return decode(record, Kind::Png, allocator, length, bytes, nullptr);
    }

    static ImageRec *decode_png_alpha(PluginHead *record, Allocator *allocator, uint32_t length, const uint8_t *bytes,
                                      ImageRec **alpha) {
        return decode(record, Kind::PngAlpha, allocator, length, bytes, alpha);
    }

    static rt_status last_error(PluginHead *record) {
        ImageDecoder *self = owner_of<ImageDecoder>(record);
        // A record without an owner has no stored status, so the call itself is answered as a bad
        // argument.
        return self != nullptr ? self->last_error_ : rt_status{STATUS_BAD_ARGUMENT};
    }

    static const PluginFn *table() {
        // Filled once, on first use, and shared by all decoders.
        static const OpTable<DECODER_SLOT_COUNT> ops = [] {
            OpTable<DECODER_SLOT_COUNT> t{};
            rt::plugin_set<rt::op::DecoderInit>(t.data(), init);
            rt::plugin_set<rt::op::DecoderClose>(t.data(), close);
            rt::plugin_set<rt::op::DecoderDecodeJpeg>(t.data(), decode_jpeg);
            rt::plugin_set<rt::op::DecoderDecodePng>(t.data(), decode_png);
            rt::plugin_set<rt::op::DecoderLastError>(t.data(), last_error);
            rt::plugin_set<rt::op::DecoderDecodePngAlpha>(t.data(), decode_png_alpha);
            return t;
        }();
        return ops.data();
    }
};

ImageDecoder::ImageDecoder(DecodeColours colours) : record_(this, Ops::table()), colours_(colours) {}

void ImageDecoder::fail(const DecodeOutcome &outcome) {
    // A reader that made no image but left STATUS_OK is recorded as bad data, so a failed decode
    // does not read as success.
    last_error_ = outcome.status != STATUS_OK ? outcome.status : rt_status{STATUS_BAD_DATA};
    // The message is for the log only; a failure to keep it changes nothing.
    try {
        last_message_ = outcome.message;
    } catch (const std::bad_alloc &) {
        last_message_.clear();
    }
}

void set_message(DecodeOutcome *outcome, const char *text) {
    if (text == nullptr) {
        text = "";
    }
    // One byte is kept for the terminator; longer text is cut to fit.
    const size_t room = sizeof outcome->message - 1;
    size_t n = std::strlen(text);
    if (n > room) {
        n = room;
    }
    std::memcpy(outcome->message, text, n);
    outcome->message[n] = '\0';
}

}  // namespace host
