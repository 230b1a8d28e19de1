// Recording plug-ins: records the runtime can call like any embedder's
// plug-in, whose operations write each call into a journal.
//
// Every double follows one pattern, PluginDouble<Slots>: a PluginHead first,
// then the operation table it points to and the journal. A test offers an
// operation (offer<Op>), withdraws one (withdraw), or takes the table away
// (drop_table) to see how the runtime treats what is missing. A double of
// another plug-in type derives from PluginDouble with its type's slot count
// and adds static operations that recover the double with self<T>(record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "engine/plugin.h"
#include "support/journal.h"

namespace testkit {

template <size_t Slots>
struct PluginDouble {
    PluginHead head{};  // must stay the first member: the runtime sees only this
    PluginFn table[Slots]{};
    Journal *journal = nullptr;

    explicit PluginDouble(Journal &j) : journal(&j) { head.ops = table; }
    PluginDouble(const PluginDouble &) = delete;
    PluginDouble &operator=(const PluginDouble &) = delete;

    PluginHead *record() { return &head; }

    template <class Op>
    void offer(typename Op::Type fn) {
        rt::plugin_set<Op>(table, fn);
    }
    void withdraw(uint32_t slot) { table[slot] = nullptr; }
    void drop_table() { head.ops = nullptr; }

    // The double behind a record the runtime passed back.
    template <class Self>
    static Self &self(PluginHead *record) {
        return static_cast<Self &>(*reinterpret_cast<PluginDouble *>(record));
    }
};

// A kind handler (KindC0Handler, Kind44Handler or Kind08Handler: they share
// one table layout). Its release operation journals
// ("KindHandler.release", {handler, kind, block}) and frees the block
// through the handler's allocator, as a real handler frees what it decoded.
struct RecordingKindHandler : PluginDouble<KIND_HANDLER_SLOT_COUNT> {
    Allocator *allocator;

    RecordingKindHandler(Journal &journal, Allocator *blocks);

    // A decoded block as this handler hands it out: a KindDataHead naming the
    // handler, then payload bytes. Allocated from the handler's allocator.
    void *make_block(size_t payload = 8);

    static rt_status release(PluginHead *handler, uint32_t kind, void *data);
};

// A render hook. Its drawing operations journal their arguments in order,
// ("RenderHook.fill_rect", {key, x, y, w, h, colour, context}),
// ("RenderHook.draw_image", {key, x, y, image, mask, alpha, context}),
// ("RenderHook.draw_transformed", {key, x, y, scale x, scale y, angle, image,
// mask, alpha and background, context}), and answer what the test set
// (STATUS_UNSUPPORTED, the decline, by default). create_image journals
// ("RenderHook.create_image", {format, is_mask, w, h}) and hands out the
// records queued in `images`, front first, then null; they stay the test's.
// offer_notices() offers the two notices as well, journaled as
// ("RenderHook.page_changed", {zero}) and ("RenderHook.node_begin", {one,
// tag}).
struct RecordingRenderHook : PluginDouble<RENDER_HOOK_SLOT_COUNT> {
    rt_status fill_rect_answer = STATUS_UNSUPPORTED;
    rt_status draw_image_answer = STATUS_UNSUPPORTED;
    rt_status draw_transformed_answer = STATUS_UNSUPPORTED;
    std::deque<ImageRec *> images;

    explicit RecordingRenderHook(Journal &journal);
    void offer_notices();

    static rt_status fill_rect(PluginHead *hook, uint32_t key, int32_t x, int32_t y, int32_t w, int32_t h,
                               uint32_t colour, GfxContext *context);
    static rt_status draw_image(PluginHead *hook, uint32_t key, int32_t x, int32_t y, const ImageRec *image,
                                const ImageRec *mask, uint32_t alpha, GfxContext *context);
    static rt_status draw_transformed(PluginHead *hook, uint32_t key, int32_t x, int32_t y, int32_t scale_x,
                                      int32_t scale_y, int32_t angle, const ImageRec *image, const ImageRec *mask,
                                      uint32_t alpha_background, GfxContext *context);
    static ImageRec *create_image(PluginHead *hook, uint32_t format, uint32_t is_mask, uint32_t width, uint32_t height);
    static rt_status page_changed(PluginHead *hook, rt_word zero);
    static rt_status node_begin(PluginHead *hook, uint32_t one, int32_t tag);
};

}  // namespace testkit
