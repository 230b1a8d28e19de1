// Page image lists: built from the element table at a lazy load, sorted by
// entry key with alpha twins after their image, and released page by page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/image_lists.h"
#include "runtime.h"
#include "support/content_builder.h"
#include "support/engine_fixture.h"
#include "support/oom_sweep_after.h"
#include "support/status_names.h"

using testkit::ContentBuilder;
using testkit::TrackingAllocator;

namespace {

// Tables of groups made by hand, each group keyed and holding the nodes.
struct Tables {
    explicit Tables(Allocator *a) : allocator(a) {}
    ~Tables() {
        for (NodeHeader *node : held) {
            node_release(node);
        }
    }

    TableNode *table(const std::vector<std::pair<uint32_t, std::vector<NodeHeader *>>> &groups) {
        TableNode *t = table_node_create(nullptr, allocator);
        // The reference taken here is the one the destructor drops through held; the table's
        // groups go with it.
        node_addref(RT_NODE(t));
        held.push_back(RT_NODE(t));
        EXPECT_STATUS(table_node_set_child_count(t, static_cast<uint32_t>(groups.size())), STATUS_OK);
        for (uint32_t g = 0; g < groups.size(); ++g) {
            GroupNode *group = group_node_create(nullptr, allocator);
            group_node_set_key(group, groups[g].first);
            EXPECT_STATUS(group_node_set_child_count(group, static_cast<uint32_t>(groups[g].second.size())), STATUS_OK);
            for (uint32_t i = 0; i < groups[g].second.size(); ++i) {
                EXPECT_STATUS(group_node_set_child(group, i, groups[g].second[i]), STATUS_OK);
            }
            EXPECT_STATUS(table_node_set_child(t, g, RT_NODE(group)), STATUS_OK);
        }
        return t;
    }

    Allocator *allocator;
    std::vector<NodeHeader *> held;
};

// A lazily loaded resource: an entry key, or a kept name for key 0.
ResourceNode *lazy(ContentBuilder &c, uint16_t kind, uint32_t key, const char *name = nullptr) {
    ResourceNode *r = c.resource(kind, {});
    // Assigned, not added, so the entry key is all that is left in the flags: not owned, not
    // fetched and not locked.
    r->header.flags = static_cast<uint16_t>(key << RES_FLAG_ENTRY_SHIFT);
    if (name != nullptr) {
        // The copy includes the terminating zero and comes from the builder's allocator, because
        // it is freed along with the resource; the tests count live blocks at the end.
        const size_t n = std::strlen(name) + 1;
        r->entry_name = static_cast<char *>(c.allocator()->ops->alloc(c.allocator(), n));
        std::memcpy(r->entry_name, name, n);
    }
    return r;
}

NodeHeader *node(ElementNode *e) {
    return RT_NODE(e);
}

// The page is a position in the table, not a key. A position without a group gives an empty
// vector, the same as an empty list.
std::vector<uint32_t> keys_of(TableNode *lists, uint32_t page) {
    std::vector<uint32_t> keys;
    auto *list = static_cast<GroupNode *>(node_as(table_node_child(lists, page), NODE_GROUP));
    for (uint32_t i = 0; list != nullptr && i < group_node_child_count(list); ++i) {
        keys.push_back(rt::resource_entry_key(reinterpret_cast<ResourceNode *>(group_node_child(list, i))));
    }
    return keys;
}

GroupNode *list_of(TableNode *lists, uint32_t page) {
    return static_cast<GroupNode *>(node_as(table_node_child(lists, page), NODE_GROUP));
}

}  // namespace

