/*
 * Answers page geometry requests with a status alone, never touching the record.
 */
#include "module/module_forward.h"

rt_status forward_engine_get_page_geometry(EngineHandle handle, int32_t page, ImageRec *geometry) {
    (void)handle;
    (void)page;
    return geometry == nullptr ? STATUS_BAD_ARGUMENT : STATUS_UNSUPPORTED;
}
