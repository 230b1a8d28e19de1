// The element node: life cycle, its resource list, the change flags and the
// attribute buffer.

#include <gtest/gtest.h>

#include <vector>

#include "engine/containers.h"
#include "engine/element_node.h"
#include "support/probe_node.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;
using Bytes = std::vector<uint8_t>;

// The exact flags a successful attribute change leaves when they start at 0. Tests compare the
// whole flag word with EXPECT_EQ instead of masking it, so an additional bit raised by the setter
// fails them too.
constexpr uint16_t kChangeBits = ELEM_FLAG_CHANGED | ELEM_FLAG_ATTR_CHANGED;

// The cast wraps each byte modulo 256, so pattern(3, 250) gives 250, 1, 8. Two patterns with
// different seeds differ at every position, which makes bytes left over from an earlier blob show
// up in a comparison.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return b;
}

// Copies the bytes out, so the result outlives a later change of the node's buffer. A null buffer
// becomes an empty vector; a test that must know the pointer is null checks element_node_attr
// itself.
Bytes attr_of(const ElementNode *e) {
    const uint8_t *p = element_node_attr(e);
    return p != nullptr ? Bytes(p, p + element_node_attr_size(e)) : Bytes{};
}

rt_status set_attr(ElementNode *e, const Bytes &b) {
    return element_node_set_attr(e, static_cast<uint32_t>(b.size()), b.data());
}

TEST(ElementNode, DestroyReleasesResourcesAndFreesTheBlob) {
    TrackingAllocator a;
    ElementNode *e = element_node_create(nullptr, a);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(node_type(RT_NODE(e)), NODE_ELEMENT);
    EXPECT_EQ(e->header.self_block, e);
    ProbeNode held(NODE_RESOURCE);
    GroupNode *owned = group_node_create(nullptr, a);  // destroyed with the element
    // Three slots with only 0 and 2 filled: slot 1 stays null, so destroying the element has to
    // cope with a gap in the list.
    ASSERT_EQ(element_node_set_child_count(e, 3), STATUS_OK);
    ASSERT_EQ(element_node_set_child(e, 0, held.node()), STATUS_OK);
    ASSERT_EQ(element_node_set_child(e, 2, RT_NODE(owned)), STATUS_OK);
    ASSERT_EQ(set_attr(e, pattern(27, 1)), STATUS_OK);
    EXPECT_EQ(element_node_child_count(e), 3u);
    EXPECT_EQ(element_node_child(e, 1), nullptr);
    EXPECT_EQ(node_as(element_node_child(e, 2), NODE_GROUP), owned);

    // The test took no further reference, so this one release ends the element. The live block
    // count of 0 then covers the node, its child list, the blob and the owned group, which all
    // came from the same allocator.
    node_release(RT_NODE(e));
    EXPECT_EQ(held.held(), 0u);
    EXPECT_EQ(a.live_blocks(), 0u);
}

TEST(ElementNode, MadeInPlaceFreesWhatItOwnsButNotItsStorage) {
    TrackingAllocator a;
    ElementNode storage;
    ElementNode *e = element_node_create(&storage, a);
    ASSERT_EQ(e, &storage);
    // A node from the allocator has self_block pointing at itself, as the test above checks; null
    // goes with storage supplied by the caller.
    EXPECT_EQ(e->header.self_block, nullptr);
    EXPECT_EQ(e->box_x, 0);
    EXPECT_EQ(e->box_height, 0);
    ASSERT_EQ(set_attr(e, pattern(19, 3)), STATUS_OK);
    ASSERT_EQ(element_node_set_child_count(e, 2), STATUS_OK);
    element_node_destroy(e);
    EXPECT_EQ(a.live_blocks(), 0u);
    EXPECT_EQ(element_node_create(nullptr, nullptr), nullptr);
    // The count starts at this call, not at the allocator's first use: the next allocation is the
    // one that fails, and create reports that as null.
    a.fail_at(1);
    EXPECT_EQ(element_node_create(nullptr, a), nullptr);
}

