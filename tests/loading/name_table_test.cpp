// Name-table queries over hand-built blocks: page names, linear searches,
// keys and key rows, page values, the page-block cache, and the order of
// the checks on a bad block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_instance.h"
#include "engine/resource_node.h"
#include "loading/content_helpers.h"
#include "loading/name_table.h"
#include "support/name_blocks.h"

namespace {

using loading_test::Bytes;
using namespace testkit;

// The ids run 5, 9, 3, 4 on page 0, so an answer in table order differs from one sorted by id. Id
// 3 has no name while id 4 has an empty one, and the two must stay apart in searches. Each entry
// is an id, a name, a value and a parent id, and a parent of 0 puts the entry at the top level.
std::vector<NamePage> sample_pages() {
    return {
        {"main",
         {{5, "OK", 100, 0}, {9, "OK", 200, 5}, {3, std::nullopt, 300, 5}, {4, "", 400, 0}},
         {{0x12, 1, 2}, {0x34, 3, 4}}},
        {"settings", {{1, "Back", 10, 0}, {2, "OK", 20, 1}}, {}},
        {"about", {{7, "Title", 0, 0}}, {}},
    };
}

const uint8_t *text(const char *s) {
    return reinterpret_cast<const uint8_t *>(s);
}

// The length is taken up to the terminating zero, so a query with a zero byte inside it cannot be
// built this way.
uint32_t len(const char *s) {
    return static_cast<uint32_t>(std::string(s).size());
}

// Runs one search and copies the ids out. The copy matters because the returned pointer leads into
// the page's own result area, which the next search on that page overwrites. The status is checked
// with EXPECT since the ASSERT macros cannot be used in a function that returns a value.
std::vector<uint32_t> found(TableNode *t, uint32_t page, const char *name, rt_status expect = STATUS_OK) {
    uint32_t count = 99;
    const uint32_t *ids = nullptr;
    EXPECT_EQ(names_find(t, page, text(name), len(name), &count, &ids), expect);
    // When the search fails and leaves ids null, the 99 still in count must not be used as a
    // length, so the pointer decides and the answer is an empty list.
    return ids != nullptr ? std::vector<uint32_t>(ids, ids + count) : std::vector<uint32_t>{};
}

// The caller's reference to a table built in memory.
struct Table {
    // Takes over the one reference that make_table returns, and the destructor gives it back. The
    // allocator has to be declared before the Table, because locals are destroyed in reverse order
    // and the release needs the allocator. A Table must not be copied, as both copies would
    // release the same reference.
    Table(TrackingAllocator &a, const TableShape &shape) : node(make_table(a, shape)) {}
    ~Table() { node_release(&node->header); }
    TableNode *node;
};

// In the resulting table, child 0 is the shared group with the string pool and the page index (its
// child 1). Child 1 is the group of page 0, whose child 0 is that page's data block. Tests that
// swap children rely on these positions.
TableShape sample_shape() {
    return name_table_shape(name_blocks(sample_pages()));
}

// ---- page names ----

TEST(NameTable, PageNamesAndIndices) {
    TrackingAllocator a;
    Table t(a, sample_shape());
    uint32_t count = 0, index = 99;
    ASSERT_EQ(names_page_count(t.node, &count), STATUS_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(names_page_index(t.node, text("settings"), 8, &index), STATUS_OK);
    EXPECT_EQ(index, 1u);
    // "setting" is a prefix of the page name "settings", so this shows that the lengths are
    // compared as well as the bytes.
    EXPECT_EQ(names_page_index(t.node, text("setting"), 7, &index), STATUS_NOT_FOUND);
    // A length of 0 is a range error even with a valid pointer, while a null pointer with a length
    // of 3 is a bad argument.
    EXPECT_EQ(names_page_index(t.node, text("settings"), 0, &index), STATUS_RANGE);
    EXPECT_EQ(names_page_index(t.node, nullptr, 3, &index), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(names_page_index(nullptr, text("main"), 4, &index), STATUS_BAD_ARGUMENT);

    uint32_t length = 0;
    const uint8_t *name = names_page_name(t.node, 2, &length);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(name), length), "about");
    EXPECT_EQ(names_page_name(t.node, 3, &length), nullptr) << "an index equal to the count";
    // The length output is required: without it even the existing page 0 yields no name.
    EXPECT_EQ(names_page_name(t.node, 0, nullptr), nullptr);
}

// ---- linear searches and keys ----

TEST(NameTable, LinearSearchInTableOrder) {
    TrackingAllocator a;
    Table t(a, sample_shape());
    // Ids 5 and 9 share the name "OK" and come back in the order of their entries. Id 4, whose
    // name is the empty string, is absent from the answer to the empty query below.
    EXPECT_EQ(found(t.node, 0, "OK"), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(found(t.node, 0, ""), (std::vector<uint32_t>{3})) << "an empty query finds entries without a name";
    EXPECT_EQ(found(t.node, 1, "OK"), (std::vector<uint32_t>{2}));
    EXPECT_EQ(found(t.node, 1, "Title"), (std::vector<uint32_t>{}));
    EXPECT_EQ(found(t.node, 3, "OK", STATUS_MISSING), (std::vector<uint32_t>{})) << "no page 3";

    // The ids are written into the page's own result area.
    uint32_t *results = nullptr, entries = 0, buckets = 0;
    ASSERT_EQ(names_page_sizes(t.node, 0, &results, &entries, &buckets), STATUS_OK);
    EXPECT_EQ(entries, 4u);
    EXPECT_EQ(buckets, NAMES_BUCKET_COUNT);
    // Called for its side effect alone. The earlier empty query on this page found id 3, so
    // reading 5 and 9 in the area afterwards shows that this search wrote there again.
    found(t.node, 0, "OK");
    EXPECT_EQ(results[0], 5u);
    EXPECT_EQ(results[1], 9u);
}

TEST(NameTable, KeysAndKeyRows) {
    TrackingAllocator a;
    std::vector<NamePage> pages = sample_pages();
    // Adds ids 20 to 24 under parent 1. Together with "OK" (id 2) key 1 then has six children,
    // more than the two-element array below can take.
    for (uint32_t id = 20; id < 25; ++id) {
        pages[1].entries.push_back({id, "child", 0, 1});
    }
    Table t(a, name_table_shape(name_blocks(pages)));

    const uint8_t *s = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(names_key_string(t.node, 0, 9, &s, &length), STATUS_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s), length), "OK");
    EXPECT_EQ(names_key_string(t.node, 0, 3, &s, &length), STATUS_BAD_DATA) << "an entry without a name";
    EXPECT_EQ(names_key_string(t.node, 0, 77, &s, &length), STATUS_NOT_FOUND);

