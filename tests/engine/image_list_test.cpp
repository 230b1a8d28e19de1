// Page image lists of lazily loaded content: which resources a release
// drops, locking, finding a page's list, and what a page switch releases
// under each combination of the lazy load flags.

#include <gtest/gtest.h>

#include "engine/heap.h"
#include "engine/image_list.h"
#include "runtime.h"
#include "support/group_table.h"
#include "support/play_scene.h"
#include "support/status_names.h"

namespace {

using testkit::GroupTable;
using testkit::PlayScene;
using testkit::TrackingAllocator;

constexpr uint16_t kFetched = RES_FLAG_FETCHED;

// A lazily loaded image resource with entry key `key` and the flags,
// holding owned raw bytes, a decoded image and decoded data (an alpha twin
// holds its alpha image there, with a reference of its own).
ResourceNode *decoded(testkit::ContentBuilder &content, uint16_t key, uint16_t flags, uint16_t kind = RES_KIND_PNG) {
    ResourceNode *r = content.resource(kind, {1, 2, 3, 4});
    // The key sits in the bits from RES_FLAG_ENTRY_SHIFT up. With key 0 those bits stay clear,
    // which a release takes as a resource held in memory only and leaves alone.
    r->header.flags = static_cast<uint16_t>(r->header.flags | (key << RES_FLAG_ENTRY_SHIFT) | flags);
    content.prepared(r, content.image(PF_RGB565, 1, 1, {0, 0}));
    if (kind == RES_KIND_PNG_ALPHA) {
        ImageRec *alpha = content.image(PF_ALPHA8, 1, 1, {0});
        image_addref(alpha);
        resource_node_set_data(r, alpha);
    } else {
        resource_node_set_data(r, rt::heap_alloc(content.allocator(), 8));
    }
    return r;
}

// Not the opposite of kept: a resource that lost only part of what it held satisfies neither, so
// the tests can tell a half done release from both.
bool released(const ResourceNode *r) {
    return r->image == nullptr && r->data == nullptr && r->raw_bytes == nullptr && r->raw_size == 0 &&
           (r->header.flags & RES_FLAG_FETCHED) == 0;
}
bool kept(const ResourceNode *r) {
    return r->image != nullptr && r->data != nullptr && r->raw_bytes != nullptr &&
           (r->header.flags & RES_FLAG_FETCHED) != 0;
}

class ImageList : public testing::Test {
protected:
    ResourceNode *decoded(uint16_t key, uint16_t flags, uint16_t kind = RES_KIND_PNG) {
        // The leading :: reaches the free function; without it the name would find this member,
        // which takes no builder.
        return ::decoded(content, key, flags, kind);
    }

