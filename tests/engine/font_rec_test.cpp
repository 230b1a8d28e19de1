/*
 * Checks a font record from creation to destruction: the getters on filled and null records, a
 * record placed in the caller's memory, and one that create allocates. The two ways to create
 * differ in who owns the memory, which self_block tells: null for the caller's, the record's own
 * address for an allocated block.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/font_rec.h"
#include "support/oom_sweep.h"
#include "support/tracking_allocator.h"

namespace {

using testkit::TrackingAllocator;

// A height of -1 reads as 0x7FFF, the same number INT16_MAX gives by itself; a null record gives
// 0, not the unbounded value.
TEST(FontRec, MetricIsTheLineHeightWithNegativesAsUnbounded) {
    struct {
        int16_t line_height;
        int32_t metric;
    } const cases[] = {{12, 12}, {0, 0}, {-1, 0x7FFF}, {INT16_MIN, 0x7FFF}, {INT16_MAX, 0x7FFF}, {1, 1}};
    for (const auto &c : cases) {
        FontRec font{};
        font.line_height = c.line_height;
        EXPECT_EQ(font_rec_metric(&font), c.metric) << c.line_height;
    }
    EXPECT_EQ(font_rec_metric(nullptr), 0);
}

// The font engine fills the record; each getter reads its own field.
TEST(FontRec, GettersReadTheirOwnFields) {
    FontRec font{};
    font.word0 = 0x10101010;
    font.word1 = 0x21212121;
    font.word2 = 0x32323232;
    font.word3 = 0x43434343;
    font.short0 = -2;
    EXPECT_EQ(font_rec_word0(&font), 0x10101010u);
    EXPECT_EQ(font_rec_word1(&font), 0x21212121u);
    EXPECT_EQ(font_rec_word2(&font), 0x32323232u);
    EXPECT_EQ(font_rec_word3(&font), 0x43434343u);
    EXPECT_EQ(font_rec_short0(&font), -2);
    EXPECT_EQ(font_rec_word0(nullptr), 0u);
    EXPECT_EQ(font_rec_word3(nullptr), 0u);
    EXPECT_EQ(font_rec_short0(nullptr), 0);
}

TEST(FontRec, InPlaceRecordIsZeroedAndFreesNothing) {
    TrackingAllocator a;
    FontRec font;
    // The 0xAB fill makes every byte non-zero, so a field that create left alone would show.
    std::memset(&font, 0xAB, sizeof font);
    ASSERT_EQ(font_rec_create(&font, a), &font);
    EXPECT_EQ(font.word0 | font.word1 | font.word2 | font.word3, 0u);
    EXPECT_EQ(font.short0, 0);
    EXPECT_EQ(font.line_height, 0);
    EXPECT_EQ(font.allocator, a.get());
    EXPECT_EQ(font.self_block, nullptr);
    font.line_height = 14;
    font_rec_destroy(&font);
    // Destroy clears the record but frees no block, since the memory is the test's own.
    EXPECT_EQ(a.frees(), 0u);
    EXPECT_EQ(font.allocator, nullptr);
    EXPECT_EQ(font.line_height, 0);

    std::memset(&font, 0xAB, sizeof font);
    EXPECT_EQ(font_rec_create(&font, nullptr), nullptr);
    EXPECT_EQ(font.word0, 0xABABABABu);  // untouched without an allocator
    font_rec_destroy(nullptr);
}

TEST(FontRec, AllocatedRecordFreesItsBlock) {
    testkit::oom_sweep([](TrackingAllocator &a) {
        FontRec *font = font_rec_create(nullptr, a);
        // In a run with an injected failure create must answer null, and there is nothing to
        // destroy.
        if (a.failures_injected() != 0) {
            EXPECT_EQ(font, nullptr);
            return;
        }
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->self_block, font);
        EXPECT_EQ(a.block_size(font), sizeof(FontRec));
        font_rec_destroy(font);
        EXPECT_EQ(a.live_blocks(), 0u);
    });
}

}  // namespace
