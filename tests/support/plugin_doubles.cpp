/*
 * Implements test doubles for kind handlers and render hooks whose operations write their
 * arguments to the shared journal, then return a preset answer or plain STATUS_OK. The
 * constructors offer the operations as static functions, which get back to their object from the
 * PluginHead they are called with. Blocks come from an allocator the test supplies, and created
 * images from a queue it fills.
 */
#include "support/plugin_doubles.h"

#include "graphics/gfx_context.h"

#include <cstring>

namespace testkit {

RecordingKindHandler::RecordingKindHandler(Journal &journal, Allocator *blocks)
    : PluginDouble(journal), allocator(blocks) {
    offer<rt::op::KindRelease>(&RecordingKindHandler::release);
}

void *RecordingKindHandler::make_block(size_t payload) {
    void *block = allocator->ops->alloc(allocator, sizeof(KindDataHead) + payload);
    if (block != nullptr) {
        // The non-zero filler makes a payload that is read before being written stand out, where
        // zeroes could pass for real values. It has to come before the handler store, which it
        // would otherwise overwrite.
        std::memset(block, 0x5A, sizeof(KindDataHead) + payload);
        static_cast<KindDataHead *>(block)->handler = record();
    }
    return block;
}

rt_status RecordingKindHandler::release(PluginHead *handler, uint32_t kind, void *data) {
    RecordingKindHandler &self = PluginDouble::self<RecordingKindHandler>(handler);
    // Journaled first, so an action on this entry can still read the block. The free below needs
    // data to come from this handler's allocator, as make_block's blocks do.
    self.journal->add("KindHandler.release", {word(handler), word(kind), word(data)});
    self.allocator->ops->free(self.allocator, data);
    return STATUS_OK;
}

namespace {

// Signed arguments as the runtime would widen them into a word.
rt_word sword(int32_t v) {
    // Keeps the sign: -1 sets every bit of the word, whereas word() on the same 32 bits taken as
    // unsigned would leave the upper half of a 64-bit word zero. Expected entries with negative
    // coordinates must be widened the same way to match.
    return static_cast<rt_word>(static_cast<intptr_t>(v));
}

}  // namespace

RecordingRenderHook::RecordingRenderHook(Journal &journal) : PluginDouble(journal) {
    offer<rt::op::HookFillRect>(&RecordingRenderHook::fill_rect);
    offer<rt::op::HookDrawImage>(&RecordingRenderHook::draw_image);
    offer<rt::op::HookDrawTransformed>(&RecordingRenderHook::draw_transformed);
    offer<rt::op::HookCreateImage>(&RecordingRenderHook::create_image);
}

rt_status RecordingRenderHook::fill_rect(PluginHead *hook, uint32_t key, int32_t x, int32_t y, int32_t w, int32_t h,
                                         uint32_t colour, GfxContext *context) {
    auto &self = PluginDouble::self<RecordingRenderHook>(hook);
    self.journal->add("RenderHook.fill_rect",
                      {word(key), sword(x), sword(y), sword(w), sword(h), word(colour), word(context)});
    // Read after the journal call, so an action set on the entry can still change what this very
    // call answers; the two draw operations below behave alike.
    return self.fill_rect_answer;
}

rt_status RecordingRenderHook::draw_image(PluginHead *hook, uint32_t key, int32_t x, int32_t y, const ImageRec *image,
                                          const ImageRec *mask, uint32_t alpha, GfxContext *context) {
    auto &self = PluginDouble::self<RecordingRenderHook>(hook);
    self.journal->add("RenderHook.draw_image",
                      {word(key), sword(x), sword(y), word(image), word(mask), word(alpha), word(context)});
    return self.draw_image_answer;
}

rt_status RecordingRenderHook::draw_transformed(PluginHead *hook, uint32_t key, int32_t x, int32_t y, int32_t scale_x,
                                                int32_t scale_y, int32_t angle, const ImageRec *image,
                                                const ImageRec *mask, uint32_t alpha_background, GfxContext *context) {
    auto &self = PluginDouble::self<RecordingRenderHook>(hook);
    self.journal->add("RenderHook.draw_transformed",
                      {word(key), sword(x), sword(y), sword(scale_x), sword(scale_y), sword(angle), word(image),
                       word(mask), word(alpha_background), word(context)});
    return self.draw_transformed_answer;
}

// The constructor offers only drawing and image creation; a test that wants the notices journaled
// has to call this as well.
void RecordingRenderHook::offer_notices() {
    offer<rt::op::HookPageChanged>(&RecordingRenderHook::page_changed);
    offer<rt::op::HookNodeBegin>(&RecordingRenderHook::node_begin);
}

rt_status RecordingRenderHook::page_changed(PluginHead *hook, rt_word zero) {
    self<RecordingRenderHook>(hook).journal->add("RenderHook.page_changed", {zero});
    return STATUS_OK;
}

rt_status RecordingRenderHook::node_begin(PluginHead *hook, uint32_t one, int32_t tag) {
    self<RecordingRenderHook>(hook).journal->add("RenderHook.node_begin", {word(one), sword(tag)});
    return STATUS_OK;
}

ImageRec *RecordingRenderHook::create_image(PluginHead *hook, uint32_t format, uint32_t is_mask, uint32_t width,
                                            uint32_t height) {
    auto &self = PluginDouble::self<RecordingRenderHook>(hook);
    self.journal->add("RenderHook.create_image", {word(format), word(is_mask), word(width), word(height)});
    // Images are handed out in queue order, one per call: with two queued, the third call answers
    // null, yet is journaled like the others.
    if (self.images.empty()) {
        return nullptr;
    }
    ImageRec *image = self.images.front();
    self.images.pop_front();
    return image;
}

}  // namespace testkit