TEST(PageImageLists, EachPagesPackageImagesOnceSortedByEntry) {
    TrackingAllocator allocator;
    {
        ContentBuilder c(allocator);
        Tables t(allocator);
        // One resource in three elements, two on page 1 and one on page 2. It must appear once per
        // list, not once per element.
        ResourceNode *shared = lazy(c, RES_KIND_PNG, 5);
        ResourceNode *named = lazy(c, RES_KIND_JPEG, 0, "img/kept.jpg");
        ResourceNode *mask = lazy(c, RES_KIND_MASK, 9);
        const std::vector<NodeHeader *> page_1 = {
            node(c.element(ELEM_KIND_IMAGE, {}, {shared, lazy(c, RES_KIND_PNG, 3)})),
            node(c.element(ELEM_KIND_MASKED_IMAGE, {}, {shared, mask})),            // shared again: listed once
            node(c.element(ELEM_KIND_TEXT, {}, {lazy(c, RES_KIND_TEXT_LINE, 7)})),  // not an image element
            node(c.element(ELEM_KIND_44, {}, {lazy(c, 0x4401, 11)})),
            node(c.element(ELEM_KIND_C0, {}, {lazy(c, 0xC001, 12), named})),
            node(c.element(ELEM_KIND_IMAGE, {}, {lazy(c, 0, 13)})),                 // kind 0
            node(c.element(ELEM_KIND_IMAGE, {}, {c.resource(RES_KIND_PNG, {1})})),  // in memory
            RT_NODE(lazy(c, RES_KIND_PNG, 14)),                                     // not an element
        };
        const std::vector<NodeHeader *> page_2 = {
            node(c.element(ELEM_KIND_IMAGE, {}, {lazy(c, RES_KIND_PNG, 20), shared})),
        };
        TableNode *elements = t.table({{1, page_1}, {2, page_2}, {3, {}}});
        // Preset to a value that is not STATUS_OK, so that a call which leaves status alone would
        // be noticed.
        rt_status status = 0xFFFF;
        TableNode *lists = rt::engine_build_page_image_lists(elements, nullptr, &status);
        ASSERT_STATUS(status, STATUS_OK);
        ASSERT_NE(lists, nullptr);
        EXPECT_EQ(lists->header.refs, 1u);
        ASSERT_EQ(table_node_child_count(lists), 3u);
        // Keys 7, 13 and 14 are left out for the reasons given beside their elements, and so is
        // the resource in memory; 5 appears once although two elements hold it. The 0 is the named
        // resource, which counts as a package image because of its name.
        EXPECT_EQ(keys_of(lists, 0), (std::vector<uint32_t>{0, 3, 5, 9, 11, 12}));
        EXPECT_EQ(keys_of(lists, 1), (std::vector<uint32_t>{5, 20}));
        EXPECT_EQ(keys_of(lists, 2), std::vector<uint32_t>{});
        EXPECT_EQ(group_node_child(list_of(lists, 0), 0), RT_NODE(named));
        for (uint32_t page = 0; page < 3; ++page) {
            EXPECT_EQ(group_node_key(list_of(lists, page)), page + 1) << "the element group's key";
        }
        EXPECT_EQ(shared->header.refs, 6u) << "the builder's, three elements' and one per list";
        EXPECT_EQ(resource_node_kind(shared), RES_KIND_PNG2) << "relabelled for the sort";
        // The listing marks resources with the lock flag to notice duplicates. The mark has to go
        // after each page, or shared would be missing from page 2, and one left at the end would
        // keep a later release from dropping the resource.
        for (ResourceNode *r : {shared, named, mask}) {
            EXPECT_EQ(r->header.flags & RES_FLAG_LOCKED, 0u) << "the listing marks are cleared";
        }
        node_release(RT_NODE(lists));
        EXPECT_EQ(shared->header.refs, 4u);

        EXPECT_EQ(rt::engine_build_page_image_lists(nullptr, nullptr, &status), nullptr);
        EXPECT_STATUS(status, STATUS_OK);
    }
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

// A list starts with room for the page's elements less its data items when
// that is above 64, else for 30, and grows 16 at a time.
TEST(PageImageLists, StartingRoomAndGrowth) {
    // 100 less 10 is 90, above 64, so 90 slots. 70 less 10 is 60, so 30. 20 less 30 falls below
    // zero and must not wrap to a huge unsigned count, so 30 again. 31 images overfill 30 slots
    // once: 30 + 16 is 46.
    const struct {
        uint32_t elements, items, images;
        uint32_t largest_list;  // slots of the largest list array asked for
    } cases[] = {{100, 10, 1, 90}, {70, 10, 1, 30}, {20, 30, 1, 30}, {31, 0, 31, 46}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.elements << " elements, " << c.items << " items");
        TrackingAllocator allocator;
        ContentBuilder b(allocator);
        Tables t(allocator);
        std::vector<NodeHeader *> elements, items;
        for (uint32_t i = 0; i < c.elements; ++i) {
            // Keys start at 1, because a resource with key 0 and no name would not be listed.
            elements.push_back(node(i < c.images ? b.element(ELEM_KIND_IMAGE, {}, {lazy(b, RES_KIND_PNG, i + 1)})
                                                 : b.element(ELEM_KIND_TEXT, {})));
        }
        for (uint32_t i = 0; i < c.items; ++i) {
            items.push_back(RT_NODE(b.resource(RES_KIND_TEXT_LINE, {1})));
        }
        TableNode *element_table = t.table({{1, elements}});
        TableNode *data_table = t.table({{1, items}});
        // The counters restart once the content stands, so that the largest request is one made by
        // the build, not by the test's own tables.
        allocator.reset_counters();
        rt_status status = 0xFFFF;
        TableNode *lists = rt::engine_build_page_image_lists(element_table, data_table, &status);
        ASSERT_STATUS(status, STATUS_OK);
        EXPECT_EQ(allocator.largest_request(), c.largest_list * sizeof(NodeHeader *));
        EXPECT_EQ(keys_of(lists, 0).size(), c.images);
        node_release(RT_NODE(lists));
    }
}

