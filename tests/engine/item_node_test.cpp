// The item node: the three parallel part arrays, part specs, state and
// rules.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/containers.h"
#include "engine/item_node.h"
#include "support/oom_sweep.h"
#include "support/probe_node.h"
#include "support/status_names.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::ProbeNode;
using testkit::TrackingAllocator;
using Bytes = std::vector<uint8_t>;

// Checks how an item node stores its parts, part specs, state and rules, largely by comparing
// pointers, block sizes and live block counts from a tracking allocator before and after a call.
// The fixture makes one heap item per test, fills slots with probes and byte patterns that differ
// by slot, and releases the item in TearDown while probes and allocator still exist. Errors gather
// as bits on the node until node_clear_error, so tests clear them where an earlier error could
// hide a later one. Some tests null arrays or the allocator by hand to pin down the answers given
// then.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b;
    b.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Bytes climb by 3 and wrap at 256, so pattern(4, 1) is 1, 4, 7, 10. As 3 and 256 share no
        // factor, no value repeats within 256 bytes, and a copy that is shifted or cut short
        // cannot compare equal.
        b.push_back(static_cast<uint8_t>(seed + i * 3));
    }
    return b;
}

// Copies the blob out, so the result stays valid after the slot changes. An empty result stands
// for an empty slot and for a failed read alike; tests that care which it was look at node_error.
Bytes spec_of(ItemNode *item, uint32_t i) {
    const uint8_t *p = item_node_spec(item, i);
    return p != nullptr ? Bytes(p, p + item_node_spec_size(item, i)) : Bytes{};
}

// Takes the length from the vector, so an empty vector asks for length 0, which empties the slot.
rt_status set_spec(ItemNode *item, uint32_t i, const Bytes &b) {
    return item_node_set_spec(item, i, static_cast<uint32_t>(b.size()), b.data());
}

// An item with n parts, each a probe holding the test's reference, and a
// spec of 10 + i bytes in slot i.
class ItemFixture : public testing::Test {
protected:
    TrackingAllocator alloc;
    ItemNode *item = nullptr;
    // Held by pointer because the item keeps the address of each probe's node: when the vector
    // grows it moves the pointers, and the probes stay where they are.
    std::vector<std::unique_ptr<ProbeNode>> parts;

    // The null first argument makes the item come from alloc, so the node itself counts as one
    // live block in the tests below.
    void SetUp() override { item = item_node_create(nullptr, alloc); }
    void TearDown() override { node_release(RT_NODE(item)); }

    // Call it once per test on a new item: it appends to parts from the front, and expect_filled
    // relies on parts[i] belonging to slot i. The ASSERT macros return from fill alone, so after a
    // failure here the calling test still runs on.
    void fill(uint32_t n) {
        ASSERT_STATUS(item_node_set_part_count(item, n), STATUS_OK);
        for (uint32_t i = 0; i < n; ++i) {
            parts.push_back(std::make_unique<ProbeNode>(NODE_STATE, i + 1));
            ASSERT_STATUS(item_node_set_part(item, i, parts.back()->node()), STATUS_OK);
            // Both length and seed follow the slot number: slot 0 gets 10 bytes from 0, slot 1
            // gets 11 bytes from 1. Specs that end up in the wrong slot therefore differ in size
            // and content.
            ASSERT_STATUS(set_spec(item, i, pattern(10 + i, static_cast<uint8_t>(i))), STATUS_OK);
        }
    }

    // Slot i still holds what fill put there.
    void expect_filled(uint32_t i) {
        EXPECT_EQ(item_node_part(item, i), parts[i]->node()) << i;
        EXPECT_EQ(spec_of(item, i), pattern(10 + i, static_cast<uint8_t>(i))) << i;
    }

    // An index past the count reads the same way, so this alone does not prove that the slot
    // exists; callers set or check the count first.
    void expect_empty(uint32_t i) {
        EXPECT_EQ(item_node_part(item, i), nullptr) << i;
        EXPECT_EQ(item_node_spec(item, i), nullptr) << i;
        EXPECT_EQ(item_node_spec_size(item, i), 0u) << i;
    }
};

