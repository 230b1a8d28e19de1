/*
 * Checks which part id engine_hit_test reports for a point, with 0 meaning that nothing was hit. A
 * table drives most of it: each row rebuilds the parts of one item, sets the display origin and
 * asks once, either for strict containment or, with the nearest argument at 1, for the closest
 * part. Order within a row matters, since the earlier part wins ties. The remaining tests cover
 * the limit on how many parts are looked at and a handle without an instance or player.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "runtime.h"
#include "support/parts_fixture.h"

using testkit::Bytes;
using testkit::spec_rect;
using testkit::spec_rect_hit;

namespace {

class HitTest : public testkit::PartsFixture {};

// The row count is what the kinds argument selects on. A part with 0 rows is not hit even when
// kinds is 0, while the default of 5 is.
struct HitPart {
    uint32_t id;
    Bytes spec;
    uint32_t rows = 5;
};

// A kind-1 box and a kind-3 box with its hit box.
Bytes box(int32_t x, int32_t y, int32_t w, int32_t h, int32_t z = 0) {
    return spec_rect(0, 0, x, y, w, h, z);
}
Bytes hit(int32_t x, int32_t y, int32_t w, int32_t h, int32_t hx, int32_t hy, int32_t hw, int32_t hh) {
    return spec_rect_hit(0, 0, x, y, w, h, 0, hx, hy, hw, hh);
}

// The defaults let most rows stop after the expected id: no origin shift, no selection by kind,
// and page -1, on which the parts are found.
struct HitCase {
    const char *name;
    std::vector<HitPart> parts;
    int32_t x, y;
    int32_t nearest;
    int32_t expected;
    int32_t origin_x = 0, origin_y = 0;
    uint32_t kinds = 0;
    int32_t page = -1;
};

}  // namespace

// A box at 10 with width 20 covers 10 to 29, so 29 hits and 30 misses. Among boxes holding the
// point the higher z wins wherever it stands in the list.
TEST_F(HitTest, ThePartUnderThePointWins) {
    // Distances run to the nearest covered pixel. From x 22, a box over 0 to 9 is 13 away and one
    // over 30 to 39 is 8 away, so part 5 wins. The limit of 46340 is the largest distance whose
    // square, 2147395600, fits a signed 32-bit integer; 46341 squared is 2147488281 and does not.
    const HitCase cases[] = {
        {"inside", {{4, box(10, 10, 20, 20)}}, 15, 15, 0, 4},
        {"right and bottom edges are inside", {{4, box(10, 10, 20, 20)}}, 29, 29, 0, 4},
        {"one past the right edge is outside", {{4, box(10, 10, 20, 20)}}, 30, 15, 0, 0},
        {"equal z: the earlier part", {{4, box(0, 0, 50, 50, 1)}, {5, box(10, 10, 50, 50, 1)}}, 20, 20, 0, 4},
        {"the higher z, later", {{4, box(0, 0, 50, 50, 1)}, {5, box(10, 10, 50, 50, 3)}}, 20, 20, 0, 5},
        {"the higher z, earlier", {{5, box(10, 10, 50, 50, 3)}, {4, box(0, 0, 50, 50, 1)}}, 20, 20, 0, 5},
        {"negative z still wins alone", {{4, box(0, 0, 5, 5, -32768)}}, 1, 1, 0, 4},
        {"kind 3: the box alone is not hit", {{4, hit(0, 0, 10, 10, 50, 50, 10, 10)}}, 5, 5, 0, 0},
        {"kind 3: the hit box is", {{4, hit(0, 0, 10, 10, 50, 50, 10, 10)}}, 55, 55, 0, 4},
        {"kind 3: an empty hit box never", {{4, hit(0, 0, 100, 100, 0, 0, 0, 10)}}, 5, 5, 0, 0},
        {"kind 3: an empty hit box, nearest", {{4, hit(0, 0, 100, 100, 0, 0, 10, 0)}}, 5, 5, 1, 0},
        {"a box without width", {{4, box(0, 0, 0, 10)}}, 0, 5, 1, 0},
        {"the origin moves boxes", {{4, box(0, 0, 10, 10)}}, 105, 55, 0, 4, 100, 50},
        {"the origin moves boxes away", {{4, box(0, 0, 10, 10)}}, 5, 5, 0, 0, 100, 50},
        {"parts without rows", {{4, box(0, 0, 10, 10), 0}}, 5, 5, 0, 0},
        {"kinds select by rows", {{4, box(0, 0, 10, 10), 6}}, 5, 5, 0, 0, 0, 0, ENGINE_PARTS_5_ROWS},
        {"kinds select by rows, taken", {{4, box(0, 0, 10, 10), 6}}, 5, 5, 0, 4, 0, 0, ENGINE_PARTS_6_ROWS},
        {"no page", {{4, box(0, 0, 10, 10)}}, 5, 5, 1, 0, 0, 0, 0, 0},
        {"the other page", {{4, box(0, 0, 10, 10)}}, 5, 5, 1, 0, 0, 0, 0, 2},
        // Nearest mode.
        {"the nearest part", {{4, box(0, 0, 10, 10)}, {5, box(30, 0, 10, 10)}}, 22, 5, 1, 5},
        {"equal distances: the earlier", {{4, box(0, 0, 10, 10)}, {5, box(29, 0, 10, 10)}}, 19, 5, 1, 4},
        {"distance on both axes", {{4, box(0, 0, 10, 10)}, {5, box(20, 20, 10, 10)}}, 16, 16, 1, 5},
        {"containment beats distance",
         {{4, box(20, 0, 10, 10, 9)}, {5, box(0, 0, 10, 10, -5)}, {6, box(11, 0, 1, 1, 9)}},
         5,
         5,
         1,
         5},
        {"after containment only a higher z",
         {{4, box(0, 0, 100, 100, 2)}, {5, box(0, 0, 100, 100, 1)}, {6, box(0, 0, 100, 100, 3)}},
         5,
         5,
         1,
         6},
        {"the farthest distance that counts", {{4, box(0, 0, 10, 10)}}, 9 + 46340, 5, 1, 4},
        {"one pixel farther never counts", {{4, box(0, 0, 10, 10)}}, 9 + 46341, 5, 1, 0},
        // Limits: a 32-bit sum would overflow here.
        {"an origin near the largest x",
         {{4, box(0, 0, 10, 10)}},
         INT32_MAX,
         INT32_MIN + 5,
         0,
         4,
         INT32_MAX - 4,
         INT32_MIN + 2},
        {"a box near the smallest y", {{4, box(0, -32768, 10, 10)}}, 5, INT32_MIN, 0, 4, 0, INT32_MIN + 32768},
        {"far from the limits",
         {{4, box(32767, 32767, 65535, 65535)}},
         INT32_MIN,
         INT32_MIN,
         1,
         0,
         INT32_MAX,
         INT32_MAX},
        {"at a far corner", {{4, box(0, 0, 10, 10)}}, INT32_MAX, INT32_MAX, 1, 0, INT32_MIN, INT32_MIN},
    };
    for (const HitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one item, so the parts of the previous row have to go first.
        clear(item);
        for (const HitPart &p : c.parts) {
            part(item, p.id, p.rows, 0, p.spec);
        }
        // Set for every row, zeros included, or the origin of an earlier row would shift the boxes
        // of this one.
        display().origin_x = c.origin_x;
        display().origin_y = c.origin_y;
        EXPECT_EQ(engine_hit_test(handle(), c.page, c.kinds, c.x, c.y, c.nearest), c.expected);
    }
}

TEST_F(HitTest, PartsBeyondTheSixtyFourthListedIdAreNeverHit) {
    // Kept so that its id can be changed below, which drops this part from the list without
    // removing it.
    StateNode *first = part(item, 2, 5, 0, box(1000, 1000, 1, 1));
    for (uint32_t id = 3; id < 2 + ENGINE_HIT_TEST_MAX; ++id) {  // ids 2 to 65
        part(item, id, 5, 0, box(1000, 1000, 1, 1));
    }
    part(item, 99, 5, 0, box(0, 0, 10, 10));
    // The 64 far boxes use up the limit, so the part of id 99 is the 65th and is not seen although
    // it contains the point.
    EXPECT_EQ(engine_hit_test(handle(), -1, 0, 5, 5, 0), 0);
    EXPECT_EQ(engine_hit_test(handle(), -1, 0, 5, 5, 1), 2) << "only the far boxes are seen; the first is nearest";
    first->header.id = 1;  // no longer listed: the part of id 99 is the 64th
    EXPECT_EQ(engine_hit_test(handle(), -1, 0, 5, 5, 0), 99);
}

TEST_F(HitTest, NothingIsHitWithoutAnInstanceOrAPlayer) {
    part(item, 4, 5, 0, box(0, 0, 10, 10));
    EXPECT_EQ(engine_hit_test(nullptr, -1, 0, 5, 5, 0), 0);
    instance()->player_ref = nullptr;
    EXPECT_EQ(engine_hit_test(handle(), -1, 0, 5, 5, 0), 0);
    // With the player back, the same call finds part 4, which shows that the 0 above was due to
    // the missing player alone.
    instance()->player_ref = player();
    EXPECT_EQ(engine_hit_test(handle(), -1, 0, 5, 5, 0), 4);
}