    uint32_t value = 0, parent = 0;
    ASSERT_EQ(names_key_value(t.node, 0, 9, &value, &parent), STATUS_OK);
    EXPECT_EQ(value, 200u);
    EXPECT_EQ(parent, 5u);
    EXPECT_EQ(names_key_value(t.node, 0, 77, &value, &parent), STATUS_NOT_FOUND);

    // Key 1 of page 1 has six children: "OK" (id 2) and the five added.
    uint32_t children[2] = {0, 0};
    // The count goes in as the capacity of the children array and comes out as the total. With 2
    // going in, ids 2 and 20 are stored, and 6 comes out although four children were not written.
    uint32_t count = 2;
    ASSERT_EQ(names_lookup_key(t.node, 1, 1, &value, &parent, children, &count), STATUS_OK);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(children[0], 2u);
    EXPECT_EQ(children[1], 20u);
    EXPECT_EQ(value, 10u);
    // A null array is refused when the capacity is 1, but with a capacity of 0 it is a way to ask
    // for the number of children alone.
    count = 1;
    EXPECT_EQ(names_lookup_key(t.node, 1, 1, &value, &parent, nullptr, &count), STATUS_BAD_ARGUMENT);
    count = 0;
    EXPECT_EQ(names_lookup_key(t.node, 1, 1, &value, &parent, nullptr, &count), STATUS_OK);
    EXPECT_EQ(count, 6u);
    count = 3;
    // For an unknown key the count is reset to 0, so a caller that goes by the count does not take
    // the capacity it passed in for a number of children.
    EXPECT_EQ(names_lookup_key(t.node, 1, 99, &value, &parent, children, &count), STATUS_NOT_FOUND);
    EXPECT_EQ(count, 0u);

