// Resource preparation of the default frame handler: the fetch, the
// dispatch by kind, the kind-handler decodes, the ImageDecoder's images and
// the raw images and masks. BMP files are in bmp_decode.cpp.
#include "graphics/resource_prep.h"

#include "engine/bytes.h"
#include "engine/engine_instance.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "graphics/frame_handler.h"
#include "graphics/resource_prep_internal.h"

namespace rt {

void resource_drop(ResourceNode *resource) {
    resource_node_free_data(resource);
    resource_node_free_raw(resource);
    resource_node_set_kind(resource, 0);
}

rt_status resource_settle(ResourceNode *resource, rt_status status) {
    if ((status & (STATUS_BAD_DATA | STATUS_UNSUPPORTED)) != 0) {
        resource_drop(resource);
        return STATUS_OK;
    }
    return status;
}

void resource_replace_raw(ResourceNode *resource, uint32_t size, void *block) {
    resource_node_free_raw(resource);
    resource_node_set_raw(resource, size, static_cast<uint8_t *>(block));
    resource_node_set_owned(resource);
}

}  // namespace rt

namespace {

bool is_resource(const ResourceNode *resource) {
    return resource != nullptr && resource->header.type == NODE_RESOURCE;
}

// The engine whose resolver the resource's raw bytes still come from, or
// null when there is nothing to fetch: fetched already, or no engine or
// resolver to ask.
EngineInstance *fetching_instance(PluginHead *handler, const ResourceNode *resource) {
    if ((resource->header.flags & RES_FLAG_FETCHED) != 0) {
        return nullptr;
    }
    EngineHandle handle = rt::frame_handler_of(handler)->engine_handle;
    EngineInstance *instance = handle != nullptr ? *handle : nullptr;
    return instance != nullptr && instance->resolver != nullptr ? instance : nullptr;
}

enum class Route { None, Kind08, Image, Kind44, KindC0 };

Route route_of(uint32_t kind) {
    if (kind >= 0x0801u && kind <= 0x0808u) {
        return Route::Kind08;
    }
    switch (kind) {
        case RES_KIND_RGB565:
        case RES_KIND_MASK:
        case RES_KIND_BMP:
        case RES_KIND_STRING_PAIRS:
        case RES_KIND_PNG:
        case RES_KIND_JPEG:
        case RES_KIND_PNG_ALPHA:
        case RES_KIND_PNG2:
            return Route::Image;
        case 0x4401:
        case 0x4402:
        case 0x4404:
        case 0x4408:
        case 0x4410:
        case 0x4480:
            return Route::Kind44;
        case 0xC001:
        case 0xC002:
        case 0xC004:
        case 0xC008:
        case 0xC010:
        case 0xC101:
        case 0xC102:
        case 0xC180:
            return Route::KindC0;
        default:
            return Route::None;
    }
}

void set_flag(ResourceNode *resource, uint16_t bit) {
    resource->header.flags = static_cast<uint16_t>(resource->header.flags | bit);
}

// A plug-in's failure: out of memory keeps the resource for another try;
// anything else drops it, and a decline or a status with all of 0xC1 counts
// as done.
rt_status settle_plugin_failure(ResourceNode *resource, rt_status status) {
    if (status == STATUS_NO_MEMORY) {
        return status;
    }
    rt::resource_drop(resource);
    if ((status & 0xC1u) == 0xC1u || status == STATUS_UNSUPPORTED) {
        return STATUS_OK;
    }
    return status;
}

rt_status decode_kind(PluginHead *head, ResourceNode *resource, PluginHead *kind_handler, bool bytes_required) {
    if (head == nullptr || !is_resource(resource)) {
        return STATUS_BAD_ARGUMENT;
    }
    if (resource->data != nullptr) {
        return STATUS_OK;
    }
    if (bytes_required && (resource->raw_bytes == nullptr || resource->raw_size == 0)) {
        return STATUS_OK;
    }
    auto decode = rt::plugin_fn<rt::op::KindDecode>(kind_handler);
    if (decode == nullptr || rt::plugin_fn<rt::op::KindRelease>(kind_handler) == nullptr) {
        return STATUS_OK;
    }
    // A plug-in that leaves the status alone has reported nothing.
    rt_status status = STATUS_OK;
    void *data = decode(kind_handler, resource->header.kind, resource->raw_size, resource->raw_bytes, &status);
    if (data == nullptr) {
        return settle_plugin_failure(resource, status);
    }
    resource_node_set_data(resource, data);
    if (status == STATUS_OK) {
        resource_node_free_raw(resource);
    }
    return STATUS_OK;
}

// ---- ImageDecoder results. ------------------------------------------------

// Frees an image a decoder handed over (record and pixels, both the
// caller's by the decoder contract).
void discard_decoded(ImageRec *image) {
    image_free_pixels(image);
    image_release(image);
}

// Bytes of an RGB565 image's pixel buffer, as far as the raw size can say.
uint32_t pixel_bytes(const ImageRec *image) {
    int64_t pitch = image->pitch < 0 ? -static_cast<int64_t>(image->pitch) : image->pitch;
    uint64_t bytes = static_cast<uint64_t>(pitch) * image->height * 2u;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// The alpha image as the resource keeps it: one block holding the record
// and a copy of the pixels, freed as a whole by the record's last release.
// Pixels are copied for mask formats only (one byte each); a record of any
// other format keeps its size but no pixels. Null: an empty PF_ALPHA8
// record. Null on allocation failure.
ImageRec *self_contained_alpha(Allocator *allocator, const ImageRec *alpha) {
    if (alpha == nullptr) {
        ImageRec *empty = image_create(nullptr, allocator);
        image_set_format(empty, PF_ALPHA8);
        return empty;
    }
    const bool copy = alpha->pixels != nullptr && image_format_is_mask(alpha->format);
    const uint64_t bytes = copy ? static_cast<uint64_t>(alpha->width) * alpha->height : 0;
    if (bytes > SIZE_MAX - sizeof(ImageRec)) {
        return nullptr;
    }
    void *block = rt::heap_alloc(allocator, sizeof(ImageRec) + static_cast<size_t>(bytes));
    if (block == nullptr) {
        return nullptr;
    }
    ImageRec *record = image_create(static_cast<ImageRec *>(block), allocator);
    record->self_block = block;
    image_set_format(record, alpha->format);
    record->flags = alpha->flags;
    image_set_origin(record, alpha->origin_x, alpha->origin_y);
    image_set_clip(record, alpha->clip_x, alpha->clip_y, alpha->clip_w, alpha->clip_h);
    if (!copy) {
        image_set_pixels(record, alpha->width, alpha->height, 0, nullptr);
        return record;
    }
    uint8_t *pixels = static_cast<uint8_t *>(block) + sizeof(ImageRec);
    for (uint32_t y = 0; y < alpha->height; ++y) {
        mem_copy(pixels + static_cast<size_t>(y) * alpha->width,
                 rt::image_row<const uint8_t>(alpha, static_cast<int32_t>(y)), alpha->width);
    }
    image_set_pixels(record, alpha->width, alpha->height, static_cast<int32_t>(alpha->width), pixels);
    return record;
}

// Takes a decoder's image over: its pixel buffer replaces the file's bytes
// as the node's owned raw bytes, its record is attached.
void adopt_decoded(ResourceNode *resource, ImageRec *image) {
    rt::resource_replace_raw(resource, image->pixels != nullptr ? pixel_bytes(image) : 0, image->pixels);
    if (image->pixels == nullptr) {
        resource_node_clear_owned(resource);
    }
    resource_node_set_image(resource, image);
}

struct Decoder {
    PluginHead *plugin;
    DecoderLastErrorFn last_error;
};

// The handler's ImageDecoder, through slot 12 of the table in use.
Decoder decoder_of(PluginHead *head) {
    PluginHead *decoder = nullptr;
    if (auto get = rt::plugin_fn<rt::op::FrameImageDecoder>(head)) {
        decoder = get(head);
    }
    return {decoder, rt::plugin_fn<rt::op::DecoderLastError>(decoder)};
}

rt_status decode_failed(ResourceNode *resource, const Decoder &decoder) {
    rt_status status = decoder.last_error(decoder.plugin);
    return settle_plugin_failure(resource, status != STATUS_OK ? status : rt_status{STATUS_NULL_NODE});
}

// ---- Raw images and masks. ------------------------------------------------

// RGB565 rows at an odd address cannot be read as 16-bit pixels: they are
// copied into an owned block that replaces the raw bytes.
rt_status aligned_rgb565(ResourceNode *resource, uint64_t bytes, uint8_t **pixels) {
    if ((reinterpret_cast<uintptr_t>(*pixels) & 1u) == 0) {
        return STATUS_OK;
    }
    void *copy = rt::heap_alloc_array(rt::resource_allocator(resource), bytes, 1);
    if (copy == nullptr) {
        return STATUS_NO_MEMORY;
    }
    mem_copy(copy, *pixels, static_cast<size_t>(bytes));
    rt::resource_replace_raw(resource, static_cast<uint32_t>(bytes), copy);
    *pixels = static_cast<uint8_t *>(copy);
    return STATUS_OK;
}

// Fills a fresh image record from a raw resource; *attached is set when a
// mask expansion attached it already.
rt_status fill_raw_image(ResourceNode *resource, ImageRec *image, bool *attached) {
    const uint32_t kind = resource->header.kind;
    uint8_t *raw = resource->raw_bytes;
    const int64_t n = static_cast<int64_t>(resource->raw_size) - 8;
    if (raw == nullptr || n < 0) {
        return STATUS_OK;  // an empty image
    }
    const uint32_t width = rt::load_le16(raw + 4);
    const uint32_t height = rt::load_le16(raw + 6);
    const uint64_t area = static_cast<uint64_t>(width) * height;
    const uint64_t available = static_cast<uint64_t>(n);
    uint8_t *pixels = raw + 8;
    if (kind == RES_KIND_RGB565) {
        if (2u * area > available) {
            return STATUS_BAD_DATA;
        }
        rt_status status = aligned_rgb565(resource, 2u * area, &pixels);
        if (status != STATUS_OK) {
            return status;
        }
    } else if (kind == RES_KIND_MASK) {
        if (area <= available) {
            image_classify_mask(image, pixels, width, height);
        } else if (static_cast<uint64_t>((width + 1) / 2) * height <= available) {
            *attached = true;
            return image_expand_mask(resource, image, 4, pixels, width, height);
        } else if (static_cast<uint64_t>((width + 7) / 8) * height <= available) {
            *attached = true;
            return image_expand_mask(resource, image, 1, pixels, width, height);
        } else {
            return STATUS_BAD_DATA;
        }
    } else if (n == 0) {
        pixels = nullptr;  // an empty string-pair table
    }
    image_set_pixels(image, width, height, static_cast<int32_t>(width), pixels);
    image_set_clip(image, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    return STATUS_OK;
}

rt_status prepare_raw(ResourceNode *resource) {
    ImageRec *image = image_create(nullptr, rt::resource_allocator(resource));
    if (image == nullptr) {
        return STATUS_NO_MEMORY;
    }
    const uint32_t kind = resource->header.kind;
    image_set_format(image, kind == RES_KIND_RGB565 ? PF_RGB565 : kind == RES_KIND_STRING_PAIRS ? PF_RAW : 0);
    bool attached = false;
    rt_status status = fill_raw_image(resource, image, &attached);
    if (status != STATUS_OK) {
        image_destroy(image);  // a failed expansion attached nothing
        return rt::resource_settle(resource, status);
    }
    if (!attached) {
        resource_node_set_image(resource, image);
    }
    return STATUS_OK;
}

}  // namespace

rt_status frame_handler_prepare_resource(PluginHead *handler, ResourceNode *resource) {
    if (handler == nullptr || !is_resource(resource)) {
        return STATUS_BAD_ARGUMENT;
    }
    const Route route = route_of(resource->header.kind);
    if (route == Route::None) {
        return STATUS_OK;
    }
    // Every frame prepares every image it shows; one already decoded, with
    // nothing left to fetch, has nothing more to do.
    if (route == Route::Image && resource->image != nullptr && fetching_instance(handler, resource) == nullptr) {
        return STATUS_OK;
    }
    rt_status status = frame_handler_fetch_raw(handler, resource);
    if (status != STATUS_OK) {
        return status;
    }
    switch (route) {
        case Route::Kind08:
            return frame_handler_decode_kind_08(handler, resource);
        case Route::Image:
            return frame_handler_prepare_image(handler, resource);
        case Route::Kind44:
            return frame_handler_decode_kind_44(handler, resource);
        case Route::KindC0:
            return frame_handler_decode_kind_c0(handler, resource);
        case Route::None:
            break;
    }
    return STATUS_OK;
}

rt_status frame_handler_fetch_raw(PluginHead *handler, ResourceNode *resource) {
    if (handler == nullptr || !is_resource(resource)) {
        return STATUS_BAD_ARGUMENT;
    }
    EngineInstance *instance = fetching_instance(handler, resource);
    if (instance == nullptr) {
        return STATUS_OK;
    }
    // An entry index goes as 0, 0, then index + 1 high byte first: the two
    // zeros read as an empty name to resolvers that only know names.
    const uint32_t entry = rt::resource_entry_key(resource);
    char index_key[4] = {0, 0, static_cast<char>(entry >> 8), static_cast<char>(entry & 0xFFu)};
    const char *key = entry != 0 ? index_key : resource->entry_name;
    if (key == nullptr) {
        return STATUS_OK;
    }
    uint32_t size = 0;
    uint8_t *bytes = nullptr;
    uint32_t mode = 0;
    rt_status status = instance->resolver(instance->resolver_context, key, &size, &bytes, &mode);
    if (status != STATUS_OK) {
        return status;
    }
    Allocator *allocator = rt::resource_allocator(resource);
    if (size == 0 || bytes == nullptr) {
        if (bytes != nullptr && mode != 0 && (mode & 1u) == 0) {
            rt::heap_free(allocator, bytes);  // handed over, but nothing to keep
        }
        set_flag(resource, RES_FLAG_FETCHED);
        return STATUS_OK;
    }
    if ((mode & 1u) != 0) {
        void *copy = rt::heap_alloc(allocator, size);
        if (copy == nullptr) {
            return STATUS_NO_MEMORY;
        }
        mem_copy(copy, bytes, size);
        bytes = static_cast<uint8_t *>(copy);
    }
    resource_node_set_raw(resource, size, bytes);
    if (mode != 0) {
        resource_node_set_owned(resource);
    } else {
        resource_node_clear_owned(resource);
    }
    set_flag(resource, RES_FLAG_FETCHED);
    return STATUS_OK;
}

rt_status frame_handler_decode_kind_c0(PluginHead *handler, ResourceNode *resource) {
    PluginHead *kind = handler != nullptr ? rt::frame_handler_of(handler)->kind_c0_handler : nullptr;
    return decode_kind(handler, resource, kind, true);
}

rt_status frame_handler_decode_kind_44(PluginHead *handler, ResourceNode *resource) {
    PluginHead *kind = handler != nullptr ? rt::frame_handler_of(handler)->kind44_handler : nullptr;
    return decode_kind(handler, resource, kind, true);
}

rt_status frame_handler_decode_kind_08(PluginHead *handler, ResourceNode *resource) {
    PluginHead *kind = handler != nullptr ? rt::frame_handler_of(handler)->kind08_handler : nullptr;
    return decode_kind(handler, resource, kind, false);
}

rt_status frame_handler_prepare_image(PluginHead *handler, ResourceNode *resource) {
    if (handler == nullptr || !is_resource(resource)) {
        return STATUS_BAD_ARGUMENT;
    }
    if (resource->image != nullptr) {
        return STATUS_OK;
    }
    switch (resource->header.kind) {
        case RES_KIND_RGB565:
        case RES_KIND_MASK:
        case RES_KIND_STRING_PAIRS:
            return prepare_raw(resource);
        case RES_KIND_BMP:
            return rt::resource_settle(resource, bmp_decode(handler, resource));
        case RES_KIND_PNG:
        case RES_KIND_PNG2:
            return frame_handler_decode_image(handler, resource, 0);
        case RES_KIND_JPEG:
            return frame_handler_decode_image(handler, resource, 1);
        case RES_KIND_PNG_ALPHA:
            return frame_handler_decode_image_alpha(handler, resource);
        default:
            return STATUS_OK;
    }
}

rt_status frame_handler_decode_image(PluginHead *handler, ResourceNode *resource, int is_jpeg) {
    if (handler == nullptr || !is_resource(resource)) {
        return STATUS_BAD_ARGUMENT;
    }
    if (resource->raw_bytes == nullptr) {
        return STATUS_OK;
    }
    const Decoder decoder = decoder_of(handler);
    auto decode = is_jpeg ? rt::plugin_fn<rt::op::DecoderDecodeJpeg>(decoder.plugin)
                          : rt::plugin_fn<rt::op::DecoderDecodePng>(decoder.plugin);
    if (decode == nullptr || decoder.last_error == nullptr) {
        return STATUS_OK;
    }
    ImageRec *image = decode(decoder.plugin, rt::resource_allocator(resource), resource->raw_size, resource->raw_bytes);
    if (image == nullptr) {
        return decode_failed(resource, decoder);
    }
    if (image->format != PF_RGB565) {
        discard_decoded(image);
        rt::resource_drop(resource);
        return STATUS_NULL_NODE;
    }
    adopt_decoded(resource, image);
    return STATUS_OK;
}

rt_status frame_handler_decode_image_alpha(PluginHead *handler, ResourceNode *resource) {
    if (handler == nullptr || !is_resource(resource)) {
        return STATUS_BAD_ARGUMENT;
    }
    if (resource->raw_bytes == nullptr) {
        return STATUS_OK;
    }
    const Decoder decoder = decoder_of(handler);
    auto decode = rt::plugin_fn<rt::op::DecoderDecodePngAlpha>(decoder.plugin);
    if (decode == nullptr || decoder.last_error == nullptr) {
        return STATUS_OK;
    }
    ImageRec *alpha = nullptr;
    ImageRec *image =
        decode(decoder.plugin, rt::resource_allocator(resource), resource->raw_size, resource->raw_bytes, &alpha);
    if (image == nullptr) {
        discard_decoded(alpha);
        return decode_failed(resource, decoder);
    }
    if (image->format != PF_RGB565) {
        discard_decoded(image);
        discard_decoded(alpha);
        rt::resource_drop(resource);
        return STATUS_NULL_NODE;
    }
    // The alpha record comes first: until it exists nothing of the node has
    // changed, so running out of memory here costs only this attempt.
    ImageRec *kept = self_contained_alpha(rt::resource_allocator(resource), alpha);
    discard_decoded(alpha);
    if (kept == nullptr) {
        discard_decoded(image);
        return STATUS_NO_MEMORY;
    }
    adopt_decoded(resource, image);
    image_addref(kept);
    resource_node_set_data(resource, kept);
    return STATUS_OK;
}

void image_classify_mask(ImageRec *image, const uint8_t *bytes, uint32_t width, uint32_t height) {
    if (image == nullptr) {
        return;
    }
    const uint64_t n = bytes != nullptr ? static_cast<uint64_t>(width) * height : 0;
    uint32_t format = PF_MASK8;
    for (uint64_t i = 0; i < n; ++i) {
        if (bytes[i] != 0 && bytes[i] != 0xFFu) {
            format = PF_ALPHA8;
            break;
        }
    }
    image_set_format(image, format);
}

rt_status image_expand_mask(ResourceNode *resource, ImageRec *image, uint32_t depth, const uint8_t *bytes,
                            uint32_t width, uint32_t height) {
    if (resource == nullptr || image == nullptr || bytes == nullptr || (depth != 4 && depth != 1)) {
        return STATUS_BAD_ARGUMENT;
    }
    const uint64_t area = static_cast<uint64_t>(width) * height;
    if (area > UINT32_MAX) {
        return STATUS_BAD_DATA;  // not a size raw bytes can have
    }
    auto *mask = static_cast<uint8_t *>(rt::heap_alloc_array(rt::resource_allocator(resource), area, 1));
    if (mask == nullptr) {
        return STATUS_NO_MEMORY;
    }
    const uint32_t row_bytes = depth == 4 ? (width + 1) / 2 : (width + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *src = bytes + static_cast<size_t>(y) * row_bytes;
        uint8_t *dst = mask + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            if (depth == 4) {
                uint32_t v = (src[x / 2] >> ((x & 1u) != 0 ? 0 : 4)) & 0xFu;
                dst[x] = static_cast<uint8_t>(v == 15 ? 255 : v * 16);
            } else {
                dst[x] = ((src[x / 8] >> (7 - x % 8)) & 1u) != 0 ? 255 : 0;
            }
        }
    }
    if (depth == 4) {
        image_classify_mask(image, mask, width, height);
    } else {
        image_set_format(image, PF_MASK8);
    }
    image_set_pixels(image, width, height, static_cast<int32_t>(width), mask);
    image_set_clip(image, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    resource_node_set_image(resource, image);
    rt::resource_replace_raw(resource, static_cast<uint32_t>(area), mask);
    return STATUS_OK;
}
