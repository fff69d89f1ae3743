// The root-motion totals from the tables against the walk from time 0 that they stand for.
#include "engine/level/instances.h"
#include "tests/support/anim_instance.h"
#include "world/animation.h"
#include "world/root_motion.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A random keylist: the root's translation in every coding (or missing, so that the model's rest
// stands in), a rotation channel with a decode state, and a child segment.
KeylistDescription RandomKeylist(std::mt19937& random)
{
    KeylistDescription k;
    k.segmentCount = 2;
    k.keyCount = int16_t(2 + random() % 40);
    k.timePerFrame = uint8_t(1 + random() % 100);
    k.keyInterval = int16_t(k.timePerFrame * (1 + random() % 4));
    constexpr uint8_t CODES[] = {0x00, 0x20, 0x40, 0x60};
    for (int32_t bit : {KEYLIST_BIT_TRANSLATION_X, KEYLIST_BIT_TRANSLATION_Y, KEYLIST_BIT_TRANSLATION_Z}) {
        if (random() % 5 == 0)
            continue;
        std::vector<int16_t> values;
        int32_t v = int32_t(random() % 200) - 100;
        for (int16_t i = 0; i < k.keyCount; ++i) {
            v += int32_t(random() % 61) - 30;
            values.push_back(int16_t(v));
        }
        const uint8_t code = CODES[random() % 4];
        if (code == 0x20)
            values.assign(values.size(), values[0]);
        k.channels.push_back({0, bit, {code, values, uint8_t(code == 0x40 ? 8 : 0)}});
    }
    std::vector<int16_t> turn;
    for (int16_t i = 0; i < k.keyCount; ++i)
        turn.push_back(int16_t(i * 8));
    k.channels.push_back({0, KEYLIST_BIT_ROTATION_Y, {0x40, turn, 8}});
    k.channels.push_back({1, KEYLIST_BIT_ROTATION_X, {0x00, turn}});
    return k;
}

TEST(RootMotionTest, TotalsFromTheTablesAreTheWalksOverRandomKeylistsAndLengths)
{
    std::mt19937 random(59);
    for (int32_t n = 0; n < 40; ++n) {
        AnimInstance_StartWorld();
        const KeylistDescription k = RandomKeylist(random);
        std::vector<ObjectHitSegment> segments = AnimInstance_ThreeSegments();
        segments.resize(2);
        segments[0].rest = {int16_t(random() % 50), 0, int16_t(random() % 50)};
        AnimRecord* record = &AnimInstance_Birth(AnimInstance_PlaceObject({k}, segments))->anim;
        // Past the last key and past the table's end, where the walk takes over again.
        const int32_t end = (k.keyCount + ROOT_MOTION_STEPS_PAST_LAST_KEY + 8) * k.keyInterval;
        for (int32_t length = 0; length <= end && length <= INT16_MAX; length += 1 + int32_t(random() % 97)) {
            int16_t walked[3], total[3];
            RootMotion_Walk(record, 0, length, walked);
            RootMotion_Total(record, length, total);
            ASSERT_TRUE(walked[0] == total[0] && walked[1] == total[1] && walked[2] == total[2])
                << "keylist " << n << " length " << length << ": " << walked[0] << "," << walked[1] << "," << walked[2]
                << " walked, " << total[0] << "," << total[1] << "," << total[2] << " tabled";
        }
    }
}

// With the decode pool empty the walk cannot decode and gives zeros: so does a table built before.
TEST(RootMotionTest, AnEmptyDecodePoolGivesTheWalksZerosThoughATableIsBuilt)
{
    AnimInstance_StartWorld();
    KeylistDescription k;
    k.segmentCount = 3;
    k.keyCount = 10;
    k.channels = {{0, KEYLIST_BIT_TRANSLATION_Y, {0x20, std::vector<int16_t>(10, 40)}},
                  {0, KEYLIST_BIT_ROTATION_Y, {0x40, {0, 8, 16, 24, 32, 40, 48, 56, 64, 72}, 8}}};
    AnimRecord* record = &AnimInstance_Birth(AnimInstance_PlaceObject({k}))->anim;
    int16_t total[3];
    RootMotion_Total(record, k.keyInterval * 2, total);
    EXPECT_EQ(total[1], 80);
    std::vector<AnimSection> holders(static_cast<size_t>(ANIM_DECODE_POOL_BLOCKS));
    for (AnimSection& holder : holders) {
        holder = record->sections[0];
        holder.decodeStates = nullptr;
        Anim_PrimeSection(&holder, record);
    }
    ASSERT_EQ(Anim_FreeDecodeBlocks(), 0);
    RootMotion_Total(record, k.keyInterval * 2, total);
    EXPECT_EQ(total[1], 0);
    for (AnimSection& holder : holders)
        Anim_FreeDecodeStates(&holder);
    RootMotion_Total(record, k.keyInterval * 2, total);
    EXPECT_EQ(total[1], 80);
}

} // namespace
