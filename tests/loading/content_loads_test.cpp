// Stand-alone loads, the grouping of a load's tables and one-entry reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime.h"
#include "support/content_writer.h"
#include "support/oom_sweep.h"
#include "support/status_names.h"
#include "support/test_stream.h"
#include "support/tracking_allocator.h"
#include "support/zip_writer.h"

using testkit::Bytes;
using testkit::ContentWriter;
using testkit::ResourceRec;
using testkit::TrackingAllocator;

namespace {

// The load calls take 32-bit lengths, so the narrowing from size_t is made explicit here once.
uint32_t size_of(const Bytes &b) {
    return static_cast<uint32_t>(b.size());
}

// A table of one group and a table of two, with a root between them and an
// element last.
ContentWriter tables_and_root() {
    ContentWriter w;
    // Slots in order: 0 group, 1 table, 2 root, 3 table, 4 element. The element at the end makes
    // sure that the last node is not one of the tables.
    const testkit::Ref group = w.add(testkit::GroupRec{});
    w.add(testkit::TableRec{0, {group}, {}});
    w.add(testkit::RootRec{});
    // The same group is listed twice, which is enough to give this table two children without a
    // second group record.
    w.add(testkit::TableRec{0, {group, group}, {}});
    w.add(testkit::ElementRec{});
    return w;
}

// The child count tells the two tables of tables_and_root apart: 1 for the one in slot 1, 2 for
// the one in slot 3.
uint32_t groups_in(NodeHeader *table) {
    return table_node_child_count(static_cast<TableNode *>(node_as(table, NODE_TABLE)));
}

// Data objects of several kinds and ids, then an item whose part carries
// the string-pair table id, then a root (which the item mask skips).
ContentWriter data_and_item(uint32_t table_id, bool root_last) {
    // Slots 0 to 2 hold the data objects with ids 7, 8 and 9, slot 3 the state, slot 4 the item
    // and slot 5 the optional root. That makes five or six records.
    ContentWriter w;
    w.add(ResourceRec::inline_bytes(0xC001, 7, {1}));
    w.add(ResourceRec::inline_bytes(RES_KIND_TEXT_LINE, 8, {2}));
    w.add(ResourceRec::inline_bytes(0xC001, 9, {3}));
    testkit::StateRec state;
    // The item's part refers to this state, so it has to be added first.
    const testkit::Ref part = w.add(state);
    testkit::ItemRec item;
    testkit::ItemPart p;
    p.node = part;
    // Kind 2 is the part spec that carries string pairs, as in every_kind.
    p.spec.kind = 2;
    p.spec.pairs.table_id = table_id;
    p.spec.pairs.pairs = {{"k", "v"}};
    item.parts = {p};
    w.add(item);
    // With the root added, the last slot is no longer the item's.
    if (root_last) {
        w.add(testkit::RootRec{});
    }
    return w;
}

// Collects ids in slot order and passes over empty slots, which a filtered load leaves where a
// record was not wanted. A table of six slots with only id 8 loaded gives {8}.
std::vector<uint32_t> ids_of(NodeHeader **table, uint32_t count) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i] != nullptr) {
            ids.push_back(table[i]->id);
        }
    }
    return ids;
}

}  // namespace

