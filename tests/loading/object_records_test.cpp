// The object-record readers: every field of every kind, the attribute type
// rules, state cells, item part specs, the filters, bodies cut short and
// counts that overflow.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/containers.h"
#include "engine/element_attr.h"
#include "engine/element_node.h"
#include "engine/item_node.h"
#include "engine/layer_node.h"
#include "engine/part_spec.h"
#include "engine/resource_node.h"
#include "engine/state_node.h"
#include "engine/timeline_node.h"
#include "loading/content_helpers.h"

namespace {

using loading_test::Bytes;
using loading_test::package_of_stream;
using loading_test::parse;
using loading_test::Parsed;
using loading_test::ParseOptions;
using namespace testkit;

// A missing node, a node without bytes and one with zero bytes all give an empty list. Callers
// therefore check the load status or the node first, as an empty result alone does not prove that
// a resource was built.
Bytes raw_of(const ResourceNode *n) {
    return n != nullptr && n->raw_bytes != nullptr ? Bytes(n->raw_bytes, n->raw_bytes + n->raw_size) : Bytes{};
}

// Leaves the other fields at their defaults and takes any number, so that kinds the reader does
// not know can be written too.
PartSpecRec spec_kind(uint8_t kind) {
    PartSpecRec s;
    s.kind = kind;
    return s;
}

// Reads pair i of a string table. The origin tells where the bytes begin within the table: 0 for a
// resource that holds it whole, STRING_PAIRS_SPEC_ORIGIN for an item part, which stores it without
// its first 8 bytes. If the read fails, k stays null and the result is two empty strings, so the
// caller's comparison fails as well instead of reading through null.
std::pair<std::string, std::string> pair_at(const uint8_t *bytes, uint32_t size, uint32_t origin, uint32_t i) {
    const char *k = nullptr, *v = nullptr;
    uint32_t kl = 0, vl = 0;
    EXPECT_EQ(string_pairs_entry(bytes, size, origin, i, &k, &kl, &v, &vl), STATUS_OK);
    return k != nullptr ? std::make_pair(std::string(k, kl), std::string(v, vl))
                        : std::make_pair(std::string(), std::string());
}

// ---- every kind, every field ----

TEST(ObjectRecords, EveryKindWithEveryField) {
    TrackingAllocator a;
    loading_test::EveryKind k = loading_test::every_kind();
    Parsed p = parse(a, k.writer, k.entries);
    ASSERT_EQ(p.status, STATUS_OK);
    ASSERT_EQ(p.count, 12u);
    // The check gets the node as its common header and casts it itself. The loop below compares
    // the type with an ASSERT before it calls the check, so the casts in here need no null test of
    // their own.
    struct Case {
        uint32_t slot;
        int type;
        std::function<void(NodeHeader *)> check;
    };
    // The order follows the references: leaves come first, and each parent names slots below its
    // own, which is why checks can compare children with p.node of an earlier slot. The lambdas
    // capture the locals by reference and run within this test.
    const Case cases[] = {
        {0, NODE_RESOURCE,
         [&](NodeHeader *n) {
             auto *r = rt::node_cast<ResourceNode>(n);
             EXPECT_EQ(r->header.kind, 0x1001);
             EXPECT_EQ(r->header.id, 11u);
             EXPECT_EQ(raw_of(r), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
             EXPECT_EQ(r->header.flags, RES_FLAG_OWNED);
             EXPECT_EQ(r->header.refs, 3u) << "the table, the element and the group";
         }},
        {1, NODE_RESOURCE,
         [&](NodeHeader *n) {
             auto *r = rt::node_cast<ResourceNode>(n);
             EXPECT_EQ(r->header.kind, 0x10A0);
             EXPECT_EQ(r->header.id, 12u);
             // The stream holds no bytes for this resource itself. They come from the package's
             // other entry, so the comparison is with that entry's contents.
             EXPECT_EQ(raw_of(r), k.entries[0].second);
             EXPECT_EQ(r->header.flags, RES_FLAG_OWNED);
         }},
        {2, NODE_RESOURCE,
         [&](NodeHeader *n) {
             auto *r = rt::node_cast<ResourceNode>(n);
             EXPECT_EQ(r->header.kind, RES_KIND_STRING_PAIRS);
             EXPECT_EQ(r->header.id, 13u);
             ASSERT_EQ(string_pairs_count(r->raw_bytes, r->raw_size, 0), 1u);
             EXPECT_EQ(pair_at(r->raw_bytes, r->raw_size, 0, 0), std::make_pair(std::string("k"), std::string("v")));
         }},
        {3, NODE_ELEMENT,
         [&](NodeHeader *n) {
             auto *e = rt::node_cast<ElementNode>(n);
             EXPECT_EQ(e->header.kind, 1);
             EXPECT_EQ(e->header.id, 21u);
             ASSERT_EQ(element_node_child_count(e), 2u);
             // Children are compared by address: the element must hold the very nodes built for
             // slots 0 and 1, in that order, and not equal copies.
             EXPECT_EQ(element_node_child(e, 0), p.node(0));
             EXPECT_EQ(element_node_child(e, 1), p.node(1));
             ElementAttrInfo i;
             element_attr_decode(e, &i);
             EXPECT_EQ(i.type, 5);
             EXPECT_EQ(element_node_attr_size(e), ELEMENT_ATTR_TYPE5_SIZE);
             EXPECT_EQ(i.x, -5);
             EXPECT_EQ(i.y, 6);
             EXPECT_EQ(i.clip_x, -7);
             EXPECT_EQ(i.clip_y, 8);
             EXPECT_EQ(i.clip_width, 90u);
             EXPECT_EQ(i.clip_height, 100u);
             EXPECT_EQ(i.flags, 0x0102u);
             EXPECT_EQ(i.colour1, 0xFF112233u);
             EXPECT_EQ(i.colour2, 0x80445566u);
             EXPECT_EQ(i.layer, 3);
             EXPECT_EQ(i.scale_x, 4096);
             EXPECT_EQ(i.scale_y, 2048);
             EXPECT_EQ(i.angle, 1024);
             EXPECT_EQ(e->header.refs, 3u) << "the table and two keys";
         }},
        {4, NODE_TIMELINE,
         [&](NodeHeader *n) {
             auto *t = rt::node_cast<TimelineNode>(n);
             EXPECT_EQ(timeline_node_id(t), 31u);
             ASSERT_EQ(timeline_node_key_count(t), 2);
             // Both keys name the same element, which is allowed and costs one reference per key.
             // That is where two of the three references counted in the element's check come from.
             for (uint32_t key = 0; key < 2; ++key) {
                 EXPECT_EQ(timeline_node_key_object(t, key), p.node(3));
             }
             EXPECT_EQ(timeline_node_key_time(t, 1), 10u);
             EXPECT_EQ(timeline_node_key_event(t, 0), 0x100u);
             EXPECT_EQ(timeline_node_key_event(t, 1), 0u);
             EXPECT_EQ(timeline_node_key_flags(t, 0), 1);
             EXPECT_EQ(timeline_node_key_flags(t, 1), 4);
         }},
        {5, NODE_STATE,
         [&](NodeHeader *n) {
             auto *s = rt::node_cast<StateNode>(n);
             EXPECT_EQ(state_node_child(s, 0), p.node(4));
             ASSERT_EQ(state_node_row_count(s), 2);
             EXPECT_EQ(state_node_cell_count(s, 0), 1);
             // Row 0 names its child by position and row 1 by timeline id. Both must come out as
             // position 0, since the state has the one child with id 31.
             EXPECT_EQ(state_node_cell_child(s, 0, 0), 0);
             EXPECT_EQ(state_node_cell_flags(s, 0, 0), 7);
             EXPECT_EQ(state_node_cell_count(s, 1), 1);
             EXPECT_EQ(state_node_cell_child(s, 1, 0), 0) << "the timeline with id 31";
             EXPECT_EQ(s->header.id, 41u);
             EXPECT_EQ(s->header.kind, 0x2345) << "the kind word's low 16 bits";
             EXPECT_EQ(state_node_packed_count(s, 0), 1u);
             EXPECT_EQ(state_node_packed_count(s, 1), 1u);
             // Row 2 does not exist, and asking for its packed count gives 0.
             EXPECT_EQ(state_node_packed_count(s, 2), 0u);
         }},
        {6, NODE_ITEM,
         [&](NodeHeader *n) {
             auto *i = rt::node_cast<ItemNode>(n);
             ASSERT_EQ(item_node_part_count(i), 4u);
             // The four parts share one state and differ only in their specs, so the state may
             // repeat within an item.
             for (uint32_t part = 0; part < 4; ++part) {
                 EXPECT_EQ(item_node_part(i, part), p.node(5));
             }
             PartRect r;
             ASSERT_EQ(item_node_read_rect(i, 0, &r), STATUS_OK);
             EXPECT_EQ(item_node_spec_size(i, 0), PART_SPEC_RECT_SIZE);
             EXPECT_EQ(r.kind, PART_SPEC_RECT);
             EXPECT_EQ(r.origin_x, -1);
             EXPECT_EQ(r.origin_y, 2);
             EXPECT_EQ(r.x, 3);
             EXPECT_EQ(r.y, -4);
             EXPECT_EQ(r.width, 50);
             EXPECT_EQ(r.height, 60);
             EXPECT_EQ(r.z, 7) << "cut to 16 bits";
             ASSERT_EQ(item_node_read_rect(i, 1, &r), STATUS_OK);
             EXPECT_EQ(item_node_spec_size(i, 1), PART_SPEC_RECT_HIT_SIZE);
             EXPECT_EQ(r.kind, PART_SPEC_RECT_HIT);
             EXPECT_EQ(r.z, 7);
             EXPECT_EQ(r.hit_x, -9);
             EXPECT_EQ(r.hit_y, 10);
             EXPECT_EQ(r.hit_width, 11);
             EXPECT_EQ(r.hit_height, 12);
             // The table from the block's byte 8: four zero bytes, then its id.
             const uint8_t *spec = item_node_spec(i, 2);
             const uint32_t size = item_node_spec_size(i, 2);
             // The whole table takes 34 + 8 + 4 = 46 bytes, and the spec leaves out the first 8 of
             // them, which makes 38.
             ASSERT_EQ(size, 34u + 8 + 4 - 8);
             EXPECT_EQ(Bytes(spec, spec + 8), (Bytes{0, 0, 0, 0, 0x88, 0, 0, 0}));
             EXPECT_EQ(pair_at(spec, size, STRING_PAIRS_SPEC_ORIGIN, 0),
                       std::make_pair(std::string("k"), std::string("v")));
             // The last part has no spec, which reads as size 0 and still counts as a part.
             EXPECT_EQ(item_node_spec_size(i, 3), 0u);
             ASSERT_EQ(item_node_rule_count(i), 1u);
             EXPECT_EQ(item_node_rule_pattern(i, 0), 0x01000001u);
             EXPECT_EQ(item_node_rule_action(i, 0), 0x00020003u);
             EXPECT_EQ(i->header.id, 51u);
         }},
        {7, NODE_LAYER,
         [&](NodeHeader *n) {
             auto *l = rt::node_cast<LayerNode>(n);
             ASSERT_EQ(layer_node_child_count(l), 1);
             EXPECT_EQ(layer_node_child(l, 0), p.node(6));
             ASSERT_EQ(layer_node_rule_count(l), 1);
             EXPECT_EQ(layer_node_rule_pattern(l, 0), 0x01000002u);
             EXPECT_EQ(layer_node_rule_action(l, 0), 0x00010002u);
             EXPECT_EQ(layer_node_rule_next(l, 0), 0x01000003u);
             EXPECT_EQ(l->header.id, 61u);
         }},
        {8, NODE_PAGE,
         [&](NodeHeader *n) {
             auto *pg = rt::node_cast<PageNode>(n);
             ASSERT_EQ(page_node_child_count(pg), 1u);
             EXPECT_EQ(page_node_child(pg, 0), p.node(7));
             EXPECT_EQ(pg->header.id, 71u);
             EXPECT_EQ(pg->header.refs, 3u) << "the table, the group and the root";
         }},
        {9, NODE_GROUP,
         [&](NodeHeader *n) {
             auto *g = rt::node_cast<GroupNode>(n);
             EXPECT_EQ(group_node_key(g), 81u);
             ASSERT_EQ(group_node_child_count(g), 2u);
             // The same child list holds a resource and a page, so child 0 is read through the
             // resource accessor and child 1 through the general one.
             EXPECT_EQ(group_node_resource(g, 0), p.node(0));
             EXPECT_EQ(group_node_child(g, 1), p.node(8));
         }},
        {10, NODE_TABLE,
         [&](NodeHeader *n) {
             auto *t = rt::node_cast<TableNode>(n);
             ASSERT_EQ(table_node_child_count(t), 1u);
             EXPECT_EQ(table_node_child(t, 0), p.node(9));
             EXPECT_EQ(t->header.id, 0u) << "a table's id only filters";
         }},
        {11, NODE_ROOT,
         [&](NodeHeader *n) {
             auto *r = rt::node_cast<RootNode>(n);
             ASSERT_EQ(root_node_child_count(r), 1u);
             EXPECT_EQ(root_node_child(r, 0), p.node(8));
             EXPECT_EQ(r->header.id, 101u);
             EXPECT_EQ(r->header.flags, ROOT_FLAG_EXCLUSIVE);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot);
        NodeHeader *n = p.node(c.slot);
        // An ASSERT because the check casts the node to this type. With a node of another kind the
        // cast result could not be used.
        ASSERT_EQ(node_type(n), c.type);
        // A node records the failure of a setter in itself, so a load that returned OK could still
        // hide one. This looks for it on each node.
        EXPECT_EQ(node_error(n), 0) << "no setter failed";
        // A failed ASSERT inside a check returns from that lambda alone, so the loop goes on to
        // the next slot.
        c.check(n);
    }
}

// ---- kind 4: the attribute type ----

TEST(ObjectRecords, ElementAttributeTypeByVersionAndKind) {
    struct Case {
        uint16_t version;
        uint16_t element_kind;
        std::optional<uint32_t> type;  // absent: the body ends after the layer field
        uint16_t blob_type;
    };
    // A stored type counts from version 0x107 on and only if it is 1, 3 or 5; it then wins over
    // the element kind. In the other cases the kind decides: 0x80, 0x800 and 0x1100 give 3, while
    // 1 and 0x1200 give 1. So type 7 with kind 0x1100 becomes 3, and type 5 under version 0x106 is
    // ignored.
    const Case cases[] = {
        {0x107, 1, std::nullopt, 1},
        {0x107, 0x80, std::nullopt, 3},
        {0x107, 0x800, std::nullopt, 3},
        {0x107, 0x1100, std::nullopt, 3},
        {0x107, 0x1200, std::nullopt, 1},
        {0x106, 1, 5, 1},
        {0x106, 0x800, 5, 3},
        {0x107, 1, 5, 5},
        {0x107, 0x80, 5, 5},
        {0x107, 1, 3, 3},
        {0x107, 0x80, 1, 1},
        {0x107, 1, 2, 1},
        {0x107, 0x1100, 7, 3},
        {0x107, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " kind " << c.element_kind << " type "
                                        << c.type.value_or(99));
        TrackingAllocator a;
        ContentWriter w(c.version);
        ElementRec e;
        e.kind = c.element_kind;
        e.x = 12;
        e.layer = 2;
        e.attr_type = c.type;
        // The trailing fields are read by position, with the type first, so they are given values
        // only when the type is there to precede them.
        if (c.type) {
            e.extra1 = 0x11;
            e.extra2 = 0x22;
            e.scale_x = 100;
            e.scale_y = 200;
            e.angle = 300;
        }
        w.add(e);
        Parsed p = parse(a, w);
        ASSERT_EQ(p.status, STATUS_OK);
        ElementAttrInfo i;
        element_attr_decode(p.at<ElementNode>(0), &i);
        EXPECT_EQ(i.type, c.blob_type);
        EXPECT_EQ(i.x, 12);
        EXPECT_EQ(i.layer, 2);
        // The extras survive in a blob of type 3 alone, and only if the body held them. Version
        // 0x106 with kind 0x800 ignores the stored type 5 but still reads the extras behind it, so
        // 0x11 is expected there.
        EXPECT_EQ(i.extra1, c.blob_type == 3 && c.type ? 0x11u : 0u);
        // The scale belongs to type 5. For the other types the 200 in the body is dropped and
        // reads back as 0.
        EXPECT_EQ(i.scale_y, c.blob_type == 5 ? 200 : 0);
    }
}

// The six trailing fields are read only when all four of their bytes are
// there: two stray bytes after the layer leave extra 1 at 0.
TEST(ObjectRecords, AnOptionalFieldNeedsAllItsBytes) {
    TrackingAllocator a;
    ContentWriter w;
    // Kind 0x80 without a stored type gives type 3, which has an extra 1 to look at. Had the two
    // stray bytes been taken as its low half, it would read 0x6655.
    w.add_raw(4, [](BodyWriter &b) {
        b.u16(0x80).u32(1).u32(0);
        b.bytes(Bytes(28, 0)).u8(0x55).u8(0x66);
    });
    Parsed p = parse(a, w);
    ASSERT_EQ(p.status, STATUS_OK);
    ElementAttrInfo i;
    element_attr_decode(p.at<ElementNode>(0), &i);
    EXPECT_EQ(i.type, 3);
    EXPECT_EQ(i.extra1, 0u);
}

// ---- kind 6: rows and cells ----

TEST(ObjectRecords, StateCellsDecode) {
    TrackingAllocator a;
    ContentWriter w;
    std::vector<Ref> timelines;
    // The ids are 10 to 60 at child positions 0 to 5, so an id can never be mistaken for a
    // position. The timelines fill slots 0 to 5, which puts the state in slot 6.
    for (uint32_t id = 1; id <= 6; ++id) {
        TimelineRec t;
        t.id = id * 10;
        timelines.push_back(w.add(t));
    }
    StateRec s;
    s.children = timelines;
    // In mode 0 the low bits of a cell name the child and the top three bits are flags in reverse
    // order: 0x8000 becomes 1, 0x4000 becomes 2 and 0x2000 becomes 4. So 0xE005 is child 5 with
    // flags 7, and 0x1005 is child 5 with flags 0 because bit 12 is ignored. In mode 1 the cells
    // are timeline ids, so 60 and 10 turn into children 5 and 0.
    s.rows = {StateRow(0, 0, {0xE005, 0x1005, 0x8003, 0x4002, 0x2001}), StateRow(1, 2, {}), StateRow(2, 1, {60, 10})};
    s.rows[1].count = 3;  // a row of mode 2 has no cell bytes, whatever its count
    w.add(s);
    Parsed p = parse(a, w);
    ASSERT_EQ(p.status, STATUS_OK);
    StateNode *n = p.at<StateNode>(6);
    ASSERT_EQ(state_node_row_count(n), 3);
    const int children[] = {5, 5, 3, 2, 1};
    const int flags[] = {7, 0, 1, 2, 4};
    for (uint32_t c = 0; c < 5; ++c) {
        EXPECT_EQ(state_node_cell_child(n, 0, c), children[c]) << "cell " << c;
        EXPECT_EQ(state_node_cell_flags(n, 0, c), flags[c]) << "cell " << c;
    }
    // The two counts of row 1 differ on purpose: no cells are there to be read, but the packed
    // count keeps the stored 3.
    EXPECT_EQ(state_node_cell_count(n, 1), 0);
    ASSERT_EQ(state_node_cell_count(n, 2), 2);
    EXPECT_EQ(state_node_cell_child(n, 2, 0), 5);
    EXPECT_EQ(state_node_cell_child(n, 2, 1), 0);
    EXPECT_EQ(state_node_packed_count(n, 0), 5u);
    EXPECT_EQ(state_node_packed_count(n, 1), 3u) << "the mode-2 row still counts";
    EXPECT_EQ(state_node_packed_count(n, 2), 2u);
}

// A row of a mode other than 0 and 1 brings no cells, so only the scratch
// bounds its count: 4 + 5 * 818 = 4094 fits.
TEST(ObjectRecords, RowsOfOtherModesTakeAnyCountTheScratchHolds) {
    for (uint8_t mode : {2, 7, 255}) {
        SCOPED_TRACE(testing::Message() << "mode " << int{mode});
        TrackingAllocator a;
        ContentWriter w;
        StateRec s;
        s.rows = {StateRow(0, mode, {})};
        // The count is set after the row is made, as no cells are written for it. 818 is the
        // largest that fits, since 819 would need 4 + 5 * 819 = 4099 bytes and is refused in the
        // next test.
        s.rows[0].count = 818;
        s.id = 44;
        w.add(s);
        Parsed p = parse(a, w);
        ASSERT_EQ(p.status, STATUS_OK);
        StateNode *n = p.at<StateNode>(0);
        ASSERT_EQ(state_node_row_count(n), 1);
        EXPECT_EQ(state_node_cell_count(n, 0), 0);
        // The packed count has room for 5 bits: 818 is 25 * 32 + 18, so 18 remains.
        EXPECT_EQ(state_node_packed_count(n, 0), 818u & 0x1Fu);
        EXPECT_EQ(n->header.id, 44u) << "the fields after the row are read where they lie";
    }
}

TEST(ObjectRecords, StateRefusals) {
    struct Case {
        const char *what;
        std::function<void(StateRec &)> make;
        rt_status status;
    };
    // 300 cells would need 4 + 5 * 300 = 1504 bytes and fit the scratch, so modes 0 and 1 must
    // have a lower bound of their own. The 300 ids all name the one child that exists, which
    // leaves the count as the reason for the refusal. The statuses tell the faults apart: an
    // unknown id is NO_MEMORY, a row past the count INDEX, and a child just past the list RANGE.
    const Case cases[] = {
        {"300 rows", [](StateRec &s) { s.row_count = 300; }, STATUS_RANGE},
        {"300 cells", [](StateRec &s) { s.rows = {StateRow(0, 0, std::vector<uint32_t>(300, 0))}; }, STATUS_BAD_DATA},
        {"300 ids", [](StateRec &s) { s.rows = {StateRow(0, 1, std::vector<uint32_t>(300, 7))}; }, STATUS_BAD_DATA},
        {"819 cells of mode 2, past the scratch",
         [](StateRec &s) {
             s.rows = {StateRow(0, 2, {})};
             s.rows[0].count = 819;  // 4 + 5 * 819 = 4099
         },
         STATUS_BAD_DATA},
        {"a cell naming child 256", [](StateRec &s) { s.rows = {StateRow(0, 0, {0x100})}; }, STATUS_BAD_DATA},
        {"a cell naming child 1 of 1", [](StateRec &s) { s.rows = {StateRow(0, 0, {1})}; }, STATUS_RANGE},
        {"an id no child has", [](StateRec &s) { s.rows = {StateRow(0, 1, {99})}; }, STATUS_NO_MEMORY},
        {"row 1 of 1", [](StateRec &s) { s.rows = {StateRow(1, 0, {0})}; }, STATUS_INDEX},
        {"cells cut",
         [](StateRec &s) {
             // The count is raised after one cell was stored, so the body ends before the second
             // cell.
             s.rows = {StateRow(0, 0, {0})};
             s.rows[0].count = 2;
         },
         STATUS_BAD_DATA},
        {"a count whose size wraps",
         [](StateRec &s) {
             // 5 times 0x33333334 is 2^32 + 4, so with the 4 bytes in front the size would wrap to
             // 8 and seem to fit both the body and the scratch.
             s.rows = {StateRow(0, 0, {0})};
             s.rows[0].count = 0x33333334;
         },
         STATUS_BAD_DATA},
        {"a row block cut",
         [](StateRec &s) {
             // Two rows are announced but one row block is written, so the reader runs out of body
             // at the second.
             s.rows = {StateRow(0, 0, {0})};
             s.row_count = 2;
         },
         STATUS_BAD_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator a;
        ContentWriter w;
        TimelineRec t;
        t.id = 7;
        StateRec s;
        // The child is set before the case changes the state, so each case starts from a good
        // state with a single timeline of id 7 and spoils one thing.
        s.children = {w.add(t)};
        c.make(s);
        w.add(s);
        EXPECT_EQ(parse(a, w).status, c.status);
    }
}

// ---- kind 7: part specs ----

TEST(ObjectRecords, ItemSpecRefusals) {
    // With one character in each string the spec takes 38 bytes. Two strings of 120 bring it to 38
    // - 2 + 240 = 276, past the limit of 255. The table itself is well formed, hence RANGE and not
    // BAD_DATA.
    StringPairs big;
    big.pairs = {{std::string(120, 'k'), std::string(120, 'v')}};
    struct Case {
        const char *what;
        std::function<void(ItemRec &, Ref)> make;
        rt_status status;
    };
    const Case cases[] = {
        {"spec kind 4",
         [](ItemRec &i, Ref s) {
             i.parts = {{s, spec_kind(4)}};
         },
         STATUS_BAD_DATA},
        {"a table over 255 bytes",
         [&](ItemRec &i, Ref s) {
             PartSpecRec spec;
             spec.kind = 2;
             spec.pairs = big;
             i.parts = {{s, spec}};
         },
         STATUS_RANGE},
        {"rules cut", [](ItemRec &i, Ref) { i.rule_count = 2; }, STATUS_BAD_DATA},
        {"a rule count whose size wraps", [](ItemRec &i, Ref) { i.rule_count = 0x20000000; }, STATUS_BAD_DATA},
        {"a part naming a later record",
         [](ItemRec &i, Ref) {
             // The stream has just the state and this item, and a reference must lead to a record
             // that has already been read.
             i.parts = {{Ref::object(5), PartSpecRec{}}};
         },
         STATUS_BAD_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator a;
        ContentWriter w;
        const Ref state = w.add(StateRec{});
        ItemRec i;
        c.make(i, state);
        w.add(i);
        EXPECT_EQ(parse(a, w).status, c.status);
        // 0x20000000 rules of 8 bytes make exactly 2^32, which wraps to 0. The bound on the
        // largest request shows that a bad count is refused before memory is sized by it.
        EXPECT_LT(a.largest_request(), 8192u);
    }
}

// A table that runs on past its record ends the record: nothing of the
// item's own fields is read from beyond its body.
TEST(ObjectRecords, ATableRunningPastTheItemFailsIt) {
    TrackingAllocator a;
    ContentWriter w;
    const Ref state = w.add(StateRec{});
    // The last argument states a body of 26 bytes: the part count, a 4-byte reference, the spec
    // kind and the first 20 bytes of the table. The full table is longer, so its strings fall
    // outside the stated body while their bytes do exist in the stream. A reader that checked
    // against the end of the stream would go on reading.
    w.add_raw(
        7, [&](BodyWriter &b) { b.u8(1).ref(state).u8(2).string_pairs(loading_test::small_pairs(1)).u32(0); },
        1 + 4 + 1 + 20);
    w.add(GroupRec{});  // the table's strings and the rule count lie in here
    EXPECT_EQ(parse(a, w).status, STATUS_BAD_DATA);
}

// ---- filters ----

TEST(ObjectRecords, IdFilterAppliesToKindsOneToFive) {
    TrackingAllocator a;
    ContentWriter w;
    // Each round adds one record of each kind from 1 to 10 in the order of the kind numbers. The
    // slot arithmetic below depends on that order, so a new record must not be put in between.
    for (uint32_t id : {7u, 8u}) {
        w.add(ResourceRec::inline_bytes(0x1001, id, Bytes{1}));
        w.add(GroupRec{id, {}, {}});
        TableRec t;
        t.id = id;
        w.add(t);
        ElementRec e;
        e.id = id;
        w.add(e);
        TimelineRec tl;
        tl.id = id;
        w.add(tl);
        StateRec s;
        s.id = id;
        w.add(s);
        ItemRec i;
        i.id = id;
        w.add(i);
        LayerRec l;
        l.id = id;
        w.add(l);
        PageRec p;
        p.id = id;
        w.add(p);
        RootRec r;
        r.id = id;
        w.add(r);
    }
    ParseOptions o;
    o.id_filter = 7;
    Parsed p = parse(a, w, {}, o);
    ASSERT_EQ(p.status, STATUS_OK);
    for (uint32_t slot = 0; slot < 20; ++slot) {
        // Slots 0 to 9 have the wanted id 7 and slots 10 to 19 have id 8. Slot 13, for example, is
        // kind 4 with id 8 and is left out, while slot 16 is kind 7 and is built in spite of its
        // id.
        const uint32_t kind = slot % 10 + 1;
        const bool filtered = slot >= 10 && kind <= 5;
        // A record that is filtered out still takes its slot, with a null node in it, so the
        // numbers of later records do not shift.
        EXPECT_EQ(p.node(slot) == nullptr, filtered) << "kind " << kind << " slot " << slot;
    }
}

TEST(ObjectRecords, ResourceKindFilterOnlyWithTheDataMask) {
    ContentWriter w;
    w.add(ResourceRec::inline_bytes(0x10A0, 1, Bytes{1}));
    w.add(ResourceRec::inline_bytes(0x1001, 2, Bytes{2}));
    w.add(ResourceRec::inline_bytes(0xFFFF, 3, Bytes{3}));
    struct Case {
        uint32_t mask, format;
        bool built[3];
    };
    // The filter's low 16 bits are compared, so 0x110A0 selects the same resource as 0x10A0. A
    // filter of 0 means none, 0xFFFF is an ordinary kind and not a wildcard, and with
    // LOAD_ALL_KINDS the filter has no effect.
    const Case cases[] = {
        {LOAD_DATA_KINDS, 0x10A0, {true, false, false}},  {LOAD_DATA_KINDS, 0xFFFF, {false, false, true}},
        {LOAD_DATA_KINDS, 0x110A0, {true, false, false}}, {LOAD_ALL_KINDS, 0x10A0, {true, true, true}},
        {LOAD_DATA_KINDS, 0, {true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " format " << c.format);
        TrackingAllocator a;
        ParseOptions o;
        o.kind_mask = c.mask;
        o.format_filter = c.format;
        Parsed p = parse(a, w, {}, o);
        ASSERT_EQ(p.status, STATUS_OK);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(p.node(slot) != nullptr, c.built[slot]) << "slot " << slot;
        }
    }
}

TEST(ObjectRecords, StringTableFilterScansItemParts) {
    ContentWriter w;
    const Ref state = w.add(StateRec{});
    // Gives a part spec of kind 2, a string table with the chosen id. The id is what the format
    // filter is compared with.
    auto table = [](uint32_t id) {
        PartSpecRec s;
        s.kind = 2;
        s.pairs = loading_test::small_pairs(id);
        return s;
    };
    PartSpecRec rect;
    rect.kind = 3;
    ItemRec plain;
    plain.parts = {{state, rect}};
    ItemRec other;
    other.parts = {{state, table(6)}};
    ItemRec second;
    // Neither the first table, of id 6, nor the rect may end the scan, because the match comes in
    // the third part.
    second.parts = {{state, table(6)}, {state, rect}, {state, table(5)}};
    ItemRec unknown_first;
    unknown_first.parts = {{state, spec_kind(9)}, {state, table(5)}};
    ParseOptions o;
    o.format_filter = 5;
    {
        // The writer is copied so that the item that fails the load stays out of the main stream.
        // The copy already holds the state, so the reference to it is valid in both.
        ContentWriter v = w;
        v.add(unknown_first);
        TrackingAllocator a;
        EXPECT_EQ(parse(a, v, {}, o).status, STATUS_BAD_DATA) << "an unknown spec kind passes the scan, then fails";
    }
    w.add(plain);
    w.add(other);
    w.add(second);
    TrackingAllocator a;
    Parsed p = parse(a, w, {}, o);
    ASSERT_EQ(p.status, STATUS_OK);
    EXPECT_NE(p.node(0), nullptr) << "states are never filtered";
    EXPECT_EQ(p.node(1), nullptr) << "no table";
    EXPECT_EQ(p.node(2), nullptr) << "another table's id";
    ASSERT_NE(p.at<ItemNode>(3), nullptr) << "the matching table in the third part";
    // The item is kept whole, with its non-matching parts, so the table of id 5 is still part 2.
    // Its 38 bytes are the size a table with one short pair has in the every-kind test.
    EXPECT_EQ(item_node_spec_size(p.at<ItemNode>(3), 2), 38u);
}

// ---- kind 1: data modes ----

TEST(ObjectRecords, ResourceDataModes) {
    struct Case {
        const char *what;
        ResourceRec rec;
        rt_status status;
        Bytes raw;
    };
    // Resources are numbered from 1, and R is their count. With the one entry registered below, 1
    // is valid while 0 and 2 are refused.
    const Case cases[] = {
        {"inline", ResourceRec::inline_bytes(0x1002, 1, Bytes{4, 5}), STATUS_OK, Bytes{4, 5}},
        {"inline, none", ResourceRec::inline_bytes(0x1002, 1, Bytes{}), STATUS_OK, Bytes{}},
        {"resource 1", ResourceRec::by_reference(0x1004, 1, 1), STATUS_OK, Bytes{'B', 'M'}},
        {"resource 0", ResourceRec::by_reference(0x1004, 1, 0), STATUS_BAD_DATA, {}},
        {"resource R + 1", ResourceRec::by_reference(0x1004, 1, 2), STATUS_BAD_DATA, {}},
        {"mode 2",
         [] {
             ResourceRec r = ResourceRec::inline_bytes(0x1004, 1, Bytes{1, 2, 3});
             // An unknown mode is not an error: the resource is built, and the 3 bytes in its body
             // are left unused.
             r.mode = 2;
             return r;
         }(),
         STATUS_OK, Bytes{}},
        {"a count past the body",
         [] {
             ResourceRec r = ResourceRec::inline_bytes(0x1004, 1, Bytes{1, 2, 3});
             // One more than the 3 bytes present, the smallest count that has to fail.
             r.count = 4;
             return r;
         }(),
         STATUS_BAD_DATA,
         {}},
        {"a count that would wrap",
         [] {
             ResourceRec r = ResourceRec::inline_bytes(0x1004, 1, Bytes{1, 2, 3});
             // 0xFFFFFFF8 is 8 below 2^32, so adding it to a position of 8 or more wraps to a
             // small number. The count has to be compared with what is left of the body and not
             // added to the position.
             r.count = 0xFFFFFFF8;
             return r;
         }(),
         STATUS_BAD_DATA,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator a;
        ContentWriter w;
        w.entry_resource("a.bmp");
        w.add(c.rec);
        Parsed p = parse(a, w, {{"a.bmp", Bytes{'B', 'M'}}});
        ASSERT_EQ(p.status, c.status);
        // After a refused load there is no resource to look at, so the raw bytes of those cases
        // are not compared.
        if (c.status == STATUS_OK) {
            EXPECT_EQ(raw_of(p.at<ResourceNode>(0)), c.raw);
        }
    }
}

// ---- bodies cut short, counts that overflow ----

// Each record of the every-kind stream, as the last record with its body
// cut to every shorter length (so that any read past the body leaves the
// entry's buffer): short of its required fields it fails, and past them
// only optional fields are missing.
TEST(ObjectRecords, EveryBodyCutShort) {
    loading_test::EveryKind k = loading_test::every_kind();
    const Bytes stream = k.writer.build();
    const std::vector<uint32_t> at = k.writer.record_offsets();
    const uint32_t width = k.writer.index_width();
    // Bytes of trailing optional fields per slot.
    const uint32_t optional_bytes[] = {0, 0, 0, 24, 0, 8, 4, 4, 4, 0, 0, 8};
    for (uint32_t slot = 0; slot < at.size(); ++slot) {
        const uint32_t start = at[slot];
        const uint32_t end = slot + 1 < at.size() ? at[slot + 1] : static_cast<uint32_t>(stream.size());
        // A record is one kind byte, a size field of the stream's index width and then the body,
        // so those two parts are taken off the distance to the next record.
        const uint32_t body = end - start - 1 - width;
        for (uint32_t cut = 0; cut < body; ++cut) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << " body " << cut << " of " << body);
            // Rebuilds the stream up to this record: the earlier records and its kind byte stay as
            // they are, the size is replaced by the cut length, low byte first, and that many body
            // bytes follow. Nothing comes after, so the body ends where the entry ends.
            Bytes s(stream.begin(), stream.begin() + start + 1);
            for (uint32_t i = 0; i < width; ++i) {
                s.push_back(static_cast<uint8_t>(cut >> (8 * i)));
            }
            s.insert(s.end(), stream.begin() + start + 1 + width, stream.begin() + start + 1 + width + cut);
            // The header's record count, at byte 8, must match the shortened stream. It covers
            // slot + 1 objects and one further record that takes no slot, so a stream that ends
            // with slot 3 has 5.
            const uint32_t records = 1 + slot + 1;
            for (int i = 0; i < 4; ++i) {
                s[8 + i] = static_cast<uint8_t>(records >> (8 * i));
            }
            TrackingAllocator a;
            testkit::ZipWriter zip;
            zip.add("SERIDATA.KRL", s, 0);
            // The other entry stays in the package, since a resource before the cut may take its
            // bytes from it and would otherwise fail for the wrong reason.
            zip.add(k.entries[0].first, k.entries[0].second, 0);
            Parsed p = loading_test::parse_package(a, zip.build().bytes);
            // A cut inside the optional part still loads, also in the middle of a field, which
            // then counts as missing. An element body of B bytes loads from B - 24 on, and a slot
            // with 0 optional bytes fails at each cut.
            EXPECT_EQ(p.status, cut + optional_bytes[slot] >= body ? STATUS_OK : STATUS_BAD_DATA);
        }
    }
}

TEST(ObjectRecords, CountsThatOverflowAreRefused) {
    struct Case {
        const char *what;
        uint16_t version;
        std::function<void(ContentWriter &)> make;
        rt_status status;
    };
    // Most of these counts wrap when turned into a size: 0x40000000 times 4 is 0, 0x40000001 times
    // 4 is 4, and 0x15555556 rules of 12 bytes come to 8. The last case does bring its 0x40000
    // bytes, 4 for each of 65536 children, so the number of children itself is what is out of
    // range.
    const Case cases[] = {
        {"group children", 0x107,
         [](ContentWriter &w) {
             GroupRec g;
             g.count = 0x40000000;
             w.add(g);
         },
         STATUS_BAD_DATA},
        {"table children", 0x107,
         [](ContentWriter &w) {
             TableRec t;
             t.count = 0xFFFFFFFF;
             w.add(t);
         },
         STATUS_BAD_DATA},
        {"element children", 0x107,
         [](ContentWriter &w) {
             ElementRec e;
             e.count = 0x40000000;
             w.add(e);
         },
         STATUS_BAD_DATA},
        {"timeline keys", 0x107,
         [](ContentWriter &w) {
             TimelineRec t;
             t.count = 0xFFFF;
             w.add(t);
         },
         STATUS_BAD_DATA},
        {"state rows", 0x107,
         [](ContentWriter &w) {
             StateRec s;
             s.row_count = 0xFFFFFFFF;
             w.add(s);
         },
         STATUS_RANGE},
        {"layer rules", 0x107,
         [](ContentWriter &w) {
             LayerRec l;
             l.rule_count = 0x15555556;
             w.add(l);
         },
         STATUS_BAD_DATA},
        {"page layers", 0x107,
         [](ContentWriter &w) {
             PageRec p;
             p.count = 0x40000001;
             w.add(p);
         },
         STATUS_BAD_DATA},
        {"string pairs", 0x107,
         [](ContentWriter &w) {
             StringPairs t;
             t.count = 0x40000000;
             w.add(ResourceRec::string_pairs(1, t));
         },
         STATUS_BAD_DATA},
        {"65536 group children", 0x103,
         [](ContentWriter &w) { w.add_raw(2, [](BodyWriter &b) { b.u32(0).u32(0x10000).bytes(Bytes(0x40000, 0)); }); },
         STATUS_RANGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackingAllocator a;
        ContentWriter w(c.version);
        c.make(w);
        const Bytes package = w.package();
        // Clears the counters just before the load, so that the largest request measured below
        // belongs to the parse.
        a.reset_counters();
        Parsed p = loading_test::parse_package(a, package);
        EXPECT_EQ(p.status, c.status);
        // Reading the entry may itself need its full size, which is large in the last case, so the
        // bound grows with the stream and adds a fixed allowance for the parser's own blocks.
        EXPECT_LT(a.largest_request(), w.build().size() + 8192) << "nothing larger than the entry";
    }
}

}  // namespace
