/* The allocator every runtime record is made with.
 *
 * Contract, relied on throughout the runtime:
 *  - Allocator.alloc (self, size) returns a block of at least size bytes,
 *    aligned for any type, or null on failure. It never raises or aborts; the
 *    runtime turns null into STATUS_NO_MEMORY and leaves the record that
 *    needed the block as it was.
 *  - Allocator.free (self, block) accepts any block that alloc of the same
 *    allocator returned, and null, which it ignores.
 *  - The runtime never resizes a block: growth allocates a block of the new
 *    size, copies, and frees the old one.
 *  - Every record keeps the allocator it was created with and returns its
 *    blocks through that same allocator; there is no global fallback.
 *  - Calls come from the one thread that uses the runtime.
 *
 * The record's first field points to the table of operations, so an
 * embedding application extends Allocator by placing it first in its own
 * record. */
#ifndef RT_ENGINE_ALLOCATOR_H
#define RT_ENGINE_ALLOCATOR_H

#include "engine/api.h"
#include "engine/layout.h"

RT_BEGIN_DECLS

typedef struct Allocator Allocator;

typedef struct AllocatorOps {
    void *(*alloc)(Allocator *self, size_t size); /* slot 0 */
    void (*free)(Allocator *self, void *block);   /* slot 1 */
} AllocatorOps;

struct Allocator {
    const AllocatorOps *ops;
};

RT_LAYOUT_SIZE(AllocatorOps, 8);
RT_LAYOUT_OFFSET(AllocatorOps, alloc, 0);
RT_LAYOUT_OFFSET(AllocatorOps, free, 4);
RT_LAYOUT_OFFSET(Allocator, ops, 0);

RT_END_DECLS

#endif
