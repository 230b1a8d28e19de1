// Lazy loading: data objects bound to their package entries (by index, or
// by a kept name) instead of read, the package kept open to read them later.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loading/content_helpers.h"
#include "runtime.h"
#include "support/content_writer.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/temp_folder.h"
#include "support/test_stream.h"
#include "support/tracking_allocator.h"
#include "support/zip_writer.h"

using testkit::Bytes;
using testkit::ContentWriter;
using testkit::ResourceRec;
using testkit::TrackingAllocator;

namespace {

// A package reader over an archive of the named entries, each one byte.
struct Archive {
    // Entries are added in the order of names, so a name's position in the list is its entry
    // index. The tests below rely on this when they expect index 0 for the first name.
    explicit Archive(const std::vector<std::string> &names) {
        testkit::ZipWriter zip;
        for (const std::string &name : names) {
            zip.add(name, {1}, 0);
        }
        bytes = zip.build().bytes;
        // The reader is given a pointer into bytes, so the archive is held in a member for as long
        // as the reader is open. The destructor body closes the reader before bytes and allocator
        // are destroyed.
        reader = package_open_buffer(allocator, bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_NE(reader, nullptr);
        uint32_t index = 0;
        package_entry_index(reader, "", &index);  // the directory is read now, not during a count
    }
    ~Archive() { package_close(reader); }

    TrackingAllocator allocator;
    Bytes bytes;
    PackageReader *reader = nullptr;
};

struct Node {
    // The flags are overwritten after creation, so a test can start from known low bits and see
    // whether binding keeps them.
    explicit Node(Allocator *a, uint16_t flags = 0) : node(resource_node_create(nullptr, a)) {
        node->header.flags = flags;
    }
    ~Node() { resource_node_destroy(node); }
    ResourceNode *node;
};

// The length travels apart from the characters, so the bound name does not depend on a terminating
// zero.
rt_status bind(PackageReader *reader, ResourceNode *node, const std::string &name) {
    return resource_bind_entry(reader, node, static_cast<uint32_t>(name.size()), name.data());
}

// The set after a lazy load of the package.
rt_status load_lazy(ContentSet *set, const Bytes &package) {
    // The set keeps the package open over the caller's bytes, so package must stay alive until the
    // set is reset.
    return content_set_load_buffer_lazy(set, static_cast<uint32_t>(package.size()), package.data(), 0);
}

// A slot at or past object_count gives null instead of a read past the object array.
ResourceNode *resource_at(const ContentSet &set, uint32_t slot) {
    return slot < set.object_count ? static_cast<ResourceNode *>(node_as(set.objects[slot], NODE_RESOURCE)) : nullptr;
}

}  // namespace

// Binding stores the entry's index plus one above the three low flag bits. Index 1 becomes key 2,
// and 2 shifted left by 3 is 0x10. Key 0 is left to mean that no entry is bound.
TEST(LazyBind, AFoundEntryGivesItsKeyAndAMissingOneItsName) {
    Archive archive({"a.png", "b.png"});
    TrackingAllocator allocator;
    const struct {
        std::string name;
        uint32_t length;  // bytes of name passed
        uint16_t flags_after;
        const char *kept;
    } cases[] = {
        {"a.png", 5, 0x0008 | 0x5, nullptr},  // index 0 is key 1, bits 0-2 kept
        {"b.png", 5, 0x0010 | 0x5, nullptr},
        {"a.pngXYZ", 5, 0x0008 | 0x5, nullptr},  // only the given bytes count
        {"missing.png", 11, 0x5, "missing.png"},
        {"", 0, 0x5, nullptr},
        {std::string("\0a.png", 6), 6, 0x5, nullptr},  // an empty name binds nothing
    };
    // The last case uses the string constructor that takes a length, because one that stops at a
    // zero byte would drop the five bytes after it. All six bytes are passed on, yet the leading
    // zero makes the name count as empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh node, so a key or name left by an earlier case cannot satisfy a
        // later one.
        Node n(allocator, 0x5);
        ASSERT_STATUS(resource_bind_entry(archive.reader, n.node, c.length, c.name.data()), STATUS_OK);
        // The whole flag word is compared: the starting 0x5 must survive both when a key is added
        // and when no entry is found.
        EXPECT_EQ(n.node->header.flags, c.flags_after);
        if (c.kept == nullptr) {
            EXPECT_EQ(n.node->entry_name, nullptr);
        } else {
            ASSERT_NE(n.node->entry_name, nullptr);
            EXPECT_STREQ(n.node->entry_name, c.kept);
        }
    }
    Node n(allocator);
    // A null name counts as nothing to bind even when a length of 4 comes with it, while a null
    // reader or node is an argument error.
    EXPECT_STATUS(resource_bind_entry(archive.reader, n.node, 4, nullptr), STATUS_OK);
    EXPECT_STATUS(resource_bind_entry(nullptr, n.node, 5, "a.png"), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(resource_bind_entry(archive.reader, nullptr, 5, "a.png"), STATUS_BAD_ARGUMENT);
}

// Names below 128 bytes are looked up from the stack; longer ones from a
// heap copy, which becomes the kept name when the entry is missing.
TEST(LazyBind, OnlyLongNamesAndKeptNamesAllocate) {
    const std::string short_name(127, 's'), long_name(128, 'l');
    Archive archive({short_name, long_name});
    const struct {
        std::string name;
        uint64_t allocations;
        bool kept;
    } cases[] = {
        {short_name, 0, false},
        {long_name, 1, false},
        {std::string(127, 'm'), 1, true},
        {std::string(128, 'm'), 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.size());
        TrackingAllocator allocator;
        Node n(allocator);
        // The node is itself a live block and its creation was counted, so the test takes a
        // baseline here and resets the counters. What follows then measures the binding alone.
        const size_t live = allocator.live_blocks();
        allocator.reset_counters();
        ASSERT_STATUS(bind(archive.reader, n.node, c.name), STATUS_OK);
        EXPECT_EQ(allocator.allocations(), c.allocations);
        // A long name that is found costs one allocation for the lookup copy, which is freed again
        // before the return, so the live count does not change. A long name that is missing also
        // costs one, because that copy is kept instead of being duplicated.
        EXPECT_EQ(allocator.live_blocks(), live + (c.kept ? 1 : 0));
        if (c.kept) {
            ASSERT_NE(n.node->entry_name, nullptr);
            // The kept name takes one byte more than its length, for the terminating zero.
            EXPECT_EQ(allocator.block_size(n.node->entry_name), c.name.size() + 1);
            EXPECT_EQ(n.node->entry_name, c.name);
        }
    }
}

// A ZIP package lists at most ZIP_MAX_ENTRIES entries, so the last index's
// key is the largest the flag word holds.
TEST(LazyBind, TheLastEntryOfTheLargestArchiveHasTheLargestKey) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < ZIP_MAX_ENTRIES; ++i) {
        names.push_back("e" + std::to_string(i));
    }
    Archive archive(names);
    TrackingAllocator allocator;
    Node last(allocator, RES_FLAG_OWNED);
    // The name is spelled out for index 8190, which is the last one while ZIP_MAX_ENTRIES is 8191;
    // a change of that limit needs a change here. The key is then 8191, or 0x1FFF, and shifted
    // left by 3 it gives 0xFFF8.
    ASSERT_STATUS(bind(archive.reader, last.node, "e8190"), STATUS_OK);
    EXPECT_EQ(last.node->header.flags, 0xFFF8 | RES_FLAG_OWNED);
    EXPECT_EQ(last.node->entry_name, nullptr);
}

