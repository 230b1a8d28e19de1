// Parsing content streams in tests: the parse's outputs held until the
// test ends, then released as a caller must (last slot first).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/node_internal.h"
#include "loading/content_stream.h"
#include "support/content_writer.h"
#include "support/tracking_allocator.h"

namespace loading_test {

using testkit::Bytes;

// parse_package hands these on to content_load_buffer as they stand. The defaults ask for every
// kind and leave both filters and the unverified switch at zero.
struct ParseOptions {
    uint32_t kind_mask = LOAD_ALL_KINDS;
    uint32_t id_filter = 0;
    uint32_t format_filter = 0;
    uint32_t unverified = 0;
};

// Owns one parse's node table from the moment the load fills it. The status and the table travel
// together, so a test can look at a failed parse and still leave the scope without cleaning up.
class Parsed {
public:
    explicit Parsed(Allocator *allocator) : allocator_(allocator) {}
    // Only the table pointer is taken from other, which keeps its count. Its destructor then
    // passes a null table, so the slots are released once, by the new owner.
    Parsed(Parsed &&other) noexcept
        : status(other.status),
          objects(other.objects),
          count(other.count),
          version(other.version),
          allocator_(other.allocator_) {
        other.objects = nullptr;
    }
    // A copy would release the same table a second time.
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;
    // Runs after a failed parse too, with objects still null.
    ~Parsed() { content_table_release(allocator_, objects, count); }

    // The node in slot as record type T; null for an empty slot or another type.
    template <class T>
    T *at(uint32_t slot) const {
        // EXPECT_LT records the failure but lets the test run on, so the index is tested again
        // before the slot is read.
        EXPECT_LT(slot, count);
        return slot < count ? rt::node_cast<T>(objects[slot]) : nullptr;
    }
    // Unlike at(), an index past the end gives null without failing the test.
    NodeHeader *node(uint32_t slot) const { return slot < count ? objects[slot] : nullptr; }

    rt_status status = 0xFFFF;
    NodeHeader **objects = nullptr;
    uint32_t count = 0;
    uint16_t version = 0;

private:
    // Borrowed, not owned. The destructor needs it, so the allocator must outlive this object.
    Allocator *allocator_;
};

// The load writes straight into p's fields, so p is responsible for whatever it hands out before
// any check runs.
inline Parsed parse_package(Allocator *allocator, const Bytes &package, const ParseOptions &o = {}) {
    Parsed p(allocator);
    p.status = content_load_buffer(allocator, package.data(), static_cast<uint32_t>(package.size()), o.kind_mask,
                                   o.id_filter, o.format_filter, o.unverified, &p.objects, &p.count, &p.version);
    // A failed parse is still returned, so that the calling test can check which status it got.
    if (p.status != STATUS_OK) {
        EXPECT_EQ(p.objects, nullptr) << "a failed parse hands out nothing";
    }
    return p;
}

// Packs the writer's stream together with the extra entries, which by-reference resources need to
// find their data.
inline Parsed parse(Allocator *allocator, const testkit::ContentWriter &w,
                    const std::vector<std::pair<std::string, Bytes>> &entries = {}, const ParseOptions &o = {}) {
    return parse_package(allocator, w.package(entries), o);
}

// A stream of the given bytes, packed alone.
inline Bytes package_of_stream(const Bytes &stream) {
    // Takes the stream bytes as they are, so a test may pass ones that it has altered or cut short
    // after building them.
    testkit::ZipWriter zip;
    zip.add("SERIDATA.KRL", stream, 0);
    return zip.build().bytes;
}

}  // namespace loading_test