TEST(PageImageLists, OutOfMemoryLeavesNoMarks) {
    struct Content {
        explicit Content(TrackingAllocator &a) : c(a), t(a) {
            // 40 images exceed the 30 slots a list starts with, so the sweep also reaches the
            // allocation that grows it. Keys run down from 40 to 1, which gives the sort work to
            // do.
            for (uint32_t i = 0; i < 40; ++i) {
                resources.push_back(lazy(c, i % 2 != 0 ? RES_KIND_PNG : RES_KIND_JPEG, 40 - i));
            }
            std::vector<NodeHeader *> page;
            for (ResourceNode *r : resources) {
                page.push_back(node(c.element(ELEM_KIND_IMAGE, {}, {r})));
            }
            // Both pages hold the same elements: page 2 gets its 40 images only if the marks from
            // page 1 are gone, and a failure on page 2 has to undo a finished page 1.
            elements = t.table({{1, page}, {2, page}});
        }
        ContentBuilder c;
        Tables t;
        std::vector<ResourceNode *> resources;
        TableNode *elements = nullptr;
    };
    testkit::oom_sweep_after<Content>([](Content &content, TrackingAllocator &a) {
        rt_status status = 0xFFFF;
        TableNode *lists = rt::engine_build_page_image_lists(content.elements, nullptr, &status);
        if (a.failures_injected() != 0) {
            EXPECT_STATUS(status, STATUS_NO_MEMORY);
            EXPECT_EQ(lists, nullptr);
        } else {
            EXPECT_STATUS(status, STATUS_OK);
            EXPECT_EQ(keys_of(lists, 1).size(), 40u);
            node_release(RT_NODE(lists));
        }
        // Holds for both outcomes: in a good run the lists have just been released, and in a
        // failed one the build has to give back the references it took.
        for (ResourceNode *r : content.resources) {
            EXPECT_EQ(r->header.flags & RES_FLAG_LOCKED, 0u);
            EXPECT_EQ(r->header.refs, 2u) << "the builder's and the element's";
        }
    });
}