    // The allocator is declared first so that it outlives the builder and the lists, which are
    // destroyed before it.
    TrackingAllocator allocator;
    testkit::ContentBuilder content{allocator};
    GroupTable lists{allocator};
};

TEST_F(ImageList, AReleaseDropsOnlyFetchedUnlockedEntryResources) {
    GroupNode *list = lists.add_group(1);
    ResourceNode *drop = lists.add(list, decoded(5, kFetched));
    // A null slot and a child that is no resource have to be stepped over; the alpha twin added
    // last shows that the walk goes on past the entries it skips.
    lists.add<ResourceNode>(list, nullptr);
    lists.add(list, group_node_create(nullptr, allocator));
    ResourceNode *locked = lists.add(list, decoded(6, kFetched | RES_FLAG_LOCKED));
    ResourceNode *unfetched = lists.add(list, decoded(7, 0));
    ResourceNode *in_memory = lists.add(list, decoded(0, kFetched));
    ResourceNode *no_kind = lists.add(list, decoded(8, kFetched));
    resource_node_free_data(no_kind);  // the kind must not change while data is held
    resource_node_set_data(no_kind, nullptr);
    resource_node_set_kind(no_kind, 0);
    ResourceNode *second = lists.add(list, decoded(9, kFetched, RES_KIND_PNG_ALPHA));

    rt::engine_image_list_release(list);
    EXPECT_TRUE(released(drop));
    EXPECT_EQ(rt::resource_entry_key(drop), 5u) << "the entry stays bound";
    EXPECT_EQ(drop->header.kind, RES_KIND_PNG);
    EXPECT_TRUE(released(second)) << "an alpha twin loses its alpha image too";
    EXPECT_TRUE(kept(locked));
    EXPECT_TRUE(kept(in_memory));
    // kept would fail here, because this resource never had the fetched flag.
    EXPECT_TRUE(unfetched->image != nullptr && unfetched->data != nullptr && unfetched->raw_bytes != nullptr);
    EXPECT_NE(no_kind->image, nullptr);
    rt::engine_image_list_release(nullptr);
}

TEST_F(ImageList, LockAndUnlockMarkEveryResource) {
    GroupNode *list = lists.add_group(1);
    ResourceNode *a = lists.add(list, decoded(1, kFetched));
    GroupNode *other = lists.add(list, group_node_create(nullptr, allocator));
    ResourceNode *b = lists.add(list, decoded(2, 0));
    rt::image_list_lock(list);
    EXPECT_EQ(a->header.flags & RES_FLAG_LOCKED, RES_FLAG_LOCKED);
    EXPECT_EQ(b->header.flags & RES_FLAG_LOCKED, RES_FLAG_LOCKED);
    EXPECT_EQ(other->header.flags, 0u) << "only resources";
    rt::engine_image_list_release(list);
    EXPECT_TRUE(kept(a));
    rt::image_list_unlock(list);
    // The exact value shows that locking and unlocking changed one bit and left key 1, the fetched
    // flag and the owned flag as they were.
    EXPECT_EQ(a->header.flags, (1u << RES_FLAG_ENTRY_SHIFT) | kFetched | RES_FLAG_OWNED);
    EXPECT_EQ(b->header.flags & RES_FLAG_LOCKED, 0u);
    rt::image_list_lock(nullptr);
    rt::image_list_unlock(nullptr);
}

TEST_F(ImageList, APagesListIsFoundByKeyOrElseByPosition) {
    // A list's key is its page index plus one, and 0 means unkeyed: page 2 finds key 3 at position
    // 1, while page 0 finds no key 1 and takes position 0, which is unkeyed. A position whose list
    // is keyed for another page gives nothing, as for page 1.
    GroupNode *unkeyed = lists.add_group(0);
    GroupNode *keyed3 = lists.add_group(3);  // page 2, at position 1
    lists.append(RT_NODE(content.add_page()));
    GroupNode *keyed9 = lists.add_group(9);
    EXPECT_EQ(rt::image_list_of_page(lists.table(), 0), unkeyed);
    EXPECT_EQ(rt::image_list_of_page(lists.table(), 2), keyed3);
    EXPECT_EQ(rt::image_list_of_page(lists.table(), 8), keyed9);
    EXPECT_EQ(rt::image_list_of_page(lists.table(), 1), nullptr) << "position 1 is keyed for another page";
    EXPECT_EQ(rt::image_list_of_page(lists.table(), 3), nullptr) << "position 3 is no list";
    EXPECT_EQ(rt::image_list_of_page(lists.table(), 4), nullptr);
    // UINT32_MAX plus one wraps round to 0, the key of the unkeyed list, which must not count as a
    // match.
    EXPECT_EQ(rt::image_list_of_page(lists.table(), UINT32_MAX), nullptr);
    EXPECT_EQ(rt::image_list_of_page(nullptr, 0), nullptr);
}

// A page switch with lists for pages 0 and 1 in table_10: `shared` is on
// both pages, `own` only on page 0, `next` only on page 1.
struct SwitchScene {
    SwitchScene(TrackingAllocator &allocator, uint16_t flags) : content(allocator), lists(allocator), scene(allocator) {
        GroupNode *page0 = lists.add_group(1);
        GroupNode *page1 = lists.add_group(2);
        shared = lists.add(page0, decoded(content, 1, kFetched));
        own = lists.add(page0, decoded(content, 2, kFetched));
        lists.add(page1, shared);
        next = lists.add(page1, decoded(content, 3, kFetched));
        lists.table()->header.flags = flags;
        // The extra reference is for the unload to drop, so that the one the group table holds
        // stays valid.
        node_addref(RT_NODE(lists.table()));
        scene.instance()->table_10 = lists.table();  // released by the unload
        EXPECT_STATUS(engine_start(scene.handle()), STATUS_OK);
    }