TEST(ElementNode, KindIdAndChildChangesRaiseTheChangedFlagOnly) {
    TrackingAllocator a;
    ElementNode *e = element_node_create(nullptr, a);
    ProbeNode res(NODE_RESOURCE);
    ASSERT_EQ(element_node_set_child_count(e, 1), STATUS_OK);
    // The box belongs to the redraw tracking; no operation here touches it.
    e->box_x = -3;
    e->box_y = 4;
    e->box_width = 50;
    e->box_height = 60;
    // Starts from a bit the setter does not raise, to show that the changed flag is added and the
    // existing bit survives.
    e->header.flags = ELEM_FLAG_WAS_DRAWN;

    element_node_set_kind(e, 0x1100);
    EXPECT_EQ(element_node_kind(e), 0x1100u);
    EXPECT_EQ(e->header.flags, ELEM_FLAG_WAS_DRAWN | ELEM_FLAG_CHANGED);

    e->header.flags = 0;
    element_node_set_id(e, 0xCAFEF00Du);
    EXPECT_EQ(element_node_id(e), 0xCAFEF00Du);
    EXPECT_EQ(e->header.flags, ELEM_FLAG_CHANGED);

    e->header.flags = 0;
    // With a child count of 1 only index 0 is valid. The refused call leaves the flags at 0 but
    // records its status on the node.
    EXPECT_EQ(element_node_set_child(e, 1, res.node()), STATUS_INDEX);
    EXPECT_EQ(e->header.flags, 0u);
    EXPECT_EQ(node_error(RT_NODE(e)), STATUS_INDEX);
    // The error recorded above does not block a later valid call. The held count of 1 afterwards
    // also shows that the refused call took no reference.
    EXPECT_EQ(element_node_set_child(e, 0, res.node()), STATUS_OK);
    EXPECT_EQ(e->header.flags, ELEM_FLAG_CHANGED);
    EXPECT_EQ(res.held(), 1u);

    EXPECT_EQ(e->box_x, -3);
    EXPECT_EQ(e->box_y, 4);
    EXPECT_EQ(e->box_width, 50u);
    EXPECT_EQ(e->box_height, 60u);

    // Null nodes: setters do nothing, getters answer 0.
    element_node_set_kind(nullptr, 1);
    element_node_set_id(nullptr, 1);
    EXPECT_EQ(element_node_kind(nullptr), 0u);
    EXPECT_EQ(element_node_id(nullptr), 0u);
    EXPECT_EQ(element_node_child_count(nullptr), 0u);
    EXPECT_EQ(element_node_child(nullptr, 0), nullptr);
    EXPECT_EQ(element_node_set_child(nullptr, 0, res.node()), STATUS_NULL_NODE);
    EXPECT_EQ(element_node_set_child_count(nullptr, 1), STATUS_NULL_NODE);
    EXPECT_EQ(element_node_attr_size(nullptr), 0u);
    EXPECT_EQ(element_node_attr(nullptr), nullptr);
    // The element still holds a reference to res, so it is released while res is in scope.
    node_release(RT_NODE(e));
}

TEST(ElementNodeAttr, ShorterBlobReusesTheBufferAndForgetsItsFormerLength) {
    TrackingAllocator a;
    ElementNode *e = element_node_create(nullptr, a);
    ASSERT_EQ(set_attr(e, pattern(27, 1)), STATUS_OK);
    EXPECT_EQ(e->header.flags, kChangeBits);
    const uint8_t *first = element_node_attr(e);
    // The buffer is allocated at exactly the blob's length, with no rounding up, which the length
    // checks below depend on.
    EXPECT_EQ(a.block_size(first), 27u);

    e->header.flags = 0;
    const uint64_t allocations = a.allocations();
    ASSERT_EQ(set_attr(e, pattern(19, 9)), STATUS_OK);
    EXPECT_EQ(element_node_attr(e), first);
    EXPECT_EQ(a.allocations(), allocations);
    EXPECT_EQ(attr_of(e), pattern(19, 9));
    EXPECT_EQ(e->header.flags, kChangeBits);

    // The buffer still has 27 bytes, but only 19 count now: 20 allocates.
    ASSERT_EQ(set_attr(e, pattern(20, 5)), STATUS_OK);
    EXPECT_EQ(a.allocations(), allocations + 1);
    EXPECT_EQ(a.block_size(element_node_attr(e)), 20u);
    EXPECT_EQ(attr_of(e), pattern(20, 5));
    // Three live blocks would mean that the 27-byte buffer was not freed when the 20-byte one
    // replaced it.
    EXPECT_EQ(a.live_blocks(), 2u);  // the node and the new buffer

    // A blob of the same length reuses the buffer too, also when it is the
    // node's own blob set again.
    const uint8_t *second = element_node_attr(e);
    ASSERT_EQ(set_attr(e, pattern(20, 6)), STATUS_OK);
    EXPECT_EQ(element_node_attr(e), second);
    EXPECT_EQ(attr_of(e), pattern(20, 6));
    e->header.flags = 0;
    // Source and destination are the same memory here, so the setter must not free or clear the
    // buffer before it has read the bytes. The flags are raised even though no byte changes.
    ASSERT_EQ(element_node_set_attr(e, 20, element_node_attr(e)), STATUS_OK);
    EXPECT_EQ(element_node_attr(e), second);
    EXPECT_EQ(attr_of(e), pattern(20, 6));
    EXPECT_EQ(e->header.flags, kChangeBits);
    EXPECT_EQ(a.allocations(), allocations + 1);
    node_release(RT_NODE(e));
}

