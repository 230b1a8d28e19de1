// Word packing and the sign extension of 16-bit halves, identical in the
// 32-bit and the 64-bit build.
#include <gtest/gtest.h>

#include "win32/win32.h"

namespace {

struct Halves {
    WORD low;
    WORD high;
    int x;  // the low half read as a signed coordinate
    int y;
};

TEST(WordHelpers, SixteenBitHalvesReadBackSigned) {
    const Halves cases[] = {
        {0x0000, 0x0000, 0, 0},  {0xFFFF, 0xFFFF, -1, -1},   {0x8000, 0x7FFF, -32768, 32767},
        {0x0005, 0xFFFB, 5, -5}, {0x00EF, 0x0077, 239, 119},
    };
    for (const Halves &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.low << " " << c.high);
        const LPARAM l = MAKELPARAM(c.low, c.high);
        EXPECT_EQ(GET_X_LPARAM(l), c.x);
        EXPECT_EQ(GET_Y_LPARAM(l), c.y);
        EXPECT_EQ(LOWORD(l), c.low);
        EXPECT_EQ(HIWORD(l), c.high);
        // The same halves packed as a WPARAM (pad motion) read the same way.
        const WPARAM w = MAKEWPARAM(c.low, c.high);
        EXPECT_EQ(static_cast<int16_t>(LOWORD(w)), c.x);
        EXPECT_EQ(static_cast<int16_t>(HIWORD(w)), c.y);
    }
}

TEST(WordHelpers, PackingKeepsTheThirtyTwoBitPattern) {
    // Negative halves stay 16-bit patterns: the packed word is the same
    // 32 bits in both builds, never sign-extended into a wider LPARAM.
    EXPECT_EQ(static_cast<uint32_t>(MAKELPARAM(0xFFFF, 0xFFFF)), 0xFFFFFFFFu);
    EXPECT_EQ(MAKEWPARAM(0xFFFF, 0xFFFF), WPARAM{0xFFFFFFFFu});
    EXPECT_EQ(MAKELPARAM(static_cast<WORD>(-3), 2), LPARAM{0x0002FFFD});
}

TEST(WordHelpers, BitsAboveThirtyTwoAreIgnored) {
    if constexpr (sizeof(LPARAM) == 8) {
        const LPARAM l = static_cast<LPARAM>(0x12345678FFFF0005ull);
        EXPECT_EQ(GET_X_LPARAM(l), 5);
        EXPECT_EQ(GET_Y_LPARAM(l), -1);
        EXPECT_EQ(HIWORD(~WPARAM{0}), 0xFFFF);
    } else {
        GTEST_SKIP() << "message words are 32 bits wide";
    }
}

TEST(WordHelpers, ColourValuesHoldRedInTheLowByte) {
    EXPECT_EQ(RGB(0x11, 0x22, 0x33), 0x00332211u);
    EXPECT_EQ(GetRValue(0x00BCE2BCu), 0xBC);
    EXPECT_EQ(GetGValue(0x00BCE2BCu), 0xE2);
    EXPECT_EQ(GetBValue(0x0000FFFFu), 0x00);
    EXPECT_EQ(GetRValue(0x0000FFFFu), 0xFF);
}

}  // namespace