using ItemParts = ItemFixture;

TEST_F(ItemParts, CountLimitIs255) {
    EXPECT_STATUS(item_node_set_part_count(item, 256), STATUS_RANGE);
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_RANGE);
    EXPECT_EQ(item_node_part_count(item), 0u);
    // Only the node is live: the refused count allocated no arrays.
    EXPECT_EQ(alloc.live_blocks(), 1u);
    ASSERT_STATUS(item_node_set_part_count(item, 255), STATUS_OK);
    EXPECT_EQ(item_node_part_count(item), 255u);
    EXPECT_EQ(alloc.block_size(item->parts), 255 * sizeof(NodeHeader *));
    // Lengths take one byte per slot, which is also why a spec can hold at most 255 bytes.
    EXPECT_EQ(alloc.block_size(item->spec_lengths), 255u);
    EXPECT_EQ(alloc.block_size(item->specs), 255 * sizeof(uint8_t *));
    expect_empty(254);
    // The earlier range error is still there after a successful call, since success does not clear
    // it. No other bit has joined it, so reading an empty slot within the count is not an error.
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_RANGE);
}

TEST_F(ItemParts, ShrinkReleasesPartsAndFreesSpecsAndGrowthGivesEmptySlots) {
    fill(3);
    // Kept to show that shrinking works in place and takes no new arrays.
    NodeHeader **array = item->parts;
    const size_t live = alloc.live_blocks();
    ASSERT_STATUS(item_node_set_part_count(item, 1), STATUS_OK);
    EXPECT_EQ(item_node_part_count(item), 1u);
    EXPECT_EQ(item->parts, array);             // the arrays stay
    EXPECT_EQ(alloc.live_blocks(), live - 2);  // two specs freed
    // held() counts the references the item has on a probe: slot 0 survives with its one, and the
    // two dropped slots have given theirs back.
    EXPECT_EQ(parts[0]->held(), 1u);
    EXPECT_EQ(parts[1]->held(), 0u);
    EXPECT_EQ(parts[2]->held(), 0u);

    ASSERT_STATUS(item_node_set_part_count(item, 3), STATUS_OK);
    expect_filled(0);
    // Slots 1 and 2 were in use before the shrink, so they must come back cleared; a stale pointer
    // here would lead to a freed spec or a released part.
    expect_empty(1);
    expect_empty(2);
    EXPECT_EQ(node_error(RT_NODE(item)), 0u);
}

TEST_F(ItemParts, FailedGrowthAtEachAllocationLeavesTheItemUnchanged) {
    fill(2);
    NodeHeader **parts_array = item->parts;
    uint8_t *lengths = item->spec_lengths;
    uint8_t **specs = item->specs;
    const size_t live = alloc.live_blocks();
    // Growth makes three arrays: parts, lengths, specs.
    for (uint64_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " fails");
        // Without this, the memory error of the first pass would still be set and would satisfy
        // the check in the later passes.
        node_clear_error(RT_NODE(item));
        // The count starts at this call, so k = 2 lets the parts array succeed and fails the
        // lengths array.
        alloc.fail_at(k);
        EXPECT_STATUS(item_node_set_part_count(item, 5), STATUS_NO_MEMORY);
        alloc.fail_never();
        EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_NO_MEMORY);
        EXPECT_EQ(item_node_part_count(item), 2u);
        EXPECT_EQ(item->parts, parts_array);
        EXPECT_EQ(item->spec_lengths, lengths);
        EXPECT_EQ(item->specs, specs);
        // Arrays obtained before the failing one must be given back: with k = 3 two new blocks
        // already exist when the third is refused. The item may switch to the new arrays only once
        // it has all three.
        EXPECT_EQ(alloc.live_blocks(), live);
        expect_filled(0);
        expect_filled(1);
    }
    // The same growth now succeeds, which shows that the failed attempts left the item fit for
    // use.
    ASSERT_STATUS(item_node_set_part_count(item, 5), STATUS_OK);
    expect_filled(1);
    expect_empty(4);
}

