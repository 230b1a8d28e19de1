/*
 * Exercises the display list of a player, the clipping and anchoring arithmetic that fills a
 * display node, and the reading of a part's rectangle from its content. The list tests share a
 * fixture: nodes are taken from the player's pool, linked in depth order, then read back with
 * consistency checks on count and tail. Allocations go through a tracking allocator, so tests can
 * count them, compare live blocks or make a chosen one fail. Placement tests need no player and
 * work on plain structs, while the part rectangle test builds a small content tree first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "runtime.h"
#include "support/content_builder.h"
#include "support/oom_sweep.h"
#include "support/tracking_allocator.h"

using testkit::TrackingAllocator;

namespace {

// Each test gets its own player. The allocator is a member, so it exists before SetUp and outlives
// TearDown, and the player can give its memory back to it.
class DisplayListTest : public ::testing::Test {
protected:
    void SetUp() override { player = player_rec_create(nullptr, allocator); }
    void TearDown() override { player_rec_destroy(player); }

    // Takes a node from the pool and links it by depth. It uses EXPECT with a manual return
    // because ASSERT macros cannot be used in a function that returns a value. The node still
    // belongs to the player, so callers must not free it.
    DisplayNode *add(int16_t depth) {
        DisplayNode *node = display_list_alloc_node(player);
        EXPECT_NE(node, nullptr);
        if (node == nullptr) {
            return nullptr;
        }
        // The depth has to be set before the insert, which picks the position from it.
        node->depth = depth;
        EXPECT_EQ(display_list_insert(player, node), STATUS_OK);
        return node;
    }

    // The list from head to tail, checked against node_count and list_tail.
    std::vector<DisplayNode *> walk() {
        std::vector<DisplayNode *> out;
        // The bound lets the loop collect one node more than node_count and then stop. With a
        // count of 3 and a cycle in the links, it ends at 4 entries and the size check fails
        // instead of the test hanging.
        for (DisplayNode *n = player->list_head; n != nullptr && out.size() <= player->node_count; n = n->next) {
            out.push_back(n);
        }
        EXPECT_EQ(out.size(), player->node_count);
        EXPECT_EQ(out.empty() ? nullptr : out.back(), player->list_tail);
        return out;
    }

    // What drawing does to the head of the list: one node consumed.
    void consume() {
        // The list must not be empty here. Only the links change: the node stays in the pool, so a
        // consumed node and a listed one can sit side by side there.
        player->list_head = player->list_head->next;
        player->node_count -= 1;
        // Without this, list_tail would still point at the consumed node once the list is empty,
        // and the tail check in walk() would fail.
        if (player->list_head == nullptr) {
            player->list_tail = nullptr;
            player->node_count = 0;
        }
    }

    TrackingAllocator allocator;
    PlayerRec *player = nullptr;
};

}  // namespace

TEST_F(DisplayListTest, SortedByDepthWithEqualDepthsInInsertionOrder) {
    // In the first row the depths 5, 3, 5, 3, 4 sort to 3, 3, 4, 5, 5. The equal 3s keep their
    // order as indices 1 and 3, and the 5s as 0 and 2. The last row uses both ends of the int16_t
    // range, where comparing by a 16-bit subtraction would wrap.
    const struct {
        std::vector<int16_t> depths;
        std::vector<int> order;  // indices into depths, head first
    } cases[] = {
        {{5, 3, 5, 3, 4}, {1, 3, 4, 0, 2}},
        {{0, -1, -1, 2, -3}, {4, 1, 2, 0, 3}},
        {{1, 2, 3}, {0, 1, 2}},
        {{3, 2, 1}, {2, 1, 0}},
        {{-32768, 32767, 0, 32767, -32768}, {0, 4, 2, 1, 3}},
    };
    // Set before any node is taken, since every node added below is expected to carry this tag.
    player->display_tag = 7;
    for (const auto &c : cases) {
        // Empties the list left by the previous case, so that walk() sees only the nodes of this
        // one.
        ASSERT_EQ(display_list_reset_pool(player), STATUS_OK);
        std::vector<DisplayNode *> nodes;
        for (int16_t d : c.depths) {
            nodes.push_back(add(d));
        }
        std::vector<DisplayNode *> expected;
        for (int i : c.order) {
            expected.push_back(nodes[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(walk(), expected);
        for (DisplayNode *n : nodes) {
            EXPECT_EQ(n->tag, 7);
        }
    }
}

TEST_F(DisplayListTest, AppendAndPrependIgnoreDepth) {
    // These nodes live on the stack, outside the player's pool; linking a node does not require it
    // to come from there.
    DisplayNode a{}, b{}, c{};
    a.depth = 5;
    b.depth = 1;
    c.depth = 9;
    ASSERT_EQ(display_list_prepend(player, &a), STATUS_OK);
    EXPECT_EQ(player->list_tail, &a) << "prepending to an empty list sets the tail too";
    ASSERT_EQ(display_list_append(player, &b), STATUS_OK);
    ASSERT_EQ(display_list_prepend(player, &c), STATUS_OK);
    // The resulting depths are 9, 5, 1, the exact reverse of what a sorted insert would give.
    EXPECT_EQ(walk(), (std::vector<DisplayNode *>{&c, &a, &b}));
    EXPECT_EQ(display_list_insert(nullptr, &a), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(display_list_append(player, nullptr), STATUS_BAD_ARGUMENT);
    // Unlinks the stack nodes before they go out of scope, because TearDown runs after this body
    // has ended and would otherwise get a player pointing at dead objects.
    player->list_head = player->list_tail = nullptr;
    player->node_count = 0;
}

TEST_F(DisplayListTest, FirstNodeMakesAPoolOf64AndThe65thGrowsItTo96) {
    EXPECT_EQ(player->pool, nullptr);
    std::vector<DisplayNode *> nodes;
    for (int i = 0; i < 64; ++i) {
        nodes.push_back(add(static_cast<int16_t>(i)));
    }
    EXPECT_EQ(player->pool_size, 64u);
    EXPECT_EQ(player->cell_count, 64u);
    // No free node is left, so this one triggers a growth step of 32, from 64 to 96.
    nodes.push_back(add(64));
    EXPECT_EQ(player->pool_size, 96u);
    // Depths rise with i, so list order equals creation order. Comparing pointers also proves that
    // growth left the nodes already handed out at their addresses.
    EXPECT_EQ(walk(), nodes);
}

TEST_F(DisplayListTest, FailedGrowthKeepsThePoolAndTheList) {
    std::vector<DisplayNode *> nodes;
    for (int i = 0; i < 64; ++i) {
        nodes.push_back(add(static_cast<int16_t>(i)));
    }
    DisplayNode **pool = player->pool;
    // Baseline for the leak check: a growth that fails half-way must free the nodes it had already
    // made.
    size_t live = allocator.live_blocks();
    // The growth allocates the new array and then 32 nodes.
    for (uint64_t n = 1; n <= 1 + DISPLAY_POOL_GROWTH; ++n) {
        SCOPED_TRACE(n);
        allocator.fail_at(n);
        EXPECT_EQ(display_list_alloc_node(player), nullptr);
        allocator.fail_never();
        EXPECT_EQ(player->pool, pool);
        EXPECT_EQ(player->pool_size, 64u);
        EXPECT_EQ(allocator.live_blocks(), live);
        EXPECT_EQ(walk(), nodes);
    }
}

TEST_F(DisplayListTest, AFrameAllocatesNothingOnceThePoolIsLargeEnough) {
    // The 65th node forces the growth to 96, so the pool is already large enough for the second
    // frame.
    for (int i = 0; i < 65; ++i) {
        add(static_cast<int16_t>(i % 7));
    }
    // Clears the counts of the warm-up, leaving only the reset and the 96 nodes that follow to be
    // measured.
    allocator.reset_counters();
    ASSERT_EQ(display_list_reset_pool(player), STATUS_OK);
    for (int i = 0; i < 96; ++i) {
        add(static_cast<int16_t>(i % 5));
    }
    EXPECT_EQ(allocator.allocations(), 0u);
    EXPECT_EQ(walk().size(), 96u);
}

TEST_F(DisplayListTest, ResetKeepsALargeEnoughPoolAndOtherwiseMakesOneOfCellCount) {
    // A pool at least as large as cell_count is kept, and cell_count stays as it was: 64 with 50
    // gives 64 and 50. Otherwise a new pool of exactly cell_count is made, so 65 gives 65 and not
    // a growth step to 96. A first pool has at least 64 nodes and raises cell_count with it, so 10
    // becomes 64, while a count of 0 makes no pool.
    const struct {
        uint32_t pool_before;  // 0 = none
        uint32_t cell_count;
        uint32_t pool_after;
        uint32_t cell_count_after;
    } cases[] = {
        {0, 0, 0, 0}, {0, 10, 64, 64}, {0, 100, 100, 100}, {64, 50, 64, 50}, {64, 64, 64, 64}, {64, 65, 65, 65},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pool_before << " / " << c.cell_count);
        PlayerRec *p = player_rec_create(nullptr, allocator);
        // The starting pool is itself made by a reset, with cell_count set to the wanted size.
        if (c.pool_before != 0) {
            p->cell_count = c.pool_before;
            ASSERT_EQ(display_list_reset_pool(p), STATUS_OK);
        }
        DisplayNode *first = p->pool != nullptr ? p->pool[0] : nullptr;
        p->cell_count = c.cell_count;
        ASSERT_EQ(display_list_reset_pool(p), STATUS_OK);
        EXPECT_EQ(p->pool_size, c.pool_after);
        EXPECT_EQ(p->pool == nullptr, c.pool_after == 0);
        EXPECT_EQ(p->cell_count, c.cell_count_after);
        // Equal sizes before and after mean the pool was kept, so its first node must be the same
        // object. The 64 to 65 row builds a new pool and skips this.
        if (c.pool_after == c.pool_before && first != nullptr) {
            EXPECT_EQ(p->pool[0], first) << "a kept pool keeps its nodes";
        }
        EXPECT_EQ(p->node_count, 0u);
        EXPECT_EQ(p->list_head, nullptr);
        player_rec_destroy(p);
    }
    EXPECT_EQ(display_list_reset_pool(nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(display_list_alloc_node(nullptr), nullptr);
}

TEST(DisplayPool, ResetUnderFailingAllocationsLeavesNoPool) {
    testkit::oom_sweep([](TrackingAllocator &a) {
        PlayerRec *p = player_rec_create(nullptr, a);
        // The injected failure may hit the creation of the player itself, which leaves nothing to
        // check.
        if (p == nullptr) {
            return;
        }
        // Above the minimum of 64, so the pool size on success must equal this number exactly.
        p->cell_count = 70;
        rt_status status = display_list_reset_pool(p);
        // The player exists, so a failure counted here fell within the reset.
        if (a.failures_injected() != 0) {
            EXPECT_EQ(status, STATUS_NO_MEMORY);
            EXPECT_EQ(p->pool, nullptr);
            EXPECT_EQ(p->pool_size, 0u);
        } else {
            EXPECT_EQ(status, STATUS_OK);
            EXPECT_EQ(p->pool_size, 70u);
        }
        player_rec_destroy(p);
    });
}

// After drawing stopped part-way (an abort), the nodes still listed can be
// anywhere in the pool. Nodes built before the list is reset (a deferred
// draw) must never reuse them: the list stays a chain of distinct nodes in
// depth order, and every node appears once.
TEST_F(DisplayListTest, BuildingOnAPartlyDrawnListNeverReusesAListedNode) {
    // Creation order differs from depth order on purpose. After two nodes are drawn, depths 2, 3
    // and 4 remain, which were added fifth, third and first. Taking node_count as the next free
    // index would give index 3 and then index 4, and the latter is the fifth node, still listed.
    const int16_t depths[] = {4, 1, 3, 0, 2};
    // Runs from an untouched list to a fully drawn one.
    for (size_t drawn = 0; drawn <= 5; ++drawn) {
        SCOPED_TRACE(::testing::Message() << drawn << " nodes drawn");
        ASSERT_EQ(display_list_reset_pool(player), STATUS_OK);
        for (int16_t d : depths) {
            add(d);
        }
        for (size_t i = 0; i < drawn; ++i) {
            consume();
        }
        std::vector<DisplayNode *> remaining = walk();
        std::vector<DisplayNode *> added;
        // These depths land behind, among and level with the remaining nodes: with two drawn, the
        // list becomes 1, 2, 3, 3, 4, 5.
        for (int16_t d : {int16_t(5), int16_t(1), int16_t(3)}) {
            added.push_back(add(d));
        }
        std::vector<DisplayNode *> list = walk();
        ASSERT_EQ(list.size(), remaining.size() + 3);
        std::set<DisplayNode *> distinct(list.begin(), list.end());
        EXPECT_EQ(distinct.size(), list.size());
        for (DisplayNode *n : remaining) {
            EXPECT_EQ(distinct.count(n), 1u);
        }
        for (DisplayNode *n : added) {
            EXPECT_EQ(distinct.count(n), 1u);
        }
        for (size_t i = 1; i < list.size(); ++i) {
            EXPECT_LE(list[i - 1]->depth, list[i]->depth);
        }
    }
    EXPECT_EQ(player->pool_size, 64u) << "an emptied list hands out the pool from its start again";
}

TEST(DisplayPlacement, ClipsAgainstThePartAndSwapsTheClipUnderQuarterTurns) {
    // The visible area spans x from 90 to 150 and y from 40 to 70. Elements are positioned from
    // the origin (100, 50), which is separate from the area's corner.
    PartRect part{};
    part.origin_x = 100;
    part.origin_y = 50;
    part.x = 90;
    part.y = 40;
    part.width = 60;
    part.height = 30;
    part.z = 10;
    // A result of 0 means placed and 1 means nothing is visible. In the "clip offset" row the
    // position is 100 - 30 = 70 and the clip starts at 70 + 5 = 75, running to 115. The area
    // begins at 90, so the clip becomes 90 with width 25, while the position stays 70. An element
    // starting at y 70 only touches the bottom edge and is refused.
    const struct {
        const char *name;
        ElementAttrInfo attr;
        int placed;
        int16_t x, y, clip_x, clip_y;
        uint16_t clip_w, clip_h;
    } cases[] = {
        {"inside", {1, 5, 6, 0, 0, 20, 10, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 105, 56, 105, 56, 20, 10},
        {"cut by the right and bottom edges",
         {1, 40, 10, 0, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         140,
         60,
         140,
         60,
         10,
         10},
        {"reaching only the bottom edge", {1, 0, 20, 0, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0, 0, 0, 0},
        {"clip offset and left edge", {1, -30, 0, 5, 2, 40, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 70, 50, 90, 52, 25, 5},
        {"zero width", {1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0, 0, 0, 0},
        {"left of the part", {1, -40, 0, 0, 0, 20, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0, 0, 0, 0},
        {"quarter turn swaps width and height",
         {1, 0, 0, 0, 0, 20, 5, 0, IMG_ROTATE_90, 0, 0, 0, 0, 0, 0, 0},
         0,
         100,
         50,
         100,
         50,
         5,
         20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayNode node{};
        int placed = display_list_place_node(&part, &c.attr, &node);
        ASSERT_EQ(placed, c.placed);
        // Rejected rows compare only the result, so their zeros say nothing about the node's
        // contents.
        if (placed == 0) {
            EXPECT_EQ(node.x, c.x);
            EXPECT_EQ(node.y, c.y);
            EXPECT_EQ(node.clip_x, c.clip_x);
            EXPECT_EQ(node.clip_y, c.clip_y);
            EXPECT_EQ(node.clip_w, c.clip_w);
            EXPECT_EQ(node.clip_h, c.clip_h);
        }
    }
}

TEST(DisplayPlacement, CopiesColoursDepthAndTransform) {
    PartRect part{};
    // The area runs from -0x4000 for 0x8000 units each way, so the small clip below is not cut.
    part.x = part.y = -0x4000;
    part.width = part.height = 0x8000;
    // Depth is z plus layer kept in 16 bits: 32767 + 2 = 32769, which reads back as -32767.
    part.z = 0x7FFF;
    ElementAttrInfo attr{};
    // The clip needs a size, because a zero width is refused as not visible.
    attr.clip_width = attr.clip_height = 4;
    attr.layer = 2;  // 0x8001 cut to 16 bits
    attr.colour1 = 0x80112233u;
    attr.colour2 = 0xFF445566u;
    attr.scale_x = 8192;
    attr.scale_y = -4096;
    attr.angle = 1024;
    DisplayNode node{};
    ASSERT_EQ(display_list_place_node(&part, &attr, &node), 0);
    EXPECT_EQ(node.depth, -32767);
    EXPECT_EQ(node.colour1, attr.colour1);
    EXPECT_EQ(node.colour2, attr.colour2);
    EXPECT_EQ(node.scale_x, 8192);
    EXPECT_EQ(node.scale_y, -4096);
    EXPECT_EQ(node.angle, 1024);
    EXPECT_EQ(display_list_place_node(nullptr, &attr, &node), 1);
}

TEST(DisplayPlacement, AnchorsMovePositionButNeverTheClip) {
    // Right subtracts the full width, 100 - 31 = 69, and bottom the full height, 50 - 9 = 41. An
    // axis with neither or both of its flags is centred: 31 / 2 rounds to 15 and gives 85, 9 / 2
    // rounds to 4 and gives 46. The last row sets a rotation and the high flag bits and still
    // comes out centred on both axes.
    const struct {
        uint32_t flags;
        uint32_t width, height;
        int16_t x, y;
    } cases[] = {
        {ANCHOR_LEFT | ANCHOR_TOP, 31, 9, 100, 50},
        {ANCHOR_RIGHT | ANCHOR_TOP, 31, 9, 69, 50},
        {ANCHOR_TOP, 31, 9, 85, 50},  // centre rounds down: 15
        {ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_TOP, 31, 9, 85, 50},
        {ANCHOR_LEFT | ANCHOR_BOTTOM, 31, 9, 100, 41},
        {ANCHOR_LEFT, 31, 9, 100, 46},
        {ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_BOTTOM, 31, 9, 100, 46},
        {IMG_ROTATE_90 | 0xFFFF0000u, 2, 2, 99, 49},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        DisplayNode node{};
        node.x = 100;
        node.y = 50;
        node.clip_x = 7;
        node.clip_w = 3;
        node.flags = c.flags;
        display_list_apply_anchor(&node, c.width, c.height);
        EXPECT_EQ(node.x, c.x);
        EXPECT_EQ(node.y, c.y);
        EXPECT_EQ(node.clip_x, 7);
        EXPECT_EQ(node.clip_w, 3u);
    }
}

TEST(DisplayPartRect, SpecsOfKindsOneAndThreeAreReadEverythingElseIsTheWholePlane) {
    TrackingAllocator allocator;
    testkit::ContentBuilder content(allocator);
    ItemNode *item = content.add_item(content.add_layer(content.add_page()));
    testkit::Bytes kind1 = testkit::spec_rect(3, 4, -5, 6, 70, 80, -9);
    testkit::Bytes kind3 = testkit::spec_rect_hit(1, 2, 3, 4, 0x8000, 6, 7, 8, 9, 10, 11);
    // Differs from the first spec only in its kind byte, so any change in the result comes from
    // the kind alone.
    testkit::Bytes kind2 = kind1;
    kind2[0] = 2;
    // One byte short: a truncated spec must give the whole plane, not a partly read rectangle.
    testkit::Bytes short_spec(kind1.begin(), kind1.end() - 1);
    for (const testkit::Bytes &spec : {kind1, kind3, kind2, short_spec}) {
        content.add_part(item, spec);
    }
    content.add_part(item);  // no spec

    // The passed position (10, 20) is added to both pairs of a spec: origin 10 + 3 = 13 and x 10 -
    // 5 = 5, so x is not relative to the origin. In the second row the width 0x8000 is read as
    // signed and gives -32768. The whole plane takes the position as its origin but leaves x and y
    // at -0x4000. Index 9 lies past the five parts.
    const struct {
        uint32_t index;
        PartRect expect;
    } cases[] = {
        {0, {1, 13, 24, 5, 26, 70, 80, -9, 0, 0, 0, 0}},
        {1, {3, 11, 22, 13, 24, -32768, 6, 7, 0, 0, 0, 0}},
        {2, {1, 10, 20, -0x4000, -0x4000, 0x8000, 0x8000, 0, 0, 0, 0, 0}},
        {3, {1, 10, 20, -0x4000, -0x4000, 0x8000, 0x8000, 0, 0, 0, 0, 0}},
        {4, {1, 10, 20, -0x4000, -0x4000, 0x8000, 0x8000, 0, 0, 0, 0, 0}},
        {9, {1, 10, 20, -0x4000, -0x4000, 0x8000, 0x8000, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        PartRect rect;
        // Fills the output with a pattern, so a field the call leaves unwritten shows up as a
        // mismatch.
        std::memset(&rect, 0x5A, sizeof(rect));
        frame_handler_read_part_rect(item, c.index, &rect, 10, 20);
        EXPECT_EQ(rect.kind, c.expect.kind);
        EXPECT_EQ(rect.origin_x, c.expect.origin_x);
        EXPECT_EQ(rect.origin_y, c.expect.origin_y);
        EXPECT_EQ(rect.x, c.expect.x);
        EXPECT_EQ(rect.y, c.expect.y);
        EXPECT_EQ(rect.width, c.expect.width);
        EXPECT_EQ(rect.height, c.expect.height);
        EXPECT_EQ(rect.z, c.expect.z);
        EXPECT_EQ(rect.hit_width, 0);
    }
    // Falling back to the whole plane does not count as an error on the item.
    EXPECT_EQ(item->header.errors, 0u);
    PartRect rect;
    // Even without an item the output is filled, with the whole plane at the given position.
    frame_handler_read_part_rect(nullptr, 0, &rect, -1, -2);
    EXPECT_EQ(rect.origin_x, -1);
    EXPECT_EQ(rect.x, -0x4000);
    // A null output must be tolerated; returning from the call is the whole check.
    frame_handler_read_part_rect(item, 0, nullptr, 0, 0);
}