    // Entries 5 and 4 of page 0 both have parent 0, and the one that stands first in the table is
    // the answer, not the one with the lower id.
    EXPECT_EQ(names_root_id(t.node, 0), 5u);
    EXPECT_EQ(names_root_id(t.node, 2), 7u);
    EXPECT_EQ(names_root_id(t.node, 9), 0u) << "no such page";

    uint32_t ka = 0, kb = 0;
    ASSERT_EQ(names_aux_lookup(t.node, 0, 0xFFFF0034, &ka, &kb), STATUS_OK) << "the low 16 bits are compared";
    EXPECT_EQ(ka, 3u);
    EXPECT_EQ(kb, 4u);
    EXPECT_EQ(names_aux_lookup(t.node, 0, 0x35, &ka, &kb), STATUS_NOT_FOUND);
    EXPECT_EQ(names_aux_lookup(t.node, 0, 0x12, nullptr, &kb), STATUS_BAD_ARGUMENT);
}

TEST(NameTable, StringPool) {
    TrackingAllocator a;
    Table t(a, sample_shape());
    const uint8_t *base = nullptr, *s = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(names_string_base(t.node, &base), STATUS_OK);
    ASSERT_EQ(names_string_at(t.node, 0, &s, &length), STATUS_OK);
    // An offset counts from the string base and names the start of a string's record. The
    // characters begin 2 bytes further on, so offset 0 yields base + 2.
    EXPECT_EQ(s, base + 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s), length), "main");
    EXPECT_EQ(names_string_at(t.node, NAMES_NO_NAME, &s, &length), STATUS_BAD_DATA);
    // 0xFFFFFFF0 lies 16 below the point where 32 bits wrap, so a bounds check that added a header
    // size of 16 or more to it first would see a small offset.
    EXPECT_EQ(names_string_at(t.node, 0xFFFFFFF0, &s, &length), STATUS_BAD_DATA);

    // The 7 is neither of the two possible answers, so a call that returned OK without writing its
    // result would be noticed.
    int equal = 7;
    // No name equals an empty query, here even with a null pointer. The same absent name compared
    // with "x" is an ordinary inequality and not an error.
    EXPECT_EQ(names_name_equals(t.node, NAMES_NO_NAME, nullptr, 0, &equal), STATUS_OK);
    EXPECT_EQ(equal, 1);
    EXPECT_EQ(names_name_equals(t.node, NAMES_NO_NAME, text("x"), 1, &equal), STATUS_OK);
    EXPECT_EQ(equal, 0);
    EXPECT_EQ(names_name_equals(t.node, 0, text("main"), 4, &equal), STATUS_OK);
    EXPECT_EQ(equal, 1);
    // "mai" is a prefix of "main": equal bytes over the shorter length are not enough.
    EXPECT_EQ(names_name_equals(t.node, 0, text("mai"), 3, &equal), STATUS_OK);
    EXPECT_EQ(equal, 0);
    EXPECT_EQ(names_name_equals(t.node, 0xFFFFFFF0, text("x"), 1, &equal), STATUS_BAD_DATA);
}

// ---- page values ----

