/*
 * Answers four engine operations. The page query and the clip setter work on the instance
 * directly, while idling and element collection go first to a replaceable table of function
 * pointers and otherwise report STATUS_UNSUPPORTED.
 */
#include "engine/render_forward.h"

#include "engine/engine_internal.h"
#include "graphics/raster.h"

namespace {

// Borrowed and shared by all engine handles; the table must outlive its installation.
const rt::RenderStandIns *installed = nullptr;

}  // namespace

namespace rt {

// Handing the result back in a later call restores the previous table.
const RenderStandIns *render_forward_stand_ins(const RenderStandIns *stand_ins) {
    const RenderStandIns *before = installed;
    installed = stand_ins;
    return before;
}

int32_t forward_engine_current_page(EngineHandle handle) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || player_current_page(instance->player_ref) == nullptr) {
        return -1;
    }
    return static_cast<int32_t>(instance->player_ref->page);
}

void forward_engine_set_clip(EngineHandle handle, int32_t x, int32_t y, int32_t width, int32_t height) {
    EngineInstance *instance = engine_of(handle);
    if (instance == nullptr || instance->gfx_ref == nullptr) {
        return;
    }
    ImageRec *display = &instance->gfx_ref->surface;
    image_set_clip(display, x, y, width, height);
    // Works on the clip just stored, so it must come second.
    clamp_surface_clip(display);
}

rt_status forward_engine_idle(EngineHandle handle) {
    // Each entry is tested separately, so a table may supply just one operation.
    if (installed != nullptr && installed->idle != nullptr) {
        return installed->idle(handle);
    }
    return engine_of(handle) == nullptr ? STATUS_BAD_ARGUMENT : STATUS_UNSUPPORTED;
}

ElementNode **forward_engine_collect_elements(EngineHandle handle, TableNode *table, int32_t page, uint32_t id_mask,
                                              uint32_t element_id, uint32_t element_kind, uint32_t *count,
                                              rt_status *status) {
    if (installed != nullptr && installed->collect_elements != nullptr) {
        return installed->collect_elements(handle, table, page, id_mask, element_id, element_kind, count, status);
    }
    // A zero count keeps callers from walking the null array.
    if (count != nullptr) {
        *count = 0;
    }
    if (status != nullptr) {
        *status = STATUS_UNSUPPORTED;
    }
    return nullptr;
}

}  // namespace rt