// Walks the grouping from the outside in: a new table holds one group with key 0, and that group
// holds the load's two tables in reverse slot order.
TEST(ContentLoadAll, HandsOutTheLastNodeAndGroupsTheTablesLastFirst) {
    TrackingAllocator allocator;
    const Bytes package = tables_and_root().package();
    NodeHeader *last = nullptr;
    TableNode *tables = nullptr;
    ASSERT_STATUS(content_load_all(allocator, package.data(), size_of(package), &last, &tables), STATUS_OK);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, NODE_ELEMENT);
    EXPECT_EQ(last->refs, 1u) << "the caller's";
    ASSERT_NE(tables, nullptr);
    // The grouping comes back without a reference, while last comes back with one, so a caller
    // that keeps both has to treat them differently.
    EXPECT_EQ(tables->header.refs, 0u) << "the caller's first addref owns it";
    ASSERT_EQ(table_node_child_count(tables), 1u);
    auto *group = static_cast<GroupNode *>(node_as(table_node_child(tables, 0), NODE_GROUP));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group_node_key(group), 0u);
    ASSERT_EQ(group_node_child_count(group), 2u);
    // Two children mark the table from slot 3, so it stands before the one from slot 1.
    EXPECT_EQ(groups_in(group_node_child(group, 0)), 2u) << "the load's last table first";
    EXPECT_EQ(groups_in(group_node_child(group, 1)), 1u);
    // The load's own references from its object table are gone by now, otherwise the count would
    // be higher.
    EXPECT_EQ(group_node_child(group, 0)->refs, 1u) << "held by the group alone";
    node_release(last);
    // One release is enough although the count is still zero. It takes down the outer table, its
    // group and both loaded tables, as the block count below confirms.
    node_release(RT_NODE(tables));
    EXPECT_EQ(allocator.live_blocks(), 0u);

    // Without tables in the load, or without asking, no grouping.
    ContentWriter none;
    none.add(testkit::RootRec{});
    const Bytes plain = none.package();
    // A non-null value that is no table, so the null check below can only pass if the call wrote
    // the output itself.
    tables = reinterpret_cast<TableNode *>(&tables);
    ASSERT_STATUS(content_load_all(allocator, plain.data(), size_of(plain), &last, &tables), STATUS_OK);
    EXPECT_EQ(tables, nullptr);
    node_release(last);
    // A null tables argument is allowed and means that no grouping is made. The load's own tables
    // must then go with the rest of its objects.
    ASSERT_STATUS(content_load_all(allocator, package.data(), size_of(package), &last, nullptr), STATUS_OK);
    node_release(last);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

// The same load from a reader the caller opened, repeated with allocations made to fail at
// different points.
TEST(ContentLoadAll, FromAnOpenPackageAndUnderFailingAllocations) {
    const Bytes package = tables_and_root().package();
    testkit::oom_sweep([&](TrackingAllocator &a) {
        // Opening the reader allocates from the same allocator, so the injected failure may strike
        // here, before there is anything to release.
        PackageReader *reader = package_open_buffer(a, package.data(), size_of(package));
        if (reader == nullptr) {
            return;
        }
        NodeHeader *last = nullptr;
        TableNode *tables = nullptr;
        rt_status status = content_load_all_from_package(a, reader, CONTENT_STREAM_ENTRY, &last, &tables);
        // Closed before the status is looked at, so the early return below cannot leak the reader.
        // The nodes released further down therefore have to live on without the package.
        package_close(reader);
        if (a.failures_injected() != 0) {
            // A failure anywhere in the load must leave both outputs null, including one that
            // strikes in the grouping after the objects were read.
            EXPECT_STATUS(status, STATUS_NO_MEMORY);
            EXPECT_EQ(last, nullptr);
            EXPECT_EQ(tables, nullptr);
            return;
        }
        ASSERT_STATUS(status, STATUS_OK);
        node_release(last);
        node_release(RT_NODE(tables));
    });
}