TEST(NameTable, PageValues) {
    TrackingAllocator a;
    // Page 0 holds three values and page 1 none. Pages are counted from 0 but values from 1, so on
    // page 0 the indices 1 to 3 are valid while 0 and 4 are index errors, and on page 1 even index
    // 1 is one.
    Table t(a, value_table_shape({page_value_block({11, 22, 33}), page_value_block({})}));
    uint32_t v = 0;
    ASSERT_EQ(names_table_pq_value(t.node, 0, 1, &v), STATUS_OK);
    EXPECT_EQ(v, 11u);
    ASSERT_EQ(names_table_pq_value(t.node, 0, 3, &v), STATUS_OK);
    EXPECT_EQ(v, 33u);
    EXPECT_EQ(names_table_pq_value(t.node, 0, 0, &v), STATUS_INDEX);
    EXPECT_EQ(names_table_pq_value(t.node, 0, 4, &v), STATUS_INDEX);
    EXPECT_EQ(names_table_pq_value(t.node, 1, 1, &v), STATUS_INDEX);
    EXPECT_EQ(names_table_pq_value(t.node, 2, 1, &v), STATUS_MISSING);
    // A null table answers UNSUPPORTED, as an engine without page values does, whereas a null
    // engine below is a bad argument.
    EXPECT_EQ(names_table_pq_value(nullptr, 0, 1, &v), STATUS_UNSUPPORTED);
    EXPECT_EQ(names_table_pq_value(t.node, 0, 1, nullptr), STATUS_BAD_ARGUMENT);
    // Through an engine: its table 5, absent or of the wrong type, answers as
    // for an engine without page values.
    EXPECT_EQ(names_pq_value(nullptr, 0, 1, &v), STATUS_BAD_ARGUMENT);
    // Zero initialisation leaves table_5 null, which is the case of an engine without page values.
    EngineInstance engine = {};
    EXPECT_EQ(names_pq_value(&engine, 0, 1, &v), STATUS_UNSUPPORTED);
    // The plain pointer is stored without taking a reference. The table still belongs to t, which
    // has to outlive the queries made through the engine.
    engine.table_5 = t.node;
    v = 0;
    ASSERT_EQ(names_pq_value(&engine, 0, 2, &v), STATUS_OK);
    EXPECT_EQ(v, 22u);
    GroupNode *wrong = group_node_create(nullptr, a);
    ASSERT_NE(wrong, nullptr);
    // The cast hides the mismatch from the compiler, so the node's own type at run time is what
    // makes the query refuse it.
    engine.table_5 = reinterpret_cast<TableNode *>(wrong);
    EXPECT_EQ(names_pq_value(&engine, 0, 1, &v), STATUS_UNSUPPORTED);
    node_release(&wrong->header);
}

// ---- finding page blocks ----

TEST(NameTable, PageBlockCacheMovesTheBlockToTheFront) {
    TrackingAllocator a;
    const Bytes pd = page_data_block({{1, kNoName, 0, 0}}, {});
    // The empty group takes position 0, so that the groups with keys 1 and 2 stand at the
    // positions equal to their keys. In group 1 the block with id 1 comes third, which gives the
    // lookup something to move. Group 2 has no block with id 1.
    TableShape shape = {GroupSpec{}, GroupSpec{1, {{4, pd}, {5, pd}, {1, pd}}}, GroupSpec{2, {{4, pd}}}};
    Table t(a, shape);
    auto *group = rt::node_cast<GroupNode>(table_node_child(t.node, 1));
    // The block is remembered by its address before the first lookup, because that lookup changes
    // its position from 2 to 0.
    NodeHeader *block = group_node_child(group, 2);

    EXPECT_EQ(names_page_block(t.node, 1, 1), rt::node_cast<ResourceNode>(block));
    EXPECT_EQ(group_node_child(group, 0), block);
    EXPECT_EQ(group->header.flags & NAMES_GROUP_CACHED, NAMES_GROUP_CACHED);
    EXPECT_EQ(block->refs, 1u) << "a move, not a copy";
    EXPECT_EQ(names_page_block(t.node, 1, 1), rt::node_cast<ResourceNode>(block));

    auto *missing = rt::node_cast<GroupNode>(table_node_child(t.node, 2));
    EXPECT_EQ(names_page_block(t.node, 2, 1), nullptr);
    // A miss has to leave the flag clear: child 0 of this group has id 4, and marking the group as
    // cached would present that block as the one asked for.
    EXPECT_EQ(missing->header.flags & NAMES_GROUP_CACHED, 0u);
    EXPECT_EQ(names_page_block(t.node, 2, 1), nullptr) << "a miss keeps missing";
    EXPECT_EQ(names_page_block(t.node, 3, 1), nullptr) << "no group with key 3";
    EXPECT_EQ(node_error(&t.node->header), 0) << "positions beyond the list record nothing";
}

