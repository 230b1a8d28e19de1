/*
 * Holds one parsed object table in a ContentSet and answers questions about its objects and roots.
 * A load releases the previous table and then parses the new one; roots are searched for at the
 * first question and remembered until the table changes. Nodes are handed out with a reference
 * added for the caller. The lazy loads also record the bytes or stream they work from, and that
 * source is dropped separately from the objects.
 */
#include "loading/content_set.h"

#include "engine/containers.h"
#include "engine/heap.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "loading/content_set_internal.h"
#include "loading/content_stream.h"
#include "loading/lazy_load.h"

namespace rt {

// A count of -1 means not yet searched, which differs from 0, a finished search that found none.
// The root pointers hold no references of their own, so they must be cleared whenever the table
// goes.
void content_set_clear_roots(ContentSet *set) {
    set->root_count = -1;
    for (NodeHeader *&root : set->roots) {
        root = nullptr;
    }
}

void content_set_drop_package(ContentSet *set) {
    // The reader is closed before the bytes are freed, since it may still refer to them.
    if (set->package != nullptr) {
        package_close(set->package);
        set->package = nullptr;
    }
    // copied tells whose bytes these are: a block made by the set is freed, a caller's buffer is
    // just forgotten.
    if (set->copied != 0) {
        heap_free(set->allocator, const_cast<uint8_t *>(set->package_bytes));
    }
    // Clearing every field makes a second call harmless, which content_front_reset relies on.
    set->copied = 0;
    set->package_bytes = nullptr;
    set->package_length = 0;
    set->stream = nullptr;
}

void content_set_release_objects(ContentSet *set) {
    // The table is detached before its nodes are released, so the set does not show a
    // half-released table while they are being destroyed.
    NodeHeader **objects = set->objects;
    const uint32_t count = set->object_count;
    set->objects = nullptr;
    set->object_count = 0;
    content_set_clear_roots(set);
    content_table_release(set->allocator, objects, count);
}

// Takes over the table without releasing an earlier one, so content_set_release_objects has to
// come first.
void content_set_take_table(ContentSet *set, NodeHeader **objects, uint32_t count, uint16_t version) {
    set->objects = objects;
    set->object_count = count;
    set->version = version;
    content_set_clear_roots(set);
}

}  // namespace rt

namespace {

bool is_type(const NodeHeader *node, int type) {
    return node != nullptr && node->type == type;
}

// The roots of the table, as content_set_root_count describes them.
uint32_t content_set_find_roots(ContentSet *set) {
    // Example: slots table A, item, table B, root 1, root 2. The first loop stores root 2, then
    // root 1, and stops at table B. The second adds table B, passes the item and adds table A. If
    // root 2 is exclusive, the item ends the search and table A is left out.
    NodeHeader **slots = set->objects;
    uint32_t found = 0;
    uint32_t i = set->object_count;
    // Back to the last RootNode, then along the run of RootNodes before it;
    // the first other node after the run ends it and is looked at again
    // below.
    for (; i > 0 && found < CONTENT_ROOT_MAX; --i) {
        NodeHeader *node = slots[i - 1];
        if (is_type(node, NODE_ROOT)) {
            set->roots[found++] = node;
        } else if (node != nullptr && found > 0) {
            // Leaves i unchanged, so the second loop starts at this very node. An empty slot does
            // not end the run.
            break;
        }
    }
    // Tables count as roots only beside a RootNode; without one the answer is 0 however many there
    // are.
    if (found == 0) {
        return 0;
    }
    // roots[0] is the last RootNode in the table, and its flag alone decides; those of the other
    // roots are not read.
    const bool exclusive = (set->roots[0]->flags & ROOT_FLAG_EXCLUSIVE) != 0;
    for (; i > 0 && found < CONTENT_ROOT_MAX; --i) {
        NodeHeader *node = slots[i - 1];
        if (is_type(node, NODE_TABLE)) {
            set->roots[found++] = node;
        } else if (exclusive) {
            // Here an empty slot ends the search too, unlike in the first loop.
            break;
        }
    }
    return found;
}

NodeHeader *with_reference(NodeHeader *node) {
    if (node != nullptr) {
        node_addref(node);
    }
    return node;
}

}  // namespace

using namespace rt;

ContentSet *content_set_create(ContentSet *set, Allocator *allocator) {
    set = record_create(set, allocator);
    // A newly created record must be marked as not yet searched, or a root count of 0 would be
    // taken for a finished search.
    if (set != nullptr) {
        content_set_clear_roots(set);
    }
    return set;
}

void content_set_destroy(ContentSet *set) {
    if (set == nullptr) {
        return;
    }
    // Package and objects go before the record, because releasing them needs the set's allocator
    // and fields.
    content_set_drop_package(set);
    content_set_release_objects(set);
    // Read before record_destroy, after which a set with a block of its own may no longer be
    // touched.
    const bool embedded = set->self_block == nullptr;
    record_destroy(set);
    // An embedded set stays in its owner's storage, cleared, with its roots
    // not yet counted rather than counted as none.
    if (embedded) {
        content_set_clear_roots(set);
    }
}