TEST(LazyBind, AFolderPackageHasNoIndicesAndFails) {
    testkit::TempFolder folder;
    folder.write("a.png", {1});
    TrackingAllocator allocator;
    const Bytes package = folder.package();
    PackageReader *reader = package_open_buffer(allocator, package.data(), static_cast<uint32_t>(package.size()));
    ASSERT_NE(reader, nullptr);
    Node n(allocator);
    // The file does exist in the folder, so this is not the missing-entry case: binding reports an
    // error and keeps no name to fall back on.
    EXPECT_STATUS(bind(reader, n.node, "a.png"), STATUS_BAD_DATA);
    EXPECT_EQ(n.node->entry_name, nullptr);
    package_close(reader);
}

namespace {

// A stream of data objects: one by reference to an entry the package has,
// one to an entry it lacks, a mode-2 record naming the first, and one
// inline.
ContentWriter references() {
    ContentWriter w;
    // Each call returns a resource number for the records to use. Declaring a resource does not
    // put an entry into the package: the callers supply only img/a.png, which is what makes
    // img/gone.png absent.
    const uint32_t present = w.entry_resource("img/a.png");
    const uint32_t absent = w.entry_resource("img/gone.png");
    w.add(ResourceRec::by_reference(RES_KIND_PNG, 1, present));
    w.add(ResourceRec::by_reference(RES_KIND_PNG, 2, absent));
    // The body is written by hand as the kind, a 32-bit number, the mode byte 2 and a resource
    // number. It names the same resource as the first record, so a lazy load must give both nodes
    // the same key.
    w.add_raw(1, [present](testkit::BodyWriter &b) { b.u16(RES_KIND_JPEG).u32(3).u8(2).index(present); });
    w.add(ResourceRec::inline_bytes(RES_KIND_TEXT_LINE, 4, {'x', 'y'}));
    return w;
}

}  // namespace