TEST(ContentLoadData, OnlyDataObjectsFilteredByKindOrId) {
    TrackingAllocator allocator;
    const Bytes package = data_and_item(0, true).package();
    // Ids 7 and 9 have kind 0xC001 and id 8 has the text line kind, so each filter picks a
    // different part of the same three objects.
    const struct {
        const char *what;
        std::vector<uint32_t> ids;
    } cases[] = {{"all", {7, 8, 9}}, {"kind 0xC001", {7, 9}}, {"id 8", {8}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        NodeHeader **table = nullptr;
        uint32_t count = 0;
        const std::string what = c.what;
        // The label picks the entry point: no filter, an id filter of 8, or a kind filter of
        // 0xC001.
        rt_status status =
            what == "all" ? content_load_data(allocator, package.data(), size_of(package), &table, &count)
            : what == "id 8"
                ? content_load_data_id(allocator, package.data(), size_of(package), 8, &table, &count)
                : content_load_data_format(allocator, package.data(), size_of(package), 0xC001, &table, &count);
        ASSERT_STATUS(status, STATUS_OK);
        // Filtering does not shrink the table. The three data objects, the state, the item and the
        // root each keep a slot, and the unwanted ones are empty.
        EXPECT_EQ(count, 6u) << "one slot per object record";
        EXPECT_EQ(ids_of(table, count), c.ids);
        // Each case gets its own table, released before the next call overwrites the pointer.
        content_table_release(allocator, table, count);
    }
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

// The item comes back only when it sits in the last slot and its string table id fits the filter.
// Finding none is not an error: the status stays STATUS_OK and the output is null.
TEST(ContentLoadItem, TheTrailingItemOfTheStringTable) {
    TrackingAllocator allocator;
    // A filter of 0 accepts any table id. A filter of 6 against an item with table id 5 gives no
    // item.
    const struct {
        const char *what;
        Bytes package;
        uint32_t table_id;
        rt_status status;
        bool item;
    } cases[] = {
        {"matching table id", data_and_item(5, false).package(), 5, STATUS_OK, true},
        {"no filter", data_and_item(5, false).package(), 0, STATUS_OK, true},
        {"another table id", data_and_item(5, false).package(), 6, STATUS_OK, false},
        {"a root last, outside the mask", data_and_item(5, true).package(), 5, STATUS_OK, false},
        {"a failed parse", testkit::bytes_of("PK broken"), 5, STATUS_BAD_DATA, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null pointer to something else, so each case without an item, the failed
        // parse included, proves that the call cleared the output.
        ItemNode *item = reinterpret_cast<ItemNode *>(&allocator);
        EXPECT_STATUS(content_load_item(allocator, c.package.data(), size_of(c.package), c.table_id, &item), c.status);
        EXPECT_EQ(item != nullptr, c.item);
        if (item != nullptr) {
            EXPECT_EQ(item->header.type, NODE_ITEM);
            EXPECT_EQ(item->header.refs, 1u);
            node_release(RT_NODE(item));
        }
        // Checked inside the loop, so a leak is reported under the case that caused it. The
        // objects that were parsed but not handed out count here as well.
        EXPECT_EQ(allocator.live_blocks(), 0u);
    }
}

// Each null argument is tried on its own with the others valid, so a rejection can only come from
// that one.
TEST(ContentLoadArguments, NullsComeFirstAndFetchedSourcesAreUnsupported) {
    TrackingAllocator allocator;
    const Bytes p = data_and_item(0, true).package();
    NodeHeader *last = nullptr;
    NodeHeader **table = nullptr;
    uint32_t count = 0;
    ItemNode *item = nullptr;
    EXPECT_STATUS(content_load_all(nullptr, p.data(), size_of(p), &last, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_load_all(allocator, nullptr, size_of(p), &last, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_load_all(allocator, p.data(), size_of(p), nullptr, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_load_all_from_package(allocator, nullptr, "x", &last, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_load_data(allocator, p.data(), size_of(p), nullptr, &count), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_load_data_id(allocator, p.data(), size_of(p), 1, &table, nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_load_item(allocator, p.data(), size_of(p), 0, nullptr), STATUS_BAD_ARGUMENT);

    // Any non-zero source will do here, because the calls refuse it without fetching anything.
    const rt_word source = 1;
    EXPECT_STATUS(content_load_all_fetched(allocator, source, 0, &last, nullptr), STATUS_UNSUPPORTED);
    EXPECT_STATUS(content_load_data_fetched(allocator, source, 0, &table, &count), STATUS_UNSUPPORTED);
    EXPECT_STATUS(content_load_data_format_fetched(allocator, source, 0, 0xC001, &table, &count), STATUS_UNSUPPORTED);
    EXPECT_STATUS(content_load_data_id_fetched(allocator, source, 0, 3, &table, &count), STATUS_UNSUPPORTED);
    EXPECT_STATUS(content_load_item_fetched(allocator, source, 0, 0, &item), STATUS_UNSUPPORTED);
    // A zero source counts as a missing argument, which is reported before the lack of support.
    // The two calls after it show the same order for a null allocator and a null output.
    EXPECT_STATUS(content_load_item_fetched(allocator, 0, 0, 0, &item), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_load_data_fetched(nullptr, source, 0, &table, &count), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(content_load_all_fetched(allocator, source, 0, nullptr, nullptr), STATUS_BAD_ARGUMENT);
    // Every call above was turned down before it allocated.
    EXPECT_EQ(allocator.allocations(), 0u);
}

// Groups a hand-made table of objects, so the reference counts can be followed without a parse.
TEST(ContentGroupTables, FailuresDestroyWhatWasMade) {
    // The nodes have an allocator of their own, so the injected failures strike only what the
    // grouping itself allocates.
    TrackingAllocator nodes;
    TableNode *a = table_node_create(nullptr, nodes);
    TableNode *b = table_node_create(nullptr, nodes);
    // Nodes are created with no references. This one stands for the reference that a load's object
    // table would hold.
    node_addref(RT_NODE(a));
    node_addref(RT_NODE(b));
    // The empty slot and the page lie between the two tables, so the grouping has to pass over
    // both to reach them.
    NodeHeader *objects[] = {RT_NODE(a), nullptr, RT_NODE(page_node_create(nullptr, nodes)), RT_NODE(b)};
    node_addref(objects[2]);
    testkit::oom_sweep([&](TrackingAllocator &x) {
        TableNode *grouped = nullptr;
        rt_status status = content_group_tables(x, objects, 4, &grouped);
        if (x.failures_injected() != 0) {
            EXPECT_STATUS(status, STATUS_NO_MEMORY);
            EXPECT_EQ(grouped, nullptr);
        } else {
            ASSERT_STATUS(status, STATUS_OK);
            node_release(RT_NODE(grouped));
        }
        // Holds after both outcomes: a failed grouping gives back the references it took, and
        // releasing a finished one drops them. Without that, the count would grow from run to run.
        EXPECT_EQ(a->header.refs, 1u);
        EXPECT_EQ(b->header.refs, 1u);
    });
    // Slot 1 is null, so node_release is called with null here as well.
    for (NodeHeader *node : objects) {
        node_release(node);
    }
}

// ---- One-entry reads ----

namespace {

// An archive with a good entry and one stored with a false CRC.
Bytes entries_archive() {
    testkit::ZipWriter zip;
    zip.add("notes/readme.txt", testkit::bytes_of("hello entry"));
    // The CRC is overwritten before the archive is built. The bytes themselves stay intact, so an
    // unverified read still yields "damaged".
    zip.add("bad.bin", testkit::bytes_of("damaged"), 0).crc = 1;
    return zip.build().bytes;
}

// A read's result with the bytes copied out, so nothing in it has to be freed through the
// allocator.
struct Read {
    rt_status status;
    Bytes bytes;
};

// Reads one entry and checks what every outcome must do with the outputs, so the case tables only
// need to compare statuses and bytes.
Read read_buffer(TrackingAllocator &a, const Bytes &archive, const char *name, int32_t length, uint32_t unverified) {
    // Neither output starts out null or zero, so a failed read has to clear them to pass the
    // checks below.
    uint8_t *data = reinterpret_cast<uint8_t *>(&a);
    uint32_t size = 99;
    // The call runs while r is being initialised and fills data and size on the way. The bytes are
    // copied in afterwards.
    Read r{package_read_entry_from_buffer(a, archive.data(), size_of(archive), name, length, unverified, &data, &size),
           {}};
    if (r.status == STATUS_OK) {
        r.bytes.assign(data, data + size);
        a.get()->ops->free(a, data);
    } else if (r.status != STATUS_BAD_ARGUMENT) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    return r;
}

}  // namespace

TEST(PackageReadEntry, StatusesAndNamesOfExplicitLength) {
    TrackingAllocator allocator;
    const Bytes archive = entries_archive();
    // A length of -1 takes the name up to its terminator, other lengths of zero or more would
    // count bytes, and -2 is refused. "notes/readme.txt" has 16 bytes, so the second row finds the
    // entry despite the text after it. "notes/readme" is only the start of a name and does not
    // match.
    const struct {
        const char *name;
        int32_t length;
        uint32_t unverified;
        rt_status status;
    } cases[] = {
        {"notes/readme.txt", -1, 0, STATUS_OK},
        {"notes/readme.txt and more", 16, 0, STATUS_OK},  // only 16 bytes are the name
        {"notes/readme", -1, 0, STATUS_NOT_FOUND},
        {"bad.bin", -1, 0, STATUS_BAD_DATA},
        {"bad.bin", 7, 1, STATUS_OK},
        {"notes/readme.txt", -2, 0, STATUS_BAD_ARGUMENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " / " << c.length);
        Read r = read_buffer(allocator, archive, c.name, c.length, c.unverified);
        EXPECT_STATUS(r.status, c.status);
        // The unverified case reads the other entry, whose bytes are compared in the stream test
        // below.
        if (c.status == STATUS_OK && c.unverified == 0) {
            EXPECT_EQ(r.bytes, testkit::bytes_of("hello entry"));
        }
    }
    // An empty vector may return a null data pointer, so this case is not the same as a valid
    // pointer with a length of zero, tried next.
    EXPECT_STATUS(read_buffer(allocator, Bytes{}, "x", -1, 0).status, STATUS_BAD_ARGUMENT) << "no bytes at all";
    uint8_t *data = nullptr;
    uint32_t size = 0;
    // With a real pointer but no bytes the status is STATUS_MISSING.
    EXPECT_STATUS(package_read_entry_from_buffer_verified(allocator, archive.data(), 0, "x", -1, &data, &size),
                  STATUS_MISSING);
    // This call has no unverified switch and does check the CRC, so the entry with the false one
    // fails.
    EXPECT_STATUS(content_read_raw_entry(allocator, archive.data(), size_of(archive), "bad.bin", &data, &size),
                  STATUS_BAD_DATA);
    // ASSERT rather than EXPECT, because the free below relies on data having been set.
    ASSERT_STATUS(content_read_raw_entry(allocator, archive.data(), size_of(archive), "notes/readme.txt", &data, &size),
                  STATUS_OK);
    allocator.get()->ops->free(allocator, data);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

TEST(PackageReadEntry, FromAStreamAndUnderFailingAllocations) {
    const Bytes archive = entries_archive();
    testkit::oom_sweep([&](TrackingAllocator &a) {
        // A new stream for every run, so that no run starts with a position left over from the one
        // before.
        testkit::TestStream stream(archive);
        uint8_t *data = nullptr;
        uint32_t size = 0;
        rt_status status = package_read_entry_from_stream_verified(a, stream, "notes/readme.txt", 5, &data, &size);
        // A 5-byte name copy: "notes" is no entry.
        if (a.failures_injected() != 0) {
            EXPECT_STATUS(status, STATUS_NO_MEMORY);
        } else {
            EXPECT_STATUS(status, STATUS_NOT_FOUND);
        }
        // The failure may already have struck in the first read, or strike in this one, so no
        // status is demanded here. Only a read that succeeds has its bytes compared and freed.
        status = package_read_entry_from_stream_unverified(a, stream, "bad.bin", -1, &data, &size);
        if (status == STATUS_OK) {
            EXPECT_EQ(Bytes(data, data + size), testkit::bytes_of("damaged"));
            a.get()->ops->free(a, data);
        }
    });
}
