/* The content set: what one load of a content package yields, the object
 * table (one node reference per object record), the content version, the
 * roots the engine starts from and, after a lazy load, the package kept
 * open for later reads. An engine instance embeds one.
 *
 * Life cycle: a set is made with content_set_create (in place or
 * allocated) or, embedded in an engine, content_front_init; loads fill it;
 * content_front_reset empties it again (objects released, a kept package
 * closed, a private copy of the package freed), after which an embedded set
 * is cleared and must be initialised again before its next load. */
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

/* No allocator: null. A null record makes the set allocate itself (null on
 * failure). The set starts with no objects, version 0, no roots (the root
 * cache cleared, count -1) and no package, stream or package bytes. */
RT_API ContentSet *content_set_create(ContentSet *set, Allocator *allocator);
/* Releases every object and frees the table; a kept package is closed and a
 * private copy of the package bytes freed. A set that allocated itself then
 * frees its block; an embedded set is left cleared (no allocator, objects,
 * version or roots; root cache -1). Null: nothing. */
RT_API void content_set_destroy(ContentSet *set);
/* content_set_create in place, then no package, stream or package bytes. */
RT_API ContentSet *content_front_init(ContentSet *set, Allocator *allocator);
/* Closes and forgets the kept package, frees a private copy of the package
 * bytes and forgets the bytes, their length and the stream, then
 * content_set_destroy. Null: nothing. */
RT_API void content_front_reset(ContentSet *set);

RT_END_DECLS

#endif