TEST(NameTable, PageBlockByKeyWhereThePositionDoesNotMatch) {
    TrackingAllocator a;
    const Bytes pd = page_data_block({{8, kNoName, 0, 0}}, {});
    // The keys are swapped against the positions. For key 1 the group at position 1 has key 2, so
    // the lookup cannot rely on the position and has to find the group at position 2 by its key.
    TableShape shape = {GroupSpec{}, GroupSpec{2, {{1, pd}}}, GroupSpec{1, {{1, pd}}}};
    Table t(a, shape);
    EXPECT_EQ(&names_page_block(t.node, 1, 1)->header,
              group_node_child(rt::node_cast<GroupNode>(table_node_child(t.node, 2)), 0));
    EXPECT_EQ(names_root_id(t.node, 0), 8u);
    // Key 0 or id 0 search the whole table.
    EXPECT_EQ(names_page_block(t.node, 0, 1), names_page_block(t.node, 2, 1));
}

// A child of the wrong type counts as missing wherever a group or block is
// taken by its position, also on the cached path.
TEST(NameTable, ChildrenOfTheWrongTypeCountAsMissing) {
    TrackingAllocator a;
    Table t(a, sample_shape());
    // The page index replaced by a group; page 0's group by a resource.
    GroupNode *shared = rt::node_cast<GroupNode>(table_node_child(t.node, 0));
    GroupNode *stranger = group_node_create(nullptr, a);
    group_node_set_child(shared, 1, &stranger->header);
    uint32_t count = 0;
    EXPECT_EQ(names_page_count(t.node, &count), STATUS_MISSING);

    GroupNode *page0 = rt::node_cast<GroupNode>(table_node_child(t.node, 1));
    // The flag is set by hand, without a lookup before it, so that the next call takes the cached
    // path and meets a child 0 that is a group instead of a resource.
    page0->header.flags |= NAMES_GROUP_CACHED;
    GroupNode *inner = group_node_create(nullptr, a);
    group_node_set_child(page0, 0, &inner->header);
    EXPECT_EQ(names_page_block(t.node, 1, 1), nullptr);

    ResourceNode *not_a_group = resource_node_create(nullptr, a);
    // This step comes last because it replaces the whole shared group, which the page count check
    // above still needed.
    table_node_set_child(t.node, 0, &not_a_group->header);
    const uint8_t *s = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(names_string_at(t.node, 0, &s, &length), STATUS_MISSING);
}

// ---- bad blocks ----

struct BlockCheck {
    // One bad-block case: a valid block, the size of its fixed head, a query that needs the block
    // in full, and the way to put altered bytes at its place in an otherwise good table. The
    // status for a wrong version is kept per case because the page count answers it differently
    // from the other queries.
    const char *what;
    Bytes valid;
    uint32_t head;
    // Runs the query that reads the block; the block is the one at its
    // place in the table.
    std::function<rt_status(TableNode *)> query;
    std::function<TableShape(const Bytes &)> place;
    rt_status version_status;
};