    // Members are destroyed in reverse order: the scene goes first, while the lists and the
    // resources its engine points at still exist.
    testkit::ContentBuilder content;
    GroupTable lists;
    PlayScene scene;
    ResourceNode *shared = nullptr, *own = nullptr, *next = nullptr;
};

TEST(ImageListSwitch, TheFlagsChooseWhatTheOldPageReleases) {
    struct Case {
        uint16_t flags;
        bool shared_kept, own_kept;
    };
    // LOAD_LAZY_RELEASE decides whether the old page lets go; LOAD_LAZY_LOCK only protects what
    // the new page lists too, by a lock held during the release. So own follows the first flag,
    // while shared is lost only when release is set without lock. Adding LOAD_UNVERIFIED changes
    // nothing.
    const Case cases[] = {
        {LOAD_LAZY_RELEASE | LOAD_LAZY_LOCK, true, false},
        {LOAD_LAZY_RELEASE, false, false},
        {LOAD_LAZY_LOCK, true, true},
        {0, true, true},
        {LOAD_LAZY_RELEASE | LOAD_LAZY_LOCK | LOAD_UNVERIFIED, true, false},
    };
    for (const Case &c : cases) {
        for (bool by_step : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "flags " << c.flags << (by_step ? " in a step" : " set directly"));
            // A release cannot be undone, so each combination gets a new scene.
            TrackingAllocator allocator;
            SwitchScene s(allocator, c.flags);
            if (by_step) {
                // Here the switch is only asked for, and the advance that follows carries it out;
                // it must release the same images as engine_set_page.
                engine_request_page(s.scene.handle(), 1);
                EXPECT_STATUS(engine_advance(s.scene.handle(), 0), STATUS_OK);
            } else {
                EXPECT_STATUS(engine_set_page(s.scene.handle(), 1), STATUS_OK);
            }
            EXPECT_EQ(engine_current_page(s.scene.handle()), 1);
            EXPECT_EQ(kept(s.shared), c.shared_kept);
            EXPECT_EQ(released(s.shared), !c.shared_kept);
            EXPECT_EQ(kept(s.own), c.own_kept);
            EXPECT_TRUE(kept(s.next)) << "the new page's images stay";
            EXPECT_EQ(s.shared->header.flags & RES_FLAG_LOCKED, 0u) << "unlocked again";
        }
    }
}

TEST(ImageListSwitch, ASwitchToTheCurrentPageReleasesNothing) {
    TrackingAllocator allocator;
    SwitchScene s(allocator, LOAD_LAZY_RELEASE);
    // With release set and lock not, a real switch would drop both images, so their survival shows
    // that no release ran.
    EXPECT_STATUS(engine_set_page(s.scene.handle(), 0), STATUS_OK);
    EXPECT_TRUE(kept(s.own));
    EXPECT_TRUE(kept(s.shared));
    // A page beyond the content: the old page's images go, the page stays.
    EXPECT_STATUS(engine_set_page(s.scene.handle(), 40), STATUS_INDEX);
    EXPECT_EQ(engine_current_page(s.scene.handle()), 0);
    EXPECT_TRUE(released(s.own));
}

}  // namespace