// Building a whole item under every allocation failure: each step either
// succeeds or answers its failure with what came before intact, and every
// run ends with nothing live.
TEST(ItemOom, BuildSweep) {
    const uint64_t runs = testkit::oom_sweep([](TrackingAllocator &a) {
        ItemNode *item = item_node_create(nullptr, a);
        // In the run where the node's own allocation fails there is no item, hence nothing to
        // check or release.
        if (item == nullptr) {
            return;
        }
        // Lives on the stack and is declared before the item is released, so it outlasts the
        // reference the item holds.
        ProbeNode part(NODE_STATE);
        const Bytes spec = pattern(23, 1);
        auto step = [&](rt_status s) {
            EXPECT_TRUE(s == STATUS_OK || s == STATUS_NO_MEMORY) << s;
            return s == STATUS_OK;
        };
        // The && chain stops at the first failed step, so the checks that follow see the item
        // exactly as that failure left it.
        if (step(item_node_set_part_count(item, 2)) && step(item_node_set_part(item, 1, part.node())) &&
            step(set_spec(item, 1, spec)) && step(item_node_set_rule_count(item, 3)) &&
            step(item_node_set_rule(item, 2, 7, 8)) && step(item_node_set_part_count(item, 4))) {
            // Getting through the whole chain means no allocation was refused; a step that hid a
            // failure behind STATUS_OK would be caught here.
            EXPECT_EQ(a.failures_injected(), 0u);
        }
        // Whatever was reached is intact.
        if (item_node_part_count(item) == 4) {
            EXPECT_EQ(item_node_part(item, 1), part.node());
            EXPECT_EQ(spec_of(item, 1), spec);
            EXPECT_EQ(item_node_rule_pattern(item, 2), 7u);
        } else if (item_node_spec_size(item, 1) != 0) {
            EXPECT_EQ(spec_of(item, 1), spec);
        }
        node_release(RT_NODE(item));
        EXPECT_EQ(part.held(), 0u);
    });
    // The nine are the node, three arrays for two parts, one spec, one rule array and three arrays
    // for four parts: 1 + 3 + 1 + 1 + 3.
    EXPECT_EQ(runs, 10u);  // 9 allocations (3 per growth), then a clean run
}

TEST_F(ItemParts, MissingArraysReadAsMissingAndGrowthCopesWithThem) {
    // An item made in place, or left inconsistent, may count parts it has no
    // arrays for; nothing may read through the null arrays.
    item->part_count = 2;
    ProbeNode part(NODE_STATE);
    EXPECT_EQ(item_node_part(item, 0), nullptr);
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_MISSING);
    node_clear_error(RT_NODE(item));
    EXPECT_EQ(item_node_spec_size(item, 1), 0u);
    EXPECT_EQ(item_node_spec(item, 1), nullptr);
    EXPECT_STATUS(item_node_set_part(item, 0, part.node()), STATUS_MISSING);
    EXPECT_STATUS(set_spec(item, 0, pattern(4, 1)), STATUS_MISSING);
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_MISSING);
    // A refused item_node_set_part must not keep a reference, or the probe would stay held with no
    // slot to release it from.
    EXPECT_EQ(part.held(), 0u);

    // Growing from 2 to 4 finds no old arrays to copy, so slots 0 and 1 come out as empty as the
    // new ones.
    ASSERT_STATUS(item_node_set_part_count(item, 4), STATUS_OK);
    for (uint32_t i = 0; i < 4; ++i) {
        expect_empty(i);
    }
    ASSERT_STATUS(item_node_set_part(item, 3, part.node()), STATUS_OK);

    // With only the array of part specs gone, shrinking and destroying still work.
    ASSERT_STATUS(set_spec(item, 3, pattern(4, 1)), STATUS_OK);
    // The blob goes first, because it can be reached only through the specs array. Both are freed
    // by hand since the item loses track of them once the pointer is null.
    alloc.get()->ops->free(alloc, item->specs[3]);
    alloc.get()->ops->free(alloc, item->specs);
    item->specs = nullptr;
    EXPECT_EQ(item_node_spec(item, 3), nullptr);
    ASSERT_STATUS(item_node_set_part_count(item, 1), STATUS_OK);
    // Slot 3 still gave up its part, so releasing parts does not depend on the specs array being
    // there.
    EXPECT_EQ(part.held(), 0u);
}