std::vector<BlockCheck> block_checks() {
    NameBlocks blocks = name_blocks(sample_pages());
    // The blocks are captured by value since the lambdas live on in the returned cases after this
    // function's locals are gone. Each call changes a copy of its own, so one bad block does not
    // leak into the next table.
    auto with_pool = [blocks](const Bytes &b) {
        NameBlocks n = blocks;
        n.pool = b;
        return name_table_shape(n);
    };
    auto with_pages = [blocks](const Bytes &b) {
        NameBlocks n = blocks;
        n.pages = b;
        return name_table_shape(n);
    };
    auto with_data = [blocks](const Bytes &b) {
        NameBlocks n = blocks;
        n.data[0] = b;
        return name_table_shape(n);
    };
    auto values = [](const Bytes &b) { return value_table_shape({b}); };
    return {
        // The pool's last string ("Title") is valid only in the whole block.
        {"SR", blocks.pool, 8,
         [last = static_cast<uint32_t>(blocks.pool.size() - 16)](TableNode *t) {
             // The offset counts from behind the 8-byte head, so size - 16 points 8 bytes before
             // the end of the block. The last string fills those 8 bytes, and cutting a single
             // byte already damages it.
             const uint8_t *s = nullptr;
             uint32_t n = 0;
             return names_string_at(t, last, &s, &n);
         },
         with_pool, STATUS_UNSUPPORTED},
        {"PI", blocks.pages, 8,
         [](TableNode *t) {
             uint32_t n = 0;
             return names_page_count(t, &n);
         },
         with_pages, STATUS_MISSING},
        {"PI by name", blocks.pages, 8,
         [](TableNode *t) {
             // The page index is listed twice since its two readers differ on a wrong version: the
             // count answers MISSING and the search by name UNSUPPORTED. "about" is the last page,
             // so the search has to pass the other two.
             uint32_t index = 0;
             return names_page_index(t, text("about"), len("about"), &index);
         },
         with_pages, STATUS_UNSUPPORTED},
        {"PD", blocks.data[0], 12,
         [](TableNode *t) {
             uint32_t *r = nullptr, n = 0;
             const uint8_t *e = nullptr;
             return names_page_entries(t, 0, &r, &n, &e);
         },
         with_data, STATUS_UNSUPPORTED},
        {"PQ", page_value_block({1, 2, 3}), 12,
         [](TableNode *t) {
             uint32_t v = 0;
             return names_table_pq_value(t, 0, 1, &v);
         },
         values, STATUS_UNSUPPORTED},
    };
}

// Every block cut at every length, and with a wrong magic or version,
// answers in the order of the checks: under 4 bytes or wrong magic
// MISSING, version UNSUPPORTED (the page count MISSING), under the head
// MISSING, counted parts cut BAD_DATA.
TEST(NameTable, OrderOfChecksOnABadBlock) {
    for (const BlockCheck &c : block_checks()) {
        SCOPED_TRACE(c.what);
        // The loop includes the full size, where the same query must succeed. This shows that the
        // failures at shorter lengths come from the cut and not from the query.
        for (size_t n = 0; n <= c.valid.size(); ++n) {
            SCOPED_TRACE(testing::Message() << n << " bytes");
            TrackingAllocator a;
            Table t(a, c.place(Bytes(c.valid.begin(), c.valid.begin() + n)));
            // For a head of 12 bytes, lengths 0 to 11 are MISSING, and from 12 up to one byte
            // short of the whole block the answer is BAD_DATA.
            const rt_status expected = n == c.valid.size() ? STATUS_OK : n < c.head ? STATUS_MISSING : STATUS_BAD_DATA;
            EXPECT_EQ(c.query(t.node), expected);
        }
        // Bytes 0 and 1 hold the magic, bytes 2 and 3 the version with its low byte first. The two
        // version cases change one version byte each, so both halves are shown to count.
        Bytes bad_magic = c.valid;
        bad_magic[1] = 'x';
        Bytes bad_version = c.valid;
        bad_version[3] = 2;
        Bytes bad_version_short(c.valid.begin(), c.valid.begin() + 4);
        bad_version_short[2] = 1;
        TrackingAllocator a;
        // The temporary Table lives until the end of the full expression, so the node is still
        // there while the query runs and is released right after it.
        EXPECT_EQ(c.query(Table(a, c.place(bad_magic)).node), STATUS_MISSING);
        EXPECT_EQ(c.query(Table(a, c.place(bad_version)).node), c.version_status);
        EXPECT_EQ(c.query(Table(a, c.place(bad_version_short)).node), c.version_status)
            << "the version is checked before the head's size";
    }
}

