/*
 * Follows a ContentSet from creation through loads, root finding and release, with a tracking
 * allocator that shows what is left over. The first tests build object tables by hand with
 * fill_objects and fill_shape, so release and root finding are checked without a parse. The later
 * ones load packages from buffers and streams, directly or through the lazy front, which keeps the
 * package open after the load. A set must be given its allocator by content_front_init or
 * content_set_create before use. Its root cache is filled when roots are counted and cleared again
 * by a load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_writer.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/test_stream.h"
#include "support/tracking_allocator.h"
#include "support/zip_writer.h"

using testkit::TrackingAllocator;

namespace {

// An object table as a load leaves it: `count` slots from the set's
// allocator, each node holding the set's one reference.
void fill_objects(ContentSet *set, const std::vector<NodeHeader *> &nodes) {
    Allocator *a = set->allocator;
    // Taken from the set's own allocator, since that is the one through which the set later frees
    // the table.
    set->objects = static_cast<NodeHeader **>(a->ops->alloc(a, nodes.size() * sizeof(NodeHeader *)));
    set->object_count = static_cast<uint32_t>(nodes.size());
    uint32_t i = 0;
    for (NodeHeader *node : nodes) {
        if (node != nullptr) {
            node_addref(node);
        }
        // The index moves on for a null node too, so slot numbers equal positions in the list.
        set->objects[i++] = node;
    }
    // These values make the set look used, so a later expect_empty proves that they were cleared.
    // The cached root takes no reference of its own.
    set->version = 0x104;
    set->root_count = 1;
    set->roots[0] = set->objects[0];
}

// A root count of -1 means not yet counted, while 0 would mean counted and none found. The
// allocator and self_block are left to the callers, because they differ between an embedded set
// and an allocated one.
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
    // Without an allocator there is nothing to create a set from, so the result is null.
    EXPECT_EQ(content_set_create(nullptr, nullptr), nullptr);
    ContentSet embedded;
    // Filled with a junk pattern first, so a field that the initialisation forgets shows up as not
    // empty.
    std::memset(&embedded, 0x5A, sizeof(embedded));
    ASSERT_EQ(content_front_init(&embedded, allocator), &embedded);
    expect_empty(embedded);
    EXPECT_EQ(embedded.allocator, allocator.get());
    // A null self_block says that the set's memory belongs to someone else, so destroying the set
    // must not free it.
    EXPECT_EQ(embedded.self_block, nullptr);
    EXPECT_EQ(allocator.allocations(), 0u);

    testkit::oom_sweep([](TrackingAllocator &a) {
        ContentSet *set = content_set_create(nullptr, a);
        if (a.failures_injected() != 0) {
            EXPECT_EQ(set, nullptr);
            return;
        }
        ASSERT_NE(set, nullptr);
        // A set that allocated itself stores its own address here, which is how destroying it
        // knows to free that block too.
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
    // shared now has two references, one from the line above and one from the table. The set may
    // drop only its own. The null slot has to be passed over.
    fill_objects(&set, {RT_NODE(alone), nullptr, RT_NODE(shared)});
    content_set_destroy(&set);
    // An embedded set can still be looked at after it is destroyed, which is not possible for one
    // that freed itself.
    expect_empty(set);
    EXPECT_EQ(set.allocator, nullptr) << "to be initialised again before use";
    EXPECT_EQ(shared->header.refs, 1u);
    node_release(RT_NODE(shared));
    EXPECT_EQ(allocator.live_blocks(), 0u);
    content_set_destroy(&set);  // a cleared set: nothing left to do
    content_set_destroy(nullptr);
    content_front_reset(nullptr);
}

// Sets up by hand what a lazy load keeps, once over a copy the set owns and once over bytes it
// only borrows.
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
            // The copy must come from the set's allocator, because the reset frees it there.
            auto *copy = static_cast<uint8_t *>(allocator.get()->ops->alloc(allocator, archive.size()));
            std::copy(archive.begin(), archive.end(), copy);
            bytes = copy;
        }
        // This flag alone tells the reset whether package_bytes is the set's to free.
        set.copied = private_copy ? 1 : 0;
        set.package_bytes = bytes;
        set.package_length = static_cast<uint32_t>(archive.size());
        // The package is opened over these same bytes and allocates from the same allocator, so
        // leaving it open would show in the block count.
        set.package = package_open_buffer(allocator, bytes, set.package_length);
        ASSERT_NE(set.package, nullptr);
        set.stream = reinterpret_cast<Stream *>(&set);  // remembered only, never read here
        fill_objects(&set, {RT_NODE(table_node_create(nullptr, allocator))});

        content_front_reset(&set);
        expect_empty(set);
        EXPECT_EQ(allocator.live_blocks(), 0u);
        // The archive's memory never came from this allocator, so an attempt to free it would be
        // recorded as misuse even though the block count stayed right.
        EXPECT_TRUE(allocator.misuse().empty()) << "the caller's bytes were never the set's to free";
    }
}

// ---- Roots ----

namespace {

// One slot of a table for root finding: T table, P page, E element, R root,
// X exclusive root, _ empty.
NodeHeader *slot_node(char c, Allocator *a) {
    switch (c) {
        case 'T':
            return RT_NODE(table_node_create(nullptr, a));
        case 'P':
            return RT_NODE(page_node_create(nullptr, a));
        case 'E':
            return RT_NODE(element_node_create(nullptr, a));
        case 'R':
        case 'X': {
            RootNode *root = root_node_create(nullptr, a);
            // R and X differ only in this flag.
            root->header.flags = c == 'X' ? ROOT_FLAG_EXCLUSIVE : 0;
            return RT_NODE(root);
        }
        // Any other letter gives an empty slot, not only the underscore.
        default:
            return nullptr;
    }
}

// A set holding one node per letter of shape, roots not yet counted.
void fill_shape(ContentSet *set, const std::string &shape) {
    std::vector<NodeHeader *> nodes;
    for (char c : shape) {
        nodes.push_back(slot_node(c, set->allocator));
    }
    fill_objects(set, nodes);
    // fill_objects leaves a made-up root count of 1. Setting it back to -1 forces the next
    // question to look at the objects.
    set->root_count = -1;
}

}  // namespace

TEST(ContentSetRoots, TheLastRunOfRootsAndTheTablesBeforeIt) {
    // Roots are searched for from the end. In TTPTRRE the element in slot 6 is skipped, the run
    // gives 5 and 4, and the walk goes on over the page in slot 2 to collect the tables in 3, 1
    // and 0. At most ten are kept: in the last row the root and nine tables fill the list, so the
    // tables in slots 1 and 0 are left out.
    const struct {
        std::string shape;
        std::vector<uint32_t> roots;  // slots, root 0 first
    } cases[] = {
        {"TTPTRRE", {5, 4, 3, 1, 0}},
        {"TTPTRXE", {5, 4, 3}},  // root 0 exclusive: only the tables right before the run
        {"T_TR", {3, 2, 0}},
        {"T_TX", {3, 2}},     // an empty slot ends the exclusive walk
        {"RTPR", {3, 1}},     // the first root is cut off by the table
        {"RTPX", {3}},        // the page ends the exclusive walk at once
        {"TR_R", {3, 1, 0}},  // empty slots inside the run are skipped
        {"TT", {}},
        {"", {}},
        {"RRRRRRRRRRR", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},  // eleven roots: the last ten
        {"TTTTTTTTTTTR", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        TrackingAllocator allocator;
        ContentSet set;
        content_front_init(&set, allocator);
        // An empty shape would make fill_objects read a slot that does not exist, so the set stays
        // as initialised, without a table.
        if (!c.shape.empty()) {
            fill_shape(&set, c.shape);
        }
        // Stops the test on a mismatch, as the loop below relies on both lists having the same
        // length.
        ASSERT_EQ(content_set_root_count(&set), c.roots.size());
        if (!c.shape.empty()) {
            EXPECT_EQ(set.root_count, static_cast<int32_t>(c.roots.size())) << "cached";
        }
        for (uint32_t i = 0; i < c.roots.size(); ++i) {
            NodeHeader *root = content_front_root(&set, i);
            ASSERT_EQ(root, set.objects[c.roots[i]]) << "root " << i;
            // The set holds one and the caller gets one. The caller's must be released here, or
            // destroying the set would leave the node alive.
            EXPECT_EQ(root->refs, 2u) << "one reference added for the caller";
            node_release(root);
        }
        EXPECT_EQ(content_set_root(&set, static_cast<uint32_t>(c.roots.size())), nullptr);
        // The largest index there is. A comparison made with signed numbers would take it for -1
        // and let it through.
        EXPECT_EQ(content_set_root(&set, static_cast<uint32_t>(-1)), nullptr);
        content_set_destroy(&set);
    }
}

TEST(ContentSetRoots, ObjectsCountAndVersionOfNullOrEmptySets) {
    EXPECT_EQ(content_set_root_count(nullptr), 0u);
    EXPECT_EQ(content_set_root(nullptr, 0), nullptr);
    EXPECT_EQ(content_set_count(nullptr), 0u);
    EXPECT_EQ(content_set_object(nullptr, 0), nullptr);
    EXPECT_EQ(content_set_version(nullptr), 0u);
    TrackingAllocator allocator;
    ContentSet set;
    content_front_init(&set, allocator);
    // Three slots with a gap in the middle. The count includes the gap, while the roots are the
    // root in slot 2 and the table in slot 0.
    fill_shape(&set, "T_R");
    EXPECT_EQ(content_front_count(&set), 3u);
    NodeHeader *table = content_front_object(&set, 0);
    EXPECT_EQ(table->refs, 2u);
    node_release(table);
    EXPECT_EQ(content_set_object(&set, 1), nullptr) << "an empty slot";
    EXPECT_EQ(content_set_object(&set, 3), nullptr) << "beyond the last slot";
    EXPECT_EQ(content_front_root_count(&set), 2u);
    content_front_destroy(&set);
}

// ---- Loads ----

namespace {

using testkit::Bytes;
using testkit::ContentWriter;

// A small content: a data object, a table, a root.
ContentWriter small_content(uint16_t version = 0x104) {
    ContentWriter w(version);
    w.add(testkit::ResourceRec::inline_bytes(RES_KIND_TEXT_LINE, 5, {'h', 'i'}));
    w.add(testkit::TableRec{});
    w.add(testkit::RootRec{});
    return w;
}

// The stream stored with a CRC that does not match it.
Bytes with_bad_crc(const ContentWriter &w) {
    testkit::ZipWriter zip;
    // Only the checksum is wrong. The stream itself parses, so verified and unverified loads come
    // out differently.
    zip.add(CONTENT_STREAM_ENTRY, w.build(), 0).crc = 0x12345678;
    return zip.build().bytes;
}

}  // namespace

TEST(ContentSetLoad, BuffersAndStreamsFillTheSetAndReloadsReleaseTheOldObjects) {
    TrackingAllocator allocator;
    ContentSet set;
    content_front_init(&set, allocator);
    const Bytes first = small_content(0x104).package();
    const Bytes second = small_content(0x102).package();
    ASSERT_STATUS(content_front_load_buffer(&set, static_cast<uint32_t>(first.size()), first.data()), STATUS_OK);
    EXPECT_EQ(content_set_count(&set), 3u);
    EXPECT_EQ(content_set_version(&set), 0x104u);
    EXPECT_EQ(content_set_root_count(&set), 2u);
    // Both contents have the same records, so the number of live blocks after any good load must
    // be the same. A higher number would mean that the old objects were kept.
    const size_t loaded = allocator.live_blocks();

    testkit::TestStream stream(second);
    ASSERT_STATUS(content_set_load_stream_verified(&set, stream), STATUS_OK);
    EXPECT_EQ(content_set_version(&set), 0x102u);
    // The field is read directly, because asking for the root count would fill the cache again.
    EXPECT_EQ(set.root_count, -1) << "every load clears the root cache";
    EXPECT_EQ(allocator.live_blocks(), loaded) << "the first load's objects are gone";
    // Brings the version back to 0x104, which is the last good one when the broken load below
    // fails.
    ASSERT_STATUS(content_set_load_buffer_unverified(&set, static_cast<uint32_t>(first.size()), first.data()),
                  STATUS_OK);
    EXPECT_EQ(allocator.live_blocks(), loaded);

    // A failed parse empties the set and keeps the last good version.
    const Bytes broken = testkit::bytes_of("not a package at all");
    EXPECT_STATUS(content_set_load_buffer_verified(&set, static_cast<uint32_t>(broken.size()), broken.data()),
                  STATUS_BAD_DATA);
    EXPECT_EQ(set.objects, nullptr);
    EXPECT_EQ(content_set_count(&set), 0u);
    EXPECT_EQ(content_set_version(&set), 0x104u);
    content_front_reset(&set);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST(ContentSetLoad, ArgumentsEmptyBuffersAndCrcChecks) {
    TrackingAllocator allocator;
    ContentSet set;
    content_front_init(&set, allocator);
    const Bytes bad_crc = with_bad_crc(small_content());
    const auto n = static_cast<uint32_t>(bad_crc.size());
    // Null arguments are tried on an untouched set, before any load has filled it.
    EXPECT_STATUS(content_set_load_buffer(nullptr, n, bad_crc.data(), 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_set_load_buffer(&set, n, nullptr, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_set_load_stream(&set, nullptr, 0), STATUS_BAD_ARGUMENT);
    // The pointer is valid but the length is zero. The plain load reports this as
    // STATUS_NO_MEMORY, where the lazy load further down answers STATUS_BAD_ARGUMENT.
    EXPECT_STATUS(content_set_load_buffer(&set, 0, bad_crc.data(), 0), STATUS_NO_MEMORY) << "no package to open";
    EXPECT_STATUS(content_set_load_buffer_verified(&set, n, bad_crc.data()), STATUS_BAD_DATA);
    EXPECT_STATUS(content_set_load_buffer_unverified(&set, n, bad_crc.data()), STATUS_OK);
    testkit::TestStream stream(bad_crc);
    EXPECT_STATUS(content_set_load_stream_verified(&set, stream), STATUS_BAD_DATA);
    stream.bytes() = bad_crc;
    EXPECT_STATUS(content_set_load_stream_unverified(&set, stream), STATUS_OK);
    // The unverified load delivers all three slots in spite of the wrong CRC.
    EXPECT_EQ(content_set_count(&set), 3u);
    content_front_reset(&set);
}

TEST(ContentSetLoad, OutOfMemoryLeavesTheSetEmpty) {
    const Bytes package = small_content().package();
    testkit::oom_sweep([&](TrackingAllocator &a) {
        // A new set for every run, so a failed load has no earlier objects to fall back on.
        ContentSet set;
        content_front_init(&set, a);
        rt_status status = content_front_load_buffer(&set, static_cast<uint32_t>(package.size()), package.data());
        if (a.failures_injected() != 0) {
            EXPECT_STATUS(status, STATUS_NO_MEMORY);
            EXPECT_EQ(content_set_count(&set), 0u);
        } else {
            EXPECT_STATUS(status, STATUS_OK);
            EXPECT_EQ(content_set_count(&set), 3u);
        }
        // Runs after a failed load as well, so a reset must cope with a set that the load left
        // empty.
        content_front_reset(&set);
    });
}

// ---- The lazy front ----

namespace {

// Covers the objects and all that a lazy load keeps. The version and the root count are left out,
// unlike in expect_empty.
void expect_no_package(const ContentSet &set) {
    EXPECT_EQ(set.objects, nullptr);
    EXPECT_EQ(set.object_count, 0u);
    EXPECT_EQ(set.package, nullptr);
    EXPECT_EQ(set.stream, nullptr);
    EXPECT_EQ(set.copied, 0u);
    EXPECT_EQ(set.package_length, 0u);
    EXPECT_EQ(set.package_bytes, nullptr);
}

}  // namespace

TEST(ContentFrontLazy, KeepsThePackageOverACopyOrTheCallersBytes) {
    const Bytes package = small_content().package();
    const auto n = static_cast<uint32_t>(package.size());
    for (uint32_t copy : {1u, 0u}) {
        SCOPED_TRACE(copy != 0 ? "private copy" : "caller's bytes");
        TrackingAllocator allocator;
        ContentSet set;
        content_front_init(&set, allocator);
        ASSERT_STATUS(content_front_load_buffer_lazy(&set, n, package.data(), copy, 0), STATUS_OK);
        EXPECT_NE(set.package, nullptr);
        EXPECT_EQ(set.copied, copy);
        EXPECT_EQ(set.package_length, n);
        // The pointer must equal the caller's exactly when no copy was asked for.
        EXPECT_EQ(set.package_bytes == package.data(), copy == 0);
        EXPECT_EQ(content_set_count(&set), 3u);
        // The objects go; the package stays for later reads.
        content_front_release_objects(&set);
        EXPECT_EQ(set.objects, nullptr);
        EXPECT_EQ(content_set_count(&set), 0u);
        ASSERT_NE(set.package, nullptr);
        uint8_t *data = nullptr;
        uint32_t length = 0;
        // Reads an entry after the objects are gone, which works only if the package and the bytes
        // under it were kept. The data belongs to the caller, who frees it on the next line.
        ASSERT_EQ(package_read_index(set.package, 0, &data, &length), PKG_OK);
        allocator.get()->ops->free(allocator, data);
        content_front_release_objects(&set);  // nothing left to release
        // Now the package goes as well, along with the private copy if there is one.
        content_front_reset(&set);
        EXPECT_EQ(allocator.live_blocks(), 0u);
        EXPECT_TRUE(allocator.misuse().empty());
    }
}

TEST(ContentFrontLazy, FailuresClearWhatTheLoadKept) {
    TrackingAllocator allocator;
    ContentSet set;
    content_front_init(&set, allocator);
    const Bytes good = small_content().package();
    const Bytes broken = testkit::bytes_of("PK but not an archive");
    EXPECT_STATUS(content_front_load_buffer_lazy(nullptr, 1, good.data(), 1, 0), STATUS_BAD_ARGUMENT);
    // Unlike the plain load, a length of zero is rejected as an argument here.
    EXPECT_STATUS(content_front_load_buffer_lazy(&set, 0, good.data(), 1, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_front_load_buffer_lazy(&set, 1, nullptr, 1, 0), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_front_load_stream_lazy(&set, nullptr, 0), STATUS_BAD_ARGUMENT);
    // Leaves the set with objects, an open package and a private copy, all of which the next load
    // has to let go.
    ASSERT_STATUS(content_front_load_buffer_lazy(&set, static_cast<uint32_t>(good.size()), good.data(), 1, 0),
                  STATUS_OK);
    // A second lazy load first lets go of what the first one kept.
    EXPECT_STATUS(content_front_load_buffer_lazy(&set, static_cast<uint32_t>(broken.size()), broken.data(), 1, 0),
                  STATUS_BAD_DATA);
    expect_no_package(set);
    // Zero shows that both loads are gone: what the first one kept and the copy made for the
    // broken one.
    EXPECT_EQ(allocator.live_blocks(), 0u);

    testkit::TestStream stream(broken);
    EXPECT_STATUS(content_front_load_stream_lazy(&set, stream, 0), STATUS_BAD_DATA);
    expect_no_package(set);
    testkit::TestStream good_stream(good);
    ASSERT_STATUS(content_front_load_stream_lazy(&set, good_stream, 0), STATUS_OK);
    // The stream is remembered next to the package. No bytes were copied, so copied stays 0.
    EXPECT_EQ(set.stream, good_stream.get());
    EXPECT_NE(set.package, nullptr);
    EXPECT_EQ(set.copied, 0u);
    content_front_destroy(&set);  // closes the kept package too
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST(ContentFrontLazy, OutOfMemoryKeepsNothing) {
    const Bytes package = small_content().package();
    testkit::oom_sweep([&](TrackingAllocator &a) {
        ContentSet set;
        content_front_init(&set, a);
        // Asks for a private copy, which adds one more allocation that can fail before the package
        // is opened.
        rt_status status =
            content_front_load_buffer_lazy(&set, static_cast<uint32_t>(package.size()), package.data(), 1, 0);
        if (a.failures_injected() != 0) {
            EXPECT_STATUS(status, STATUS_NO_MEMORY);
            // Whatever was already in place when the failure struck, be it the copy, the package
            // or some objects, must have been undone.
            expect_no_package(set);
        } else {
            EXPECT_STATUS(status, STATUS_OK);
        }
        // Needed after a good load to close the package, and harmless after a failed one, which
        // left nothing behind.
        content_front_reset(&set);
    });
}