namespace {

// A list of resources with these keys and kinds, sorted.
struct SortCase {
    // The two vectors run in parallel, and kinds must be at least as long as keys, since it is
    // read with the same index.
    std::vector<uint32_t> keys;
    std::vector<uint16_t> kinds;
};

std::vector<std::pair<uint32_t, uint16_t>> sorted(ContentBuilder &c, const SortCase &s) {
    GroupNode *list = group_node_create(nullptr, c.allocator());
    node_addref(RT_NODE(list));
    group_node_set_child_count(list, static_cast<uint32_t>(s.keys.size()));
    for (uint32_t i = 0; i < s.keys.size(); ++i) {
        group_node_set_child(list, i, RT_NODE(lazy(c, s.kinds[i], s.keys[i])));
    }
    std::vector<uint32_t> keys(s.keys.size());  // exactly the list's length: a read past it is caught
    // With no entries there is no scratch array to hand over: data() of an empty vector may be
    // null.
    if (!keys.empty()) {
        rt::image_list_shell_sort(list, keys.data());
    }
    std::vector<std::pair<uint32_t, uint16_t>> out;
    for (uint32_t i = 0; i < s.keys.size(); ++i) {
        auto *r = reinterpret_cast<ResourceNode *>(group_node_child(list, i));
        out.emplace_back(rt::resource_entry_key(r), resource_node_kind(r));
    }
    node_release(RT_NODE(list));
    return out;
}

}  // namespace

TEST(ImageListSort, AscendingKeysWithAlphaTwinsAfterTheirImage) {
    TrackingAllocator allocator;
    ContentBuilder c(allocator);
    constexpr uint16_t A = RES_KIND_PNG_ALPHA, P = RES_KIND_PNG2;
    using Out = std::vector<std::pair<uint32_t, uint16_t>>;
    // The twin of 5 starts in front and has to pass both 3 and its own image.
    EXPECT_EQ(sorted(c, {{5, 3, 5}, {A, P, P}}), (Out{{3, P}, {5, P}, {5, A}}));
    EXPECT_EQ(sorted(c, {{5, 5}, {P, A}}), (Out{{5, P}, {5, A}})) << "already in order";
    EXPECT_EQ(sorted(c, {{7}, {A}}), (Out{{7, A}})) << "a single entry has no twin to look at";
    EXPECT_EQ(sorted(c, {{}, {}}), Out{});

    // A long list takes several gaps; every key comes out in order, each
    // twin after its image.
    SortCase big;
    for (uint32_t i = 0; i < 300; ++i) {
        // 7919 shares no factor with 150, so the first 150 keys, 1, 120, 89 and so on, do not
        // repeat, and the next 150 go through the same sequence. The first half is all alpha
        // twins, so every twin starts ahead of its image.
        const uint32_t key = (i * 7919u) % 150 + 1;  // every key twice
        big.keys.push_back(key);
        big.kinds.push_back(i < 150 ? A : P);
    }
    const Out out = sorted(c, big);
    for (size_t i = 1; i < out.size(); ++i) {
        ASSERT_LE(out[i - 1].first, out[i].first) << "at " << i;
        if (out[i - 1].first == out[i].first) {
            EXPECT_EQ(out[i - 1].second, P) << "key " << out[i].first;
            EXPECT_EQ(out[i].second, A);
        }
    }
}

TEST(ImageListSort, PngsAreRelabelledOnlyWhenSomeListHoldsTwo) {
    TrackingAllocator allocator;
    ContentBuilder c(allocator);
    Tables t(allocator);
    // This resource sits in a list by itself in both tables. In the first no list has two entries,
    // so its kind stays; in the second another list has two, and that is enough to relabel this
    // one as well.
    ResourceNode *alone = lazy(c, RES_KIND_PNG, 1);
    TableNode *single = t.table({{1, {RT_NODE(alone)}}});
    EXPECT_STATUS(rt::engine_sort_page_image_lists(single), STATUS_OK);
    EXPECT_EQ(resource_node_kind(alone), RES_KIND_PNG);
    TableNode *pair =
        t.table({{1, {RT_NODE(alone)}}, {2, {RT_NODE(lazy(c, RES_KIND_JPEG, 4)), RT_NODE(lazy(c, 1, 2))}}});
    // The failed call leaves the table fit for another try: the next call, with memory to be had,
    // sorts it.
    allocator.fail_at(1);
    EXPECT_STATUS(rt::engine_sort_page_image_lists(pair), STATUS_NO_MEMORY);
    allocator.fail_never();
    EXPECT_STATUS(rt::engine_sort_page_image_lists(pair), STATUS_OK);
    EXPECT_EQ(resource_node_kind(alone), RES_KIND_PNG2);
    EXPECT_EQ(keys_of(pair, 1), (std::vector<uint32_t>{2, 4}));
}

