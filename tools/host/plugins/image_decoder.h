// The host's ImageDecoder (engine plug-in type 7): PNG with and without
// alpha through libpng, JPEG through libjpeg.
//
// Use: construct one, hand plugin() to engine_set_plugin with
// PLUGIN_IMAGE_DECODER, and keep the object alive until every engine that
// holds it is destroyed; the engine never frees it. The engine's close
// (at engine_destroy) ends nothing: the object lives until its destructor.
//
// Operations, as the engine calls them:
//  - DECODER_INIT (decoder, argument, 0, 0): STATUS_OK; the argument is not
//    used. DECODER_CLOSE (decoder): STATUS_OK, the last error cleared.
//  - DECODER_DECODE_PNG and DECODER_DECODE_JPEG (decoder, allocator, length,
//    bytes): the image, or null with the reason in DECODER_LAST_ERROR.
//    Pixels are PF_RGB565, the only format the frame handler draws; a
//    decoder made with DecodeColours::TrueColour answers PF_XRGB8888
//    instead, or PF_ARGB8888 for a PNG with alpha, for the texture builder
//    (which takes all three). A PNG's alpha is otherwise not applied: the
//    colour samples are kept as stored.
//  - DECODER_DECODE_PNG_ALPHA (decoder, allocator, length, bytes, out
//    alpha): always a PF_RGB565 image; *alpha gets a PF_ALPHA8 image of the
//    picture's alpha (an alpha channel, or transparent palette entries), or
//    null for an opaque picture. A null out pointer decodes the colours only.
//  - DECODER_LAST_ERROR (decoder): the status of the last failed decode
//    (STATUS_OK before any): STATUS_BAD_ARGUMENT for a null or unusable
//    allocator, null bytes or length 0; STATUS_BAD_DATA for a damaged, cut
//    or foreign file (JPEG bytes given to the PNG decode, and the other way
//    round); STATUS_UNSUPPORTED for a picture wider or higher than 32767
//    pixels or of more than 2^24 pixels, or a JPEG colour space without an
//    RGB conversion; STATUS_NO_MEMORY when the allocator, or the library's
//    own memory, ran out. A PNG that lacks only its end chunk still decodes:
//    its pixels are all there.
//
// Ownership of what a decode answers: the image record and its pixel buffer
// are two blocks of the allocator the engine passed in the same call. The
// record is made by image_create, so it remembers that allocator (and its
// own block), and its reference count is 0. It belongs to the caller, who
// frees the pixels with image_free_pixels and then drops the record with
// image_release (or image_destroy); an alpha image is handed over the same
// way. The decoder keeps no pointer to either, and nothing it holds needs
// the caller's allocator after the call returns.
#pragma once

#include <string>

#include "engine/plugin.h"
#include "plugins/plugin_record.h"

namespace host {

struct DecodeOutcome;

enum class DecodeColours { Rgb565, TrueColour };

class ImageDecoder {
public:
    explicit ImageDecoder(DecodeColours colours = DecodeColours::Rgb565);
    ImageDecoder(const ImageDecoder &) = delete;
    ImageDecoder &operator=(const ImageDecoder &) = delete;

    // The record to hand to the engine.
    PluginHead *plugin() { return &record_.head; }

    rt_status last_error() const { return last_error_; }
    // The library's words for the last failure, for the host's log.
    const std::string &last_message() const { return last_message_; }

private:
    struct Ops;
    void fail(const DecodeOutcome &outcome);

    PluginRecord<ImageDecoder> record_;
    DecodeColours colours_;
    rt_status last_error_ = STATUS_OK;
    std::string last_message_;
};

}  // namespace host
