// Engine operations the module calls that the runtime does not offer yet.
// Each answers what the real operation answers where it has nothing to
// give, never success.
#ifndef MODULE_MODULE_FORWARD_H
#define MODULE_MODULE_FORWARD_H

#include "runtime.h"

// The page geometry (an image-shaped record: width, height, origin and clip
// rectangle from the page's values) of page `page` (1-based, -1 the current
// one). Answers as for a page without page values: STATUS_UNSUPPORTED,
// nothing written; STATUS_BAD_ARGUMENT for a null record.
rt_status forward_engine_get_page_geometry(EngineHandle handle, int32_t page, ImageRec *geometry);

#endif