namespace loading_test {

// A stream with one record of every kind, each with every field set, and
// the package entry its referenced resource names. Slots:
//   0 inline resource       4 timeline   8 page
//   1 referenced resource   5 state      9 group
//   2 string-pair resource  6 item      10 table
//   3 element               7 layer     11 root
struct EveryKind {
    // Both members are needed for a parse: the writer holds the records, and entries holds the
    // file that the resource in slot 1 names.
    testkit::ContentWriter writer;
    std::vector<std::pair<std::string, Bytes>> entries;
};

// The head values all differ, so a field read from its neighbour's place shows up in a comparison.
inline testkit::StringPairs small_pairs(uint32_t table_id) {
    testkit::StringPairs t;
    t.table_id = table_id;
    t.head_value_1 = 0x1111;
    t.head_value_2 = 0x2222;
    t.head_value_3 = 0x3333;
    t.head_value_4 = 0x4444;
    t.head_value_5 = 0x55555555;
    t.pairs = {{"k", "v"}};
    return t;
}

// Slots follow the order of the add calls, and a record can only name Refs that add has already
// returned. Children therefore come before their parents, and moving a call renumbers the slots
// listed above.
inline EveryKind every_kind(uint16_t version = 0x107) {
    using namespace testkit;
    EveryKind k{ContentWriter(version), {{"img/a.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}}}};
    ContentWriter &w = k.writer;
    // The name must equal the one in entries, or the reference would point at an entry that the
    // package lacks.
    const uint32_t png = w.entry_resource("img/a.png");
    const Ref raw = w.add(ResourceRec::inline_bytes(0x1001, 11, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    const Ref file = w.add(ResourceRec::by_reference(0x10A0, 12, png));
    // The Ref is dropped because no later record refers to this one.
    w.add(ResourceRec::string_pairs(13, small_pairs(0x77)));

    ElementRec e;
    e.kind = 1;
    e.id = 21;
    e.children = {raw, file};
    e.x = -5;
    e.y = 6;
    e.clip_x = -7;
    e.clip_y = 8;
    e.clip_width = 90;
    e.clip_height = 100;
    e.flags = 0x0102;
    e.colour1 = 0xFF112233;
    e.colour2 = 0x80445566;
    e.layer = 3;
    e.extra1 = 0;
    e.extra2 = 0;
    e.attr_type = 5;
    e.scale_x = 4096;
    e.scale_y = 2048;
    e.angle = 1024;
    const Ref element = w.add(e);

    TimelineRec t;
    t.id = 31;
    // Both keys name the same element, so one node is referred to twice from one parent.
    t.keys = {{element, 0, 0x100, 1}, {element, 10, 0, 4}};
    const Ref timeline = w.add(t);

    StateRec s;
    s.children = {timeline};
    s.rows = {{0, 0, {0xE000}}, {1, 1, {31}}};
    s.id = 41;
    s.kind_word = 0x12345;
    const Ref state = w.add(s);

    ItemRec i;
    PartSpecRec rect;
    rect.kind = 1;
    rect.origin_x = -1;
    rect.origin_y = 2;
    rect.x = 3;
    rect.y = -4;
    rect.width = 50;
    rect.height = 60;
    rect.z = 0x10007;
    // Copied after rect is filled in, so the two specs share origin, position, size and z and
    // differ in the kind and the hit fields.
    PartSpecRec hit = rect;
    hit.kind = 3;
    hit.hit_x = -9;
    hit.hit_y = 10;
    hit.hit_width = 11;
    hit.hit_height = 12;
    PartSpecRec pairs;
    pairs.kind = 2;
    pairs.pairs = small_pairs(0x88);
    // All four parts share one state node and differ only in their specs. The last spec is left at
    // its defaults.
    i.parts = {{state, rect}, {state, hit}, {state, pairs}, {state, PartSpecRec{}}};
    i.rules = {{0x01000001, 0x00020003}};
    i.id = 51;
    const Ref item = w.add(i);

    LayerRec l;
    l.items = {item};
    l.rules = {{0x01000002, 0x00010002, 0x01000003}};
    l.id = 61;
    const Ref layer = w.add(l);

    PageRec p;
    p.layers = {layer};
    p.id = 71;
    const Ref page = w.add(p);

    GroupRec g;
    g.key = 81;
    // raw is also a child of the element, and page is also listed by the root, so these two nodes
    // have more than one parent.
    g.children = {raw, page};
    const Ref group = w.add(g);

    TableRec tb;
    tb.id = 91;
    tb.children = {group};
    w.add(tb);

    RootRec r;
    r.pages = {page};
    r.id = 101;
    r.exclusive = 1;
    w.add(r);
    return k;
}

}  // namespace loading_test
