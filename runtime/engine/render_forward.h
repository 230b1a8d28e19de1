// Engine operations that rendering and the element operations call but that
// come with play control and with the page queries. Until those land each
// stands in here under one name. The two that only read or store a field do
// so for real; the others report that they could not act, so nothing
// pretends to have worked. Internal to the runtime.
#ifndef RT_ENGINE_RENDER_FORWARD_H
#define RT_ENGINE_RENDER_FORWARD_H

#include "engine/element_node.h"
#include "engine/engine_instance.h"

namespace rt {

// engine_current_page: the player's current page index (0-based), -1 for a
// null handle or instance or when the player has no current page.
int32_t forward_engine_current_page(EngineHandle handle);

// engine_set_clip: stores the display image's clip rectangle, kept inside
// the display. Nothing for a null handle, instance or context.
void forward_engine_set_clip(EngineHandle handle, int32_t x, int32_t y, int32_t width, int32_t height);

// engine_idle: draws nothing; STATUS_UNSUPPORTED (STATUS_BAD_ARGUMENT for a
// null handle or instance).
rt_status forward_engine_idle(EngineHandle handle);

// engine_collect_elements: collects nothing; null, with STATUS_UNSUPPORTED
// in *status when it is given and *count set to 0 when it is given.
ElementNode **forward_engine_collect_elements(EngineHandle handle, TableNode *table, int32_t page, uint32_t id_mask,
                                              uint32_t element_id, uint32_t element_kind, uint32_t *count,
                                              rt_status *status);

// Stand-ins a test installs while the two operations above are missing, so
// that rendering and the element operations can be exercised whole; each
// keeps the contract of the operation it stands for. With none installed the
// forwards answer as said above. They go with this file.
struct RenderStandIns {
    rt_status (*idle)(EngineHandle handle);
    ElementNode **(*collect_elements)(EngineHandle handle, TableNode *table, int32_t page, uint32_t id_mask,
                                      uint32_t element_id, uint32_t element_kind, uint32_t *count, rt_status *status);
};
// Installs stand_ins (null: none) and answers those installed before.
const RenderStandIns *render_forward_stand_ins(const RenderStandIns *stand_ins);

}  // namespace rt

#endif