// ---- engine_release_page_images ----

namespace {

class ReleasePageImages : public testkit::EngineFixture {};

}  // namespace

TEST_F(ReleasePageImages, ArgumentsAndPagesWithoutLists) {
    EXPECT_STATUS(engine_release_page_images(nullptr, 0), STATUS_BAD_ARGUMENT);
    // The range check comes before the look for lists: -2 gives STATUS_RANGE though no lists are
    // set, while page 0 passes that check and then meets their absence.
    EXPECT_STATUS(engine_release_page_images(handle(), -2), STATUS_RANGE);
    EXPECT_STATUS(engine_release_page_images(handle(), 0), STATUS_UNSUPPORTED) << "no page image lists";
    ContentBuilder c(allocator);
    Tables t(allocator);
    instance()->table_10 = t.table({{1, {}}});
    // One reference is for the engine, which the unload drops, and one for Tables, dropped by its
    // destructor.
    node_addref(RT_NODE(instance()->table_10));
    EXPECT_STATUS(engine_release_page_images(handle(), -1), STATUS_RANGE) << "no current page";
    EXPECT_STATUS(engine_release_page_images(handle(), 5), STATUS_OK) << "beyond the lists: nothing";
    // Unloaded here and not left to TearDown, because the builder and the tables are destroyed
    // when this body ends.
    engine_unload(handle());
}

TEST_F(ReleasePageImages, APageOrEveryPageLetsItsFetchedImagesGo) {
    ContentBuilder c(allocator);
    Tables t(allocator);
    auto fetched = [&](uint32_t key, uint16_t more = 0) {
        ResourceNode *r = c.resource(RES_KIND_PNG, {1, 2, 3});
        r->header.flags =
            static_cast<uint16_t>(r->header.flags | RES_FLAG_FETCHED | more | key << RES_FLAG_ENTRY_SHIFT);
        return r;
    };
    ResourceNode *first = fetched(2), *second = fetched(3), *locked = fetched(4, RES_FLAG_LOCKED);
    ResourceNode *third = fetched(5);
    // Lists keyed by page number, stored out of page order.
    instance()->table_10 =
        t.table({{2, {RT_NODE(second), RT_NODE(locked)}}, {1, {RT_NODE(first)}}, {3, {RT_NODE(third)}}});
    node_addref(RT_NODE(instance()->table_10));
    auto still_held = [](ResourceNode *r) {
        return (r->header.flags & RES_FLAG_FETCHED) != 0 && resource_node_raw_size(r) == 3;
    };

    // Page 2's list is stored at position 0 and page 1's at position 1, so a lookup by position
    // would release the wrong images.
    ASSERT_STATUS(engine_release_page_images(handle(), 2), STATUS_OK);
    EXPECT_FALSE(still_held(second)) << "page 2's list, found by its key";
    EXPECT_EQ(second->raw_bytes, nullptr);
    EXPECT_TRUE(still_held(locked));
    EXPECT_TRUE(still_held(first));
    EXPECT_TRUE(still_held(third));

    // Page 0 means every page. The locked resource stays through this as well.
    ASSERT_STATUS(engine_release_page_images(handle(), 0), STATUS_OK);
    EXPECT_FALSE(still_held(first));
    EXPECT_FALSE(still_held(third));
    EXPECT_TRUE(still_held(locked));
    engine_unload(handle());
}
