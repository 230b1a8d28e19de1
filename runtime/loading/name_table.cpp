// Name-table blocks: finding them, checking them and answering the
// engine's queries from their raw bytes. Searches copy nothing and allocate
// nothing: ids go into the result area each data block reserves.

#include "engine/engine_instance.h"
#include "engine/memory.h"
#include "engine/node_internal.h"
#include "loading/name_internal.h"

namespace rt {

namespace {

// Child position of a table or group, counted as missing when the position
// lies beyond the list (so a harmless lookup records no sticky bit) or the
// node has another type.
template <class T, class Owner>
T *child_at(Owner *owner, uint32_t count, NodeHeader *(*get)(Owner *, uint32_t), uint32_t position) {
    if (owner == nullptr || position >= count) {
        return nullptr;
    }
    return node_cast<T>(get(owner, position));
}

GroupNode *table_group(TableNode *table, uint32_t position) {
    return child_at<GroupNode>(table, table_node_child_count(table), table_node_child, position);
}

ResourceNode *group_resource(GroupNode *group, uint32_t position) {
    return child_at<ResourceNode>(group, group_node_child_count(group), group_node_child, position);
}

ResourceNode *shared_block(TableNode *table, uint32_t position) {
    return group_resource(table_group(table, 0), position);
}

// The group that holds the blocks of key.
GroupNode *keyed_group(TableNode *table, uint32_t key) {
    // The position equal to the key is tried first, which hits at once when groups are stored in
    // key order. Otherwise the scan returns the first group in table order with that key.
    GroupNode *group = table_group(table, key);
    if (group != nullptr && group_node_key(group) == key) {
        return group;
    }
    const uint32_t n = table_node_child_count(table);
    for (uint32_t i = 0; i < n; ++i) {
        group = table_group(table, i);
        if (group != nullptr && group_node_key(group) == key) {
            return group;
        }
    }
    return nullptr;
}

ResourceNode *page_block(TableNode *table, uint32_t page) {
    // Page numbers whose key would wrap to 0 would search the whole table.
    return page < UINT32_MAX ? names_page_block(table, page + 1, 1) : nullptr;
}

rt_status page_data_block(ResourceNode *node, PageData *pd) {
    NamesBlock b;
    rt_status status = names_open_block(node, "PD", NAMES_PD_HEAD, &b);
    if (status != STATUS_OK) {
        return status;
    }
    const uint32_t e = load_le32(b.bytes + 4);
    const uint32_t k = load_le32(b.bytes + 8);
    // The block is a 12-byte head, 16 bytes per entry, 12 bytes per key row, then 4 result bytes
    // per entry. With 3 entries and 2 key rows the results start at 12 + 48 + 24 = 84, and the
    // block needs at least 96 bytes.
    const uint64_t results = NAMES_PD_HEAD + (NAMES_PD_ENTRY * uint64_t{e}) + (NAMES_PD_KEY_ROW * uint64_t{k});
    // Searches store native words into the result area.
    if (results + 4 * uint64_t{e} > b.size || reinterpret_cast<uintptr_t>(b.bytes + results) % alignof(uint32_t) != 0) {
        return STATUS_BAD_DATA;
    }
    pd->entry_count = e;
    pd->key_count = k;
    pd->entries = b.bytes + NAMES_PD_HEAD;
    // This 32-bit product cannot wrap, because the check above has shown that all entries lie
    // inside a block whose size fits 32 bits.
    pd->keys = pd->entries + NAMES_PD_ENTRY * e;
    pd->results = reinterpret_cast<uint32_t *>(b.bytes + results);
    return STATUS_OK;
}

rt_status page_index_block(TableNode *table, NamesBlock *b, uint32_t *count) {
    rt_status status = names_open_block(shared_block(table, NAMES_SHARED_PAGES), "PI", NAMES_PI_HEAD, b);
    if (status != STATUS_OK) {
        return status;
    }
    *count = load_le32(b->bytes + 4);
    return NAMES_PI_HEAD + 4 * uint64_t{*count} > b->size ? STATUS_BAD_DATA : STATUS_OK;
}

// Linear search: every entry's name compared in table order.
rt_status find_linear(TableNode *table, uint32_t page, const uint8_t *name, uint32_t length, uint32_t *count,
                      const uint32_t **ids) {
    PageData pd;
    rt_status status = names_page_data(table, page, &pd);
    uint32_t found = 0;
    for (uint32_t i = 0; status == STATUS_OK && i < pd.entry_count; ++i) {
        int equal = 0;
        // A name that cannot be read ends the whole search with its status, even if earlier
        // entries matched; names_find has already set the caller's count to 0.
        status = names_name_equals(table, pd_entry_name(pd, i), name, length, &equal);
        if (status == STATUS_OK && equal) {
            pd.results[found++] = pd_entry_id(pd, i);
        }
    }
    if (status != STATUS_OK) {
        return status;
    }
    *count = found;
    *ids = pd.results;
    return STATUS_OK;
}

}  // namespace

rt_status names_open_block(ResourceNode *node, const char *magic, uint32_t head, NamesBlock *block) {
    uint8_t *bytes = resource_node_raw_data(node);
    const uint32_t size = resource_node_raw_size(node);
    // Four bytes cover the magic and the version. The magic is tested first, so STATUS_UNSUPPORTED
    // means the right kind of block in another version, and any other block counts as missing.
    if (bytes == nullptr || size < 4 || bytes[0] != static_cast<uint8_t>(magic[0]) ||
        bytes[1] != static_cast<uint8_t>(magic[1])) {
        return STATUS_MISSING;
    }
    if (load_le16(bytes + 2) != NAMES_BLOCK_VERSION) {
        return STATUS_UNSUPPORTED;
    }
    // The full head is required only after the version matched; callers read their head fields
    // without a further size test.
    if (size < head) {
        return STATUS_MISSING;
    }
    block->bytes = bytes;
    block->size = size;
    return STATUS_OK;
}

rt_status names_page_data(TableNode *table, uint32_t page, PageData *pd) {
    return page_data_block(page_block(table, page), pd);
}

rt_status names_pool(TableNode *table, NamesBlock *pool) {
    return names_open_block(shared_block(table, NAMES_SHARED_POOL), "SR", NAMES_SR_HEAD, pool);
}

rt_status names_pool_string(const NamesBlock &pool, uint32_t offset, const uint8_t **text, uint32_t *length) {
    // At least one byte follows the length field, and one the string.
    if (uint64_t{offset} + 10 >= pool.size) {
        return STATUS_BAD_DATA;
    }
    const uint32_t n = load_le16(pool.bytes + NAMES_SR_HEAD + offset);
    // Text of n bytes ends at offset + 10 + n and one more byte must follow, so 5 bytes of text at
    // offset 0 need a pool of 16.
    if (uint64_t{offset} + n + 11 > pool.size) {
        return STATUS_BAD_DATA;
    }
    *text = pool.bytes + NAMES_SR_HEAD + offset + 2;
    *length = n;
    return STATUS_OK;
}

}  // namespace rt

