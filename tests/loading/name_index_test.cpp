// The run-time name index: hashed searches, what an index covers, one-page
// indices moving between pages, refused builds, indices forged by content,
// and failing allocations.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/heap.h"
#include "engine/node_internal.h"
#include "engine/resource_node.h"
#include "loading/name_table.h"
#include "support/name_blocks.h"
#include "support/tracking_allocator.h"

namespace {

using namespace testkit;

// An entry is its id, name, value and parent id. Page 0 has two entries called "OK" to show the
// order of results, one without a name and one with an empty name. Its five entries make it the
// largest page, which sets how much a one-page index can hold.
std::vector<NamePage> pages() {
    return {
        {"main", {{5, "OK", 1, 0}, {9, "OK", 2, 5}, {3, std::nullopt, 3, 5}, {4, "", 4, 0}, {6, "Cancel", 5, 0}}, {}},
        {"settings", {{1, "OK", 0, 0}, {2, "OK", 0, 1}}, {}},
        {"about", {{7, "OK", 0, 0}}, {}},
    };
}

struct Table {
    // The slot bytes are what the index slot holds before a build, and slot_id the id it is stored
    // under. The object owns one reference to the table and releases it, so the allocator has to
    // be declared first in each test.
    explicit Table(TrackingAllocator &a, const Bytes &slot = {}, uint32_t slot_id = 0)
        : node(make_table(a, name_table_shape(name_blocks(pages()), slot, slot_id))) {}
    ~Table() { node_release(&node->header); }
    ResourceNode *slot() const {
        ResourceNode *s = nullptr;
        EXPECT_EQ(names_index_slot(node, &s), STATUS_OK);
        return s;
    }
    TableNode *node;
};

// The count starts at 99 so that a search which leaves it alone is noticed. The ids are copied out
// at once, because they lie in storage that a later search of the page writes again.
std::vector<uint32_t> find(TableNode *t, uint32_t page, const std::string &name, rt_status expect = STATUS_OK) {
    uint32_t count = 99;
    const uint32_t *ids = nullptr;
    EXPECT_EQ(names_find(t, page, reinterpret_cast<const uint8_t *>(name.data()), static_cast<uint32_t>(name.size()),
                         &count, &ids),
              expect);
    return ids != nullptr ? std::vector<uint32_t>(ids, ids + count) : std::vector<uint32_t>{};
}

using Ids = std::vector<uint32_t>;

// The order of the ids tells which search ran. A linear search answers in table order, 5 then 9,
// and a hashed one answers the last entry first, 9 then 5. The other tests in this file use this
// to see whether an index is in effect.
TEST(NameIndex, HashedSearchesAnswerLastEntryFirst) {
    TrackingAllocator a;
    Table t(a);
    EXPECT_EQ(find(t.node, 0, "OK"), (Ids{5, 9}));
    ASSERT_EQ(names_build_index(t.node, NAMES_INDEX_ALL_PAGES), STATUS_OK);
    EXPECT_EQ(find(t.node, 0, "OK"), (Ids{9, 5}));
    EXPECT_EQ(find(t.node, 0, "Cancel"), (Ids{6}));
    // A prefix of an existing name is no match, so the lengths are compared too.
    EXPECT_EQ(find(t.node, 0, "Cance"), (Ids{}));
    EXPECT_EQ(find(t.node, 1, "OK"), (Ids{2, 1}));
    EXPECT_EQ(find(t.node, 2, "OK"), (Ids{7}));
    // An empty query: every entry whose name is empty, named or not.
    EXPECT_EQ(find(t.node, 0, ""), (Ids{4, 3}));
    const NameIndex *index = nullptr;
    EXPECT_EQ(names_index_data(t.node, &index), STATUS_OK);
    // The index has no storage of its own: it is the raw data of the slot's resource node.
    EXPECT_EQ(static_cast<const void *>(index), resource_node_raw_data(t.slot()));
}

TEST(NameIndex, AnAllPagesIndexCoversEveryPageItHolds) {
    TrackingAllocator a;
    Table t(a);
    ASSERT_EQ(names_build_index(t.node, NAMES_INDEX_ALL_PAGES), STATUS_OK);
    // The pages are numbered 0 to 2, so 3 is the first number outside the table. It is reported as
    // missing, not as an empty result.
    EXPECT_EQ(find(t.node, 3, "OK", STATUS_MISSING), (Ids{}));
    // A second build replaces the first.
    ASSERT_EQ(names_build_index(t.node, NAMES_INDEX_ALL_PAGES), STATUS_OK);
    EXPECT_EQ(find(t.node, 1, "OK"), (Ids{2, 1}));
    EXPECT_EQ(names_rebuild_page(t.node, 2), STATUS_OK);
    EXPECT_EQ(names_rebuild_page(t.node, 3), STATUS_MISSING);
}

TEST(NameIndex, AOnePageIndexMovesBetweenPages) {
    TrackingAllocator a;
    Table t(a);
    // A fresh one-page index covers page 0; the other pages are still searched linearly until
    // names_rebuild_page moves it.
    ASSERT_EQ(names_build_index(t.node, NAMES_INDEX_ONE_PAGE), STATUS_OK);
    EXPECT_EQ(find(t.node, 0, "OK"), (Ids{9, 5})) << "page 0, hashed";
    EXPECT_EQ(find(t.node, 1, "OK"), (Ids{1, 2})) << "page 1, linear";
    ASSERT_EQ(names_rebuild_page(t.node, 1), STATUS_OK);
    EXPECT_EQ(find(t.node, 1, "OK"), (Ids{2, 1}));
    // Moving the index to page 1 takes it away from page 0, which falls back to the linear order.
    EXPECT_EQ(find(t.node, 0, "OK"), (Ids{5, 9}));
    // A failed refill leaves the index covering no page.
    EXPECT_EQ(names_rebuild_page(t.node, 7), STATUS_MISSING);
    // The index covered page 1 before the failed refill, yet page 1 is now searched linearly. The
    // search still gives a right answer, just in the other order.
    EXPECT_EQ(find(t.node, 1, "OK"), (Ids{1, 2}));
    EXPECT_EQ(find(t.node, 7, "OK", STATUS_MISSING), (Ids{}));
}

// A one-page index whose refill failed holds no page: every page, the
// largest numbers among them, is searched linearly, and pages the table
// does not have are missing.
TEST(NameIndex, AnIndexCoveringNoPageMatchesNoPage) {
    for (uint32_t refill : {9u, 0x80000000u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(testing::Message() << "refilled for page " << refill);
        TrackingAllocator a;
        Table t(a);
        ASSERT_EQ(names_build_index(t.node, NAMES_INDEX_ONE_PAGE), STATUS_OK);
        EXPECT_EQ(names_rebuild_page(t.node, refill), STATUS_MISSING);
        for (uint32_t page : {0xFFFFFFFEu, 0xFFFFFFFFu, 0x80000000u, 9u}) {
            EXPECT_EQ(find(t.node, page, "OK", STATUS_MISSING), (Ids{})) << "page " << page;
        }
        EXPECT_EQ(find(t.node, 0, "OK"), (Ids{5, 9})) << "linear";
    }
}

TEST(NameIndex, AOnePageIndexRefusesALargerPage) {
    TrackingAllocator a;
    Table t(a);
    ASSERT_EQ(names_build_index(t.node, NAMES_INDEX_ONE_PAGE), STATUS_OK);
    // Page 2 grows beyond the five entries the index holds.
    std::vector<RawEntry> many(6, RawEntry{1, kNoName, 0, 0});
    Bytes block = page_data_block(many, {});
    // Child 0 of the table is the group shared by the pages, so the group of page 2 is child 3.
    // Its first child is the page's data block.
    GroupNode *g = rt::node_cast<GroupNode>(table_node_child(t.node, 3));
    ResourceNode *pd = rt::node_cast<ResourceNode>(group_node_child(g, 0));
    // The new block is allocated from the table's own allocator and handed to the node, which is
    // why the test does not free it.
    uint8_t *copy = static_cast<uint8_t *>(rt::heap_alloc(a, block.size()));
    std::memcpy(copy, block.data(), block.size());
    resource_node_set_raw(pd, static_cast<uint32_t>(block.size()), copy);
    // The index was sized for the five entries of page 0, the largest page at the time of the
    // build. Six entries do not fit, so the refill is refused.
    EXPECT_EQ(names_rebuild_page(t.node, 2), STATUS_MISSING);
    // The six entries share id 1 and have no name, so an empty query finds them all.
    EXPECT_EQ(find(t.node, 2, ""), (Ids{1, 1, 1, 1, 1, 1})) << "linear";
}

TEST(NameIndex, RefusedBuilds) {
    struct Case {
        const char *what;
        uint32_t slot_id;
        uint32_t mode;
        rt_status status;
    };
    const Case cases[] = {
        {"mode 2", 0, 2, STATUS_UNSUPPORTED},
        {"a slot with id 7", 7, NAMES_INDEX_ALL_PAGES, STATUS_UNSUPPORTED},
        {"a slot with id 7, one page", 7, NAMES_INDEX_ONE_PAGE, STATUS_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator a;
        // The slot starts with three bytes, so the size check below can tell a refused build from
        // one that replaced them.
        Table t(a, Bytes{1, 2, 3}, c.slot_id);
        EXPECT_EQ(names_build_index(t.node, c.mode), c.status);
        EXPECT_EQ(resource_node_raw_size(t.slot()), 3u) << "the slot is left as it was";
        EXPECT_EQ(find(t.node, 0, "OK"), (Ids{5, 9})) << "linear";
    }
    TrackingAllocator a;
    EXPECT_EQ(names_build_index(nullptr, 0), STATUS_BAD_ARGUMENT);
    // This table has its shared group with ids 1 and 2 only, so there is no slot to build into.
    TableNode *bare = make_table(a, {GroupSpec{0, {{1, {}}, {2, {}}}}});
    EXPECT_EQ(names_build_index(bare, 0), STATUS_MISSING) << "no slot";
    EXPECT_EQ(names_rebuild_page(bare, 0), STATUS_MISSING);
    node_release(&bare->header);

    // A page whose block fails fails the build in both modes.
    NameBlocks blocks = name_blocks(pages());
    // Page 1's block keeps its head and loses part of its entries, which gives STATUS_BAD_DATA.
    // The one-page build fails as well, although page 0, which it would cover first, is intact.
    blocks.data[1].resize(20);
    for (uint32_t mode : {0u, 1u}) {
        TableNode *broken = make_table(a, name_table_shape(blocks, Bytes{9}));
        EXPECT_EQ(names_build_index(broken, mode), STATUS_BAD_DATA);
        ResourceNode *slot = nullptr;
        names_index_slot(broken, &slot);
        EXPECT_EQ(resource_node_raw_size(slot), 1u);
        node_release(&broken->header);
    }
}

// Content can put anything into the index slot, including bytes that
// begin like an index and hold addresses of its choosing: they are never
// followed.
TEST(NameIndex, AForgedIndexIsIgnored) {
    // The filler is not zero, so wherever the runtime might look for an address in these bytes it
    // would find a value that points nowhere useful.
    Bytes forged(256, 0x41);
    forged[0] = 'l';
    forged[1] = 't';
    std::memset(&forged[4], 0xFF, 4);  // current page -1: every page
    forged[8] = 3;                     // three pages
    std::memset(&forged[9], 0, 3);
    TrackingAllocator a;
    Table t(a, forged);
    EXPECT_EQ(find(t.node, 0, "OK"), (Ids{5, 9}));
    const NameIndex *index = nullptr;
    EXPECT_EQ(names_index_data(t.node, &index), STATUS_MISSING);
    EXPECT_EQ(names_rebuild_page(t.node, 0), STATUS_MISSING);
    // Not even with the table's mark, which no content record can set.
    t.node->header.flags |= NAMES_TABLE_INDEXED;
    EXPECT_EQ(find(t.node, 0, "OK"), (Ids{5, 9}));
    EXPECT_EQ(names_rebuild_page(t.node, 0), STATUS_MISSING);

    // A real index, whose bytes are then replaced by a copy elsewhere.
    ASSERT_EQ(names_build_index(t.node, NAMES_INDEX_ALL_PAGES), STATUS_OK);
    // The copy has the same bytes and size and lies in the same slot, with the table still marked
    // as indexed. Only its address differs, and that is enough for the index to be ignored and the
    // search to run linearly.
    ResourceNode *slot = t.slot();
    const uint32_t size = resource_node_raw_size(slot);
    uint8_t *copy = static_cast<uint8_t *>(rt::heap_alloc(a, size));
    std::memcpy(copy, resource_node_raw_data(slot), size);
    resource_node_set_raw(slot, size, copy);
    EXPECT_EQ(find(t.node, 0, "OK"), (Ids{5, 9})) << "a copy is not the block the runtime built";
}

// Allocation n of the build fails, for n = 1, 2, ... until the build
// allocates nothing that fails; the table is made before the failures.
TEST(NameIndex, OutOfMemoryLeavesTheSlotAsItWas) {
    for (uint32_t mode : {0u, 1u}) {
        // The loop has no upper bound. It ends with the first n that is larger than the number of
        // allocations the build makes, since no failure is injected then.
        for (uint64_t n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", allocation " << n);
            TrackingAllocator a;
            Table t(a, Bytes{7});
            a.fail_at(n);
            const rt_status status = names_build_index(t.node, mode);
            // Failures are switched off before the checks, so that the searches below cannot be
            // hit by one.
            a.fail_never();
            if (a.failures_injected() == 0) {
                EXPECT_EQ(status, STATUS_OK);
                EXPECT_EQ(find(t.node, 0, "OK"), (Ids{9, 5}));
                break;
            }
            EXPECT_EQ(status, STATUS_NO_MEMORY);
            // The slot still holds its single byte, so a build that runs out of memory has not put
            // a partial index in place.
            EXPECT_EQ(resource_node_raw_size(t.slot()), 1u);
            EXPECT_EQ(find(t.node, 0, "OK"), (Ids{5, 9}));
        }
    }
}

}  // namespace
