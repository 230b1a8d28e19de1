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

/* ---- The set. ----------------------------------------------------------
 * Loads release the set's current objects and free its table before they
 * parse, and clear the root cache; after a failure the set is empty (no
 * objects, count 0) and keeps the version of its last good load. Nodes
 * handed out carry one reference for the caller. */

/* No allocator: null. A null record makes the set allocate itself (null on
 * failure). The set starts with no objects, version 0, no roots (the root
 * cache cleared, count -1) and no package, stream or package bytes. */
RT_API ContentSet *content_set_create(ContentSet *set, Allocator *allocator);
/* Releases every object and frees the table; a kept package is closed and a
 * private copy of the package bytes freed. A set that allocated itself then
 * frees its block; an embedded set is left cleared (no allocator, objects,
 * version or roots; root cache -1). Null: nothing. */
RT_API void content_set_destroy(ContentSet *set);
/* Parses the package in the bytes (borrowed for the call) with every record
 * kind and no filters, reading entries with their CRC check unless
 * unverified. Null set or bytes: STATUS_BAD_ARGUMENT, the set untouched. A
 * package that cannot be opened (no memory, length 0): STATUS_NO_MEMORY.
 * Otherwise the status of the parse. */
RT_API rt_status content_set_load_buffer(ContentSet *set, uint32_t length, const void *bytes, uint32_t unverified);
RT_API rt_status content_set_load_buffer_verified(ContentSet *set, uint32_t length, const void *bytes);
RT_API rt_status content_set_load_buffer_unverified(ContentSet *set, uint32_t length, const void *bytes);
/* The same over a caller's stream, which is read during the call only. */
RT_API rt_status content_set_load_stream(ContentSet *set, Stream *stream, uint32_t unverified);
RT_API rt_status content_set_load_stream_verified(ContentSet *set, Stream *stream);
RT_API rt_status content_set_load_stream_unverified(ContentSet *set, Stream *stream);

/* Roots: the nodes the engine starts from, found once per load and cached.
 * Walking the object table from its last slot back, root 0 is the last
 * RootNode and the RootNodes directly before it (empty slots skipped) come
 * next. Then TableNodes count as roots: when root 0 is exclusive
 * (ROOT_FLAG_EXCLUSIVE), only those standing directly before that run, up
 * to the first empty slot or other node; otherwise every TableNode before
 * it, in backward order. At most CONTENT_ROOT_MAX; none without a RootNode.
 * 0 for a null set or one without objects. */
RT_API uint32_t content_set_root_count(ContentSet *set);
/* Root index with one reference added; null outside 0 .. count - 1. */
RT_API NodeHeader *content_set_root(ContentSet *set, uint32_t index);
/* Slots in the object table; 0 for null. */
RT_API uint32_t content_set_count(const ContentSet *set);
/* The node in slot index with one reference added; null for a null set, an
 * index at or beyond the count or an empty slot. */
RT_API NodeHeader *content_set_object(ContentSet *set, uint32_t index);
/* The content stream version of the last good load; 0 for null. */
RT_API uint16_t content_set_version(const ContentSet *set);

/* ---- The front the engine drives. --------------------------------------
 * create, destroy, load_buffer (verified), root_count, root, count and
 * object are the set operations above under the names the engine uses. */
RT_API ContentSet *content_front_create(ContentSet *set, Allocator *allocator);
RT_API void content_front_destroy(ContentSet *set);
RT_API rt_status content_front_load_buffer(ContentSet *set, uint32_t length, const void *bytes);
RT_API uint32_t content_front_root_count(ContentSet *set);
RT_API NodeHeader *content_front_root(ContentSet *set, uint32_t index);
RT_API uint32_t content_front_count(const ContentSet *set);
RT_API NodeHeader *content_front_object(ContentSet *set, uint32_t index);
/* content_set_create in place, then no package, stream or package bytes. */
RT_API ContentSet *content_front_init(ContentSet *set, Allocator *allocator);
/* Closes and forgets the kept package, frees a private copy of the package
 * bytes and forgets the bytes, their length and the stream, then
 * content_set_destroy. Null: nothing. */
RT_API void content_front_reset(ContentSet *set);
/* A lazy load from memory (loading/lazy_load.h). Null set, length 0 or null
 * bytes: STATUS_BAD_ARGUMENT. What an earlier lazy load kept goes first
 * (the package closed, then its private copy freed). With copy non-zero the
 * bytes are copied into a block from the set's allocator (failure:
 * STATUS_NO_MEMORY) and the set owns the copy; otherwise the caller's bytes
 * are read in place and must outlive the set's kept package. On failure a
 * private copy is freed and the bytes, length and copied flag cleared. */
RT_API rt_status content_front_load_buffer_lazy(ContentSet *set, uint32_t length, const void *bytes, uint32_t copy,
                                                uint32_t unverified);
/* A lazy load from a caller's stream, which stays in use until the set is
 * reset. Null set or stream: STATUS_BAD_ARGUMENT. What an earlier lazy load
 * kept goes first; the stream is remembered, and forgotten on failure. */
RT_API rt_status content_front_load_stream_lazy(ContentSet *set, Stream *stream, uint32_t unverified);
/* Lets go of the object table (every object released, table freed, count 0,
 * root cache cleared); a kept package stays open for later reads. Null, or
 * a set without a table: nothing. */
RT_API void content_front_release_objects(ContentSet *set);

RT_END_DECLS

#endif