using namespace rt;

ResourceNode *names_page_block(TableNode *table, uint32_t key, uint32_t id) {
    if (table == nullptr) {
        return nullptr;
    }
    // A zero key or id is left to the table's general lookup; the group search and its caching
    // below handle only nonzero pairs.
    if (key == 0 || id == 0) {
        return node_cast<ResourceNode>(table_node_find_resource(table, key, id));
    }
    GroupNode *group = keyed_group(table, key);
    if (group == nullptr) {
        return nullptr;
    }
    // The flag says an earlier lookup moved its block to the front, so the first child is answered
    // without comparing ids. Code that reorders or replaces a group's children must take this flag
    // into account.
    if ((group->header.flags & NAMES_GROUP_CACHED) != 0) {
        return group_resource(group, 0);
    }
    const uint32_t n = group_node_child_count(group);
    for (uint32_t i = 0; i < n; ++i) {
        ResourceNode *block = group_resource(group, i);
        if (block == nullptr || block->header.id != id) {
            continue;
        }
        // Swapping makes the found block the first child, where the cached path looks: children A,
        // B, C with a match at position 2 become C, B, A.
        if (i > 0) {
            // Both slots keep their references; only their order changes.
            NodeHeader **slots = group->children.slots;
            NodeHeader *first = slots[0];
            slots[0] = slots[i];
            slots[i] = first;
        }
        group->header.flags = static_cast<uint16_t>(group->header.flags | NAMES_GROUP_CACHED);
        return block;
    }
    return nullptr;
}

