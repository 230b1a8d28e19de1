// The run-time name index: 997-bucket hash chains over a page's entry
// names, built in one block and kept as the index slot's raw bytes. Only a
// block this runtime stored there is ever followed: the slot is a content
// node, and bytes loaded from a file could otherwise steer the search's
// reads and writes anywhere.

#include "engine/heap.h"
#include "engine/memory.h"
#include "loading/name_internal.h"

namespace rt {

namespace {

// Builds and searches hash chains over page entry names, so that a search walks one bucket instead
// of the whole page. A build sizes one block, lays out head, records and nodes in it, lets
// names_fill_buckets chain the entries, and passes it to names_store_index, which makes it the
// slot's raw bytes and flags the table. Later calls reach the block through names_trusted_index,
// which returns null unless the flag and the block's own marks agree. Nodes point into the string
// pool and all-pages records point into the pages' result areas, so those blocks must stay in
// place while the index is used.
static_assert(sizeof(NameIndex) % alignof(NameIndexPage) == 0, "records follow the head aligned");
static_assert(sizeof(NameIndexPage) % alignof(NameIndexNode) == 0, "nodes follow their record aligned");
static_assert(sizeof(NameIndexNode) % alignof(uint32_t) == 0, "result words follow the nodes aligned");
static_assert(alignof(NameIndexPage) == alignof(NameIndexPage *), "record pointers keep records aligned");

// The sizes of one page record with its nodes, and of the head with its
// record pointers, in 64 bits so that no count from a file can wrap them.
uint64_t record_bytes(uint32_t capacity) {
    // Result words are not counted here: an all-pages record borrows the page's own area, and
    // build_one_page adds 4 bytes per entry itself.
    return sizeof(NameIndexPage) + uint64_t{capacity} * sizeof(NameIndexNode);
}

uint64_t head_bytes(uint32_t pages) {
    return sizeof(NameIndex) + uint64_t{pages} * sizeof(NameIndexPage *);
}

// One block of size bytes from the slot's allocator, or null when the size
// does not fit the raw-size field or the allocation fails.
NameIndex *allocate_index(ResourceNode *slot, uint64_t size) {
    if (size > UINT32_MAX || size > SIZE_MAX) {
        return nullptr;
    }
    void *block = heap_alloc(slot->header.allocator, static_cast<size_t>(size));
    if (block != nullptr) {
        // Zeroing leaves self null, so names_trusted_index cannot accept the block before
        // names_store_index has marked it.
        mem_fill(block, 0, static_cast<size_t>(size));
    }
    return static_cast<NameIndex *>(block);
}

void write_head(NameIndex *index, uint32_t pages) {
    index->magic[0] = 'l';
    index->magic[1] = 't';
    // -1 claims every page. With a page count of 1, names_fill_buckets replaces it by the page it
    // loads.
    index->current_page = -1;
    index->page_count = pages;
    index->pages = reinterpret_cast<NameIndexPage **>(index + 1);
}

// Lays out a record at place and answers where the next piece starts.
uint8_t *place_record(NameIndexPage **record, uint8_t *place, uint32_t *results, uint32_t capacity) {
    NameIndexPage *page = reinterpret_cast<NameIndexPage *>(place);
    page->results = results;
    page->capacity = capacity;
    page->nodes = reinterpret_cast<NameIndexNode *>(page + 1);
    page->bucket_count = NAMES_BUCKET_COUNT;
    *record = page;
    // The next piece starts right behind this record's nodes, so records of different capacities
    // pack without gaps and are reached only through index->pages.
    return reinterpret_cast<uint8_t *>(page->nodes + capacity);
}

// Stores a filled index, or frees one whose filling failed.
rt_status finish(TableNode *table, ResourceNode *slot, NameIndex *index, uint64_t size, rt_status status) {
    // The block has one owner at a time: a failed fill frees it here, while names_store_index
    // takes it over and frees it itself if storing fails. The narrowing of size loses nothing
    // because allocate_index refused larger values.
    if (status != STATUS_OK) {
        heap_free(slot->header.allocator, index);
        return status;
    }
    return names_store_index(table, index, static_cast<uint32_t>(size));
}

rt_status build_all_pages(TableNode *table, ResourceNode *slot) {
    uint32_t pages = 0;
    rt_status status = names_page_count(table, &pages);
    if (status != STATUS_OK) {
        return status;
    }
    uint64_t size = head_bytes(pages);
    // Stopping at the first sum above UINT32_MAX keeps the 64-bit total from wrapping over many
    // pages; allocate_index then refuses that size and the build answers STATUS_NO_MEMORY.
    for (uint32_t p = 0; p < pages && size <= UINT32_MAX; ++p) {
        PageData pd;
        status = names_page_data(table, p, &pd);
        if (status != STATUS_OK) {
            return status;
        }
        size += record_bytes(pd.entry_count);
    }
    NameIndex *index = allocate_index(slot, size);
    if (index == nullptr) {
        return STATUS_NO_MEMORY;
    }
    write_head(index, pages);
    uint8_t *place = reinterpret_cast<uint8_t *>(index->pages + pages);
    for (uint32_t p = 0; status == STATUS_OK && p < pages; ++p) {
        PageData pd;
        status = names_page_data(table, p, &pd);
        if (status == STATUS_OK) {
            // Hashed searches write their ids into the page's own result area, the same words the
            // linear search uses.
            place = place_record(&index->pages[p], place, pd.results, pd.entry_count);
        }
    }
    for (uint32_t p = 0; status == STATUS_OK && p < pages; ++p) {
        // For a table with a single page this call sees a page count of 1 and sets current_page to
        // 0, so the index then covers page 0 by number and not through -1.
        status = names_fill_buckets(table, index, p);
    }
    return finish(table, slot, index, size, status);
}

// Sizes the single record for the largest page so that names_rebuild_page can later load another
// page without allocating. Pages of 10, 40 and 25 entries give 40 nodes and 160 bytes of result
// words.
rt_status build_one_page(TableNode *table, ResourceNode *slot) {
    uint32_t pages = 0;
    rt_status status = names_page_count(table, &pages);
    if (status != STATUS_OK) {
        return status;
    }
    uint32_t largest = 0;
    for (uint32_t p = 0; p < pages; ++p) {
        PageData pd;
        status = names_page_data(table, p, &pd);
        if (status != STATUS_OK) {
            return status;
        }
        largest = pd.entry_count > largest ? pd.entry_count : largest;
    }
    const uint64_t size = head_bytes(1) + record_bytes(largest) + 4 * uint64_t{largest};
    NameIndex *index = allocate_index(slot, size);
    if (index == nullptr) {
        return STATUS_NO_MEMORY;
    }
    write_head(index, 1);
    uint8_t *place = reinterpret_cast<uint8_t *>(index->pages + 1);
    uint32_t *results = reinterpret_cast<uint32_t *>(place + record_bytes(largest));
    place_record(&index->pages[0], place, results, largest);
    // Page 0 is loaded first. Searches on other pages stay linear until names_rebuild_page loads
    // them.
    return finish(table, slot, index, size, names_fill_buckets(table, index, 0));
}

}  // namespace

NameIndex *names_trusted_index(TableNode *table) {
    ResourceNode *slot = nullptr;
    if (table == nullptr || (table->header.flags & NAMES_TABLE_INDEXED) == 0 ||
        names_index_slot(table, &slot) != STATUS_OK || slot->header.id != 0) {
        return nullptr;
    }
    uint8_t *bytes = resource_node_raw_data(slot);
    const uint32_t size = resource_node_raw_size(slot);
    // Size and alignment must pass before the cast, because the next test reads fields of the
    // head.
    if (bytes == nullptr || size < sizeof(NameIndex) || reinterpret_cast<uintptr_t>(bytes) % alignof(NameIndex) != 0) {
        return nullptr;
    }
    NameIndex *index = reinterpret_cast<NameIndex *>(bytes);
    // A copy of the block at another address still holds the old address in self, so it is
    // refused; names_find then searches linearly.
    if (index->magic[0] != 'l' || index->magic[1] != 't' || index->self != index || index->size != size) {
        return nullptr;
    }
    return index;
}

rt_status names_store_index(TableNode *table, NameIndex *block, uint32_t size) {
    ResourceNode *slot = nullptr;
    rt_status status = names_index_slot(table, &slot);
    if (status == STATUS_OK) {
        // Both marks are written before the slot receives the block, so a stored index is complete
        // from the start.
        block->self = block;
        block->size = size;
        // Frees an earlier index, or the bytes the content put there.
        resource_node_set_raw(slot, size, reinterpret_cast<uint8_t *>(block));
        // The setter's outcome is judged by reading the pointer back. If the slot does not hold
        // the block, the block is still ours and is freed below.
        if (resource_node_raw_data(slot) != reinterpret_cast<uint8_t *>(block)) {
            status = STATUS_MISSING;
        }
    }
    if (status != STATUS_OK) {
        heap_free(slot != nullptr ? slot->header.allocator : nullptr, block);
        return status;
    }
    resource_node_set_owned(slot);
    table->header.flags = static_cast<uint16_t>(table->header.flags | NAMES_TABLE_INDEXED);
    return STATUS_OK;
}

rt_status names_fill_buckets(TableNode *table, NameIndex *index, uint32_t page) {
    NameIndexPage *record = nullptr;
    if (index->page_count == 1) {
        // The current page is signed, and -1 would claim every page.
        if (page > INT32_MAX) {
            index->current_page = NAMES_NO_PAGE;
            return STATUS_MISSING;
        }
        record = index->pages[0];
        index->current_page = static_cast<int32_t>(page);
    } else if (page < index->page_count) {
        record = index->pages[page];
    } else {
        return STATUS_MISSING;
    }
    // Old links must go before nodes are reused for another page, or a chain could lead into
    // entries of the page loaded before.
    for (uint32_t b = 0; b < NAMES_BUCKET_COUNT; ++b) {
        record->buckets[b] = nullptr;
    }
    PageData pd;
    rt_status status = names_page_data(table, page, &pd);
    // The nodes were allocated for a fixed capacity, so a page with more entries than that is
    // refused before any node is written.
    if (status == STATUS_OK && pd.entry_count > record->capacity) {
        status = STATUS_MISSING;
    }
    NamesBlock pool = {nullptr, 0};
    bool have_pool = false;
    for (uint32_t i = 0; status == STATUS_OK && i < pd.entry_count; ++i) {
        NameIndexNode *node = &record->nodes[i];
        node->id = pd_entry_id(pd, i);
        node->name = nullptr;
        node->length = 0;
        const uint32_t offset = pd_entry_name(pd, i);
        if (offset != NAMES_NO_NAME) {
            // The pool is opened at the first named entry and then reused, so a page whose entries
            // all lack names can be indexed without a pool.
            if (!have_pool) {
                status = names_pool(table, &pool);
                have_pool = status == STATUS_OK;
            }
            if (status == STATUS_OK) {
                status = names_pool_string(pool, offset, &node->name, &node->length);
            }
        }
        if (status == STATUS_OK) {
            // The hash runs from the last byte to the first: "ab" gives 98 * 65599 + 97 = 6428799,
            // which is bucket 143 of 997. An entry without a name hashes to 0 and lands in bucket
            // 0.
            NameIndexNode **bucket = &record->buckets[name_hash_bytes(node->name, node->length) % NAMES_BUCKET_COUNT];
            // Entries are put at the chain's head, so equal names come out last first: matches at
            // entries 2, 5 and 9 are answered as 9, 5, 2, while the linear search gives table
            // order.
            node->next = *bucket;
            *bucket = node;
        }
    }
    if (status != STATUS_OK) {
        // Half-filled chains would answer wrongly: the record answers
        // nothing, and a one-page index covers no page until refilled.
        for (uint32_t b = 0; b < NAMES_BUCKET_COUNT; ++b) {
            record->buckets[b] = nullptr;
        }
        if (index->page_count == 1) {
            index->current_page = NAMES_NO_PAGE;
        }
    }
    return status;
}

// The caller must have checked that the index covers the page, since a one-page index uses its
// record without comparing numbers. The ids lie in the record's result words, and a later search
// through that record overwrites them.
rt_status names_find_hashed(NameIndex *index, uint32_t page, const uint8_t *name, uint32_t length, uint32_t *count,
                            const uint32_t **ids) {
    NameIndexPage *record = nullptr;
    if (index->page_count == 1) {
        record = index->pages[0];
    } else if (page < index->page_count) {
        record = index->pages[page];
    } else {
        return STATUS_MISSING;
    }
    uint32_t found = 0;
    for (const NameIndexNode *node = record->buckets[name_hash_bytes(name, length) % NAMES_BUCKET_COUNT];
         node != nullptr; node = node->next) {
        // The length test comes first because an entry without a name has a null pointer, which
        // must not reach mem_compare.
        if (node->length == length && (length == 0 || mem_compare(node->name, name, length) == 0)) {
            record->results[found++] = node->id;
        }
    }
    *count = found;
    *ids = record->results;
    return STATUS_OK;
}

}  // namespace rt