TEST(LazyParse, ReferencesAreBoundAndNotRead) {
    TrackingAllocator allocator;
    ContentSet set;
    content_front_init(&set, allocator);
    const Bytes image = {9, 8, 7, 6};
    const Bytes package = references().package({{"img/a.png", image}});  // read in place: must outlive the set
    ASSERT_STATUS(load_lazy(&set, package), STATUS_OK);
    ASSERT_EQ(set.object_count, 4u);
    // img/a.png is entry 1, after SERIDATA.KRL.
    for (uint32_t slot : {0u, 2u}) {
        ResourceNode *r = resource_at(set, slot);
        ASSERT_NE(r, nullptr);
        // The entry has index 1 and keys are one higher, hence 2 for both slots.
        EXPECT_EQ(rt::resource_entry_key(r), 2u) << "slot " << slot;
        EXPECT_EQ(r->raw_bytes, nullptr) << "nothing read at load";
        EXPECT_EQ(r->entry_name, nullptr);
    }
    // The kind comes from the record and not from the entry's name: this one says JPEG although
    // the entry ends in .png.
    EXPECT_EQ(resource_node_kind(resource_at(set, 2)), RES_KIND_JPEG);
    ResourceNode *gone = resource_at(set, 1);
    EXPECT_EQ(rt::resource_entry_key(gone), 0u);
    ASSERT_NE(gone->entry_name, nullptr);
    EXPECT_STREQ(gone->entry_name, "img/gone.png");
    ResourceNode *inline_node = resource_at(set, 3);
    ASSERT_EQ(resource_node_raw_size(inline_node), 2u);
    // Comparing the whole word also shows that an inline resource carries no entry key in the
    // upper bits.
    EXPECT_EQ(inline_node->header.flags, RES_FLAG_OWNED);

    // The kept package serves the bound entry by its key.
    uint8_t *data = nullptr;
    uint32_t length = 0;
    // Keys count from 1 and package indices from 0, so one is taken off before the read.
    ASSERT_EQ(package_read_index(set.package, rt::resource_entry_key(resource_at(set, 0)) - 1, &data, &length), PKG_OK);
    EXPECT_EQ(Bytes(data, data + length), image);
    // The read leaves the buffer to its caller, who returns it to the allocator the set was
    // initialised with.
    allocator.get()->ops->free(allocator, data);
    content_front_reset(&set);
    EXPECT_EQ(set.package, nullptr);
}

TEST(LazyParse, ModeTwoIsAReferenceOnlyInALazyParse) {
    ContentWriter w;
    const uint32_t entry = w.entry_resource("img/a.png");
    w.add_raw(1, [entry](testkit::BodyWriter &b) { b.u16(RES_KIND_PNG).u32(3).u8(2).index(entry); });
    const Bytes package = w.package({{"img/a.png", {1, 2}}});
    TrackingAllocator allocator;
    // The same package goes through both kinds of load, so the difference in the node can come
    // only from the way it is loaded. Here mode 2 leaves a node with no key, no bytes and no name.
    loading_test::Parsed eager = loading_test::parse_package(allocator, package);
    ASSERT_STATUS(eager.status, STATUS_OK);
    ResourceNode *plain = eager.at<ResourceNode>(0);
    EXPECT_EQ(plain->header.flags, 0u);
    EXPECT_EQ(plain->raw_bytes, nullptr);
    EXPECT_EQ(plain->entry_name, nullptr);

    ContentSet set;
    content_front_init(&set, allocator);
    ASSERT_STATUS(load_lazy(&set, package), STATUS_OK);
    EXPECT_EQ(rt::resource_entry_key(resource_at(set, 0)), 2u);
    content_front_reset(&set);
}