TEST_F(ItemParts, IndexAtTheCountIsRecorded) {
    fill(1);
    ProbeNode extra(NODE_STATE);
    // The lambdas capture nothing and so convert to plain function pointers, which lets one loop
    // drive calls with different signatures. Each uses index 1 on an item of one part, the first
    // index out of range.
    struct Access {
        const char *name;
        bool (*fails)(ItemNode *, NodeHeader *);  // true when the access answered its failure
    };
    const Access accesses[] = {
        {"part", [](ItemNode *n, NodeHeader *) { return item_node_part(n, 1) == nullptr; }},
        {"set part", [](ItemNode *n, NodeHeader *p) { return item_node_set_part(n, 1, p) == STATUS_INDEX; }},
        {"spec size", [](ItemNode *n, NodeHeader *) { return item_node_spec_size(n, 1) == 0; }},
        {"spec", [](ItemNode *n, NodeHeader *) { return item_node_spec(n, 1) == nullptr; }},
        {"set spec",
         [](ItemNode *n, NodeHeader *) {
             const uint8_t b[2] = {1, 2};
             return item_node_set_spec(n, 1, 2, b) == STATUS_INDEX;
         }},
    };
    for (const Access &acc : accesses) {
        // Cleared for each access, so that every one has to record the index error itself.
        node_clear_error(RT_NODE(item));
        EXPECT_TRUE(acc.fails(item, extra.node())) << acc.name;
        EXPECT_EQ(node_error(RT_NODE(item)), STATUS_INDEX) << acc.name;
    }
    // The refused item_node_set_part took no reference on the probe.
    EXPECT_EQ(extra.held(), 0u);
    expect_filled(0);
}

// With no node to record an error on, the return value is all a caller gets; the getters answer
// zero or null.
TEST_F(ItemParts, NullItem) {
    ProbeNode p(NODE_STATE);
    const uint8_t b[1] = {1};
    EXPECT_STATUS(item_node_set_part_count(nullptr, 1), STATUS_NULL_NODE);
    EXPECT_EQ(item_node_part_count(nullptr), 0u);
    EXPECT_STATUS(item_node_set_part(nullptr, 0, p.node()), STATUS_NULL_NODE);
    EXPECT_EQ(item_node_part(nullptr, 0), nullptr);
    EXPECT_STATUS(item_node_set_spec(nullptr, 0, 1, b), STATUS_NULL_NODE);
    EXPECT_EQ(item_node_spec_size(nullptr, 0), 0u);
    EXPECT_EQ(item_node_spec(nullptr, 0), nullptr);
    EXPECT_STATUS(item_node_set_state(nullptr, 1), STATUS_NULL_NODE);
    EXPECT_EQ(item_node_state(nullptr), 0);
    EXPECT_STATUS(item_node_set_rule_count(nullptr, 1), STATUS_NULL_NODE);
    EXPECT_EQ(item_node_rule_count(nullptr), 0u);
    EXPECT_STATUS(item_node_set_rule(nullptr, 0, 1, 2), STATUS_OK);
    EXPECT_EQ(item_node_rule_pattern(nullptr, 0), 0u);
    EXPECT_EQ(item_node_rule_action(nullptr, 0), 0u);
    // Without an allocator an item cannot be created, and null is the only sign of it.
    EXPECT_EQ(item_node_create(nullptr, nullptr), nullptr);
}

