// Fuzz target: the whole road from package bytes to pixels. The first byte
// holds the load flags (bits 0-2) and the source (bit 3: a file served by a
// ResourceReader, else a stream over the bytes); the rest is the package.
// An engine instance loads it, is started, draws a frame of its first page
// and, when there is one, of its second into a small display, and is
// unloaded and destroyed; the allocator must end with no live block. In
// the failing mode (fuzz_allocator.h) a create, plug-in binding or load
// that met the failed allocation must fail.
//
// Image entries decode through a small decoder of the test kit's stand-in
// format: "\x89PNG" or "\xFF\xD8\xFF\xE0", u16 width, u16 height, then
// RGB565 pixels.
//
// Built two ways: with libFuzzer (the `fuzz` preset), and with a small
// driver that replays the seed corpus as an ordinary test.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_allocator.h"
#include "runtime.h"

namespace {

// Small images only: the decoder stands in for a real one, not for its
// limits.
constexpr uint32_t kMostPixels = 4096;

struct Plugin {
    PluginHead head;
    PluginFn table[8];  // room for the decoder's and the reader's slots
};

// What the reader serves, and whether a file is open.
struct Served {
    const uint8_t *bytes;
    uint32_t length;
    bool open;
};
Served served;

rt_status reader_open(PluginHead *, uint32_t, const char *, uint32_t) {
    served.open = true;
    return STATUS_OK;
}
rt_status reader_close(PluginHead *) {
    served.open = false;
    return STATUS_OK;
}
uint32_t reader_read(PluginHead *, uint32_t n, void *buffer) {
    const uint32_t count = n < served.length ? n : served.length;
    std::memcpy(buffer, served.bytes, count);
    return count;
}
uint32_t reader_size(PluginHead *) {
    return served.length;
}

// Why the last decode failed: out of memory, or anything else.
rt_status decode_error = STATUS_BAD_DATA;

ImageRec *decode(PluginHead *, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
    decode_error = STATUS_BAD_DATA;
    if (length < 8 || (std::memcmp(bytes, "\x89PNG", 4) != 0 && std::memcmp(bytes, "\xFF\xD8\xFF\xE0", 4) != 0)) {
        return nullptr;
    }
    const uint32_t width = bytes[4] | (bytes[5] << 8), height = bytes[6] | (bytes[7] << 8);
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels == 0 || pixels > kMostPixels || 8 + pixels * 2 > length) {
        return nullptr;
    }
    ImageRec *image = image_create(nullptr, allocator);
    void *block = allocator->ops->alloc(allocator, pixels * 2);
    if (image == nullptr || block == nullptr) {
        allocator->ops->free(allocator, block);
        image_release(image);
        decode_error = STATUS_NO_MEMORY;
        return nullptr;
    }
    std::memcpy(block, bytes + 8, pixels * 2);
    image_set_format(image, PF_RGB565);
    image_set_pixels(image, width, height, static_cast<int32_t>(width), block);
    image_set_clip(image, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    return image;
}

ImageRec *decode_alpha(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes,
                       ImageRec **alpha) {
    *alpha = nullptr;
    return decode(decoder, allocator, length, bytes);
}

rt_status last_error(PluginHead *) {
    return decode_error;
}

Plugin make_reader() {
    Plugin p{};
    p.head.ops = p.table;
    rt::plugin_set<rt::op::ReaderOpen>(p.table, reader_open);
    rt::plugin_set<rt::op::ReaderClose>(p.table, reader_close);
    rt::plugin_set<rt::op::ReaderRead>(p.table, reader_read);
    rt::plugin_set<rt::op::ReaderSize>(p.table, reader_size);
    return p;
}

Plugin make_decoder() {
    Plugin p{};
    p.head.ops = p.table;
    rt::plugin_set<rt::op::DecoderDecodePng>(p.table, decode);
    rt::plugin_set<rt::op::DecoderDecodeJpeg>(p.table, decode);
    rt::plugin_set<rt::op::DecoderDecodePngAlpha>(p.table, decode_alpha);
    rt::plugin_set<rt::op::DecoderLastError>(p.table, last_error);
    return p;
}

// Started on the first page, a frame drawn, then one of the second page
// when there is one (a lazy load lets the first page's images go there).
void play(EngineHandle handle) {
    static uint16_t display[64 * 48];
    engine_set_render_target(handle, PF_RGB565, 64, 48, 64, display);
    engine_set_clip(handle, 0, 0, 64, 48);
    if (engine_start(handle) != STATUS_OK) {
        return;
    }
    engine_idle(handle);
    if (engine_page_count(handle) > 1 && engine_set_page(handle, 1) == STATUS_OK) {
        engine_idle(handle);
    }
}

static_assert(DECODER_SLOT_COUNT <= 8 && READER_SLOT_COUNT <= 8, "the plug-in records hold eight slots");

void load_and_play(fuzz::CountingAllocator &counting, const uint8_t *bytes, size_t size) {
    Allocator *allocator = &counting.base;
    const uint32_t flags = bytes[0] & 7u;
    const bool from_file = (bytes[0] & 8u) != 0;
    served = {bytes + 1, static_cast<uint32_t>(size - 1), false};

    Plugin reader = make_reader();
    Plugin decoder = make_decoder();
    EngineInstance *slot = nullptr;
    fuzz::Watch create(counting);
    const rt_status created = engine_create(&slot, allocator);
    create.reported(created != STATUS_OK);
    if (created != STATUS_OK) {
        return;
    }
    engine_set_plugin(&slot, PLUGIN_RESOURCE_READER, &reader.head);
    engine_set_plugin(&slot, PLUGIN_IMAGE_DECODER, &decoder.head);
    fuzz::Watch apply(counting);
    apply.reported(engine_apply_plugins(&slot, 0) != STATUS_OK);

    MemoryStream stream;
    memory_stream_init(&stream, served.bytes, served.length);
    fuzz::Watch load(counting);
    const rt_status status = from_file ? engine_load_file_flags(&slot, 4, "fuzz", flags)
                                       : engine_load_stream_flags(&slot, reinterpret_cast<Stream *>(&stream), flags);
    load.reported(status != STATUS_OK);
    if (served.open) {
        __builtin_trap();  // a file is closed after every successful open
    }
    if (status == STATUS_OK) {
        play(&slot);
    } else if (slot->player.root != nullptr || slot->table_6 != nullptr || slot->content.package != nullptr) {
        __builtin_trap();  // a failed load leaves nothing loaded
    }
    engine_unload(&slot);
    engine_destroy(&slot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 1 || size > 0xFFFFFFFFu) {
        return 0;
    }
    fuzz::run([&](fuzz::CountingAllocator &counting) { load_and_play(counting, bytes, size); },
              fuzz::input_hash(bytes, size));
    return 0;
}
