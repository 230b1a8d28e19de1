/* Lazy loading: a content load that leaves the package open and reads no
 * entry but the content stream itself.
 *
 * Every data object (a ResourceNode of record kind 1) whose record names
 * another package entry is bound to that entry instead of reading it: its
 * flag word keeps the entry index + 1 in bits 3-15 (RES_FLAG_ENTRY_SHIFT),
 * or, when the entry is not in the package's directory or its index + 1
 * does not fit those 13 bits, the node keeps a copy of the entry name
 * (ResourceNode.entry_name). The engine's resolver reads the entry through
 * the kept package when the resource is first drawn, and may release the
 * bytes and read them again later.
 *
 * In a lazy parse every data mode other than 0 is such a reference (the
 * ordinary parse reads mode 1 only); everything else is parsed as the
 * ordinary parse does (loading/content_stream.h), all or nothing. */
#ifndef RT_LOADING_LAZY_LOAD_H
#define RT_LOADING_LAZY_LOAD_H

#include "engine/resource_node.h"
#include "loading/content_set.h"

RT_BEGIN_DECLS

/* Releases the set's objects, opens the package on the stream (no memory:
 * STATUS_NO_MEMORY) and parses its content stream lazily with every record
 * kind. On success the package stays open as the set's kept package and the
 * set takes the table, count and version; on failure the package is closed.
 * The stream stays in use while the package is kept. A package the set kept
 * before is closed first. Null set or stream: STATUS_BAD_ARGUMENT. */
RT_API rt_status content_set_load_stream_lazy(ContentSet *set, Stream *stream, uint32_t unverified);
/* The same over bytes, which must outlive the kept package
 * (content_load_buffer_lazy with every kind and no filters). */
RT_API rt_status content_set_load_buffer_lazy(ContentSet *set, uint32_t length, const void *bytes, uint32_t unverified);
/* Opens a package over the bytes with the set's allocator (null: the set
 * keeps no package, STATUS_NO_MEMORY) and parses it lazily; success keeps
 * the package in the set, failure closes it. Null set: STATUS_BAD_ARGUMENT. */
RT_API rt_status content_load_buffer_lazy(ContentSet *set, const void *bytes, uint32_t length, uint32_t kind_mask,
                                          uint32_t id_filter, uint32_t format_filter, uint32_t unverified,
                                          NodeHeader ***objects, uint32_t *count, uint16_t *version);
/* content_parse with data objects bound to their entries instead of read. */
RT_API rt_status content_parse_lazy(Allocator *allocator, PackageReader *package, const char *entry_name,
                                    uint32_t kind_mask, uint32_t id_filter, uint32_t format_filter, uint32_t unverified,
                                    NodeHeader ***objects, uint32_t *count, uint16_t *version);
/* Binds the node to the package entry named by the n bytes of name (need
 * not be terminated): by its index when the package lists it and the index
 * + 1 fits 13 bits, otherwise by a kept copy of the name from the node's
 * allocator. No package or node: STATUS_BAD_ARGUMENT. A null or empty name
 * binds nothing and answers 0. STATUS_NO_MEMORY when a copy cannot be made
 * or the package runs out of memory; STATUS_BAD_DATA for any other package
 * answer (a folder package lists no indices). */
RT_API rt_status resource_bind_entry(PackageReader *package, ResourceNode *node, uint32_t n, const char *name);

RT_END_DECLS

#endif