rt_status content_set_load_buffer(ContentSet *set, uint32_t length, const void *bytes, uint32_t unverified) {
    if (set == nullptr || bytes == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // The old objects go before the parse, so a failed load does not bring them back.
    content_set_release_objects(set);
    return content_set_take_parse(set, [&](NodeHeader ***objects, uint32_t *count, uint16_t *version) {
        return content_load_buffer(set->allocator, bytes, length, LOAD_ALL_KINDS, 0, 0, unverified, objects, count,
                                   version);
    });
}

rt_status content_set_load_buffer_verified(ContentSet *set, uint32_t length, const void *bytes) {
    return content_set_load_buffer(set, length, bytes, 0);
}

rt_status content_set_load_buffer_unverified(ContentSet *set, uint32_t length, const void *bytes) {
    return content_set_load_buffer(set, length, bytes, 1);
}

rt_status content_set_load_stream(ContentSet *set, Stream *stream, uint32_t unverified) {
    if (set == nullptr || stream == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // As with a buffer, the earlier objects are given up even if the reader then cannot be opened.
    content_set_release_objects(set);
    PackageReader *package = package_open_stream(set->allocator, stream);
    if (package == nullptr) {
        return STATUS_NO_MEMORY;
    }
    rt_status status = content_set_take_parse(set, [&](NodeHeader ***objects, uint32_t *count, uint16_t *version) {
        return content_parse(set->allocator, package, CONTENT_STREAM_ENTRY, LOAD_ALL_KINDS, 0, 0, unverified, objects,
                             count, version);
    });
    // This reader serves one parse and is not stored in the set, so it is closed whether or not
    // the parse worked.
    package_close(package);
    return status;
}

rt_status content_set_load_stream_verified(ContentSet *set, Stream *stream) {
    return content_set_load_stream(set, stream, 0);
}

rt_status content_set_load_stream_unverified(ContentSet *set, Stream *stream) {
    return content_set_load_stream(set, stream, 1);
}

uint32_t content_set_root_count(ContentSet *set) {
    if (set == nullptr || set->objects == nullptr || set->object_count == 0) {
        return 0;
    }
    // A result of 0 is remembered as well, so a table without roots is searched once. Taking or
    // releasing a table sets the count back to -1.
    if (set->root_count < 0) {
        set->root_count = static_cast<int32_t>(content_set_find_roots(set));
    }
    return static_cast<uint32_t>(set->root_count);
}

NodeHeader *content_set_root(ContentSet *set, uint32_t index) {
    // Asking for the count also fills roots, so this must come before the array is read. A null
    // set counts 0, so any index is refused here.
    if (index >= content_set_root_count(set)) {
        return nullptr;
    }
    return with_reference(set->roots[index]);
}

uint32_t content_set_count(const ContentSet *set) {
    return set != nullptr ? set->object_count : 0;
}

NodeHeader *content_set_object(ContentSet *set, uint32_t index) {
    if (set == nullptr || set->objects == nullptr || index >= set->object_count) {
        return nullptr;
    }
    // An empty slot answers null just as an index past the end does; content_set_count counts
    // empty slots too.
    return with_reference(set->objects[index]);
}

uint16_t content_set_version(const ContentSet *set) {
    return set != nullptr ? static_cast<uint16_t>(set->version) : 0;
}

ContentSet *content_front_create(ContentSet *set, Allocator *allocator) {
    return content_set_create(set, allocator);
}

void content_front_destroy(ContentSet *set) {
    content_set_destroy(set);
}

rt_status content_front_load_buffer(ContentSet *set, uint32_t length, const void *bytes) {
    return content_set_load_buffer_verified(set, length, bytes);
}

uint32_t content_front_root_count(ContentSet *set) {
    return content_set_root_count(set);
}

NodeHeader *content_front_root(ContentSet *set, uint32_t index) {
    return content_set_root(set, index);
}

uint32_t content_front_count(const ContentSet *set) {
    return content_set_count(set);
}

NodeHeader *content_front_object(ContentSet *set, uint32_t index) {
    return content_set_object(set, index);
}

ContentSet *content_front_init(ContentSet *set, Allocator *allocator) {
    return content_set_create(set, allocator);
}

void content_front_reset(ContentSet *set) {
    if (set == nullptr) {
        return;
    }
    // content_set_destroy drops the package again, which then finds nothing to do. A set with its
    // own block is gone after this call; an embedded one stays, cleared.
    content_set_drop_package(set);
    content_set_destroy(set);
}

rt_status content_front_load_buffer_lazy(ContentSet *set, uint32_t length, const void *bytes, uint32_t copy,
                                         uint32_t unverified) {
    if (set == nullptr || length == 0 || bytes == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    content_set_drop_package(set);
    const uint8_t *source = static_cast<const uint8_t *>(bytes);
    // Without a copy the caller's buffer must stay valid for as long as the set keeps it as its
    // package. With one, the caller may free its buffer after the call.
    if (copy != 0) {
        void *block = heap_alloc(set->allocator, length);
        if (block == nullptr) {
            return STATUS_NO_MEMORY;
        }
        source = static_cast<const uint8_t *>(mem_copy(block, bytes, length));
        set->copied = 1;
    }
    // Recorded before the load so that the drop after a failure finds the copy and frees it.
    set->package_bytes = source;
    set->package_length = length;
    // Passes source, not bytes, so that later reads go to the copy when there is one.
    rt_status status = content_set_load_buffer_lazy(set, length, source, unverified);
    if (status != STATUS_OK) {
        content_set_drop_package(set);
    }
    return status;
}

rt_status content_front_load_stream_lazy(ContentSet *set, Stream *stream, uint32_t unverified) {
    if (set == nullptr || stream == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    content_set_drop_package(set);
    // The set borrows the stream: dropping the package forgets this pointer without closing the
    // stream.
    set->stream = stream;
    rt_status status = content_set_load_stream_lazy(set, stream, unverified);
    if (status != STATUS_OK) {
        set->stream = nullptr;
    }
    return status;
}

void content_front_release_objects(ContentSet *set) {
    if (set == nullptr || set->objects == nullptr) {
        return;
    }
    // Releases the nodes but keeps the recorded package, bytes and stream.
    content_set_release_objects(set);
}