TEST(LazyParse, BadReferencesAndCutStreamsFailWholeAndKeepNothing) {
    // Resource numbers start at 1. The package declares two, the entry and the inline resource, so
    // 0 and 3 in the cases below are the nearest values outside the valid range on either side.
    auto referencing = [](std::function<void(ContentWriter &, uint32_t entry, uint32_t inline_resource)> add) {
        ContentWriter w;
        const uint32_t entry = w.entry_resource("img/a.png");
        const uint32_t inline_resource = w.inline_resource(1, {1, 2, 3});
        w.add(ResourceRec::by_reference(RES_KIND_PNG, 1, entry));  // a good record before the bad one
        add(w, entry, inline_resource);
        return w.package({{"img/a.png", {1}}});
    };
    const struct {
        const char *what;
        Bytes package;
    } cases[] = {
        {"resource number 0", referencing([](ContentWriter &w, uint32_t, uint32_t) {
             w.add(ResourceRec::by_reference(RES_KIND_PNG, 2, 0));
         })},
        {"resource number beyond the resources", referencing([](ContentWriter &w, uint32_t, uint32_t) {
             w.add(ResourceRec::by_reference(RES_KIND_PNG, 2, 3));
         })},
        {"an inline resource", referencing([](ContentWriter &w, uint32_t, uint32_t inline_resource) {
             w.add(ResourceRec::by_reference(RES_KIND_PNG, 2, inline_resource));
         })},
        {"a body too short for its reference", referencing([](ContentWriter &w, uint32_t, uint32_t) {
             w.add_raw(1, [](testkit::BodyWriter &b) { b.u16(RES_KIND_PNG).u32(2).u8(1).u16(1); });
         })},
        {"a record cut by the end of the stream", referencing([](ContentWriter &w, uint32_t entry, uint32_t) {
             // The body is a complete reference, the same as in a good record; it is the extra
             // argument 400 that makes the record run past the end of the stream.
             w.add_raw(
                 1, [entry](testkit::BodyWriter &b) { b.u16(RES_KIND_PNG).u32(2).u8(1).index(entry); }, 400);
         })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator allocator;
        ContentSet set;
        content_front_init(&set, allocator);
        EXPECT_STATUS(load_lazy(&set, c.package), STATUS_BAD_DATA);
        EXPECT_EQ(set.objects, nullptr);
        EXPECT_EQ(set.package, nullptr) << "the package is closed again";
        // The set is not reset first. The count must already be zero, so the failed load has
        // itself released the node made for the good record and the package reader.
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

TEST(LazyParse, OverAFolderTheFirstReferenceFails) {
    testkit::TempFolder folder;
    ContentWriter plain;
    plain.add(ResourceRec::inline_bytes(RES_KIND_TEXT_LINE, 1, {'a'}));
    folder.write(CONTENT_STREAM_ENTRY, plain.build());
    folder.write("img/a.png", {1});
    TrackingAllocator allocator;
    ContentSet set;
    content_front_init(&set, allocator);
    const Bytes package = folder.package();
    // The folder's stream holds just an inline resource, so no entry index is asked for and the
    // load succeeds.
    EXPECT_STATUS(load_lazy(&set, package), STATUS_OK) << "nothing to bind";
    folder.write(CONTENT_STREAM_ENTRY, references().build());
    // The package bytes are unchanged and only the stream file in the folder was rewritten. The
    // set is loaded again without a reset, and the failure must leave it without a package.
    EXPECT_STATUS(load_lazy(&set, package), STATUS_BAD_DATA);
    EXPECT_EQ(set.package, nullptr);
    content_front_reset(&set);
}

TEST(LazyParse, FromAStreamTheStreamStaysInUse) {
    TrackingAllocator allocator;
    ContentSet set;
    content_front_init(&set, allocator);
    testkit::TestStream stream(references().package({{"img/a.png", {5, 6}}}));
    ASSERT_STATUS(content_front_load_stream_lazy(&set, stream, 0), STATUS_OK);
    // The load has already used the stream, so the counters are cleared here; calls counted
    // afterwards belong to the read of the entry.
    stream.reset_counters();
    uint8_t *data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(package_read_index(set.package, 1, &data, &length), PKG_OK);
    EXPECT_EQ(Bytes(data, data + length), (Bytes{5, 6}));
    EXPECT_GT(stream.total_calls(), 0u) << "read through the caller's stream";
    allocator.get()->ops->free(allocator, data);
    content_front_reset(&set);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST(LazyParse, OutOfMemoryKeepsNothing) {
    ContentWriter w = references();
    // At 200 bytes this name takes the heap path of the lookup, and the package lacks it, so the
    // copy is kept. The sweep thereby covers failures in both the short and the long form of a
    // kept name.
    const uint32_t long_name = w.entry_resource(std::string(200, 'n'));
    w.add(ResourceRec::by_reference(RES_KIND_PNG, 5, long_name));
    const Bytes package = w.package({{"img/a.png", {1}}});
    testkit::oom_sweep([&](TrackingAllocator &a) {
        ContentSet set;
        content_front_init(&set, a);
        rt_status status = load_lazy(&set, package);
        // An injected failure must surface as STATUS_NO_MEMORY. A load that swallowed it and
        // reported success, or reported some other error, fails here.
        EXPECT_STATUS(status, a.failures_injected() != 0 ? STATUS_NO_MEMORY : STATUS_OK);
        // The package stays open exactly when the load succeeded, so no round may end with a
        // half-loaded set.
        EXPECT_EQ(set.package == nullptr, status != STATUS_OK);
        content_front_reset(&set);
    });
}