rt_status names_string_at(TableNode *table, uint32_t offset, const uint8_t **text, uint32_t *length) {
    if (table == nullptr || text == nullptr || length == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    NamesBlock pool;
    rt_status status = names_pool(table, &pool);
    // The text is a view into the pool, not a copy, and the byte after it is not checked for zero,
    // so callers must go by length.
    return status != STATUS_OK ? status : names_pool_string(pool, offset, text, length);
}

// The base lies behind the pool's head, so base + offset is the 2-byte length of a string and its
// text starts 2 bytes later. Offsets used this way get none of the bounds checks of
// names_string_at.
rt_status names_string_base(TableNode *table, const uint8_t **base) {
    if (table == nullptr || base == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    NamesBlock pool;
    rt_status status = names_pool(table, &pool);
    if (status == STATUS_OK) {
        *base = pool.bytes + NAMES_SR_HEAD;
    }
    return status;
}

rt_status names_page_count(TableNode *table, uint32_t *count) {
    if (table == nullptr || count == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    NamesBlock pi;
    uint32_t n = 0;
    rt_status status = page_index_block(table, &pi, &n);
    if (status == STATUS_OK) {
        *count = n;
    }
    // The page count alone has no use for the version's own status.
    return status == STATUS_UNSUPPORTED ? rt_status{STATUS_MISSING} : status;
}

// Hands out pointers into the block itself. Entries are raw 16-byte little-endian rows with the id
// at byte 0, the name offset at 4, the value at 8 and the parent at 12, so they should be read
// with the pd_entry helpers or load_le32.
rt_status names_page_entries(TableNode *table, uint32_t page, uint32_t **results, uint32_t *entry_count,
                             const uint8_t **entries) {
    if (table == nullptr || results == nullptr || entry_count == nullptr || entries == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PageData pd;
    rt_status status = names_page_data(table, page, &pd);
    if (status == STATUS_OK) {
        *results = pd.results;
        *entry_count = pd.entry_count;
        *entries = pd.entries;
    }
    return status;
}

rt_status names_page_sizes(TableNode *table, uint32_t page, uint32_t **results, uint32_t *entry_count,
                           uint32_t *bucket_count) {
    if (bucket_count == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    const uint8_t *entries = nullptr;
    // The other output pointers are checked by names_page_entries, and nothing is written unless
    // it succeeds.
    rt_status status = names_page_entries(table, page, results, entry_count, &entries);
    if (status == STATUS_OK) {
        *bucket_count = NAMES_BUCKET_COUNT;
    }
    return status;
}

rt_status names_index_slot(TableNode *table, ResourceNode **node) {
    if (table == nullptr || node == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // The slot has to exist in the content already; nothing here creates one, so a table without
    // it cannot be given an index.
    ResourceNode *slot = shared_block(table, NAMES_SHARED_INDEX);
    if (slot == nullptr) {
        return STATUS_MISSING;
    }
    *node = slot;
    return STATUS_OK;
}

rt_status names_name_equals(TableNode *table, uint32_t offset, const uint8_t *name, uint32_t length, int *equal) {
    if (equal == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // An empty or null name equals only an entry marked as having no name. This is decided from
    // the offset alone, without opening the pool.
    if (name == nullptr || length == 0) {
        *equal = offset == NAMES_NO_NAME;
        return STATUS_OK;
    }
    // NAMES_NO_NAME is a marker and not a position, so it must be caught before the pool is read.
    if (offset == NAMES_NO_NAME) {
        *equal = 0;
        return STATUS_OK;
    }
    const uint8_t *text = nullptr;
    uint32_t n = 0;
    rt_status status = names_string_at(table, offset, &text, &n);
    if (status == STATUS_OK) {
        *equal = n == length && mem_compare(text, name, length) == 0;
    }
    return status;
}

rt_status names_page_index(TableNode *table, const uint8_t *name, uint32_t length, uint32_t *index) {
    if (table == nullptr || name == nullptr || index == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // An empty name would match pages marked as nameless, so it is refused before the search.
    if (length == 0) {
        return STATUS_RANGE;
    }
    NamesBlock pi;
    uint32_t pages = 0;
    rt_status status = page_index_block(table, &pi, &pages);
    for (uint32_t p = 0; status == STATUS_OK && p < pages; ++p) {
        int equal = 0;
        // Pages are tried in order and the first match wins. A page name that cannot be read stops
        // the search with its status, even if a later page would match.
        status = names_name_equals(table, load_le32(pi.bytes + NAMES_PI_HEAD + 4 * p), name, length, &equal);
        if (status == STATUS_OK && equal) {
            *index = p;
            return STATUS_OK;
        }
    }
    return status != STATUS_OK ? status : rt_status{STATUS_NOT_FOUND};
}

const uint8_t *names_page_name(TableNode *table, uint32_t index, uint32_t *length) {
    if (table == nullptr || length == nullptr) {
        return nullptr;
    }
    NamesBlock pi;
    uint32_t pages = 0;
    // The checked count bounds the index before the offset is read. Every failure gives null and
    // leaves length unchanged.
    if (page_index_block(table, &pi, &pages) != STATUS_OK || index >= pages) {
        return nullptr;
    }
    const uint8_t *text = nullptr;
    uint32_t n = 0;
    if (names_string_at(table, load_le32(pi.bytes + NAMES_PI_HEAD + 4 * index), &text, &n) != STATUS_OK) {
        return nullptr;
    }
    *length = n;
    return text;
}

rt_status names_find(TableNode *table, uint32_t page, const uint8_t *name, uint32_t length, uint32_t *count,
                     const uint32_t **ids) {
    if (table == nullptr || count == nullptr || ids == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    *count = 0;
    *ids = nullptr;
    if (name == nullptr) {
        length = 0;
    }
    NameIndex *index = names_trusted_index(table);
    // A current page below -1 marks a one-page index that covers no page.
    const int32_t held = index != nullptr ? index->current_page : NAMES_NO_PAGE;
    if (held == -1 || (held >= 0 && static_cast<uint32_t>(held) == page)) {
        return names_find_hashed(index, page, name, length, count, ids);
    }
    return find_linear(table, page, name, length, count, ids);
}

rt_status names_key_string(TableNode *table, uint32_t page, uint32_t key, const uint8_t **text, uint32_t *length) {
    if (table == nullptr || text == nullptr || length == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PageData pd;
    rt_status status = names_page_data(table, page, &pd);
    for (uint32_t i = 0; status == STATUS_OK && i < pd.entry_count; ++i) {
        if (pd_entry_id(pd, i) == key) {
            const uint32_t offset = pd_entry_name(pd, i);
            // A key whose entry has no name answers STATUS_BAD_DATA, which tells it apart from a
            // key that is not on the page.
            return offset == NAMES_NO_NAME ? rt_status{STATUS_BAD_DATA} : names_string_at(table, offset, text, length);
        }
    }
    return status != STATUS_OK ? status : rt_status{STATUS_NOT_FOUND};
}

rt_status names_key_value(TableNode *table, uint32_t page, uint32_t key, uint32_t *value, uint32_t *parent) {
    // Passing no count skips the collection of children, so the scan stops at the first entry with
    // the key.
    return names_lookup_key(table, page, key, value, parent, nullptr, nullptr);
}

// Finds the key's entry and, when count is given, its children in one pass. On entry count holds
// the room in children, on return the number of children found. With room for 4 and 7 children,
// the first 4 ids are stored and count becomes 7, so the caller can retry with enough room; a
// count of 0 with null children only counts.
rt_status names_lookup_key(TableNode *table, uint32_t page, uint32_t key, uint32_t *value, uint32_t *parent,
                           uint32_t *children, uint32_t *count) {
    if (table == nullptr || value == nullptr || parent == nullptr ||
        (count != nullptr && *count != 0 && children == nullptr)) {
        return STATUS_BAD_ARGUMENT;
    }
    PageData pd;
    rt_status status = names_page_data(table, page, &pd);
    if (status != STATUS_OK) {
        return status;
    }
    const uint32_t capacity = count != nullptr ? *count : 0;
    uint32_t found_children = 0;
    bool found = false;
    for (uint32_t i = 0; i < pd.entry_count; ++i) {
        // The matching entry takes this branch, so an entry that names itself as parent is not
        // listed as its own child.
        if (!found && pd_entry_id(pd, i) == key) {
            found = true;
            *value = pd_entry_value(pd, i);
            *parent = pd_entry_parent(pd, i);
            if (count == nullptr) {
                break;
            }
        } else if (count != nullptr && pd_entry_parent(pd, i) == key) {
            // Children beyond the room are counted but not stored.
            if (found_children < capacity) {
                children[found_children] = pd_entry_id(pd, i);
            }
            ++found_children;
        }
    }
    if (count != nullptr) {
        *count = found_children;
    }
    // When the key is not on the page, value and parent stay as they were, but count has still
    // been replaced by the number of entries naming that key as parent.
    return found ? STATUS_OK : STATUS_NOT_FOUND;
}

// The root is the first entry whose parent is 0. An answer of 0 stands for a null table, an
// unreadable page or a page without such an entry, which the caller cannot tell apart.
uint32_t names_root_id(TableNode *table, uint32_t page) {
    PageData pd;
    if (table == nullptr || names_page_data(table, page, &pd) != STATUS_OK) {
        return 0;
    }
    for (uint32_t i = 0; i < pd.entry_count; ++i) {
        if (pd_entry_parent(pd, i) == 0) {
            return pd_entry_id(pd, i);
        }
    }
    return 0;
}

rt_status names_aux_lookup(TableNode *table, uint32_t page, uint32_t key, uint32_t *a, uint32_t *b) {
    if (table == nullptr || a == nullptr || b == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    PageData pd;
    rt_status status = names_page_data(table, page, &pd);
    if (status != STATUS_OK) {
        return status;
    }
    for (uint32_t i = 0; i < pd.key_count; ++i) {
        const uint8_t *row = pd.keys + NAMES_PD_KEY_ROW * i;
        // Rows store the key in 16 bits, so only the low half of the argument counts: 65541 finds
        // the row of key 5. The first matching row wins.
        if (load_le16(row) == static_cast<uint16_t>(key)) {
            *a = load_le32(row + 4);
            *b = load_le32(row + 8);
            return STATUS_OK;
        }
    }
    return STATUS_NOT_FOUND;
}

rt_status names_table_pq_value(TableNode *table, uint32_t page, uint32_t index, uint32_t *value) {
    if (value == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // names_pq_value passes a null table when the engine has no usable one, and that gets this
    // status instead of STATUS_BAD_ARGUMENT.
    if (table == nullptr) {
        return STATUS_UNSUPPORTED;
    }
    NamesBlock pq;
    // The block is found by the same key and id as a page's "PD" block, so a page that holds one
    // of those answers STATUS_MISSING here.
    rt_status status = names_open_block(page_block(table, page), "PQ", NAMES_PQ_HEAD, &pq);
    if (status != STATUS_OK) {
        return status;
    }
    const uint32_t n = load_le32(pq.bytes + 4);
    // The whole value list must fit before one value is read: 3 values need 12 + 12 = 24 bytes.
    if (NAMES_PQ_HEAD + 4 * uint64_t{n} > pq.size) {
        return STATUS_BAD_DATA;
    }
    // Indices start at 1: index 1 reads the word at byte 12 and index 3 the word at byte 20.
    // Refusing 0 also keeps index - 1 from wrapping.
    if (index == 0 || index > n) {
        return STATUS_INDEX;
    }
    *value = load_le32(pq.bytes + NAMES_PQ_HEAD + 4 * (index - 1));
    return STATUS_OK;
}

rt_status names_pq_value(struct EngineInstance *engine, uint32_t page, uint32_t index, uint32_t *value) {
    if (engine == nullptr || value == nullptr) {
        return STATUS_BAD_ARGUMENT;
    }
    // Table 5 of the loaded content holds the page values; loaded bytes may
    // have put any node there.
    TableNode *table = engine->table_5 != nullptr ? rt::node_cast<TableNode>(&engine->table_5->header) : nullptr;
    return names_table_pq_value(table, page, index, value);
}