TEST(ItemNode, DestroyReleasesPartsAndFreesEverything) {
    TrackingAllocator a;
    ItemNode *item = item_node_create(nullptr, a);
    ProbeNode held(NODE_STATE);
    GroupNode *owned = group_node_create(nullptr, a);  // destroyed with the item
    ASSERT_STATUS(item_node_set_part_count(item, 3), STATUS_OK);
    ASSERT_STATUS(item_node_set_part(item, 0, held.node()), STATUS_OK);
    // Slot 1 is left empty between two used slots, so destruction has to pass over a null part.
    // The test never releases the group itself; the live count of 0 below shows that it went with
    // the item.
    ASSERT_STATUS(item_node_set_part(item, 2, RT_NODE(owned)), STATUS_OK);
    ASSERT_STATUS(set_spec(item, 0, pattern(15, 1)), STATUS_OK);
    ASSERT_STATUS(item_node_set_rule_count(item, 2), STATUS_OK);
    node_release(RT_NODE(item));
    EXPECT_EQ(held.held(), 0u);
    EXPECT_EQ(a.live_blocks(), 0u);

    // Made in place: what it owns goes, its storage stays.
    ItemNode storage;
    item = item_node_create(&storage, a);
    ASSERT_EQ(item, &storage);
    ASSERT_STATUS(item_node_set_part_count(item, 2), STATUS_OK);
    ASSERT_STATUS(set_spec(item, 1, pattern(23, 2)), STATUS_OK);
    node_destroy(RT_NODE(item));
    // The arrays and the spec came from the allocator and are gone. The node itself lay in storage
    // and was never counted.
    EXPECT_EQ(a.live_blocks(), 0u);
}

using ItemSpecs = ItemFixture;

TEST_F(ItemSpecs, LengthLimitIs255AndAShorterBlobReusesTheBuffer) {
    ASSERT_STATUS(item_node_set_part_count(item, 1), STATUS_OK);
    // One byte more than a slot can take: the first 255 bytes test the limit, the whole vector the
    // refusal.
    const Bytes full = pattern(256, 7);
    ASSERT_STATUS(item_node_set_spec(item, 0, 255, full.data()), STATUS_OK);
    const uint8_t *buffer = item_node_spec(item, 0);
    EXPECT_EQ(alloc.block_size(buffer), 255u);
    EXPECT_EQ(spec_of(item, 0), Bytes(full.begin(), full.begin() + 255));

    // 256 bytes fit no slot, so not even the 255-byte buffer is reused.
    EXPECT_STATUS(set_spec(item, 0, full), STATUS_RANGE);
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_RANGE);
    EXPECT_EQ(item_node_spec(item, 0), buffer);
    EXPECT_EQ(item_node_spec_size(item, 0), 255u);

    // The tracker's running total shows reuse more surely than the pointer does, since a freed
    // block could be handed out again at the same address.
    const uint64_t allocations = alloc.allocations();
    ASSERT_STATUS(set_spec(item, 0, pattern(15, 1)), STATUS_OK);
    EXPECT_EQ(item_node_spec(item, 0), buffer);
    EXPECT_EQ(alloc.allocations(), allocations);
    EXPECT_EQ(spec_of(item, 0), pattern(15, 1));

    // The same length reuses the buffer too, also for the slot's own blob.
    ASSERT_STATUS(set_spec(item, 0, pattern(15, 2)), STATUS_OK);
    // Source and destination are the same memory here, so the call must neither free nor clear the
    // buffer before it has read the bytes.
    ASSERT_STATUS(item_node_set_spec(item, 0, 15, item_node_spec(item, 0)), STATUS_OK);
    EXPECT_EQ(item_node_spec(item, 0), buffer);
    EXPECT_EQ(spec_of(item, 0), pattern(15, 2));
    EXPECT_EQ(alloc.allocations(), allocations);

    // 16 bytes no longer fit the 15 that count.
    ASSERT_STATUS(set_spec(item, 0, pattern(16, 2)), STATUS_OK);
    // The block really has 255 bytes, but the slot remembers only the current length of 15, and
    // reuse is decided by that. Shrinking a spec thus gives up the spare room for good.
    EXPECT_NE(item_node_spec(item, 0), buffer);
    EXPECT_EQ(alloc.block_size(item_node_spec(item, 0)), 16u);
}

