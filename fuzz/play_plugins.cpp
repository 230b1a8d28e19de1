/*
 * Test doubles for the engine's plug-ins. An operation finds its Plugins through the record the
 * engine calls it with, counts the call and runs the test's hook in call_out, and then gives a
 * simple answer that depends on its arguments and the quirk bits. The constructor fills the
 * operation tables, install hands the engine the plug-ins chosen by fit, refit swaps single ones,
 * and install_callbacks adds the plain callbacks. Decoder errors and the target of the handle-only
 * callbacks are file-wide, so one Plugins should be in use at a time.
 */
#include "play_plugins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace fuzz::play {

// The script engine's state: content variables by name and the handler
// loaded last.
struct Plugins::Script {
    std::map<std::string, int32_t> variables;
    // Kept even when the load was refused; loaded decides whether it may run.
    std::vector<uint8_t> handler;
    bool loaded = false;
};

// What the resource reader serves, and the file it has open.
struct Plugins::Files {
    std::map<std::string, std::vector<uint8_t>> by_name;
    // Points into by_name. Map nodes stay where they are, so serving further names does not
    // disturb an open file.
    const std::vector<uint8_t> *open = nullptr;
    size_t at = 0;
};

namespace {

// User callbacks and the event hook are given the handle only; the one
// Plugins of the running input answers them.
Plugins *g_callbacks = nullptr;

// Small images only: the decoder stands in for a real one, not for its
// limits.
constexpr uint32_t kMostPixels = 64 * 64;

// Decoded data of a kind handler, as the engine hands it back.
struct KindData {
    // First, so that a pointer to the data is also a pointer to its head.
    KindDataHead head;
    uint32_t kind;
    uint32_t length;
};

Plugins &of(const PluginHead *head) {
    return owner_of(head);
}

// Operations start with this, so the hook has already run when the answer is worked out, and a
// quirk the hook changes takes effect in the same call.
Plugins &called(const PluginHead *head, Call call) {
    Plugins &p = of(head);
    p.call_out(call);
    return p;
}

// True when at least one of the bits in q is set.
bool quirk(const PluginHead *head, uint32_t q) {
    return (of(head).quirks & q) != 0;
}

// An operation that only tells the hook and succeeds.
template <Call call, class... Args>
rt_status answer_ok(PluginHead *head, Args...) {
    // The remaining parameters are taken only to match the slot's signature, so an instantiation
    // has to list their types, as in answer_ok<Call::KindInit, rt_word>.
    called(head, call);
    return STATUS_OK;
}

// ---- Key source ----------------------------------------------------------

uint32_t translate_key(PluginHead *source, uint32_t high, uint32_t low) {
    called(source, Call::KeyTranslate);
    // A known key has 1 to 32 in its low byte, which leaves 0 free to mean that there is no such
    // key. High 0x12 with low 0x25 gives 0x1206.
    if (quirk(source, QUIRK_KEYS_UNKNOWN) || low == 0xFF) {
        return 0;
    }
    // Key index + 1 in the low byte, the high byte passed through.
    return ((high & 0xFFu) << 8) | ((low & 0x1Fu) + 1);
}

// ---- Font engine: 4 x 8 pixel boxes per character ---------------------------

rt_status select_font(PluginHead *engine, FontRec *font, uint32_t id) {
    called(engine, Call::FontSelect);
    if (font == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    if (quirk(engine, QUIRK_FONT_FAILS)) {
        return STATUS_BAD_DATA;
    }
    font->word0 = id;
    // Heights run from 8 to 15 with the id, so that a change of font can change the layout: id 10
    // gives 10.
    font->line_height = static_cast<int16_t>(8 + (id & 7u));
    return STATUS_OK;
}

// Four pixels a byte, with the text cut at 1000 bytes, which also keeps the product well inside 32
// bits. draw_line uses the same width, so measured and painted text agree.
int32_t measure_line(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *) {
    called(engine, Call::FontMeasureLine);
    return static_cast<int32_t>(length > 1000 ? 4000 : 4 * length);
}

// Paints the text's boxes into the destination, within its clip and the
// image itself, as a real font engine must.
void paint(ImageRec *d, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Without a palette there is no text colour, and the loop below writes 16-bit pixels, so other
    // formats are left alone.
    if (d == nullptr || d->pixels == nullptr || d->format != PF_RGB565 || d->palette == nullptr) {
        return;
    }
    uint32_t colour = 0;
    // Copied rather than read through a cast pointer, which assumes nothing about the palette's
    // type or alignment.
    std::memcpy(&colour, d->palette, sizeof colour);
    // The area is cut to the text, the clip and the image. Sums are made in 64 bits so that a
    // position near the limit of int32_t cannot wrap. When nothing is left, the end lies at or
    // before the start and the loops do not run.
    const int64_t x0 = std::max<int64_t>({x, d->clip_x, 0});
    const int64_t y0 = std::max<int64_t>({y, d->clip_y, 0});
    const int64_t x1 = std::min<int64_t>({int64_t{x} + w, int64_t{d->clip_x} + d->clip_w, int64_t{d->width}});
    const int64_t y1 = std::min<int64_t>({int64_t{y} + h, int64_t{d->clip_y} + d->clip_h, int64_t{d->height}});
    for (int64_t row = y0; row < y1; ++row) {
        uint16_t *line = rt::image_row<uint16_t>(d, static_cast<int32_t>(row));
        // Paints every second pixel, counted from the clipped left edge: x = -4 and w = 12 in a
        // wide enough image give columns 0, 2, 4 and 6.
        for (int64_t col = x0; col < x1; col += 2) {
            line[col] = argb_to_rgb565(colour);
        }
    }
}

// Tells the hook of a drawing call; false when the hook replaced or
// cleared the display meanwhile, so the destination the engine gave may
// describe pixels that are gone.
bool called_to_draw(PluginHead *engine, Call call) {
    Plugins &p = of(engine);
    // Has to be read before the hook runs; afterwards there would be nothing to compare with.
    const uint32_t display = p.display_changes;
    p.call_out(call);
    return p.display_changes == display;
}

rt_status draw_line(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *, int32_t x, int32_t y,
                    ImageRec *destination) {
    const bool drawable = called_to_draw(engine, Call::FontDrawLine);
    // Tested after the hook, so a failing font still counts as called.
    if (quirk(engine, QUIRK_FONT_FAILS)) {
        return STATUS_BAD_ARGUMENT;
    }
    if (drawable) {
        paint(destination, x, y, static_cast<int32_t>(length > 1000 ? 4000 : 4 * length), 8);
    }
    // Lengths 4, 9, 14 and so on report an unsupported operation although the text was painted, so
    // the engine meets a failure that left pixels behind.
    return length % 5 == 4 ? rt_status{STATUS_UNSUPPORTED} : rt_status{STATUS_OK};
}

// Height of the text broken into lines of width / 4 characters, at least one per line, at 8 pixels
// a line. Ten characters in a width of 20 make 2 lines, 16 pixels. A width of 0 or less answers
// -1, and an empty text 0.
int32_t box_height(uint32_t length, int32_t width, int32_t height) {
    if (width <= 0) {
        return -1;
    }
    const int64_t per_line = width / 4 > 0 ? width / 4 : 1;
    const int64_t lines = (length + per_line - 1) / per_line;
    const int64_t all = lines * 8;
    // A positive height limits the box to the whole lines that fit: 20 allows 16 pixels, 7 allows
    // none. A height of 0 or less sets no limit.
    return static_cast<int32_t>(height > 0 && all > height ? height / 8 * 8 : all);
}

int32_t measure_box(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *, int32_t width, int32_t height,
                    uint32_t) {
    called(engine, Call::FontMeasureBox);
    // A failing font answers -1, the same as a width that holds nothing.
    return quirk(engine, QUIRK_FONT_FAILS) ? -1 : box_height(length, width, height);
}

int32_t draw_box(PluginHead *engine, FontRec *, uint32_t length, const uint8_t *, int32_t x, int32_t y, int32_t width,
                 int32_t height, uint32_t, ImageRec *destination) {
    const bool drawable = called_to_draw(engine, Call::FontDrawBox);
    if (quirk(engine, QUIRK_FONT_FAILS)) {
        return -1;
    }
    const int32_t h = box_height(length, width, height);
    // The height is returned even when the display changed and nothing was painted, so the
    // engine's layout goes on as usual.
    if (h > 0 && drawable) {
        paint(destination, x, y, width, h);
    }
    return h;
}

// ---- Image decoder --------------------------------------------------------

struct DecoderState {
    rt_status last_error = STATUS_OK;
};
// File-wide because new_image gets no decoder to reach an owner by. The constructor and
// decoder_init both reset it.
DecoderState g_decoder;

rt_status decoder_init(PluginHead *decoder, rt_word, rt_word, rt_word) {
    called(decoder, Call::DecoderInit);
    g_decoder.last_error = STATUS_OK;
    return STATUS_OK;
}

// An image record and a pixel block of its own, both from the allocator;
// null with last_error set when either is refused.
ImageRec *new_image(Allocator *allocator, uint32_t format, uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
    ImageRec *image = image_create(nullptr, allocator);
    // Pixels are asked for only once the record exists, so the one null test below covers both
    // refusals. Widening width first makes the whole product a size_t.
    void *pixels =
        image != nullptr ? allocator->ops->alloc(allocator, size_t{width} * height * bytes_per_pixel) : nullptr;
    if (pixels == nullptr) {
        image_release(image);
        g_decoder.last_error = STATUS_NO_MEMORY;
        return nullptr;
    }
    image_set_format(image, format);
    image_set_pixels(image, width, height, static_cast<int32_t>(width), pixels);
    image_set_clip(image, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    return image;
}

ImageRec *decode_file(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
    // The length test has to come before the comparisons and the header reads, which use the first
    // eight bytes.
    if (allocator == nullptr || bytes == nullptr || length < 8 ||
        (std::memcmp(bytes, "\x89PNG", 4) != 0 && std::memcmp(bytes, "\xFF\xD8\xFF\xE0", 4) != 0)) {
        g_decoder.last_error = STATUS_BAD_DATA;
        return nullptr;
    }
    // Low byte first, as stand_in_file writes them.
    const uint32_t width = bytes[4] | (bytes[5] << 8), height = bytes[6] | (bytes[7] << 8);
    const uint64_t pixels = uint64_t{width} * height;
    // Refuses empty images, those over 4096 pixels and files shorter than their header promises. A
    // 4 x 4 image needs 8 + 32 = 40 bytes, so one cut in half fails here.
    if (pixels == 0 || pixels > kMostPixels || 8 + pixels * 2 > length) {
        g_decoder.last_error = (length & 1u) != 0 ? STATUS_BAD_DATA : STATUS_OK;  // 0 reads as a format error
        return nullptr;
    }
    const bool wide = quirk(decoder, QUIRK_DECODE_WRONG_FORMAT);
    // The quirk hands back a valid image in a format other than the usual one, to see how the
    // engine copes with it.
    ImageRec *image = new_image(allocator, wide ? PF_XRGB8888 : PF_RGB565, width, height, wide ? 4 : 2);
    if (image != nullptr && !wide) {
        // Fits because the block was allocated at two bytes a pixel, and the length was checked
        // above. The wide image has another pixel size, so the file's pixels are not copied to it.
        std::memcpy(image->pixels, bytes + 8, pixels * 2);
    }
    return image;
}

// Same path as decode_jpeg: decode_file takes either signature, whichever of the two was called.
ImageRec *decode_png(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
    called(decoder, Call::DecoderDecode);
    return decode_file(decoder, allocator, length, bytes);
}

ImageRec *decode_jpeg(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes) {
    called(decoder, Call::DecoderDecode);
    return decode_file(decoder, allocator, length, bytes);
}

// The alpha image is the low byte of each pixel; a file whose first pixel
// is odd has none.
ImageRec *decode_png_alpha(PluginHead *decoder, Allocator *allocator, uint32_t length, const uint8_t *bytes,
                           ImageRec **alpha) {
    called(decoder, Call::DecoderDecode);
    *alpha = nullptr;
    ImageRec *image = decode_file(decoder, allocator, length, bytes);
    // The null test comes first. A decoded image has at least one pixel, so byte 8, the low byte
    // of the first one, is there to read.
    if (image == nullptr || image->format != PF_RGB565 || (bytes[8] & 1u) != 0) {
        return image;
    }
    ImageRec *mask = new_image(allocator, PF_ALPHA8, image->width, image->height, 1);
    if (mask == nullptr) {
        // The caller gets null and could not free the image itself. Pixels go before the record,
        // since the record is what points at them.
        image_free_pixels(image);
        image_release(image);
        return nullptr;
    }
    for (uint32_t i = 0; i < image->width * image->height; ++i) {
        // Pixels are stored low byte first after the 8-byte header, so the low bytes sit at
        // offsets 8, 10, 12 and so on.
        static_cast<uint8_t *>(mask->pixels)[i] = bytes[8 + 2 * i];
    }
    *alpha = mask;
    return image;
}

rt_status decoder_last_error(PluginHead *decoder) {
    called(decoder, Call::DecoderLastError);
    // Reading the error does not clear it.
    return g_decoder.last_error;
}

// ---- Kind handlers --------------------------------------------------------

void *kind_decode(PluginHead *handler, uint32_t kind, uint32_t length, const uint8_t *bytes, rt_status *status) {
    called(handler, Call::KindDecode);
    // The length is tested before the first byte is read. On this path the status follows the
    // length: 3 gives bad data, 4 unsupported, 5 no memory. On success the status is left
    // unwritten.
    if (quirk(handler, QUIRK_KIND_DECODE_FAILS) || (length > 0 && bytes != nullptr && bytes[0] == 0xEE)) {
        *status = length % 3 == 0 ? STATUS_BAD_DATA : length % 3 == 1 ? STATUS_UNSUPPORTED : STATUS_NO_MEMORY;
        return nullptr;
    }
    // Taken from malloc and not from an engine allocator, because kind_release gives it back with
    // free. It keeps the length but no pointer to the bytes, so it does not depend on how long
    // they live.
    auto *data = static_cast<KindData *>(std::malloc(sizeof(KindData)));
    data->head.handler = handler;
    data->kind = kind;
    data->length = length;
    return data;
}

rt_status kind_release(PluginHead *handler, uint32_t, void *data) {
    called(handler, Call::KindRelease);
    // free takes null as well, so releasing nothing is allowed.
    std::free(data);
    return STATUS_OK;
}

rt_status kind_load(PluginHead *handler, void *, uint32_t count, const void *) {
    called(handler, Call::KindLoad);
    // Counts up to 65536 load; larger ones are reported as bad data.
    return count > 0x10000 ? rt_status{STATUS_BAD_DATA} : rt_status{STATUS_OK};
}

rt_status kind_draw(PluginHead *handler, GfxContext *context, void *) {
    called(handler, Call::KindDraw);
    // Leaves a small opaque green mark, so a kind item that is drawn shows in the frame. Without a
    // context the call succeeds and draws nothing.
    if (context != nullptr) {
        gfx_fill_rect(context, 1, 1, 3, 3, 0xFF00FF00u);
    }
    return STATUS_OK;
}

// ---- Script engine --------------------------------------------------------

Plugins::Script &script_of(PluginHead *engine) {
    return *of(engine).script;
}

rt_status script_init(PluginHead *engine, rt_word, EngineHandle) {
    called(engine, Call::ScriptInit);
    // Drops variables, handler and loaded flag together, so a run before the next load answers
    // STATUS_MISSING.
    script_of(engine) = Plugins::Script{};
    return STATUS_OK;
}

// With the quirk the first load fails here, the later ones load.
rt_status script_content_loaded(PluginHead *engine, EngineHandle) {
    Plugins &p = called(engine, Call::ScriptContentLoaded);
    // called() has already raised the count, so the first load reads 1 here and not 0.
    const bool first = p.calls[static_cast<size_t>(Call::ScriptContentLoaded)] == 1;
    return quirk(engine, QUIRK_SCRIPT_FAILS) && first ? rt_status{STATUS_BAD_DATA} : rt_status{STATUS_OK};
}

rt_status script_load_handler(PluginHead *engine, uint32_t length, const uint8_t *code) {
    called(engine, Call::ScriptLoadHandler);
    Plugins::Script &s = script_of(engine);
    // An empty handler loads without its code being looked at; a leading '!' stands for code the
    // engine cannot load.
    s.loaded = !quirk(engine, QUIRK_SCRIPT_FAILS) && (length == 0 || code[0] != '!');
    // A null pointer gives an empty range, whatever the length says.
    s.handler.assign(code, code + (code != nullptr ? length : 0));
    return s.loaded ? rt_status{STATUS_OK} : rt_status{STATUS_BAD_DATA};
}

// A handler's first byte says how its run ends: '%' runs out of memory,
// '?' fails, anything else sets the variable "ran" to the key.
rt_status script_run_handler(PluginHead *engine, uint32_t key, rt_word, rt_word, rt_word, rt_word, rt_word) {
    called(engine, Call::ScriptRunHandler);
    Plugins::Script &s = script_of(engine);
    if (!s.loaded) {
        return STATUS_MISSING;
    }
    // An empty handler counts as starting with 0, so it runs normally and sets the variable.
    const uint8_t first = s.handler.empty() ? 0 : s.handler[0];
    if (first == '%') {
        return STATUS_NO_MEMORY;
    }
    if (first == '?') {
        return STATUS_BAD_DATA;
    }
    // Not subject to the limit on names that script_set keeps.
    s.variables["ran"] = static_cast<int32_t>(key);
    return STATUS_OK;
}

int32_t script_get(PluginHead *engine, uint32_t length, const char *name) {
    called(engine, Call::ScriptGetVariable);
    if (name == nullptr) {
        return 0;
    }
    const auto &variables = script_of(engine).variables;
    const auto found = variables.find(std::string(name, length));
    // An unknown name reads as 0, just like a variable that holds 0.
    return found != variables.end() ? found->second : 0;
}

rt_status script_set(PluginHead *engine, uint32_t length, const char *name, int32_t value) {
    called(engine, Call::ScriptSetVariable);
    if (name == nullptr || length == 0) {
        return STATUS_BAD_ARGUMENT;
    }
    auto &variables = script_of(engine).variables;
    // Once 64 names exist, new ones are refused while known ones can still be changed, which
    // bounds the memory a long input can take.
    if (variables.size() >= 64 && variables.count(std::string(name, length)) == 0) {
        return STATUS_NO_MEMORY;
    }
    variables[std::string(name, length)] = value;
    return STATUS_OK;
}

int32_t script_call_int(PluginHead *engine, rt_word a, rt_word b, rt_word c, rt_word d) {
    called(engine, Call::ScriptCallInt);
    // Every argument takes part in the sum, so one passed in wrongly shows in the answer.
    return static_cast<int32_t>(a + b + c + d);
}

rt_status script_call(PluginHead *engine, rt_word a, rt_word, rt_word, rt_word) {
    called(engine, Call::ScriptCall);
    // An odd first argument fails even without the quirk.
    return quirk(engine, QUIRK_SCRIPT_FAILS) || (a & 1u) != 0 ? rt_status{STATUS_BAD_DATA} : rt_status{STATUS_OK};
}

rt_status script_close(PluginHead *engine) {
    called(engine, Call::ScriptClose);
    script_of(engine) = Plugins::Script{};
    return STATUS_OK;
}

// ---- Resource reader ------------------------------------------------------

rt_status reader_open(PluginHead *reader, uint32_t length, const char *name, uint32_t) {
    Plugins &p = called(reader, Call::ReaderOpen);
    // The name is given with its length and need not end in a zero byte. A miss returns before
    // anything is changed, so a file opened earlier stays open.
    const auto found = p.files->by_name.find(std::string(name, length));
    if (found == p.files->by_name.end()) {
        return STATUS_NOT_FOUND;
    }
    p.files->open = &found->second;
    // Opening starts from the first byte, also when the same file was read before.
    p.files->at = 0;
    p.file_open = true;
    return STATUS_OK;
}

rt_status reader_close(PluginHead *reader) {
    Plugins &p = called(reader, Call::ReaderClose);
    // Only the pointer is dropped; the bytes stay in by_name and can be opened again.
    p.files->open = nullptr;
    p.file_open = false;
    return STATUS_OK;
}

uint32_t reader_read(PluginHead *reader, uint32_t n, void *buffer) {
    Plugins &p = called(reader, Call::ReaderRead);
    if (p.files->open == nullptr) {
        return 0;
    }
    const size_t left = p.files->open->size() - p.files->at;
    // Gives at most what is left, and 0 at the end: a 10-byte file read 4 bytes at a time gives 4,
    // 4, 2, 0.
    const size_t count = n < left ? n : left;
    std::memcpy(buffer, p.files->open->data() + p.files->at, count);
    p.files->at += count;
    return static_cast<uint32_t>(count);
}

uint32_t reader_size(PluginHead *reader) {
    Plugins &p = called(reader, Call::ReaderSize);
    // The whole size, not what is left to read, and 0 when no file is open.
    return p.files->open != nullptr ? static_cast<uint32_t>(p.files->open->size()) : 0;
}

// ---- Services: command sink, registry, output device --------------------

rt_status failing_service(PluginHead *head) {
    return quirk(head, QUIRK_SERVICES_FAIL) ? rt_status{STATUS_BAD_DATA} : rt_status{STATUS_OK};
}

// Ids run from 1 to 6 and repeat: length 0 gives 1, and lengths 6 and 13 give 0. Two live
// resources can therefore share an id.
int16_t registry_register(PluginHead *registry, uint32_t length, const uint8_t *) {
    called(registry, Call::RegistryRegister);
    // Resources without bytes get an id too, so that the housekeeping has
    // something to release; one length in seven gets none.
    return static_cast<int16_t>((length + 1) % 7);
}

rt_status registry_release(PluginHead *registry, int16_t) {
    called(registry, Call::RegistryRelease);
    return failing_service(registry);
}

rt_status registry_reset(PluginHead *registry, rt_word) {
    called(registry, Call::RegistryReset);
    return failing_service(registry);
}

rt_status output_call(PluginHead *device, rt_word, EngineHandle, rt_word, rt_word) {
    called(device, Call::OutputCall);
    return failing_service(device);
}

rt_status output_tick(PluginHead *device) {
    called(device, Call::OutputTick);
    return failing_service(device);
}

// ---- Render hook ----------------------------------------------------------

// Exactly STATUS_UNSUPPORTED leaves the job to the software renderer.
rt_status hook_answer(PluginHead *hook) {
    return quirk(hook, QUIRK_HOOK_DRAWS) ? rt_status{STATUS_OK} : rt_status{STATUS_UNSUPPORTED};
}

// The three drawing hooks count the call and answer, but paint nothing. Under QUIRK_HOOK_DRAWS the
// engine is told the job is done, and the pixels stay as they were.
rt_status hook_draw_image(PluginHead *hook, uint32_t, int32_t, int32_t, const ImageRec *, const ImageRec *, uint32_t,
                          GfxContext *) {
    called(hook, Call::HookDrawImage);
    return hook_answer(hook);
}

rt_status hook_fill_rect(PluginHead *hook, uint32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, GfxContext *) {
    called(hook, Call::HookFillRect);
    return hook_answer(hook);
}

rt_status hook_draw_transformed(PluginHead *hook, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                const ImageRec *, const ImageRec *, uint32_t, GfxContext *) {
    called(hook, Call::HookDrawTransformed);
    return hook_answer(hook);
}

// Images the hook keeps: record and pixels in one block, freed with the
// doubles.
ImageRec *hook_create_image(PluginHead *hook, uint32_t format, uint32_t, uint32_t width, uint32_t height) {
    Plugins &p = called(hook, Call::HookCreateImage);
    // Multiplied in 64 bits, so large sizes cannot wrap around to a small product and pass the
    // limit.
    const uint64_t pixels = uint64_t{width} * height;
    if (!quirk(hook, QUIRK_HOOK_IMAGES) || pixels == 0 || pixels > kMostPixels || p.hook_blocks.size() >= 64) {
        return nullptr;
    }
    const uint32_t size = image_format_is_mask(format) ? 1 : 2;
    // make_unique clears the array, so the pixels start at zero. They follow the record directly,
    // at one byte each for a mask format and two otherwise.
    auto block = std::make_unique<uint8_t[]>(sizeof(ImageRec) + pixels * size);
    auto *image = reinterpret_cast<ImageRec *>(block.get());
    image_clear(image);
    image_set_format(image, format);
    image_set_pixels(image, width, height, static_cast<int32_t>(width), block.get() + sizeof(ImageRec));
    image_set_clip(image, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    // Moving the owner does not move the bytes, so image and its pixel pointer stay valid until
    // hook_blocks lets go of the block.
    p.hook_blocks.push_back(std::move(block));
    return image;
}

// ---- Frame hooks: the eight wrapped slots, each of its own type ----------

template <class... Args>
rt_status frame_hook(PluginHead *hook, Args...) {
    // The pointers passed in are ignored, so the double never depends on the nodes being alive.
    called(hook, Call::FrameHook);
    return failing_service(hook);
}

// ---- Extra plug-in --------------------------------------------------------

Plugins &extra_owner(ExtraPlugin *plugin) {
    // The cast needs the head to be the first member of Extra, since install_callbacks gives the
    // engine the address of that head.
    Plugins &p = *reinterpret_cast<Plugins::Extra *>(plugin)->owner;
    p.call_out(Call::ExtraPlugin);
    return p;
}

rt_status extra_poll(ExtraPlugin *plugin) {
    extra_owner(plugin);
    return STATUS_OK;
}

int32_t extra_call_a(ExtraPlugin *plugin, rt_word a) {
    extra_owner(plugin);
    return static_cast<int32_t>(a);
}

int32_t extra_call_abc(ExtraPlugin *plugin, rt_word a, rt_word b, rt_word c) {
    extra_owner(plugin);
    return static_cast<int32_t>(a ^ b ^ c);
}

int32_t extra_call_ab(ExtraPlugin *plugin, rt_word a, rt_word b) {
    extra_owner(plugin);
    // Subtraction depends on the order of its operands, so swapped arguments would change the
    // answer.
    return static_cast<int32_t>(a - b);
}

rt_status extra_page_call(ExtraPlugin *plugin, EngineHandle, rt_word, int32_t page, rt_word) {
    extra_owner(plugin);
    // Pages up to 8 are accepted, negative ones included.
    return page > 8 ? rt_status{STATUS_RANGE} : rt_status{STATUS_OK};
}

// ---- Embedder callbacks ---------------------------------------------------

void user_callback(EngineHandle) {
    // Null once the Plugins that installed the callbacks is gone, so a late call does nothing.
    if (g_callbacks != nullptr) {
        g_callbacks->call_out(Call::UserCallback);
    }
}

int event_hook(EngineHandle, EventId event) {
    if (g_callbacks == nullptr) {
        return 0;
    }
    g_callbacks->call_out(Call::EventHook);
    // With the answer switched on, only odd event ids return 1; the others return 0.
    return g_callbacks->event_hook_answer != 0 && (event & 1u) != 0;
}

int abort_poll(rt_word context, rt_word) {
    // The context is the Plugins pointer given in install_callbacks, so no global is needed here
    // or in dirty_hook.
    auto *p = reinterpret_cast<Plugins *>(context);
    p->call_out(Call::AbortPoll);
    // An abort_at of 0 never aborts and leaves polls uncounted. Otherwise exactly one poll says
    // yes: with abort_at 3 and polls at 0, the third does, and the fourth answers 0 again.
    return p->abort_at != 0 && ++p->polls == p->abort_at;
}

int dirty_hook(rt_word context, const DrawRecord *) {
    auto *p = reinterpret_cast<Plugins *>(context);
    p->call_out(Call::DirtyHook);
    return p->dirty_answer;
}

// The head points at the table inside the same record and at the owner, so a Plugins must stay at
// the address where it was built.
void make(Plugins::Record &r, Plugins *owner) {
    r.head.ops = r.table;
    r.owner = owner;
}

}  // namespace

// Fills the tables only; the engine learns of them in install and install_callbacks. Each record
// is tied to this object first, since that link is how an operation finds its state.
Plugins::Plugins(uint32_t fit_, uint32_t quirks_)
    : fit(fit_), quirks(quirks_), script(std::make_unique<Script>()), files(std::make_unique<Files>()) {
    for (Record *r : {&key_source, &font_engine, &decoder, &kind_c0, &kind_44, &kind_08, &script_engine, &reader,
                      &command_sink, &registry, &output_device, &render_hook, &frame_pre, &frame_post}) {
        make(*r, this);
    }
    using namespace rt::op;
    rt::plugin_set<KeyTranslate>(key_source.table, translate_key);

    rt::plugin_set<FontSelectFont>(font_engine.table, select_font);
    rt::plugin_set<FontMeasureLine>(font_engine.table, measure_line);
    rt::plugin_set<FontDrawLine>(font_engine.table, draw_line);
    rt::plugin_set<FontMeasureBox>(font_engine.table, measure_box);
    rt::plugin_set<FontDrawBox>(font_engine.table, draw_box);

    rt::plugin_set<DecoderInit>(decoder.table, decoder_init);
    rt::plugin_set<DecoderClose>(decoder.table, answer_ok<Call::DecoderClose>);
    rt::plugin_set<DecoderDecodePng>(decoder.table, decode_png);
    rt::plugin_set<DecoderDecodeJpeg>(decoder.table, decode_jpeg);
    rt::plugin_set<DecoderDecodePngAlpha>(decoder.table, decode_png_alpha);
    rt::plugin_set<DecoderLastError>(decoder.table, decoder_last_error);

    // The three kind handlers share their functions; the head passed in tells which one was
    // called.
    for (Record *r : {&kind_c0, &kind_44, &kind_08}) {
        rt::plugin_set<KindInit>(r->table, answer_ok<Call::KindInit, rt_word>);
        rt::plugin_set<KindClose>(r->table, answer_ok<Call::KindClose>);
        rt::plugin_set<KindDecode>(r->table, kind_decode);
        rt::plugin_set<KindRelease>(r->table, kind_release);
        rt::plugin_set<KindLoad>(r->table, kind_load);
        rt::plugin_set<KindDraw>(r->table, kind_draw);
    }
    // This init takes an EngineHandle more than the one set in the loop.
    rt::plugin_set<Kind08Init>(kind_08.table, answer_ok<Call::KindInit, rt_word, EngineHandle>);
    rt::plugin_set<Kind08NodeNotice>(kind_08.table, answer_ok<Call::KindNodeNotice, uint32_t, int32_t>);

    rt::plugin_set<ScriptInit>(script_engine.table, script_init);
    rt::plugin_set<ScriptContentLoaded>(script_engine.table, script_content_loaded);
    rt::plugin_set<ScriptLoadHandler>(script_engine.table, script_load_handler);
    rt::plugin_set<ScriptRunHandler>(script_engine.table, script_run_handler);
    rt::plugin_set<ScriptPoll>(script_engine.table, answer_ok<Call::ScriptPoll>);
    rt::plugin_set<ScriptGetVariable>(script_engine.table, script_get);
    rt::plugin_set<ScriptSetVariable>(script_engine.table, script_set);
    rt::plugin_set<ScriptCallInt>(script_engine.table, script_call_int);
    rt::plugin_set<ScriptCall>(script_engine.table, script_call);
    rt::plugin_set<ScriptClose>(script_engine.table, script_close);
    rt::plugin_set<ScriptBind>(script_engine.table, answer_ok<Call::ScriptBind, EngineHandle>);

    rt::plugin_set<ReaderOpen>(reader.table, reader_open);
    rt::plugin_set<ReaderClose>(reader.table, reader_close);
    rt::plugin_set<ReaderRead>(reader.table, reader_read);
    rt::plugin_set<ReaderSize>(reader.table, reader_size);

    rt::plugin_set<CommandDeviceCommand>(command_sink.table, answer_ok<Call::DeviceCommand, uint32_t, rt_word>);
    rt::plugin_set<RegistryRegister>(registry.table, registry_register);
    rt::plugin_set<RegistryClose>(registry.table, answer_ok<Call::RegistryClose, rt_word>);
    rt::plugin_set<RegistryRelease>(registry.table, registry_release);
    rt::plugin_set<RegistryReset>(registry.table, registry_reset);
    rt::plugin_set<DeviceCall>(output_device.table, output_call);
    rt::plugin_set<DeviceSetBuffer>(output_device.table, answer_ok<Call::OutputSetBuffer, void *>);
    rt::plugin_set<DeviceTick>(output_device.table, output_tick);
    rt::plugin_set<DeviceClose>(output_device.table, answer_ok<Call::OutputClose>);

    rt::plugin_set<HookDrawImage>(render_hook.table, hook_draw_image);
    rt::plugin_set<HookFillRect>(render_hook.table, hook_fill_rect);
    rt::plugin_set<HookDrawTransformed>(render_hook.table, hook_draw_transformed);
    rt::plugin_set<HookCreateImage>(render_hook.table, hook_create_image);
    rt::plugin_set<HookPageChanged>(render_hook.table, answer_ok<Call::HookPageChanged, rt_word>);
    rt::plugin_set<HookNodeBegin>(render_hook.table, answer_ok<Call::HookNodeBegin, uint32_t, int32_t>);

    // Both frame hooks use the same functions and count under Call::FrameHook, so the counts do
    // not tell them apart.
    for (Record *r : {&frame_pre, &frame_post}) {
        rt::plugin_set<FramePrepareResource>(r->table, frame_hook<ResourceNode *>);
        rt::plugin_set<FrameEndFrame>(r->table, frame_hook<PlayerRec *>);
        rt::plugin_set<FrameEnterRoot>(r->table, frame_hook<PlayerRec *, RootNode *>);
        rt::plugin_set<FrameEnterPage>(r->table, frame_hook<PlayerRec *, PageNode *>);
        rt::plugin_set<FrameEnterItem>(r->table, frame_hook<PlayerRec *, ItemNode *>);
        rt::plugin_set<FrameEnterPart>(r->table, frame_hook<PlayerRec *, ItemNode *, uint32_t, StateNode *>);
        rt::plugin_set<FrameDrawNode>(r->table, frame_hook<PlayerRec *, ItemNode *, ElementNode *>);
    }

    extra.head.ops = extra_table;
    extra.owner = this;
    // The table holds one general function type. A function pointer may be stored under another
    // type as long as it is cast back to its own before the call, so each index must match its
    // signature.
    extra_table[EXTRA_POLL] = reinterpret_cast<PluginFn>(extra_poll);
    extra_table[EXTRA_CALL_A] = reinterpret_cast<PluginFn>(extra_call_a);
    extra_table[EXTRA_CALL_ABC] = reinterpret_cast<PluginFn>(extra_call_abc);
    extra_table[EXTRA_CALL_AB] = reinterpret_cast<PluginFn>(extra_call_ab);
    extra_table[EXTRA_PAGE_CALL] = reinterpret_cast<PluginFn>(extra_page_call);
    // Keeps an error left by an earlier input from showing in this one, which would make runs
    // depend on their order.
    g_decoder = DecoderState{};
}

Plugins::~Plugins() {
    // A newer Plugins may have taken over the callbacks by now; then they are left to it.
    if (g_callbacks == this) {
        g_callbacks = nullptr;
    }
}

void Plugins::call_out(Call call) {
    // Counted before the hook runs, so the hook sees its own call included, and
    // script_content_loaded can tell the first load by a count of 1.
    ++calls[static_cast<size_t>(call)];
    if (hook != nullptr) {
        hook(hook_context, handle, call);
    }
}

namespace {

// Ties an engine plug-in type to the fit bit that selects it and the record that serves it.
struct Slot {
    uint32_t type;
    uint32_t fit;
    Plugins::Record Plugins::*record;
};

// Some bits cover several rows: the kind handlers, the services and the hooks each come as a set
// of three. install and refit both walk this table, so a new record needs a row here to reach the
// engine.
constexpr Slot kSlots[] = {
    {PLUGIN_KEY_SOURCE, FIT_KEY_SOURCE, &Plugins::key_source},
    {PLUGIN_FONT_ENGINE, FIT_FONT_ENGINE, &Plugins::font_engine},
    {PLUGIN_IMAGE_DECODER, FIT_DECODER, &Plugins::decoder},
    {PLUGIN_KIND_C0, FIT_KIND_HANDLERS, &Plugins::kind_c0},
    {PLUGIN_KIND_44, FIT_KIND_HANDLERS, &Plugins::kind_44},
    {PLUGIN_KIND_08, FIT_KIND_HANDLERS, &Plugins::kind_08},
    {PLUGIN_SCRIPT_ENGINE, FIT_SCRIPT_ENGINE, &Plugins::script_engine},
    {PLUGIN_RESOURCE_READER, FIT_READER, &Plugins::reader},
    {PLUGIN_COMMAND_SINK, FIT_SERVICES, &Plugins::command_sink},
    {PLUGIN_RESOURCE_REGISTRY, FIT_SERVICES, &Plugins::registry},
    {PLUGIN_OUTPUT_DEVICE, FIT_SERVICES, &Plugins::output_device},
    {PLUGIN_RENDER_HOOK, FIT_HOOKS, &Plugins::render_hook},
    {PLUGIN_FRAME_HOOK_PRE, FIT_HOOKS, &Plugins::frame_pre},
    {PLUGIN_FRAME_HOOK_POST, FIT_HOOKS, &Plugins::frame_post},
};

}  // namespace

rt_status Plugins::install(EngineHandle h) {
    // Stored before the first plug-in goes in, so that an operation called during setup already
    // gives the hook the right handle.
    handle = h;
    rt_status status = STATUS_OK;
    for (const Slot &s : kSlots) {
        if ((fit & s.fit) != 0) {
            // A refusal does not stop the loop; the remaining plug-ins are still offered. The
            // answers are or-ed together, so after several failures the result need not be one of
            // the status codes.
            status |= engine_set_plugin(h, s.type, &(this->*s.record).head);
        }
    }
    return status;
}

// Puts in or takes out a single plug-in while the engine runs, whatever fit says. The record
// itself is untouched by removal, so its state is still there when it returns. A type not in the
// table changes nothing.
void Plugins::refit(EngineHandle h, uint32_t type, bool present) {
    for (const Slot &s : kSlots) {
        if (s.type == type) {
            engine_set_plugin(h, type, present ? &(this->*s.record).head : nullptr);
        }
    }
}

void Plugins::install_callbacks(EngineHandle h) {
    // Set before the callbacks are registered, since user_callback and event_hook have no other
    // way to find this object.
    g_callbacks = this;
    for (int32_t i = 0; i < static_cast<int32_t>(ENGINE_USER_CALLBACKS); ++i) {
        engine_set_user_callback(h, i, user_callback);
    }
    engine_set_event_hook(h, event_hook);
    engine_set_abort_callback(h, abort_poll, reinterpret_cast<rt_word>(this), 0);
    engine_set_dirty_hook(h, reinterpret_cast<rt_word>(this), dirty_hook);
    // Not governed by fit: the extra plug-in comes with the callbacks.
    engine_set_extra_plugin(h, &extra.head);
}

void Plugins::serve(const std::string &name, std::vector<uint8_t> bytes) {
    // A name served twice keeps the later bytes.
    files->by_name[name] = std::move(bytes);
}

// Writes the form decode_file reads: a 4-byte signature, width and height low byte first, then two
// bytes a pixel, so a 4 x 4 image takes 40 bytes. The two kinds differ in the signature alone.
std::vector<uint8_t> stand_in_file(bool jpeg, uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint8_t> out =
        jpeg ? std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0} : std::vector<uint8_t>{0x89, 'P', 'N', 'G'};
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(width >> 8));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(static_cast<uint8_t>(height >> 8));
    for (uint32_t i = 0; i < width * height; ++i) {
        // The first pixel also decides whether decode_png_alpha makes a mask. Seed 0 gives
        // 0x6D5336 here, so the file starts its pixels with 0x36 and 0x53; 0x36 is even, and the
        // image has an alpha.
        const uint32_t v = (seed + 1) * (i + 3) * 2654435761u >> 9;
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

}  // namespace fuzz::play