using namespace rt;

rt_status names_index_data(TableNode *table, const NameIndex **index) {
    if (table == nullptr || index == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const NameIndex *found = names_trusted_index(table);
    if (found == nullptr) {
        return STATUS_MISSING;
    }
    *index = found;
    return STATUS_OK;
}

rt_status names_build_index(TableNode *table, uint32_t mode) {
    ResourceNode *slot = nullptr;
    rt_status status = names_index_slot(table, &slot);
    if (status != STATUS_OK) {
        return status;
    }
    // names_trusted_index refuses a slot whose id is not 0, so an index stored there could never
    // be used.
    if (slot->header.id != 0) {
        return STATUS_UNSUPPORTED;
    }
    // The new index is built in a separate block, so a build that fails before storing leaves an
    // earlier index in use.
    switch (mode) {
        case NAMES_INDEX_ALL_PAGES:
            return build_all_pages(table, slot);
        case NAMES_INDEX_ONE_PAGE:
            return build_one_page(table, slot);
        default:
            return STATUS_UNSUPPORTED;
    }
}

// Refills chains in place without allocating: a one-page index switches to this page, an all-pages
// index renews only this page's record.
rt_status names_rebuild_page(TableNode *table, uint32_t page) {
    if (table == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    NameIndex *index = names_trusted_index(table);
    return index != nullptr ? names_fill_buckets(table, index, page) : rt_status{STATUS_MISSING};
}
