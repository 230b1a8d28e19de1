// Searching and extending a page image list: keys in order, alpha twins
// behind their plain images, and the position a new resource takes.

#include <gtest/gtest.h>

#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/group_table.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

// The list order depends on both fields: the key first, then the kind, with an alpha twin behind
// the plain image of the same key.
struct Entry {
    uint16_t key;
    uint16_t kind;
};

// Builds lists entry by entry in the order given, without sorting, so a test can also make one
// that breaks the order. The allocator is declared first and is therefore destroyed last, after
// the helpers that took their blocks from it.
class PageImageList : public testing::Test {
protected:
    // A list of resources with these keys and kinds, in this order.
    GroupNode *list_of(const std::vector<Entry> &entries) {
        GroupNode *list = lists.add_group(1);
        for (const Entry &e : entries) {
            lists.add(list, keyed(e.key, e.kind));
        }
        return list;
    }
    ResourceNode *keyed(uint16_t key, uint16_t kind) {
        ResourceNode *r = content.resource(kind, {1, 2});
        // The key sits in the upper bits of the header flags and is ORed in, so the flags below it
        // are kept. The cast to 16 bits cuts off key bits that do not fit.
        r->header.flags = static_cast<uint16_t>(r->header.flags | (key << RES_FLAG_ENTRY_SHIFT));
        return r;
    }
    static ResourceNode *at(GroupNode *list, uint32_t i) {
        return reinterpret_cast<ResourceNode *>(group_node_child(list, i));
    }

    testkit::TrackingAllocator allocator;
    testkit::ContentBuilder content{allocator};
    testkit::GroupTable lists{allocator};
};

TEST_F(PageImageList, FindAnswersTheWantedTwinOrWhereItBelongs) {
    GroupNode *list = list_of({{3, RES_KIND_PNG}, {5, RES_KIND_PNG2}, {5, RES_KIND_PNG_ALPHA}, {9, RES_KIND_JPEG}});
    // The search lands on the alpha twin of 5 first in this one.
    GroupNode *twin_first = list_of({{5, RES_KIND_PNG}, {5, RES_KIND_PNG_ALPHA}, {9, RES_KIND_PNG}});
    // A plain search for 4 must not answer the alpha entry, yet it reports position 0, because the
    // plain image belongs in front of its twin.
    GroupNode *lone_twin = list_of({{4, RES_KIND_PNG_ALPHA}});
    // On a miss, position is where the entry would have to be inserted. In the first list a plain
    // 7 belongs at 3, between the fives and 9, and an alpha 3 at 1, right behind its plain image.
    // 0x2005 finds the same entry as 5, so the high key bits do not count, and the JPEG answers an
    // alpha search too.
    struct Case {
        GroupNode *list;
        uint32_t key;
        int alpha;
        int found;  // index, or -1 for none
        uint32_t position;
    } cases[] = {
        {list, 5, 1, 2, 2},      {list, 5, 0, 1, 1},        {list, 0x2005, 1, 2, 2},  {list, 7, 0, -1, 3},
        {list, 1, 0, -1, 0},     {list, 12, 1, -1, 4},      {list, 3, 0, 0, 0},       {list, 3, 1, -1, 1},
        {list, 9, 1, 3, 3},      {twin_first, 5, 0, 0, 0},  {twin_first, 5, 1, 1, 1}, {lone_twin, 4, 0, -1, 0},
        {lone_twin, 4, 1, 0, 0}, {twin_first, 9, 1, -1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << (c.alpha ? " alpha" : " plain"));
        // 99 is no expected position, so a search that forgets to write its result is noticed.
        uint32_t position = 99;
        ResourceNode *expected = c.found >= 0 ? at(c.list, static_cast<uint32_t>(c.found)) : nullptr;
        EXPECT_EQ(image_list_find(c.list, c.key, c.alpha, &position), expected);
        EXPECT_EQ(position, c.position);
    }
    uint32_t position = 99;
    EXPECT_EQ(image_list_find(list_of({}), 5, 0, &position), nullptr);
    EXPECT_EQ(position, 0u);
    // A null list is simply a miss, and the caller may pass null when the position is of no
    // interest.
    EXPECT_EQ(image_list_find(nullptr, 5, 0, nullptr), nullptr);
}

TEST_F(PageImageList, AListOutOfOrderNeverReadsOutside) {
    GroupNode *list = list_of({{9, RES_KIND_PNG}, {2, RES_KIND_PNG}, {8, RES_KIND_PNG}, {1, RES_KIND_PNG}});
    for (uint32_t key = 0; key < 12; ++key) {
        uint32_t position = 99;
        // The answer is meaningless in an unsorted list, so only the position is checked: it must
        // stay within 0 to 4, the places where an insert into four entries is possible.
        image_list_find(list, key, 0, &position);
        EXPECT_LE(position, 4u);
    }
}

TEST_F(PageImageList, InsertMovesTheLaterEntriesAndAddsOneReference) {
    GroupNode *list = list_of({{3, RES_KIND_PNG}, {5, RES_KIND_PNG}, {9, RES_KIND_PNG}, {11, RES_KIND_PNG}});
    std::vector<ResourceNode *> old;
    for (uint32_t i = 0; i < 4; ++i) {
        old.push_back(at(list, i));
    }
    // Moving entries up must shift the pointers without touching their counts; an extra reference
    // would keep a resource alive after the list is gone.
    const uint32_t refs = old[1]->header.refs;
    ResourceNode *seven = keyed(7, RES_KIND_PNG);
    const uint32_t seven_refs = seven->header.refs;
    ASSERT_STATUS(image_list_insert(list, seven, 2), STATUS_OK);
    EXPECT_EQ(std::vector<ResourceNode *>({at(list, 0), at(list, 1), at(list, 2), at(list, 3), at(list, 4)}),
              (std::vector<ResourceNode *>{old[0], old[1], seven, old[2], old[3]}));
    EXPECT_EQ(old[1]->header.refs, refs);
    EXPECT_EQ(old[3]->header.refs, refs);
    EXPECT_EQ(seven->header.refs, seven_refs + 1);

    ResourceNode *last = keyed(20, RES_KIND_PNG);
    // Position 10 lies beyond the five entries, so the insert becomes an append and the resource
    // lands at index 5.
    ASSERT_STATUS(image_list_insert(list, last, 10), STATUS_OK);
    EXPECT_EQ(group_node_child_count(list), 6u);
    EXPECT_EQ(at(list, 5), last);

    EXPECT_STATUS(image_list_insert(nullptr, last, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(image_list_insert(list, nullptr, 0), STATUS_BAD_ARGUMENT);
}

TEST_F(PageImageList, AFailedGrowthLeavesTheList) {
    GroupNode *list = list_of({{3, RES_KIND_PNG}, {5, RES_KIND_PNG}});
    ResourceNode *four = keyed(4, RES_KIND_PNG);
    allocator.fail_at(1);
    EXPECT_STATUS(image_list_insert(list, four, 1), STATUS_NO_MEMORY);
    EXPECT_EQ(group_node_child_count(list), 2u);
    // Key 5 is still at index 1, so no entry was moved before the growth had succeeded.
    EXPECT_EQ(at(list, 1)->header.flags >> RES_FLAG_ENTRY_SHIFT, 5);
}

}  // namespace
