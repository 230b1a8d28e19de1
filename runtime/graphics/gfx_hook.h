// Offering a drawing job to the context's RenderHook. Internal to the
// runtime.
//
// Each offer answers true when the entry is done and must return *answer:
// the hook drew (0) or failed (any status but STATUS_UNSUPPORTED). It
// answers false when software drawing must run: no hook, no such operation
// in its table, or the hook declined with exactly STATUS_UNSUPPORTED.
#ifndef RT_GRAPHICS_GFX_HOOK_H
#define RT_GRAPHICS_GFX_HOOK_H

#include "engine/plugin.h"
#include "graphics/gfx_context.h"

namespace rt {

inline bool hook_answered(rt_status status, rt_status *answer) {
    if (status == STATUS_UNSUPPORTED) {
        return false;
    }
    *answer = status;
    return true;
}

inline bool hook_fill_rect(GfxContext *context, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                           rt_status *answer) {
    auto fn = plugin_fn<op::HookFillRect>(context->render_hook);
    return fn != nullptr &&
           hook_answered(fn(context->render_hook, context->color_key, x, y, w, h, colour, context), answer);
}

inline bool hook_draw_image(GfxContext *context, int32_t x, int32_t y, const ImageRec *image, const ImageRec *mask,
                            uint32_t alpha, rt_status *answer) {
    auto fn = plugin_fn<op::HookDrawImage>(context->render_hook);
    return fn != nullptr &&
           hook_answered(fn(context->render_hook, context->color_key, x, y, image, mask, alpha, context), answer);
}

inline bool hook_draw_transformed(GfxContext *context, int32_t x, int32_t y, int32_t scale_x, int32_t scale_y,
                                  int32_t angle, const ImageRec *image, const ImageRec *mask, uint32_t background,
                                  rt_status *answer) {
    auto fn = plugin_fn<op::HookDrawTransformed>(context->render_hook);
    if (fn == nullptr) {
        return false;
    }
    uint32_t alpha_background = ((context->global_alpha & 0xFFu) << 24) | (background & 0xFFFFFFu);
    return hook_answered(fn(context->render_hook, context->color_key, x, y, scale_x, scale_y, angle, image, mask,
                            alpha_background, context),
                         answer);
}

// A target image from the hook's create_image, or null (no hook, no such
// operation, or the hook has none to give). What it returns stays the
// hook's.
inline ImageRec *hook_create_image(GfxContext *context, uint32_t format, uint32_t is_mask, uint32_t width,
                                   uint32_t height) {
    auto fn = plugin_fn<op::HookCreateImage>(context->render_hook);
    return fn != nullptr ? fn(context->render_hook, format, is_mask, width, height) : nullptr;
}

}  // namespace rt

#endif
