/*
 * Checks helpers that read and write 16-bit and 32-bit little-endian words at a byte offset, and
 * that convert BCD and split or join 16-bit halves. A read returns an optional and a write returns
 * a bool, so a word that does not fit shows in the result.
 */
#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

TEST(ByteOrder, ReadsLittleEndianWordsInsideTheBuffer)
{
    const std::array<uint8_t, 6> bytes = {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB};
    EXPECT_EQ(ByteOrder_ReadLe16(bytes, 0), 0x5678);
    EXPECT_EQ(ByteOrder_ReadLe16(bytes, 4), 0xABCD);
    EXPECT_EQ(ByteOrder_ReadLe32(bytes, 0), 0x12345678u);
    // Offset 2 is not a multiple of four: the bytes 34 12 CD AB still give 0xABCD1234.
    EXPECT_EQ(ByteOrder_ReadLe32(bytes, 2), 0xABCD1234u);
}

TEST(ByteOrder, RefusesWordsThatLeaveTheBuffer)
{
    const std::array<uint8_t, 6> bytes{};
    struct Case {
        size_t offset;
        bool read16;
        bool read32;
    };
    // For the last row, max - 1 plus 2 wraps to 0 and plus 4 wraps to 2. Both are below the length
    // of 6, so a check on the plain sum would accept them.
    const Case cases[] = {
        {4, true, false},
        {5, false, false},
        {6, false, false},
        {std::numeric_limits<size_t>::max() - 1, false, false}, // offset + size would wrap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteOrder_ReadLe16(bytes, c.offset).has_value(), c.read16) << c.offset;
        EXPECT_EQ(ByteOrder_ReadLe32(bytes, c.offset).has_value(), c.read32) << c.offset;
    }
    EXPECT_FALSE(ByteOrder_ReadLe16(std::span<const uint8_t>(), 0).has_value());
}

TEST(ByteOrder, WritesOnlyWholeWordsInsideTheBuffer)
{
    std::array<uint8_t, 6> bytes{};
    EXPECT_TRUE(ByteOrder_WriteLe32(bytes, 1, 0xA1B2C3D4u));
    EXPECT_TRUE(ByteOrder_WriteLe16(bytes, 4, 0xEEFF)); // overwrites the word's top byte
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{0x00, 0xD4, 0xC3, 0xB2, 0xFF, 0xEE}));
    // 3 + 4 = 7 is one past the 6 bytes. A refused write must leave even the bytes that would have
    // fitted unchanged.
    EXPECT_FALSE(ByteOrder_WriteLe32(bytes, 3, 0xFFFFFFFFu));
    EXPECT_FALSE(ByteOrder_WriteLe16(bytes, 5, 0xFFFF));
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{0x00, 0xD4, 0xC3, 0xB2, 0xFF, 0xEE}));
}

TEST(ByteOrder, BcdAndHalves)
{
    EXPECT_EQ(ByteOrder_ToBcd(0), 0x00);
    EXPECT_EQ(ByteOrder_ToBcd(59), 0x59);
    EXPECT_EQ(ByteOrder_ToBcd(74), 0x74);
    EXPECT_EQ(ByteOrder_FromBcd(0x74), 74u);
    EXPECT_EQ(ByteOrder_FromBcd(0x99), 99u);
    EXPECT_EQ(ByteOrder_Low16(0x12345678u), 0x5678);
    EXPECT_EQ(ByteOrder_High16(0x12345678u), 0x1234);
    EXPECT_EQ(ByteOrder_Join16(0x5678, 0x1234), 0x12345678u);
}
