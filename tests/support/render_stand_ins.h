// Stand-ins for engine_idle and engine_collect_elements, which rendering
// and the element operations call and which come with play control and the
// page queries. While those are missing, a test installs these for its own
// lifetime (ScopedRenderStandIns) so that render frames draw and element
// operations find their elements; once the real operations are in, the
// stand-ins and their installation go and the same tests run against them.
#pragma once

#include "engine/render_forward.h"

namespace testkit {

// engine_idle: 0 without a frame when play is stopped, else one drawing
// frame of the player (player_step) and its status.
rt_status stand_in_idle(EngineHandle handle);

// engine_collect_elements: the ElementNodes of the page's group of the table
// (page -1 = the current page, none: STATUS_RANGE; 0 = every group; below
// -1: STATUS_RANGE) whose id shares a bit with the mask, then those of the
// kind (0 = any) and the id (0 = any); none: STATUS_NOT_FOUND. The array
// comes from the instance's allocator (STATUS_NO_MEMORY).
ElementNode **stand_in_collect_elements(EngineHandle handle, TableNode *table, int32_t page, uint32_t id_mask,
                                        uint32_t element_id, uint32_t element_kind, uint32_t *count, rt_status *status);

class ScopedRenderStandIns {
public:
    ScopedRenderStandIns();
    ~ScopedRenderStandIns();
    ScopedRenderStandIns(const ScopedRenderStandIns &) = delete;
    ScopedRenderStandIns &operator=(const ScopedRenderStandIns &) = delete;

private:
    const rt::RenderStandIns *before_;
};

}  // namespace testkit
