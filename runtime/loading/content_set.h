/* The content set: what one load of a content package yields, the object
 * table (one node reference per object record), the content version, the
 * roots the engine starts from and, after a lazy load, the package kept
 * open for later reads. An engine instance embeds one.
 *
 * The record only; its operations come with the loading front. */
#ifndef RT_LOADING_CONTENT_SET_H
#define RT_LOADING_CONTENT_SET_H

#include "engine/node.h"
#include "loading/package_reader.h"
#include "loading/stream.h"

RT_BEGIN_DECLS

/* Roots a content set keeps track of. */
#define CONTENT_ROOT_MAX 10u

typedef struct ContentSet {
    Allocator *allocator;   /* of the set, its table and its nodes */
    void *self_block;       /* the set's block when it allocated itself; null when embedded */
    uint32_t object_count;  /* slots in objects */
    NodeHeader **objects;   /* the object table; every non-empty slot holds one reference */
    uint32_t version;       /* content stream version (16 bits) */
    int32_t root_count;     /* cached number of roots; -1 = not yet computed */
    PackageReader *package; /* kept open by a lazy load, else null */
    Stream *stream;         /* the stream a lazy load reads from, else null */
    uint8_t copied;         /* 1 when package_bytes is a private copy owned by the set */
    uint32_t package_length;
    /* The bytes a lazy load from memory reads: a private copy (copied) or
     * the caller's own bytes, which must then outlive the set. */
    const uint8_t *package_bytes;
    /* Borrowed from the object table (no references of their own); valid
     * while root_count is not -1. */
    NodeHeader *roots[CONTENT_ROOT_MAX];
} ContentSet;

RT_END_DECLS

#endif
