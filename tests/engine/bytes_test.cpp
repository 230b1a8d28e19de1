/*
 * Checks the byte-order helpers by the exact bytes they store as well as by the value they load
 * back, so a matching mistake in both directions would still show.
 */
#include <gtest/gtest.h>

#include "engine/bytes.h"

namespace {

TEST(Bytes, LittleEndianRoundTripsAndSignedness) {
    uint8_t b[4] = {};
    rt::store_le32(b, 0x80FF0102u);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(b[2], 0xFF);
    EXPECT_EQ(b[3], 0x80);
    EXPECT_EQ(rt::load_le32(b), 0x80FF0102u);
    // The top bit, from 0x80 in b[3], makes this value negative.
    EXPECT_EQ(rt::load_le32_signed(b), static_cast<int32_t>(0x80FF0102u));
    rt::store_le16(b, 0xFFFE);
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(rt::load_le16(b), 0xFFFEu);
    const uint8_t minus_one[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(rt::load_le32_signed(minus_one), -1);
}

TEST(Bytes, BigEndianIsHighByteFirst) {
    uint8_t b[2] = {};
    rt::store_be16(b, 0x1234);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[1], 0x34);
    EXPECT_EQ(rt::load_be16(b), 0x1234u);
}

}  // namespace
