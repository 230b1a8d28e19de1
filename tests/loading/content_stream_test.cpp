// The content-stream driver: header and framing, the reference rules,
// resources resolved on first use, the string-pair block, and a parse that
// is all or nothing (truncation, overflowing counts, failing allocations).

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <string>

#include "engine/containers.h"
#include "engine/element_node.h"
#include "engine/item_node.h"
#include "engine/resource_node.h"
#include "loading/content_helpers.h"
#include "loading/package_reader.h"
#include "support/oom_sweep.h"
#include "support/test_stream.h"

namespace {

using loading_test::Bytes;
using loading_test::package_of_stream;
using loading_test::parse;
using loading_test::parse_package;
using loading_test::ParseOptions;
using testkit::ContentWriter;
using testkit::GroupRec;
using testkit::Ref;
using testkit::ResourceRec;
using testkit::TrackingAllocator;

// Builds content streams in memory, parses them out of a package and checks the status, the node
// table and the memory use. The usual path fills a ContentWriter with records, packs the stream as
// entry SERIDATA.KRL, parses it and holds the result in a Parsed, whose end of scope releases the
// nodes. The TrackingAllocator must therefore be declared before the Parsed that uses it, as
// destruction runs in reverse order. Damaged input comes from a replaced header, raw records with
// a false length, or bytes cut off. Groups serve as the cheapest node wherever the kind does not
// matter.
Bytes header(const char *magic, uint16_t version, uint32_t resources, uint32_t records) {
    // Twelve bytes in all: two of magic, two of version and four for each count, low byte first,
    // so version 0x107 is stored as 07 01.
    Bytes b{static_cast<uint8_t>(magic[0]), static_cast<uint8_t>(magic[1]), static_cast<uint8_t>(version),
            static_cast<uint8_t>(version >> 8)};
    for (uint32_t v : {resources, records}) {
        for (int i = 0; i < 4; ++i) {
            // The cast keeps the low eight bits of the shifted value, so 0x00000102 is pushed as
            // 02 01 00 00.
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    return b;
}

// A stream of one empty group, at the given version.
ContentWriter one_group(uint16_t version) {
    ContentWriter w(version);
    // A default GroupRec has no children, so the stream parses with no references to resolve and
    // no resources.
    w.add(GroupRec{});
    return w;
}

// ---- header and framing ----

TEST(ContentStream, HeaderCases) {
    auto with_group = [](uint16_t version) { return one_group(version).build(); };
    Bytes group_body = one_group(0x107).build();
    // Drops the 12-byte header and keeps the bare group record, so that each case can put a header
    // of its own in front of the same valid body.
    group_body.erase(group_body.begin(), group_body.begin() + 12);
    auto after = [&](Bytes head) {
        head.insert(head.end(), group_body.begin(), group_body.end());
        return head;
    };
    // The second count, T, covers resources and records together: with R = 0 and T = 1 the stream
    // promises one record.
    const Bytes twelve = header("KQ", 0x107, 0, 1);
    struct Case {
        const char *what;
        Bytes stream;
        rt_status status;
    };
    // The cases with a group body vary only the header, so the status can be put down to it. T
    // must be greater than R, as T - R is the number of records: R = 1 with T = 1 leaves none, and
    // R = 2 with T = 1 would go below zero. In the last case the header says that a resource comes
    // first, while the bytes hold just one group's record.
    const Case cases[] = {
        {"11 bytes", Bytes(twelve.begin(), twelve.begin() + 11), STATUS_BAD_DATA},
        {"12 bytes, one record promised", header("KQ", 0x107, 0, 1), STATUS_BAD_DATA},
        {"magic KR", after(header("KR", 0x107, 0, 1)), STATUS_BAD_DATA},
        {"magic kq", after(header("kq", 0x107, 0, 1)), STATUS_BAD_DATA},
        {"version 0xFF", after(header("KQ", 0xFF, 0, 1)), STATUS_UNSUPPORTED},
        {"version 0x200", after(header("KQ", 0x200, 0, 1)), STATUS_UNSUPPORTED},
        {"version 0x100", with_group(0x100), STATUS_OK},
        {"version 0x1FF", with_group(0x1FF), STATUS_OK},
        {"T = R", after(header("KQ", 0x107, 1, 1)), STATUS_BAD_DATA},
        {"T < R", after(header("KQ", 0x107, 2, 1)), STATUS_BAD_DATA},
        {"T = 0", after(header("KQ", 0x107, 0, 0)), STATUS_BAD_DATA},
        {"more records than bytes", after(header("KQ", 0x107, 0, 2)), STATUS_BAD_DATA},
        {"resource table cut", after(header("KQ", 0x107, 1, 2)), STATUS_BAD_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh allocator for each case keeps one parse from affecting the next.
        TrackingAllocator a;
        auto p = parse_package(a, package_of_stream(c.stream));
        EXPECT_EQ(p.status, c.status);
        if (c.status == STATUS_OK) {
            EXPECT_EQ(p.count, 1u);
            EXPECT_NE(p.at<GroupNode>(0), nullptr);
        }
    }
}

TEST(ContentStream, HandsOutTheTableCountAndVersion) {
    TrackingAllocator a;
    ContentWriter w(0x105);
    // No record refers to this resource. It adds to T in the header but gets no slot in the table,
    // so the count below is 2 and not 3.
    w.entry_resource("unused");
    w.add(GroupRec{});
    w.add(GroupRec{});
    auto p = parse(a, w);
    ASSERT_EQ(p.status, STATUS_OK);
    EXPECT_EQ(p.count, 2u);
    EXPECT_EQ(p.version, 0x105);
    EXPECT_EQ(node_type(p.node(0)), NODE_GROUP);
    EXPECT_EQ(node_type(p.node(1)), NODE_GROUP);
    EXPECT_EQ(p.node(0)->refs, 1u) << "the table holds the one reference";
}

// Counts the entry cannot hold are refused before anything of their size
// is allocated.
TEST(ContentStream, HugeCountsAreRefusedBeforeAllocating) {
    // Each pair is R, then T. A 4-byte pointer for each of 0x40000000 slots would need 0x100000000
    // bytes, which wraps to 0 in 32 bits. The pair 0, 3 is the modest case: the body is 13 bytes
    // (1 of kind, 4 of length, 8 of group), below the 15 that three record starts of five bytes
    // need.
    const uint32_t cases[][2] = {
        {0, 0xFFFFFFFF}, {0xFFFFFFF0, 0xFFFFFFFF}, {0x40000000, 0x40000001}, {0, 0x40000000}, {0, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "R " << c[0] << " T " << c[1]);
        TrackingAllocator a;
        Bytes stream = one_group(0x107).build();
        Bytes head = header("KQ", 0x107, c[0], c[1]);
        // Overwrites the 12 header bytes in place, so the group record behind them stays intact
        // and only the counts are false.
        std::copy(head.begin(), head.end(), stream.begin());
        const Bytes package = package_of_stream(stream);
        a.reset_counters();
        auto p = parse_package(a, package);
        EXPECT_EQ(p.status, STATUS_BAD_DATA);
        // The limit applies to the largest single request, including those made to open the
        // package. A table sized from the false counts would exceed it by far in the first, second
        // and fourth pairs.
        EXPECT_LT(a.largest_request(), 8192u);
    }
}

TEST(ContentStream, MissingOrUnreadableEntries) {
    TrackingAllocator a;
    testkit::ZipWriter other;
    // The stream itself is valid and only the entry's name differs, so the failure comes from the
    // lookup.
    other.add("OTHER.KRL", one_group(0x107).build(), 0);
    EXPECT_EQ(parse_package(a, other.build().bytes).status, STATUS_BAD_DATA) << "no SERIDATA.KRL";

    testkit::ZipWriter bad_crc;
    // add returns the entry's record, which lets the test replace the checksum while the data
    // stays good.
    bad_crc.add("SERIDATA.KRL", one_group(0x107).build(), 0).crc = 0x12345678;
    const Bytes package = bad_crc.build().bytes;
    EXPECT_EQ(parse_package(a, package).status, STATUS_BAD_DATA);
    ParseOptions unverified;
    // The same package parses once checking is off, which shows that the checksum was the only
    // reason for the failure above.
    unverified.unverified = 1;
    EXPECT_EQ(parse_package(a, package, unverified).status, STATUS_OK);

    NodeHeader **objects = nullptr;
    uint32_t count = 0;
    uint16_t version = 0;
    EXPECT_EQ(content_load_buffer(a, nullptr, 0, LOAD_ALL_KINDS, 0, 0, 0, &objects, &count, &version), STATUS_NO_MEMORY)
        << "no package can be opened";
    // The package bytes are real here, so the missing allocator decides the status. The next call
    // likewise has a good allocator and no reader.
    EXPECT_EQ(content_load_buffer(nullptr, package.data(), 10, LOAD_ALL_KINDS, 0, 0, 0, &objects, &count, &version),
              STATUS_BAD_ARGUMENT);
    EXPECT_EQ(content_parse(a, nullptr, "SERIDATA.KRL", LOAD_ALL_KINDS, 0, 0, 0, &objects, &count, &version),
              STATUS_BAD_ARGUMENT);
    // None of the three failed calls has stored a table, so there is nothing to release.
    EXPECT_EQ(objects, nullptr);
}

// Five bytes are needed at every record start, also where a record of
// width 2 would need only three.
TEST(ContentStream, LastRecordNeedsFiveBytesAtItsStart) {
    // At version 0x102 a record starts with one byte of kind and two of length, so these bodies
    // leave 3, 4 and 5 bytes at the last record's start. Only the last of them reaches five.
    for (uint32_t body : {0u, 1u, 2u}) {
        SCOPED_TRACE(body);
        TrackingAllocator a;
        ContentWriter w(0x102);
        w.add(GroupRec{});
        // Kind 0 is skipped by the parser, so the body's content cannot cause the failure; only
        // the number of bytes can.
        w.add_raw(0, Bytes(body, 0));
        EXPECT_EQ(parse(a, w).status, body >= 2 ? STATUS_OK : STATUS_BAD_DATA);
    }
}

TEST(ContentStream, RecordLengthPastTheEnd) {
    TrackingAllocator a;
    ContentWriter w;
    // The third argument replaces the stored length: the record claims nine bytes of body while
    // eight follow.
    w.add_raw(2, Bytes(8, 0), 9);
    EXPECT_EQ(parse(a, w).status, STATUS_BAD_DATA);
}

// The same records at versions 0x102 and 0x103: lengths and references
// two bytes wide, then four.
TEST(ContentStream, IndexWidthFollowsTheVersion) {
    for (uint16_t version : {uint16_t{0x102}, uint16_t{0x103}}) {
        SCOPED_TRACE(version);
        TrackingAllocator a;
        ContentWriter w(version);
        // This resource takes four bytes at both versions, so the width that changes belongs to
        // the records alone.
        w.inline_resource(5, Bytes{1});
        const Ref leaf = w.add(GroupRec{7, {}, {}});
        GroupRec parent;
        parent.key = 8;
        // Naming the same child twice checks that a group takes a reference for each mention and
        // not for each distinct node.
        parent.children = {leaf, leaf};
        w.add(parent);
        const Bytes stream = w.build();
        // Header, the resource (4 bytes), then kind, length and body.
        const size_t width = version >= 0x103 ? 4 : 2;
        // At 0x102 this is 12 + 4 + 11 + 15 = 42 bytes, at 0x103 it is 12 + 4 + 13 + 21 = 50.
        EXPECT_EQ(stream.size(), 12 + 4 + (1 + width + 8) + (1 + width + 8 + 2 * width));
        auto p = parse(a, w);
        ASSERT_EQ(p.status, STATUS_OK);
        GroupNode *g = p.at<GroupNode>(1);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(group_node_key(g), 8u);
        EXPECT_EQ(group_node_child(g, 0), p.node(0));
        EXPECT_EQ(group_node_child(g, 1), p.node(0));
        // One reference belongs to the table and two to the parent, one for each time it names the
        // leaf.
        EXPECT_EQ(p.node(0)->refs, 3u);
    }
}

// ---- references and skipped records ----

TEST(ContentStream, ReferenceRules) {
    struct Case {
        const char *what;
        uint32_t skipped_kind;  // kind of the record in slot 1
        Ref ref;                // named by the group in slot 2
        rt_status status;
    };
    // One resource, so object slot s is number s + 2.
    const Case cases[] = {
        {"an earlier node", 2, Ref::object(1), STATUS_OK},
        {"the first object", 2, Ref::object(0), STATUS_OK},
        {"itself", 2, Ref::object(2), STATUS_BAD_DATA},
        {"a later record", 2, Ref::object(3), STATUS_BAD_DATA},
        {"the resource", 2, Ref::number(1), STATUS_BAD_DATA},
        {"number 0", 2, Ref::number(0), STATUS_BAD_DATA},
        {"a record of kind 0", 0, Ref::object(1), STATUS_BAD_DATA},
        {"a record of kind 11", 11, Ref::object(1), STATUS_BAD_DATA},
        {"a record of kind 200", 200, Ref::object(1), STATUS_BAD_DATA},
        {"past every record", 2, Ref::number(0xFFFF), STATUS_BAD_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator a;
        ContentWriter w;
        // The resource takes number 1, so objects start at number 2 and a mix-up of slots and
        // numbers would show.
        w.entry_resource("x");
        w.add(GroupRec{});
        // The record in slot 1 is either a real group or a raw record of a kind the parser skips.
        // In the second case the slot exists but holds no node, so a reference to it must fail.
        if (c.skipped_kind == 2) {
            w.add(GroupRec{});
        } else {
            w.add_raw(static_cast<uint8_t>(c.skipped_kind), Bytes(8, 0));
        }
        GroupRec g;
        g.children = {c.ref};
        w.add(g);
        // Without this record the case that names slot 3 would fail for being out of range and not
        // for pointing forward.
        w.add(GroupRec{});  // slot 3
        auto p = parse(a, w);
        EXPECT_EQ(p.status, c.status);
    }
}

TEST(ContentStream, UnknownKindsAndUnselectedKindsLeaveTheirSlotEmpty) {
    TrackingAllocator a;
    ContentWriter w;
    // A skipped record still uses up its slot. If it did not, the numbers of later objects would
    // shift and references would reach the wrong node.
    w.add_raw(0, Bytes{1, 2, 3});
    w.add(ResourceRec::inline_bytes(0x2100, 1, Bytes{'h', 'i'}));
    w.add_raw(11, Bytes(30, 0xFF));
    w.add(GroupRec{});
    w.add_raw(200, Bytes{});
    {
        auto p = parse(a, w);
        ASSERT_EQ(p.status, STATUS_OK);
        ASSERT_EQ(p.count, 5u);
        // The value 0 stands for a slot with no node; the three skipped kinds are placed first, in
        // the middle and last.
        const int types[] = {0, NODE_RESOURCE, 0, NODE_GROUP, 0};
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(node_type(p.node(i)), types[i]) << "slot " << i;
        }
    }
    ParseOptions data_only;
    // With this mask the group in slot 3 is passed over like an unknown kind, while the count
    // stays at 5 and the resource keeps slot 1.
    data_only.kind_mask = LOAD_DATA_KINDS;
    auto p = parse(a, w, {}, data_only);
    ASSERT_EQ(p.status, STATUS_OK);
    EXPECT_EQ(p.count, 5u);
    EXPECT_EQ(node_type(p.node(1)), NODE_RESOURCE);
    EXPECT_EQ(p.node(3), nullptr);
}

TEST(ContentStream, AReferenceToAnUnselectedRecordFails) {
    TrackingAllocator a;
    ContentWriter w;
    const Ref table = w.add(testkit::TableRec{});
    GroupRec g;
    g.children = {table};
    w.add(g);
    ParseOptions groups_only;
    // This mask selects the group and leaves out the table, so the slot that the group names is
    // empty when the group is read.
    groups_only.kind_mask = 0x2;
    EXPECT_EQ(parse(a, w, {}, groups_only).status, STATUS_BAD_DATA);
    // The same stream parses with the full mask, so the failure above comes from the selection and
    // not from the data.
    EXPECT_EQ(parse(a, w).status, STATUS_OK);
}

// ---- resources ----

TEST(ContentStream, AResourceEntryIsReadOnceAndCopiedForLaterUsers) {
    TrackingAllocator a;
    ContentWriter w;
    const uint32_t r = w.entry_resource("img/shared.bin");
    // Three nodes share one resource number. The first use has to read the entry, and the later
    // ones must manage without the package.
    w.add(ResourceRec::by_reference(0x10A0, 1, r));
    w.add(ResourceRec::by_reference(0x10B0, 2, r));
    w.add(ResourceRec::by_reference(0x10B0, 3, r));
    const Bytes data{9, 8, 7, 6, 5, 4, 3, 2, 1};
    const testkit::ZipArchive archive = w.archive({{"img/shared.bin", data}});

    testkit::TestStream stream(archive.bytes);
    PackageReader *reader = package_open_stream(a, stream);
    ASSERT_NE(reader, nullptr);
    // Opening the package reads from the stream too, so the counters restart here and record only
    // what the parse reads.
    stream.reset_counters();
    loading_test::Parsed p(a);
    p.status = content_parse(a, reader, "SERIDATA.KRL", LOAD_ALL_KINDS, 0, 0, 0, &p.objects, &p.count, &p.version);
    ASSERT_EQ(p.status, STATUS_OK);
    const std::vector<uint32_t> &at = stream.read_positions();
    // The archive puts SERIDATA.KRL first, so local[1] is where the shared entry's header begins.
    // A second read of the entry would show as a second read at that position.
    EXPECT_EQ(std::count(at.begin(), at.end(), archive.layout.local[1]), 1) << "one read of the shared entry's header";
    // The reader is closed before the nodes are examined, so their bytes must not depend on it.
    package_close(reader);

    ResourceNode *nodes[3] = {p.at<ResourceNode>(0), p.at<ResourceNode>(1), p.at<ResourceNode>(2)};
    for (ResourceNode *n : nodes) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(Bytes(n->raw_bytes, n->raw_bytes + n->raw_size), data);
        EXPECT_NE(n->header.flags & RES_FLAG_OWNED, 0);
    }
    // Each node is marked as owner of its bytes, so two nodes with the same address would free one
    // block twice.
    EXPECT_NE(nodes[0]->raw_bytes, nodes[1]->raw_bytes);
    EXPECT_NE(nodes[1]->raw_bytes, nodes[2]->raw_bytes);
}

TEST(ContentStream, ResourceResolutionCases) {
    // The two lengths lie on either side of the limit: with its ending NUL a name of 4095
    // characters fills 4096 bytes.
    const std::string long_name(4095, 'n');
    const std::string too_long(4096, 'n');
    struct Case {
        const char *what;
        uint8_t resource_kind;
        std::string name;
        bool entry_present;
        rt_status status;
    };
    // Where a present entry is still refused, the entry is there on purpose: the resource's kind
    // or the name's length must be the reason, not a failed lookup.
    const Case cases[] = {
        {"a present entry", 0, "a.bin", true, STATUS_OK},
        {"a missing entry", 0, "a.bin", false, STATUS_BAD_DATA},
        {"an inline resource", 3, "a.bin", true, STATUS_BAD_DATA},
        {"a name of 4095 bytes", 0, long_name, true, STATUS_OK},
        {"a name of 4096 bytes", 0, too_long, true, STATUS_BAD_DATA},
        {"a name that leaves a folder", 0, "../a.bin", false, STATUS_BAD_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator a;
        ContentWriter w;
        // A resource of kind 0 holds the name of a package entry as its bytes. Writing it through
        // inline_resource lets one line produce both that form and a kind that names no entry.
        const uint32_t r = w.inline_resource(c.resource_kind, Bytes(c.name.begin(), c.name.end()));
        w.add(ResourceRec::by_reference(0x1004, 1, r));
        std::vector<std::pair<std::string, Bytes>> entries;
        if (c.entry_present) {
            entries.push_back({c.name, Bytes{'B', 'M'}});
        }
        auto p = parse(a, w, entries);
        EXPECT_EQ(p.status, c.status);
        if (c.status == STATUS_OK) {
            // The size is that of the entry's two bytes, not of the name stored in the stream.
            EXPECT_EQ(resource_node_raw_size(p.at<ResourceNode>(0)), 2u);
        }
    }
}

TEST(ContentStream, AnEmptyResourceEntryGivesNoBytes) {
    TrackingAllocator a;
    ContentWriter w;
    // An entry that exists with no data is a success with size 0, unlike an entry that is missing,
    // which is bad data.
    const uint32_t r = w.entry_resource("empty.dat");
    w.add(ResourceRec::by_reference(0x1004, 1, r));
    auto p = parse(a, w, {{"empty.dat", Bytes{}}});
    ASSERT_EQ(p.status, STATUS_OK);
    EXPECT_EQ(resource_node_raw_size(p.at<ResourceNode>(0)), 0u);
}

// A package read through another allocator than the parse's: what the
// package hands out goes back to it, and nodes keep only blocks of their
// own allocator.
TEST(ContentStream, APackageWithItsOwnAllocator) {
    TrackingAllocator package_allocator;
    TrackingAllocator parse_allocator;
    // A stream with a node of each kind sends the package's blocks through the different ways in
    // which nodes take over data.
    loading_test::EveryKind k = loading_test::every_kind();
    const Bytes package = k.writer.package(k.entries);
    PackageReader *reader =
        package_open_buffer(package_allocator, package.data(), static_cast<uint32_t>(package.size()));
    ASSERT_NE(reader, nullptr);
    {
        // The inner scope ends before the reader is closed, so the nodes are released while the
        // package is still open. Their blocks must go back to the parse's allocator even so.
        loading_test::Parsed p(parse_allocator);
        p.status = content_parse(parse_allocator, reader, "SERIDATA.KRL", LOAD_ALL_KINDS, 0, 0, 0, &p.objects, &p.count,
                                 &p.version);
        ASSERT_EQ(p.status, STATUS_OK);
        // Slot 1 is the node whose bytes come from the extra package entry, so its data has
        // crossed from one allocator to the other.
        EXPECT_EQ(resource_node_raw_size(p.at<ResourceNode>(1)), k.entries[0].second.size());
    }
    package_close(reader);
    // A block freed through the wrong allocator would be recorded as misuse by the one that never
    // handed it out.
    EXPECT_TRUE(package_allocator.misuse().empty());
    EXPECT_TRUE(parse_allocator.misuse().empty());
    EXPECT_EQ(parse_allocator.live_blocks(), 0u);
}

// Runs work on a thread with a stack of the given size.
template <class Work>
void on_small_stack(size_t stack, Work work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create takes. The work itself travels as the void pointer.
    auto run = [](void *w) -> void * {
        (*static_cast<Work *>(w))();
        return nullptr;
    };
    // A failed ASSERT returns from this helper only, not from the test. The caller notices because
    // its status keeps the preset value.
    ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
    // The thread uses work through a pointer to this function's parameter, so the join must come
    // before the return.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A chain of groups, each holding the one before: releasing the table
// destroys one link at a time, never the whole chain beneath one release,
// so a small stack is enough (a release from the first slot on would
// recurse through every link).
TEST(ContentStream, ALongChainIsReleasedWithoutDeepRecursion) {
    for (bool fail_at_the_end : {false, true}) {
        SCOPED_TRACE(fail_at_the_end);
        TrackingAllocator a;
        ContentWriter w;
        Ref last = w.add(GroupRec{});
        // With the first group this makes 20001 nodes. A stack of 512 KiB leaves about 26 bytes
        // for each, too little for one nested call per link.
        for (int i = 0; i < 20000; ++i) {
            GroupRec g;
            g.children = {last};
            last = w.add(g);
        }
        if (fail_at_the_end) {
            // A group's body needs more than one byte, so the parse fails after the whole chain
            // exists and has to release it on its own error path.
            w.add_raw(2, Bytes{1});
        }
        const Bytes package = w.package();
        // A value that the parse does not return, so a thread that never ran cannot pass for
        // either expected result.
        rt_status status = 0xFFFF;
        // Only the load and the release run on the small stack; the stream is built before, on the
        // test's own thread.
        on_small_stack(512 * 1024, [&] {
            NodeHeader **objects = nullptr;
            uint32_t count = 0;
            uint16_t version = 0;
            status = content_load_buffer(a, package.data(), static_cast<uint32_t>(package.size()), LOAD_ALL_KINDS, 0, 0,
                                         0, &objects, &count, &version);
            content_table_release(a, objects, count);
        });
        EXPECT_EQ(status, fail_at_the_end ? STATUS_BAD_DATA : STATUS_OK);
    }
}

// ---- the string-pair block ----

// The parsed block, byte for byte: addresses in the 32-bit build, offsets
// from the block's start in wider ones.
TEST(ContentStream, StringPairBlockLayout) {
    TrackingAllocator a;
    ContentWriter w;
    testkit::StringPairs t = loading_test::small_pairs(0xA1B2C3D4);
    // The pairs include an empty key, which still takes one byte for its NUL and needs a place of
    // its own.
    t.pairs = {{"ab", "xyz"}, {"", "q"}};
    w.add(ResourceRec::string_pairs(5, t));
    auto p = parse(a, w);
    ASSERT_EQ(p.status, STATUS_OK);
    ResourceNode *n = p.at<ResourceNode>(0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->header.kind, RES_KIND_STRING_PAIRS);
    const uint8_t *block = n->raw_bytes;
    // The head is 34 bytes, two pairs take 8 bytes each, and the strings with their NULs take 3,
    // 4, 1 and 2, so the block has 60 bytes.
    ASSERT_EQ(n->raw_size, 34u + 16 + (3 + 4 + 1 + 2));

    auto locate = [&](uint32_t offset) {
        return RT_LAYOUT_CHECKED ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block + offset)) : offset;
    };
    // The first 30 bytes of the head. The value 0xA1B2C3D4 lies at offset 12 with its low byte
    // first, and the last two bytes are the pair count, 2.
    Bytes expected = {0,    0,    0,    0,    0x33, 0x33, 0x44, 0x44, 0,    0,    0,    0,    0xD4, 0xC3, 0xB2,
                      0xA1, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 2,    0};
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    // Bytes 30 to 33 locate the pair table, which follows the head directly at offset 34.
    word(locate(34));
    const uint32_t strings = 34 + 16;
    // Key and value alternate, pair by pair. The strings start at 50, so the four places are 50,
    // 53, 57 and 58, and the last string ends at 60.
    for (uint32_t at : {strings, strings + 3, strings + 7, strings + 8}) {
        word(locate(at));
    }
    for (const char *s : {"ab", "xyz", "", "q"}) {
        // The added 1 copies the NUL too, so the empty string contributes one byte.
        expected.insert(expected.end(), s, s + std::string(s).size() + 1);
    }
    EXPECT_EQ(Bytes(block, block + n->raw_size), expected);

    const char *key = nullptr, *value = nullptr;
    uint32_t key_length = 0, value_length = 0;
    ASSERT_EQ(string_pairs_count(block, n->raw_size, 0), 2u);
    ASSERT_EQ(string_pairs_entry(block, n->raw_size, 0, 0, &key, &key_length, &value, &value_length), STATUS_OK);
    EXPECT_EQ(std::string(key, key_length), "ab");
    EXPECT_EQ(std::string(value, value_length), "xyz");
    ASSERT_EQ(string_pairs_entry(block, n->raw_size, 0, 1, &key, &key_length, &value, &value_length), STATUS_OK);
    EXPECT_EQ(std::string(key, key_length), "");
    EXPECT_EQ(std::string(value, value_length), "q");
    // Valid indexes are 0 and 1, so an index equal to the count is already out of range.
    EXPECT_EQ(string_pairs_entry(block, n->raw_size, 0, 2, &key, &key_length, &value, &value_length), STATUS_INDEX);
}

// The accessor never reads outside the bytes it is given, whatever the
// locating fields say.
TEST(ContentStream, StringPairAccessorRefusesWhatLiesOutside) {
    TrackingAllocator a;
    ContentWriter w;
    w.add(ResourceRec::string_pairs(5, loading_test::small_pairs(1)));
    auto p = parse(a, w);
    ASSERT_EQ(p.status, STATUS_OK);
    const ResourceNode *n = p.at<ResourceNode>(0);
    const Bytes good(n->raw_bytes, n->raw_bytes + n->raw_size);
    const char *key = nullptr, *value = nullptr;
    uint32_t kl = 0, vl = 0;
    // Fields hold places relative to where the block began, whatever the
    // build stores: this is the value that places offset o.
    auto load32 = [](const uint8_t *p) {
        // The top byte is widened before its shift, since shifting a value of 0x80 or more by 24
        // would not fit a signed int.
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    };
    // The field at 30 places offset 34, so taking 34 away gives the stored value for offset 0:
    // zero where the build stores offsets, the original block's address where it stores addresses.
    const uint32_t start = load32(&good[30]) - 34;
    struct Case {
        const char *what;
        size_t field;  // 4-byte field changed, or 0
        uint32_t offset;
        size_t cut;
        uint32_t index;
        rt_status status;
    };
    const uint32_t size = static_cast<uint32_t>(good.size());
    // Fields 34 and 38 locate the first pair's key and value. The offset 0xFFFFFFFC acts as -4,
    // because the 32-bit sum wraps to four bytes before the start. A key placed on the final NUL
    // is an empty string that still ends inside the block, so it is accepted.
    const Case cases[] = {
        {"as parsed", 0, 0, size, 0, STATUS_OK},
        {"the last NUL cut", 0, 0, size - 1, 0, STATUS_BAD_DATA},
        {"the pair table cut", 0, 0, 40, 0, STATUS_BAD_DATA},
        {"the head cut", 0, 0, 33, 0, STATUS_BAD_DATA},
        {"a key located past the end", 34, size, size, 0, STATUS_BAD_DATA},
        {"a value located before the block", 38, 0xFFFFFFFC, size, 0, STATUS_BAD_DATA},
        {"a key located on the last NUL", 34, size - 1, size, 0, STATUS_OK},
        {"an index beyond the count", 0, 0, size, 1, STATUS_INDEX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of exactly its size, so that ASan sees any read past it.
        std::vector<uint8_t> exact(good.begin(), good.begin() + c.cut);
        exact.shrink_to_fit();
        // Field 0 means that nothing is changed, which works because no case needs to alter the
        // block's first bytes.
        if (c.field != 0) {
            const uint32_t v = start + c.offset;
            for (int i = 0; i < 4; ++i) {
                exact[c.field + i] = static_cast<uint8_t>(v >> (8 * i));
            }
        }
        EXPECT_EQ(
            string_pairs_entry(exact.data(), static_cast<uint32_t>(exact.size()), 0, c.index, &key, &kl, &value, &vl),
            c.status);
    }
    // A count that promises more entries than the bytes hold.
    std::vector<uint8_t> counted(good);
    // The count now reads 9, so index 8 passes the check against it. Its pair would start at 34 +
    // 8 * 8 = 98, beyond the block's 46 bytes, so the answer is bad data and not a wrong index.
    counted[28] = 9;
    EXPECT_EQ(string_pairs_entry(counted.data(), size, 0, 8, &key, &kl, &value, &vl), STATUS_BAD_DATA);
}

TEST(ContentStream, AStringPairTableIsBoundedByTheEntryNotTheRecord) {
    // The record's length covers the table's head only; its pair lies in
    // the bytes after the last record, and the table still reads it.
    TrackingAllocator a;
    ContentWriter w;
    w.add(GroupRec{});
    testkit::StringPairs t = loading_test::small_pairs(1);
    // The fields before the table take 2 + 4 + 1 + 4 = 11 bytes and the table's head 20, while the
    // writer goes on to write the pair as well. This must stay the last record, since a following
    // one would be looked for right after byte 31 of the body.
    w.add_raw(
        1, [&](testkit::BodyWriter &b) { b.u16(RES_KIND_STRING_PAIRS).u32(9).u8(0).u32(20).string_pairs(t); }, 11 + 20);
    auto p = parse(a, w);
    ASSERT_EQ(p.status, STATUS_OK);
    const ResourceNode *n = p.at<ResourceNode>(1);
    const char *key = nullptr, *value = nullptr;
    uint32_t kl = 0, vl = 0;
    ASSERT_EQ(string_pairs_entry(n->raw_bytes, n->raw_size, 0, 0, &key, &kl, &value, &vl), STATUS_OK);
    EXPECT_EQ(std::string(key, kl) + std::string(value, vl), "kv");
}

// ---- all or nothing ----

TEST(ContentStream, AFailureInTheLastRecordReleasesEverything) {
    TrackingAllocator a;
    loading_test::EveryKind k = loading_test::every_kind();
    // Three bytes are too few for a group, so the parse fails only after a node of each kind has
    // been built.
    k.writer.add_raw(2, Bytes{1, 2, 3});
    const size_t before = a.live_blocks();
    auto p = parse(a, k.writer, k.entries);
    EXPECT_EQ(p.status, STATUS_BAD_DATA);
    // A failed parse hands out no partial table: the count is 0 although many records were read.
    EXPECT_EQ(p.count, 0u);
    EXPECT_EQ(a.live_blocks(), before);
}

TEST(ContentStream, EveryKindParsesAndReleasesCleanly) {
    TrackingAllocator a;
    loading_test::EveryKind k = loading_test::every_kind();
    {
        // The inner scope releases the nodes before the allocator is asked for live blocks.
        auto p = parse(a, k.writer, k.entries);
        ASSERT_EQ(p.status, STATUS_OK);
        ASSERT_EQ(p.count, 12u);
        // Types 1 to 10 each occur; type 1 comes three times.
        const int types[] = {1, 1, 1, 4, 5, 6, 7, 8, 9, 2, 3, 10};
        for (uint32_t i = 0; i < p.count; ++i) {
            EXPECT_EQ(node_type(p.node(i)), types[i]) << "slot " << i;
        }
    }
    EXPECT_EQ(a.live_blocks(), 0u);
}

// Every prefix of a stream holding every kind, the record lengths left as
// they are, fails cleanly.
TEST(ContentStream, TruncationAtEveryByte) {
    loading_test::EveryKind k = loading_test::every_kind();
    const Bytes stream = k.writer.build();
    for (size_t n = 0; n < stream.size(); ++n) {
        SCOPED_TRACE(testing::Message() << n << " bytes of " << stream.size());
        TrackingAllocator a;
        testkit::ZipWriter zip;
        // The entry is stored again for each length, so the package itself is well formed and the
        // stream inside it is what ends early.
        zip.add("SERIDATA.KRL", Bytes(stream.begin(), stream.begin() + n), 0);
        // The entry that a resource names is present each time, so its absence cannot be what
        // makes a prefix fail.
        zip.add(k.entries[0].first, k.entries[0].second, 0);
        auto p = parse_package(a, zip.build().bytes);
        EXPECT_EQ(p.status, STATUS_BAD_DATA);
    }
}

TEST(ContentStream, OutOfMemoryAtEveryAllocation) {
    loading_test::EveryKind k = loading_test::every_kind();
    // Method 0 is stored and method 8 is deflate. The second adds the allocations made while
    // inflating, so their failures are covered too.
    for (uint16_t method : {uint16_t{0}, uint16_t{8}}) {
        SCOPED_TRACE(method);
        const Bytes package = k.writer.package(k.entries, method);
        const uint64_t runs = testkit::oom_sweep([&](TrackingAllocator &a) {
            auto p = parse_package(a, package);
            // The sweep also includes a run in which no allocation fails; that one must succeed,
            // and the others must report the lack of memory and not bad data.
            EXPECT_EQ(p.status, a.failures_injected() ? STATUS_NO_MEMORY : STATUS_OK);
        });
        // A lower bound on the runs shows that the sweep reached deep into the parse and did not
        // stop after the first few allocations.
        EXPECT_GT(runs, 30u);
    }
}

}  // namespace
