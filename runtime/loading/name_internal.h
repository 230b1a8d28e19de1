// What the block queries (name_table.cpp) and the index (name_index.cpp)
// share: checked views of the blocks, and the index's private layout.
// Internal to the runtime.
#ifndef RT_LOADING_NAME_INTERNAL_H
#define RT_LOADING_NAME_INTERNAL_H

#include "engine/bytes.h"
#include "loading/name_hash.h"
#include "loading/name_table.h"

namespace rt {

// Fixed heads and record sizes of the blocks.
constexpr uint32_t NAMES_SR_HEAD = 8;
constexpr uint32_t NAMES_PI_HEAD = 8;
constexpr uint32_t NAMES_PD_HEAD = 12;
constexpr uint32_t NAMES_PQ_HEAD = 12;
constexpr uint32_t NAMES_PD_ENTRY = 16;
constexpr uint32_t NAMES_PD_KEY_ROW = 12;

// Child positions in the group at position 0.
constexpr uint32_t NAMES_SHARED_POOL = 0;
constexpr uint32_t NAMES_SHARED_PAGES = 1;
constexpr uint32_t NAMES_SHARED_INDEX = 3;

// A block's raw bytes once its magic, version and fixed head passed.
struct NamesBlock {
    uint8_t *bytes;
    uint32_t size;
};

// A page's data block, checked whole.
struct PageData {
    uint32_t entry_count;
    uint32_t key_count;
    const uint8_t *entries;
    const uint8_t *keys;
    uint32_t *results;  // entry_count words
};

inline uint32_t pd_entry_id(const PageData &pd, uint32_t i) {
    return load_le32(pd.entries + NAMES_PD_ENTRY * i);
}
inline uint32_t pd_entry_name(const PageData &pd, uint32_t i) {
    return load_le32(pd.entries + NAMES_PD_ENTRY * i + 4);
}
inline uint32_t pd_entry_value(const PageData &pd, uint32_t i) {
    return load_le32(pd.entries + NAMES_PD_ENTRY * i + 8);
}
inline uint32_t pd_entry_parent(const PageData &pd, uint32_t i) {
    return load_le32(pd.entries + NAMES_PD_ENTRY * i + 12);
}

// The checks every block shares, in their order; magic is two letters.
rt_status names_open_block(ResourceNode *node, const char *magic, uint32_t head, NamesBlock *block);
// The page's data block, of page group key page + 1.
rt_status names_page_data(TableNode *table, uint32_t page, PageData *pd);
// The string pool, checked.
rt_status names_pool(TableNode *table, NamesBlock *pool);
// A string of a checked pool.
rt_status names_pool_string(const NamesBlock &pool, uint32_t offset, const uint8_t **text, uint32_t *length);

}  // namespace rt

// The index, built in one block from the index slot's allocator:
//   NameIndex head | page_count record pointers | per page: NameIndexPage,
//   then its capacity nodes | (one-page index) capacity result words.
// Names point into the string pool; an all-pages index writes into each
// page's own result area.
struct NameIndexNode {
    const uint8_t *name;  // null for an entry without a name
    uint32_t length;
    uint32_t id;
    NameIndexNode *next;  // in the bucket
};

struct NameIndexPage {
    uint32_t *results;
    uint32_t capacity;
    NameIndexNode *nodes;
    uint32_t bucket_count;
    NameIndexNode *buckets[NAMES_BUCKET_COUNT];
};

struct NameIndex {
    char magic[2];  // "lt"
    uint8_t unset[2];
    int32_t current_page;  // -1: every page; otherwise the page a one-page index holds
    uint32_t page_count;   // 1 for a one-page index
    // Marks of a block the runtime built: its own address and size, which
    // bytes loaded from a file cannot know.
    const NameIndex *self;
    uint32_t size;
    NameIndexPage **pages;
};

namespace rt {

// The index that covers nothing: a one-page index whose refill failed.
constexpr int32_t NAMES_NO_PAGE = -2;

// Steps of the index builders.
rt_status names_fill_buckets(TableNode *table, NameIndex *index, uint32_t page);
// Stores the block as the slot's owned raw bytes and marks the table.
rt_status names_store_index(TableNode *table, NameIndex *block, uint32_t size);
// The index the runtime built, or null.
NameIndex *names_trusted_index(TableNode *table);
// The hashed search of names_find, over an index that covers the page.
rt_status names_find_hashed(NameIndex *index, uint32_t page, const uint8_t *name, uint32_t length, uint32_t *count,
                            const uint32_t **ids);

}  // namespace rt

#endif