TEST_F(ItemSpecs, NoBytesFreesTheBlobAndFailuresKeepTheSlot) {
    ASSERT_STATUS(item_node_set_part_count(item, 1), STATUS_OK);
    const Bytes blob = pattern(15, 1);
    for (bool null_bytes : {false, true}) {
        ASSERT_STATUS(set_spec(item, 0, blob), STATUS_OK);
        // Two ways to say "no bytes": length 0 with a valid pointer, then length 4 with a null
        // pointer. Both succeed and empty the slot.
        ASSERT_STATUS(item_node_set_spec(item, 0, null_bytes ? 4 : 0, null_bytes ? nullptr : blob.data()), STATUS_OK);
        EXPECT_EQ(item_node_spec(item, 0), nullptr);
        EXPECT_EQ(item_node_spec_size(item, 0), 0u);
        EXPECT_EQ(alloc.live_blocks(), 4u);  // the node and its three arrays
    }
    ASSERT_STATUS(set_spec(item, 0, blob), STATUS_OK);
    alloc.fail_at(1);
    // 23 bytes exceed the 15 in place, so the call needs a new block and meets the failure. A spec
    // of 15 bytes or fewer would reuse the buffer and never allocate.
    EXPECT_STATUS(set_spec(item, 0, pattern(23, 2)), STATUS_NO_MEMORY);
    EXPECT_EQ(spec_of(item, 0), blob);
    item->header.allocator = nullptr;
    EXPECT_STATUS(set_spec(item, 0, pattern(23, 2)), STATUS_MISSING);
    // Restored before TearDown, because releasing the item needs the allocator to free its blocks.
    item->header.allocator = alloc;
    EXPECT_EQ(spec_of(item, 0), blob);
    // Both failures are present at once: statuses are bits, and the second is added to the first.
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_NO_MEMORY | STATUS_MISSING);
}

struct StateCase {
    int32_t value;
    rt_status status;
    int32_t read;     // item_node_state afterwards
    uint16_t stored;  // the 16-bit state and pending state afterwards
};

// Each case starts from state 3 with pending state 9.
const StateCase kStates[] = {
    {7, STATUS_OK, 7, 7},
    {0, STATUS_OK, 0, 0},
    {0x7FFF, STATUS_OK, 0x7FFF, 0x7FFF},
    {0x8000, STATUS_OK, -32768, 0x8000},  // such a state never equals a rule's required state
    {0xFFFF, STATUS_OK, -1, 0xFFFF},
    {-1, STATUS_RANGE, 3, 3},
    {0x10000, STATUS_RANGE, 3, 3},
    {INT32_MIN, STATUS_RANGE, 3, 3},
};

TEST(ItemState, TableOfValues) {
    TrackingAllocator a;
    ItemNode *item = item_node_create(nullptr, a);
    EXPECT_EQ(item_node_state(item), 0);
    EXPECT_EQ(item->pending_state, 0u);
    for (const StateCase &c : kStates) {
        SCOPED_TRACE(c.value);
        item->state = 3;
        // c.stored is compared with both fields. Accepted cases start with 9 pending to show it
        // being overwritten; refused ones start with 3 in both, so one expected value serves for
        // "unchanged".
        item->pending_state = c.status == STATUS_OK ? 9 : 3;
        node_clear_error(RT_NODE(item));
        EXPECT_EQ(item_node_set_state(item, c.value), c.status);
        EXPECT_EQ(node_error(RT_NODE(item)), c.status);
        // Values from 0 to 0xFFFF are accepted but read back as signed 16-bit numbers, so 0xFFFF
        // gives -1. Writing that -1 back is refused, so a state read this way cannot always be
        // passed to the setter again.
        EXPECT_EQ(item_node_state(item), c.read);
        EXPECT_EQ(item->state, c.stored);
        EXPECT_EQ(item->pending_state, c.stored);
    }
    node_release(RT_NODE(item));
}

using ItemRules = ItemFixture;

