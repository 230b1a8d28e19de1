// Default operations of the frame handler whose real versions come with
// resource preparation and with drawing of display nodes. Until then each
// answers STATUS_UNSUPPORTED and does nothing, so a frame reports that its
// resources were not prepared or its list not drawn instead of pretending
// it was. Internal to the runtime; default_ops points at them.
#ifndef RT_GRAPHICS_FRAME_HANDLER_FORWARD_H
#define RT_GRAPHICS_FRAME_HANDLER_FORWARD_H

#include "engine/player_rec.h"
#include "engine/resource_node.h"

namespace rt {

// Slot 0, prepare_resource.
rt_status forward_frame_handler_prepare_resource(PluginHead *handler, ResourceNode *resource);
// Slot 2, end_frame. The list is left as it is.
rt_status forward_frame_handler_render(PluginHead *handler, PlayerRec *player);

}  // namespace rt

#endif
