/*
 * Both functions ignore their arguments, null included, and answer one fixed status.
 */
#include "graphics/frame_handler_forward.h"

namespace rt {

rt_status forward_frame_handler_prepare_resource(PluginHead *, ResourceNode *) {
    return STATUS_UNSUPPORTED;
}

rt_status forward_frame_handler_render(PluginHead *, PlayerRec *) {
    return STATUS_UNSUPPORTED;
}

}  // namespace rt