TEST_F(ItemRules, GrowthKeepsRulesAndZeroesNewOnesShrinkKeepsTheArray) {
    ASSERT_STATUS(item_node_set_rule_count(item, 2), STATUS_OK);
    ASSERT_STATUS(item_node_set_rule(item, 0, 0x11, 0x12), STATUS_OK);
    ASSERT_STATUS(item_node_set_rule(item, 1, 0x21, 0x22), STATUS_OK);
    ASSERT_STATUS(item_node_set_rule_count(item, 4), STATUS_OK);
    EXPECT_EQ(alloc.block_size(item->rules), 4 * sizeof(ItemRule));
    // The first two rows were copied into the larger array; the zeros are rules that nobody has
    // set yet.
    const uint32_t want[4][2] = {{0x11, 0x12}, {0x21, 0x22}, {0, 0}, {0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(item_node_rule_pattern(item, i), want[i][0]) << i;
        EXPECT_EQ(item_node_rule_action(item, i), want[i][1]) << i;
    }
    ItemRule *array = item->rules;
    ASSERT_STATUS(item_node_set_rule_count(item, 1), STATUS_OK);
    EXPECT_EQ(item->rules, array);
    EXPECT_EQ(item_node_rule_count(item), 1u);
    EXPECT_EQ(node_error(RT_NODE(item)), 0u);
    // Slot 1 still lies inside the kept array, where 0x21 was stored. Reading 0 with an index
    // error shows that the count sets the limit, not the size of the array.
    EXPECT_EQ(item_node_rule_pattern(item, 1), 0u);
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_INDEX);
    node_clear_error(RT_NODE(item));
    EXPECT_EQ(item_node_rule_action(item, 1), 0u);
    EXPECT_STATUS(item_node_set_rule(item, 1, 5, 6), STATUS_INDEX);
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_INDEX);
    EXPECT_EQ(item_node_rule_pattern(item, 0), 0x11u);
}

TEST_F(ItemRules, CountLimitMemoryAndMissingArray) {
    EXPECT_STATUS(item_node_set_rule_count(item, 0x10000), STATUS_RANGE);
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_RANGE);
    ASSERT_STATUS(item_node_set_rule_count(item, 0xFFFF), STATUS_OK);
    // 0xFFFE is the last valid index at the largest count, so this writes to the very end of the
    // array.
    ASSERT_STATUS(item_node_set_rule(item, 0xFFFE, 1, 2), STATUS_OK);
    ItemRule *array = item->rules;

    node_clear_error(RT_NODE(item));
    ASSERT_STATUS(item_node_set_rule_count(item, 2), STATUS_OK);
    alloc.fail_at(1);
    // The array was made for 65535 rules, yet growing from 2 to 3 asks for a new one: the item
    // does not remember spare room after a shrink. That is why the injected failure is met here.
    EXPECT_STATUS(item_node_set_rule_count(item, 3), STATUS_NO_MEMORY);
    EXPECT_EQ(item->rules, array);
    EXPECT_EQ(item_node_rule_count(item), 2u);
    item->header.allocator = nullptr;
    EXPECT_STATUS(item_node_set_rule_count(item, 3), STATUS_MISSING);
    // Needed again for the hand-made free below and for the release in TearDown.
    item->header.allocator = alloc;
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_NO_MEMORY | STATUS_MISSING);

    // A count without an array: getters and the setter say so, growth copes.
    alloc.get()->ops->free(alloc, item->rules);
    item->rules = nullptr;
    node_clear_error(RT_NODE(item));
    EXPECT_EQ(item_node_rule_pattern(item, 0), 0u);
    EXPECT_STATUS(item_node_set_rule(item, 0, 1, 1), STATUS_MISSING);
    EXPECT_STATUS(node_error(RT_NODE(item)), STATUS_MISSING);
    // The old count of 2 has no rules behind it, so growth copies nothing and all three rules
    // start at zero.
    ASSERT_STATUS(item_node_set_rule_count(item, 3), STATUS_OK);
    EXPECT_EQ(item_node_rule_action(item, 0), 0u);
    EXPECT_EQ(item_node_rule_pattern(item, 2), 0u);
}

}  // namespace
