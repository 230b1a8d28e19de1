// What the resource decoders share: dropping a resource and handing it a
// block of its own. Internal to the runtime.
#ifndef RT_GRAPHICS_RESOURCE_PREP_INTERNAL_H
#define RT_GRAPHICS_RESOURCE_PREP_INTERNAL_H

#include "engine/resource_node.h"

namespace rt {

// Makes sure no later preparation touches the resource: decoded data goes
// first (it is handed back by the kind, which is about to change), then the
// raw bytes, then the kind becomes 0.
void resource_drop(ResourceNode *resource);

// Bad and unsupported data drop the resource and count as done (0); any
// other status (out of memory) is answered with the resource untouched.
rt_status resource_settle(ResourceNode *resource, rt_status status);

// Releases the raw bytes and stores a block from the node's allocator in
// their place, owned by the node.
void resource_replace_raw(ResourceNode *resource, uint32_t size, void *block);

// The allocator every block of the resource comes from and goes back to.
inline Allocator *resource_allocator(const ResourceNode *resource) {
    return resource->header.allocator;
}

}  // namespace rt

#endif
