#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "runtime.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"
#include "support/zip_writer.h"

using testkit::TrackingAllocator;

namespace {

// An object table as a load leaves it: `count` slots from the set's
// allocator, each node holding the set's one reference.
void fill_objects(ContentSet *set, std::initializer_list<NodeHeader *> nodes) {
    Allocator *a = set->allocator;
    set->objects = static_cast<NodeHeader **>(a->ops->alloc(a, nodes.size() * sizeof(NodeHeader *)));
    set->object_count = static_cast<uint32_t>(nodes.size());
    uint32_t i = 0;
    for (NodeHeader *node : nodes) {
        if (node != nullptr) {
            node_addref(node);
        }
        set->objects[i++] = node;
    }
    set->version = 0x104;
    set->root_count = 1;
    set->roots[0] = set->objects[0];
}

void expect_empty(const ContentSet &set) {
    EXPECT_EQ(set.object_count, 0u);
    EXPECT_EQ(set.objects, nullptr);
    EXPECT_EQ(set.version, 0u);
    EXPECT_EQ(set.root_count, -1);
    for (NodeHeader *root : set.roots) {
        EXPECT_EQ(root, nullptr);
    }
    EXPECT_EQ(set.package, nullptr);
    EXPECT_EQ(set.stream, nullptr);
    EXPECT_EQ(set.copied, 0u);
    EXPECT_EQ(set.package_length, 0u);
    EXPECT_EQ(set.package_bytes, nullptr);
}

}  // namespace

TEST(ContentSetLife, CreatedInPlaceOrAllocatedAndEmpty) {
    TrackingAllocator allocator;
    EXPECT_EQ(content_set_create(nullptr, nullptr), nullptr);
    ContentSet embedded;
    std::memset(&embedded, 0x5A, sizeof(embedded));
    ASSERT_EQ(content_front_init(&embedded, allocator), &embedded);
    expect_empty(embedded);
    EXPECT_EQ(embedded.allocator, allocator.get());
    EXPECT_EQ(embedded.self_block, nullptr);
    EXPECT_EQ(allocator.allocations(), 0u);

    testkit::oom_sweep([](TrackingAllocator &a) {
        ContentSet *set = content_set_create(nullptr, a);
        if (a.failures_injected() != 0) {
            EXPECT_EQ(set, nullptr);
            return;
        }
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->self_block, set);
        expect_empty(*set);
        content_set_destroy(set);
    });

    // A set that allocated itself frees its objects, its table and itself.
    ContentSet *set = content_set_create(nullptr, allocator);
    ASSERT_NE(set, nullptr);
    fill_objects(set, {RT_NODE(table_node_create(nullptr, allocator))});
    content_set_destroy(set);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST(ContentSetLife, DestroyReleasesEveryObjectAndClearsAnEmbeddedSet) {
    TrackingAllocator allocator;
    ContentSet set;
    content_front_init(&set, allocator);
    TableNode *alone = table_node_create(nullptr, allocator);
    RootNode *shared = root_node_create(nullptr, allocator);
    node_addref(RT_NODE(shared));  // held elsewhere too
    fill_objects(&set, {RT_NODE(alone), nullptr, RT_NODE(shared)});
    content_set_destroy(&set);
    expect_empty(set);
    EXPECT_EQ(set.allocator, nullptr) << "to be initialised again before use";
    EXPECT_EQ(shared->header.refs, 1u);
    node_release(RT_NODE(shared));
    EXPECT_EQ(allocator.live_blocks(), 0u);
    content_set_destroy(&set);  // a cleared set: nothing left to do
    content_set_destroy(nullptr);
    content_front_reset(nullptr);
}

TEST(ContentSetLife, ResetClosesTheKeptPackageAndFreesOnlyAPrivateCopy) {
    testkit::ZipWriter zip;
    zip.add("SERIDATA.KRL", {1, 2, 3});
    const testkit::Bytes archive = zip.build().bytes;
    for (bool private_copy : {true, false}) {
        SCOPED_TRACE(private_copy ? "private copy" : "caller's bytes");
        TrackingAllocator allocator;
        ContentSet set;
        content_front_init(&set, allocator);
        const uint8_t *bytes = archive.data();
        if (private_copy) {
            auto *copy = static_cast<uint8_t *>(allocator.get()->ops->alloc(allocator, archive.size()));
            std::copy(archive.begin(), archive.end(), copy);
            bytes = copy;
        }
        set.copied = private_copy ? 1 : 0;
        set.package_bytes = bytes;
        set.package_length = static_cast<uint32_t>(archive.size());
        set.package = package_open_buffer(allocator, bytes, set.package_length);
        ASSERT_NE(set.package, nullptr);
        set.stream = reinterpret_cast<Stream *>(&set);  // remembered only, never read here
        fill_objects(&set, {RT_NODE(table_node_create(nullptr, allocator))});

        content_front_reset(&set);
        expect_empty(set);
        EXPECT_EQ(allocator.live_blocks(), 0u);
        EXPECT_TRUE(allocator.misuse().empty()) << "the caller's bytes were never the set's to free";
    }
}
