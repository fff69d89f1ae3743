/*
 * Builds saves with SaveWriter and compares the bytes of each record with fixed offsets. A chained
 * call appends one record, Build returns the finished bytes, and the tests walk them with a
 * running offset that grows by each record's size. The default writer puts its records 384 bytes
 * in, while SaveWriter(0) starts them at 0, which keeps the offsets of the smaller tests plain.
 */
#include "tests/support/save_writer.h"

#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace {

// The read's result is dereferenced unchecked, so both bytes at the offset must lie inside b.
uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return *ByteOrder_ReadLe16(b, at);
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return *ByteOrder_ReadLe32(b, at);
}

TEST(SaveWriter, RecordsFollowTheHeaderInOrderWithTheirFieldsAndSizes)
{
    SavedInstanceEntry chest;
    chest.name = "chestlong";
    chest.id = -3;
    chest.currentUnit = 4;
    chest.birthUnit = 2;
    chest.link = 77;
    chest.plane = 1;
    chest.position[1] = -20;
    chest.flags2 = 0x100;
    chest.custom = {9, 8, 7};
    SaveWriter writer;
    writer.CardHeader(3)
        .Global({.flags = 2, .clock = 70000, .sound = {1, 2, 3, 4}, .nextDynamicId = 8200})
        .Killed({0, 15, 6655})
        .Instance(chest)
        .EventVariables(7, 300, {1, -1, 0, 0, 5})
        .MovedSections(7, 2, {{9, -4}});
    const std::vector<uint8_t> b = writer.Build();
    // 24576 is 3 times 8192, and the 3 given to CardHeader is the fourth byte.
    ASSERT_EQ(b.size(), 24576u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{'S', 'C', 0x11, 3}));

    size_t at = 384;
    EXPECT_EQ(b[at], 6);
    // The second byte of a record is its size in words of 4 bytes: 30 stands for 120, and 209 for
    // 836 in the next record.
    EXPECT_EQ(b[at + 1], 30);
    EXPECT_EQ(U16(b, at + 4), 2);
    EXPECT_EQ(U16(b, at + 6), 0x5521);
    EXPECT_EQ(U32(b, at + 8), 70000u);
    EXPECT_EQ(U32(b, at + 108), 4u);
    // The first record holds the size of all records together, itself included, 1040 here, so its
    // value depends on records appended after it.
    EXPECT_EQ(U16(b, at + 116), 120 + 836 + 44 + 16 + 24);
    EXPECT_EQ(U16(b, at + 118), 8200);
    at += 120;
    EXPECT_EQ(b[at], 4);
    EXPECT_EQ(b[at + 1], 209);
    // One bit per id, lowest bit first, from byte 2 on: id 0 is bit 0 of byte 0, 15 is bit 7 of
    // byte 1, and 6655 = 831 * 8 + 7 is bit 7 of byte 831.
    EXPECT_EQ(b[at + 2], 0x01);
    EXPECT_EQ(b[at + 3], 0x80);
    EXPECT_EQ(b[at + 2 + 831], 0x80);
    at += 836;
    EXPECT_EQ(b[at], 1);
    EXPECT_EQ(b[at + 1], 11); // 40 + 3 rounded up to 44
    EXPECT_EQ(b[at + 2], 1);
    // The name field holds 8 characters, so "chestlong" loses its last letter.
    EXPECT_EQ(std::string(b.begin() + long(at + 4), b.begin() + long(at + 12)), "chestlon");
    EXPECT_EQ(U16(b, at + 12), 0xFFFD);
    EXPECT_EQ(U16(b, at + 14), 4);
    EXPECT_EQ(U16(b, at + 16), 2);
    EXPECT_EQ(U16(b, at + 18), 77);
    EXPECT_EQ(U16(b, at + 28), 0xFFEC);
    EXPECT_EQ(U32(b, at + 36), 0x100u);
    EXPECT_EQ(b[at + 40], 9);
    // The byte that pads the three custom bytes to a whole word is zero.
    EXPECT_EQ(b[at + 43], 0);
    at += 44;
    EXPECT_EQ(b[at], 2);
    EXPECT_EQ(U16(b, at + 2), 7);
    EXPECT_EQ(U16(b, at + 4), 300);
    // The five variables start at offset 6, so the second, -1, stands at 8 and the fifth at 14.
    EXPECT_EQ(U16(b, at + 8), 0xFFFF);
    EXPECT_EQ(U16(b, at + 14), 5);
    at += 16;
    EXPECT_EQ(b[at], 3);
    EXPECT_EQ(b[at + 1], 6);
    EXPECT_EQ(U16(b, at + 6), 2);
    EXPECT_EQ(U16(b, at + 8), 0xFFFC);
    EXPECT_EQ(b[at + 15], 9);
    at += 24;
    // used() counts the records alone, without the 384 bytes before them.
    EXPECT_EQ(at - 384, writer.used());
    for (size_t i = at; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;

    // Raw stores its type and size bytes as given: the size stays 0 although two bytes follow.
    const std::vector<uint8_t> raw = SaveWriter(0).Raw(9, 0, {1, 2}).Build();
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + 5), (std::vector<uint8_t>{9, 0, 1, 2, 0}));
}

// The monsters' part of the global record: the alarm counter, the revival count and the revival
// bytes, typed (flag word and entries) or raw, a count that disagrees with the entries kept as given.
TEST(SaveWriter, TheGlobalRecordHoldsTheMonstersCounterAndRevivals)
{
    // With no header and 120 bytes a record, the three global records start at 0, 120 and 240.
    const std::vector<uint8_t> b =
        SaveWriter(0)
            .Global({.alarmCounter = -2, .revivalFlags = 1, .revivals = {{5000, 12, 3}, {0xFFFFFFFF, -1, 7}}})
            .Global({.revivalCount = 255, .revivals = {{1, 2, 3}}})
            .Global({.revivalBytes = {0xAA, 0xBB}})
            .Build();
    EXPECT_EQ(U16(b, 12), 0xFFFE);
    EXPECT_EQ(b[14], 2);
    // The flag word comes first, then entries of 8 bytes at 20 and 28.
    EXPECT_EQ(U32(b, 16), 1u);
    EXPECT_EQ(U32(b, 20), 5000u);
    EXPECT_EQ(U16(b, 24), 12);
    EXPECT_EQ(U16(b, 26), 3);
    EXPECT_EQ(U32(b, 28), 0xFFFFFFFFu);
    EXPECT_EQ(U16(b, 32), 0xFFFF);
    EXPECT_EQ(U16(b, 34), 7);
    EXPECT_EQ(U32(b, 36), 0u);
    EXPECT_EQ(U16(b, 96), 0); // the sound words start after the 80 bytes

    EXPECT_EQ(b[120 + 14], 255);
    EXPECT_EQ(U32(b, 120 + 20), 1u);
    EXPECT_EQ(b[240 + 14], 0);
    // Raw bytes begin at 16, where the flag word would stand, and leave the count at 0.
    EXPECT_EQ(b[240 + 16], 0xAA);
    EXPECT_EQ(b[240 + 17], 0xBB);
    EXPECT_EQ(b[240 + 18], 0);

    // Ten entries and the flag word need 10 * 8 + 4 = 84 bytes, more than the 80 before the sound
    // words; nine would take 76.
    EXPECT_THROW(SaveWriter(0).Global({.revivals = std::vector<SavedRevivalEntry>(10)}), std::out_of_range);
}

} // namespace
