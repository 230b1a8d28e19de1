/*
 * Checks the engine's table, data, element and name lookups against small tables built by hand.
 * The fixture gives the player a root with three pages; a test then stores its tables straight
 * into the instance fields and queries them through the handle. In item and element searches a
 * positive page number is one-based, -1 is the current page and 0 searches all pages, while name
 * queries treat 0 as no page. The collecting functions return an array that the test must release
 * with engine_free. Tests that clear the root do so last or before their lookups, because from
 * then on -1 no longer resolves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/name_blocks.h"
#include "support/node_table.h"
#include "support/status_names.h"

using testkit::Bytes;
using testkit::NodeGroup;

namespace {

// The string's terminator is not copied, so an item made from "" has an empty payload.
Bytes bytes(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// Turns a null result into "-", which keeps "nothing found" apart from "found, but empty", since
// the latter gives "". The null test also keeps length from being used when there is no data.
std::string text(const uint8_t *data, uint32_t length) {
    return data != nullptr ? std::string(data, data + length) : "-";
}
std::string text(const char *data, uint32_t length) {
    return data != nullptr ? std::string(data, length) : "-";
}

// An instance showing page 0 of three pages.
class EngineTables : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        for (int p = 0; p < 3; ++p) {
            content.add_page();
        }
        // The pages must be in place first, because showing page 0 is what gives -1 a meaning in
        // the lookups. A fatal failure here makes gtest skip the test body, so no test runs
        // without its pages.
        ASSERT_STATUS(player_set_root(player(), content.root()), STATUS_OK);
    }
    // Returns the header rather than the resource itself, so that items and elements can be mixed
    // in one group.
    NodeHeader *item(uint16_t kind, uint32_t id, const std::string &raw) {
        return RT_NODE(content.resource(kind, bytes(raw), id));
    }
    // Shares the id and kind numbers with item(), so an element can serve as a decoy:
    // element(0x2000, 5) looks like a data item by its numbers but must not be collected as one.
    NodeHeader *element(uint16_t kind, uint32_t id) { return RT_NODE(content.element(kind, {}, {}, id)); }
    // A group is a one-based page number followed by its nodes, and a node may be null. The order
    // given here is the order in which searches are expected to report matches.
    TableNode *table(const std::vector<NodeGroup> &groups) { return testkit::node_table(allocator, groups); }
    // The data an item search on the table finds.
    std::string data(int32_t page, uint32_t id, int32_t selector = 0) {
        // Starts at a value no test data has, so a failed search that leaves it untouched is
        // caught by the check below, which wants 0 with a null result. On a hit that check holds
        // by itself, and the length is tested through the returned text instead.
        uint32_t length = 99;
        uint8_t *found = engine_get_data_in(handle(), page, id, &length, selector);
        EXPECT_EQ(length, found != nullptr ? length : 0u);
        return text(found, length);
    }
    // Takes over the collected array: the ids are copied out first, then the array is freed. The
    // nodes themselves still belong to the table. A null array must come with a count of 0, or the
    // loop would read through null.
    std::vector<uint32_t> ids(ResourceNode **nodes, uint32_t count) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < count; ++i) {
            out.push_back(nodes[i]->header.id);
        }
        engine_free(handle(), nodes);
        return out;
    }

    testkit::ContentBuilder content{allocator};
};

}  // namespace

TEST_F(EngineTables, SelectorsNameTheRootAndTheTenTables) {
    // The order matters: index s - 1 has to be the field that selector s names.
    TableNode **fields[] = {&instance()->table_1, &instance()->table_2, &instance()->table_3, &instance()->table_4,
                            &instance()->table_5, &instance()->table_6, &instance()->table_7, &instance()->table_8,
                            &instance()->table_9, &instance()->table_10};
    // A separate table for each field makes the pointers differ, so a selector that picks the
    // wrong field cannot pass.
    for (TableNode **field : fields) {
        *field = table({});
    }
    EXPECT_EQ(engine_get_table(handle(), 0), RT_NODE(content.root()));
    for (int32_t s = 1; s <= 10; ++s) {
        EXPECT_EQ(engine_get_table(handle(), s), RT_NODE(*fields[s - 1])) << s;
    }
    // 11 is the first number past the last table; the two extremes would expose a range check that
    // overflows or tests one end only.
    for (int32_t s : {11, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(engine_get_table(handle(), s), nullptr) << s;
    }
    // These two shortcuts must agree with selectors 3 and 4 of engine_get_table.
    EXPECT_EQ(engine_widget_table(handle()), instance()->table_3);
    EXPECT_EQ(engine_name_table(handle()), instance()->table_4);
    EXPECT_EQ(engine_get_table(nullptr, 1), nullptr);
    // Selector 0 follows the player's current root, so it turns null once the root is cleared.
    ASSERT_STATUS(player_set_root(player(), nullptr), STATUS_OK);
    EXPECT_EQ(engine_get_table(handle(), 0), nullptr);
}

TEST_F(EngineTables, DataItemsAreFoundByPageIdAndKind) {
    // Id 5 occurs twice on page 1 and again on page 2, which shows which match wins. Id 8 belongs
    // first to an image and then to a data item, so a search that skipped the image would wrongly
    // find the second one.
    instance()->table_1 = table({{1,
                                  {item(0x2000, 5, "p1 five"), item(0x2100, 6, "p1 six"), item(0x1000, 8, "image"),
                                   item(0x2000, 8, "hidden by the image"), item(0x2000, 5, "second five")}},
                                 {2, {item(0x2000, 5, "p2 five"), item(0x1000, 7, "p2 image")}}});
    // These tables hold id 5 on different pages and with different texts, so the result tells
    // which table a selector reached: 1 reads table_3 and 2 reads table_4.
    instance()->table_3 = table({{2, {item(0x2000, 5, "widget table")}}});
    instance()->table_4 = table({{3, {item(0x2000, 5, "name table")}}});
    // A hit needs the first node with the id to share the 0x2000 bit: 0x2100 & 0x2000 is non-zero,
    // so id 6 is found, while 0x1000 & 0x2000 is 0, so id 7 is not. Selector 7 is expected to read
    // table_1, just as 0 does.
    struct Case {
        int32_t page;
        uint32_t id;
        int32_t selector;
        std::string found;
    } cases[] = {
        {-1, 5, 0, "p1 five"},   {1, 5, 0, "p1 five"}, {2, 5, 0, "p2 five"},
        {0, 5, 0, "p1 five"},  // every page, in table order
        {0, 7, 0, "-"},        // the node is no data item
        {1, 6, 0, "p1 six"},   // its kind shares the data bit
        {1, 8, 0, "-"},        // only the first node of the id is looked at
        {1, 0, 0, "p1 five"},  // any id
        {3, 5, 0, "-"},          {-2, 5, 0, "-"},      {2, 5, 1, "widget table"},
        {3, 5, 2, "name table"}, {1, 5, 7, "p1 five"},
    };
    for (const Case &c : cases) {
        // The cases share one check, so this trace is what tells a failing case from the others.
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " id " << c.id << " selector " << c.selector);
        EXPECT_EQ(data(c.page, c.id, c.selector), c.found);
    }
    uint32_t length = 0;
    const uint8_t *found = engine_get_data(handle(), 2, 5, &length);
    EXPECT_EQ(text(found, length), "p2 five");
    // The length pointer is optional here, unlike in engine_page_name.
    EXPECT_NE(engine_get_data(handle(), 2, 5, nullptr), nullptr);
    ResourceNode *node = nullptr;
    // The statuses tell apart what engine_get_data reports alike as null: a page below -1 is a
    // range error, while id 7, which exists on page 2 only, is merely not found on page 1.
    EXPECT_STATUS(engine_find_item(handle(), -2, 5, 0x2000, 0, &node), STATUS_RANGE);
    EXPECT_STATUS(engine_find_item(handle(), 1, 7, 0x1000, 0, &node), STATUS_NOT_FOUND);
    // This search succeeds and has to come before the two refused calls, so that the null check at
    // the end proves that a refused call clears an earlier result.
    EXPECT_STATUS(engine_find_item(handle(), 2, 7, 0x1000, 0, &node), STATUS_OK);
    EXPECT_STATUS(engine_find_item(handle(), 2, 7, 0x1000, 0, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(engine_find_item(nullptr, 2, 7, 0x1000, 0, &node), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(node, nullptr);
}

TEST_F(EngineTables, WithoutACurrentPageTheCurrentPageIsOutOfRangeNotEveryPage) {
    // Both pages hold id 5, so if a missing current page were taken as page 0, the search would
    // return "p1" instead of "-".
    instance()->table_1 = table({{1, {item(0x2000, 5, "p1")}}, {2, {item(0x2000, 5, "p2")}}});
    instance()->table_6 = table({{1, {element(1, 5)}}});
    ASSERT_STATUS(player_set_root(player(), nullptr), STATUS_OK);
    EXPECT_EQ(data(-1, 5), "-");
    // Page 0 needs no current page, so the table is still searched after the root is gone.
    EXPECT_EQ(data(0, 5), "p1");
    ResourceNode *node = nullptr;
    EXPECT_STATUS(engine_find_item(handle(), -1, 5, 0x2000, 0, &node), STATUS_RANGE);
    // A non-zero start shows that the refused call resets the count.
    uint32_t count = 9;
    rt_status status = STATUS_OK;
    EXPECT_EQ(engine_collect_items(handle(), -1, ~0u, 0, 0x2000, 0, &count, &status), nullptr);
    EXPECT_STATUS(status, STATUS_RANGE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(engine_collect_elements(handle(), instance()->table_6, -1, ~0u, 0, 0, &count, &status), nullptr);
    EXPECT_STATUS(status, STATUS_RANGE);
}

TEST_F(EngineTables, CollectionsKeepMatchingItemsInTableOrder) {
    // The null entry must be passed over, and the element must be left out although its kind and
    // id would match.
    instance()->table_1 =
        table({{1, {item(0x2000, 5, ""), item(0x2100, 6, ""), item(0x1000, 7, ""), nullptr, element(0x2000, 5)}},
               {2, {item(0x2000, 4, ""), item(0x2200, 5, "")}}});
    // Id 0 accepts any id that shares a bit with id_mask; another id must be equal. With mask 0x2,
    // ids 6 (110) and 7 (111) pass, while 4 (100) and 5 (101) do not. Kinds need one bit in common
    // with kind_mask, so 0x2000 also takes 0x2100 and 0x2200. The result {5, 6, 4, 5} is neither
    // sorted nor freed of duplicates.
    struct Case {
        int32_t page;
        uint32_t id_mask, id, kind_mask;
        std::vector<uint32_t> ids;
    } cases[] = {
        {0, ~0u, 0, 0x2000, {5, 6, 4, 5}}, {-1, ~0u, 0, 0x2000, {5, 6}}, {2, ~0u, 0, 0xFFFF, {4, 5}},
        {0, ~0u, 5, 0x2000, {5, 5}},       {0, 0x2, 0, 0xFFFF, {6, 7}},  {0, ~0u, 0, 0x1000, {7}},
        {1, ~0u, 0, 0x0200, {}},           {1, 0x8, 0, 0xFFFF, {}},      {3, ~0u, 0, 0xFFFF, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "page " << c.page << " mask " << c.id_mask << " id " << c.id << " kinds " << c.kind_mask);
        // Neither start value is ever expected back, so both outputs have to be written on success
        // and on failure.
        uint32_t count = 99;
        rt_status status = STATUS_BAD_DATA;
        ResourceNode **nodes = engine_collect_items(handle(), c.page, c.id_mask, c.id, c.kind_mask, 0, &count, &status);
        // No match is an error status with a null array, not STATUS_OK with an empty one.
        EXPECT_STATUS(status, c.ids.empty() ? rt_status{STATUS_NOT_FOUND} : rt_status{STATUS_OK});
        EXPECT_EQ(nodes == nullptr, c.ids.empty());
        EXPECT_EQ(ids(nodes, count), c.ids);
    }
}

TEST_F(EngineTables, ACollectionRefusesBeforeItAllocates) {
    instance()->table_1 = table({{1, {item(0x2000, 5, "")}}});
    // Taken after the table is built, since the table's own blocks come from the same allocator.
    const size_t live = allocator.live_blocks();
    uint32_t count = 0;
    rt_status status = STATUS_OK;
    EXPECT_EQ(engine_collect_items(handle(), 1, ~0u, 0, 0x2000, 0, &count, nullptr), nullptr) << "no status pointer";
    EXPECT_EQ(engine_collect_items(handle(), 1, ~0u, 0, 0x2000, 0, nullptr, &status), nullptr);
    EXPECT_STATUS(status, STATUS_BAD_ARGUMENT);
    EXPECT_EQ(engine_collect_items(nullptr, 1, ~0u, 0, 0x2000, 0, &count, &status), nullptr);
    EXPECT_STATUS(status, STATUS_BAD_ARGUMENT);
    // Selector 1 means table_3, which this test leaves unset; the item in table_1 must not be used
    // in its place.
    EXPECT_EQ(engine_collect_items(handle(), 1, ~0u, 0, 0x2000, 1, &count, &status), nullptr) << "no table 3";
    EXPECT_STATUS(status, STATUS_BAD_ARGUMENT);
    EXPECT_EQ(engine_collect_items(handle(), -2, ~0u, 0, 0x2000, 0, &count, &status), nullptr);
    EXPECT_STATUS(status, STATUS_RANGE);
    // Makes the array's allocation fail. The arguments are valid and an item matches, so the call
    // gets as far as allocating.
    allocator.fail_at(1);
    EXPECT_EQ(engine_collect_items(handle(), 1, ~0u, 0, 0x2000, 0, &count, &status), nullptr);
    EXPECT_STATUS(status, STATUS_NO_MEMORY);
    EXPECT_EQ(count, 0u);
    // Covers the calls above together: none of the refused collections may leave a block behind.
    EXPECT_EQ(allocator.live_blocks(), live);
    EXPECT_EQ(engine_collect_elements(handle(), nullptr, 1, ~0u, 0, 0, &count, &status), nullptr);
    EXPECT_STATUS(status, STATUS_BAD_ARGUMENT);
}

TEST_F(EngineTables, DataItemsOfTheWidgetTableAreCountedAndNumbered) {
    // A decoy: counting in table_1 would give 1 for page 1, whereas table_3 gives 2.
    instance()->table_1 = table({{1, {item(0x2000, 5, "")}}});
    instance()->table_3 =
        table({{1, {item(0x2000, 5, ""), item(0x1000, 6, ""), item(0x2000, 7, "")}}, {2, {item(0x2000, 9, "")}}});
    // The image with id 6 is not counted, which leaves ids 5 and 7. The last argument is an id,
    // with 0 accepting any.
    EXPECT_EQ(engine_count_data_items_at(handle(), 1, 0), 2u);
    EXPECT_EQ(engine_count_data_items(handle(), 0, 0), 3u);
    EXPECT_EQ(engine_count_data_items(handle(), 0, 9), 1u);
    EXPECT_EQ(engine_count_data_items(handle(), 3, 0), 0u);
    EXPECT_EQ(engine_count_data_items(nullptr, 0, 0), 0u);
    // The number is zero-based and runs on across pages while skipping the image: 5 and 7 from
    // page 1, then 9 from page 2. Past the end the answer is 0, and UINT32_MAX would wrap around
    // to 0 if one were added to it.
    const uint32_t expected[] = {5, 7, 9, 0, 0};
    const uint32_t n[] = {0, 1, 2, 3, UINT32_MAX};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(engine_data_item_id(handle(), 0, 0, n[i]), expected[i]) << n[i];
    }
    EXPECT_EQ(engine_data_reserved(handle(), 1, 2, 3), 0u);
}

TEST_F(EngineTables, ElementsAreCollectedByExactKindAndId) {
    // The item carries id 5 on page 1 and must still be left out, because it is not an element.
    TableNode *elements = table({{1, {element(1, 5), item(0x2000, 5, ""), element(2, 5), element(1, 6)}},
                                 {2, {element(1, 5), element(16, 7)}}});
    instance()->table_6 = elements;
    // Kind 0 accepts any kind. Kind 3 shares bits with kinds 1 and 2 but equals neither, so it
    // finds nothing. Mask 0x2 on page 2 drops id 5 (101) and keeps id 7 (111).
    struct Case {
        int32_t page;
        uint32_t id_mask, id, kind;
        std::vector<std::pair<uint32_t, uint32_t>> found;  // kind, id
    } cases[] = {
        {-1, ~0u, 0, 0, {{1, 5}, {2, 5}, {1, 6}}},
        {0, ~0u, 5, 1, {{1, 5}, {1, 5}}},
        {0, ~0u, 0, 3, {}},  // kinds must be equal, not share a bit
        {2, 0x2, 0, 0, {{16, 7}}},
        {0, ~0u, 0, 16, {{16, 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " id " << c.id << " kind " << c.kind);
        uint32_t count = 0;
        rt_status status = STATUS_BAD_DATA;
        ElementNode **nodes =
            engine_collect_elements(handle(), elements, c.page, c.id_mask, c.id, c.kind, &count, &status);
        EXPECT_STATUS(status, c.found.empty() ? rt_status{STATUS_NOT_FOUND} : rt_status{STATUS_OK});
        std::vector<std::pair<uint32_t, uint32_t>> found;
        for (uint32_t i = 0; i < count; ++i) {
            found.emplace_back(nodes[i]->header.kind, nodes[i]->header.id);
        }
        // Only the array is released, and only after the kinds and ids have been copied out of the
        // nodes.
        engine_free(handle(), nodes);
        EXPECT_EQ(found, c.found);
    }
}

// Adds a name table to the three-page fixture. Its helpers reduce a lookup to text, with "-" for
// no name.
class EngineNames : public EngineTables {
protected:
    std::string page_name(int32_t page) {
        uint32_t length = 0;
        const char *name = engine_page_name(handle(), page, &length);
        return text(name, length);
    }
    std::string key_name(int32_t page, uint32_t key) {
        uint32_t length = 0;
        const char *name = engine_key_name(handle(), page, 0, key, &length);
        return text(name, length);
    }

    // The name "ok" stands twice on the first page and once on the second, so lookups show both
    // which entry wins and that pages are kept apart. Key 12 has no name, and the third content
    // page has no entry in the name table at all.
    void SetUp() override {
        EngineTables::SetUp();
        const std::vector<testkit::NamePage> pages = {
            {"start", {{10, "ok", 0, 0}, {11, "cancel", 0, 0}, {12, std::nullopt, 0, 0}, {13, "ok", 0, 0}}, {}},
            {"menu", {{20, "ok", 0, 0}}, {}},
        };
        instance()->table_4 = testkit::make_table(allocator, testkit::name_table_shape(testkit::name_blocks(pages)));
    }
};

TEST_F(EngineNames, PagesAreNamedByTheirOneBasedNumber) {
    EXPECT_EQ(page_name(-1), "start");
    EXPECT_EQ(page_name(2), "menu");
    uint32_t length = 99;
    // Page 0 does not mean all pages here, and page 3 exists as content but is not named. The
    // length is set again on each round so that every failure has to clear it.
    for (int32_t page : {0, -2, 3}) {
        length = 99;
        EXPECT_EQ(engine_page_name(handle(), page, &length), nullptr) << page;
        EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(engine_page_name(handle(), 1, nullptr), nullptr);
    // The result is a zero-based index, unlike the one-based number engine_page_name takes: "menu"
    // is page 2 there and 1 here. That is why a miss is -1 and not 0.
    EXPECT_EQ(engine_find_page(handle(), 4, "menu"), 1);
    EXPECT_EQ(engine_find_page(handle(), 5, "start"), 0);
    EXPECT_EQ(engine_find_page(handle(), 4, "menus"), 1) << "the name is its first length bytes";
    // The three bytes "men" are only the start of a stored name, and the whole name has to match.
    EXPECT_EQ(engine_find_page(handle(), 3, "menu"), -1);
    EXPECT_EQ(engine_find_page(handle(), 4, "nope"), -1);
    EXPECT_EQ(engine_find_page(handle(), 0, "menu"), -1);
    EXPECT_EQ(engine_find_page(handle(), 4, nullptr), -1);
    ASSERT_STATUS(player_set_root(player(), nullptr), STATUS_OK);
    EXPECT_EQ(page_name(-1), "-") << "no current page";
    EXPECT_EQ(page_name(2), "menu") << "names need no content pages";
}

TEST_F(EngineNames, EntriesAreFoundByNameAndKeysNamed) {
    // Keys 10 and 13 are both named "ok", and the first entry wins. A miss gives 0.
    EXPECT_EQ(engine_find_name_id(handle(), -1, 0, 2, "ok"), 10u);
    EXPECT_EQ(engine_find_name_id(handle(), 2, 0, 2, "ok"), 20u);
    EXPECT_EQ(engine_find_name_id(handle(), 1, 0, 6, "cancel"), 11u);
    EXPECT_EQ(engine_find_name_id(handle(), 1, 0, 4, "none"), 0u);
    EXPECT_EQ(engine_find_name_id(handle(), 0, 0, 2, "ok"), 0u) << "page 0 is no page";
    EXPECT_EQ(engine_find_name_id(handle(), 3, 0, 2, "ok"), 0u);
    EXPECT_EQ(key_name(-1, 11), "cancel");
    EXPECT_EQ(key_name(2, 20), "ok");
    EXPECT_NE(engine_key_name(handle(), 2, 0, 20, nullptr), nullptr);
    // A key whose entry has no name gives the same result as a key that does not exist.
    EXPECT_EQ(key_name(1, 12), "-") << "an entry without a name";
    EXPECT_EQ(key_name(1, 99), "-");
    EXPECT_EQ(key_name(0, 11), "-");
    EXPECT_EQ(engine_name_reserved(handle(), 1, 2, 3), 0u);
}

// Uses the plain fixture, whose SetUp puts nothing in table_4, so the queries must cope with an
// unset name table as well as with a null handle.
TEST_F(EngineTables, NameQueriesWithoutANameTableFindNothing) {
    uint32_t length = 99;
    EXPECT_EQ(engine_page_name(handle(), 1, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(engine_find_page(handle(), 4, "menu"), -1);
    EXPECT_EQ(engine_find_name_id(handle(), 1, 0, 2, "ok"), 0u);
    EXPECT_EQ(engine_key_name(handle(), 1, 0, 11, &length), nullptr);
    EXPECT_EQ(engine_page_name(nullptr, 1, &length), nullptr);
    EXPECT_EQ(engine_find_page(nullptr, 4, "menu"), -1);
}