TEST(ElementNodeAttr, NoBytesFreesTheBlob) {
    TrackingAllocator a;
    ElementNode *e = element_node_create(nullptr, a);
    const Bytes blob = pattern(27, 1);
    // Each pass sets the blob again first, so there is something to free both times; the second
    // pass also shows that a cleared node accepts a new blob.
    for (bool null_bytes : {false, true}) {
        ASSERT_EQ(set_attr(e, blob), STATUS_OK);
        e->header.flags = 0;
        // Length 0 with bytes, or a length with null bytes: both mean none.
        ASSERT_EQ(element_node_set_attr(e, null_bytes ? 5 : 0, null_bytes ? nullptr : blob.data()), STATUS_OK);
        EXPECT_EQ(element_node_attr(e), nullptr);
        EXPECT_EQ(element_node_attr_size(e), 0u);
        EXPECT_EQ(e->header.flags, kChangeBits);
        EXPECT_EQ(a.live_blocks(), 1u);
    }
    node_release(RT_NODE(e));
}

TEST(ElementNodeAttr, FailuresKeepTheOldBlobAndFlags) {
    TrackingAllocator a;
    ElementNode *e = element_node_create(nullptr, a);
    const Bytes old = pattern(19, 2);
    ASSERT_EQ(set_attr(e, old), STATUS_OK);
    e->header.flags = ELEM_FLAG_DRAWN;
    const Bytes big = pattern(0x10000, 4);

    struct Failure {
        const char *name;
        uint32_t length;
        rt_status status;
        void (*arrange)(TrackingAllocator &, ElementNode *);
    };
    // The old blob has 19 bytes, so 27 forces an allocation; a length up to 19 would reuse the
    // buffer and never meet the arranged failure. The last row's 5 bytes would fit the buffer, yet
    // a missing allocator is still refused.
    const Failure failures[] = {
        {"longer blob, allocation fails", 27, STATUS_NO_MEMORY,
         [](TrackingAllocator &al, ElementNode *) { al.fail_at(1); }},
        {"above 0xFFFF bytes", 0x10000, STATUS_RANGE, [](TrackingAllocator &, ElementNode *) {}},
        {"no allocator", 5, STATUS_MISSING, [](TrackingAllocator &, ElementNode *n) { n->header.allocator = nullptr; }},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        // Without this, the error check below could pass on a status left by an earlier row.
        node_clear_error(RT_NODE(e));
        f.arrange(a, e);
        EXPECT_EQ(element_node_set_attr(e, f.length, big.data()), f.status);
        // Undoes whatever the row arranged, since the next row and the final release need a
        // working allocator.
        e->header.allocator = a;
        a.fail_never();
        EXPECT_EQ(node_error(RT_NODE(e)), f.status);
        EXPECT_EQ(attr_of(e), old);
        EXPECT_EQ(e->header.flags, ELEM_FLAG_DRAWN);
    }
    EXPECT_EQ(element_node_set_attr(nullptr, 3, big.data()), STATUS_NULL_NODE);

    // The largest blob fits.
    ASSERT_EQ(element_node_set_attr(e, 0xFFFF, big.data()), STATUS_OK);
    EXPECT_EQ(element_node_attr_size(e), 0xFFFFu);
    EXPECT_EQ(attr_of(e), Bytes(big.begin(), big.begin() + 0xFFFF));
    node_release(RT_NODE(e));
}

}  // namespace