// A page index of version 255: the page count answers MISSING, the search
// by name the version's own UNSUPPORTED, and no page has a name.
TEST(NameTable, APageIndexOfAnotherVersion) {
    TrackingAllocator a;
    NameBlocks blocks = name_blocks(sample_pages());
    blocks.pages[2] = 0xFF;
    blocks.pages[3] = 0;
    Table t(a, name_table_shape(blocks));
    // The outputs start at 7, which no query here would give, so the checks after the calls show
    // that a refused query leaves its output alone.
    uint32_t index = 7;
    EXPECT_EQ(names_page_index(t.node, text("main"), len("main"), &index), STATUS_UNSUPPORTED);
    EXPECT_EQ(index, 7u);
    uint32_t count = 7;
    EXPECT_EQ(names_page_count(t.node, &count), STATUS_MISSING);
    EXPECT_EQ(count, 7u);
    uint32_t length = 7;
    EXPECT_EQ(names_page_name(t.node, 0, &length), nullptr);
}

// Counts whose sizes wrap in 32 bits are refused, not walked.
TEST(NameTable, CountsThatWrapAreRefused) {
    TrackingAllocator a;
    NameBlocks blocks = name_blocks(sample_pages());
    // Takes the block by value and returns the changed copy, so the original stays good for the
    // next case. The low byte goes first: 0x0CCCCCCD is stored as CD CC CC 0C.
    auto set_u32 = [](Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
        return b;
    };
    uint32_t *r = nullptr, n = 0;
    const uint8_t *e = nullptr;
    // 0x0CCCCCCD times 20 is 2^32 + 4, which is just 4 in 32 bits, so a size worked out that way
    // would seem to fit the block.
    for (uint32_t entries : {0x0CCCCCCDu, 0x10000000u, 0xFFFFFFFFu}) {
        NameBlocks b = blocks;
        b.data[0] = set_u32(b.data[0], 4, entries);
        Table t(a, name_table_shape(b));
        EXPECT_EQ(names_page_entries(t.node, 0, &r, &n, &e), STATUS_BAD_DATA) << entries;
        EXPECT_EQ(found(t.node, 0, "OK", STATUS_BAD_DATA), (std::vector<uint32_t>{}));
    }
    {
        NameBlocks b = blocks;
        // Times 12, this count gives 2^32 + 8, which leaves 8 after the wrap.
        b.data[0] = set_u32(b.data[0], 8, 0x15555556);
        Table t(a, name_table_shape(b));
        EXPECT_EQ(names_page_entries(t.node, 0, &r, &n, &e), STATUS_BAD_DATA);
    }
    {
        NameBlocks b = blocks;
        // Times 4, this count is exactly 2^32 and wraps to 0, so an unguarded check would find
        // that no bytes are needed at all. The page value count below uses the same number.
        b.pages = set_u32(b.pages, 4, 0x40000000);
        Table t(a, name_table_shape(b));
        uint32_t index = 0;
        EXPECT_EQ(names_page_count(t.node, &n), STATUS_BAD_DATA);
        EXPECT_EQ(names_page_index(t.node, text("main"), 4, &index), STATUS_BAD_DATA);
    }
    Table values(a, value_table_shape({set_u32(page_value_block({1}), 4, 0x40000000)}));
    uint32_t v = 0;
    EXPECT_EQ(names_table_pq_value(values.node, 0, 1, &v), STATUS_BAD_DATA);
}

// A name table that arrived in a content stream answers the same queries:
// its searches write into the loaded bytes.
TEST(NameTable, FromAContentStream) {
    TrackingAllocator a;
    ContentWriter w;
    add_table(w, sample_shape());
    loading_test::Parsed p = loading_test::parse(a, w);
    ASSERT_EQ(p.status, STATUS_OK);
    // The table is the last record in the stream, after the records of its children, so its slot
    // is count - 1.
    TableNode *t = p.at<TableNode>(p.count - 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(found(t, 0, "OK"), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(names_build_index(t, NAMES_INDEX_ALL_PAGES), STATUS_OK);
    // Building the index changes the order but not the set of hits: the linear search gave 5
    // before 9, and with the index the later entry comes first. Callers cannot count on table
    // order once an index exists.
    EXPECT_EQ(found(t, 0, "OK"), (std::vector<uint32_t>{9, 5}));
}

}  // namespace
