/*
 * Builds small keylists with the keylist writer, plays them on an instance of three segments and
 * compares the decoded poses with the values written. PoseAt does this for the first section: it
 * sets the section's time, calls Anim_DecodeSection and reads the result from the pose buffer
 * behind Anim_Poses. A decode builds on the section's lastDecodedTime, so the order of calls
 * matters unless a call is primed. The later tests hand altered blocks to Keylist_Check, which
 * returns null for a good one, and follow a refused keylist through load and play.
 */
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "common/byte_order.h"
#include "tests/support/anim_instance.h"
#include "tests/support/keylist_writer.h"
#include "world/animation.h"
#include "world/animation_playback.h"
#include "world/keylist_format.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The console address that the flat blocks are laid out for. Pointers inside a block are absolute,
// so a test subtracts BASE from one to get its index in the bytes.
constexpr uint32_t BASE = 0x80100000;

// Segment 1's rotation z and segment 2's translation x, each in one coding.
KeylistDescription TwoChannels(uint8_t code, std::vector<int16_t> rotation, std::vector<int16_t> translation)
{
    // The key count is taken from rotation alone, so translation must hold as many values. Segment
    // 0 gets no channel.
    KeylistDescription k;
    k.segmentCount = 3;
    k.keyCount = int16_t(rotation.size());
    k.channels = {{1, KEYLIST_BIT_ROTATION_Z, {code, rotation}}, {2, KEYLIST_BIT_TRANSLATION_X, {code, translation}}};
    return k;
}

// Rises to 250 and falls below zero, so a stream must carry steps of both signs and of changing
// size.
const std::vector<int16_t> WALK = {0, 30, 75, 140, 200, 230, 250, 240, 200, 120, 20, -60};
// Three straight stretches, in steps of 10, 40 and -10, which a linear coding can hold as runs.
const std::vector<int16_t> RAMP = {0, 10, 20, 30, 40, 50, 60, 100, 140, 180, 170, 160};

struct Pose {
    int16_t rotationZ, translationX;
    bool operator==(const Pose&) const = default;
};

// With primed false the decode goes on from the time of the call before. With primed true
// lastDecodedTime is first put one key interval below zero (-100 for an interval of 100), so the
// decode starts over from the first key.
Pose PoseAt(Instance* instance, int32_t time, bool primed)
{
    AnimSection* section = &instance->anim.sections[0];
    if (primed)
        section->lastDecodedTime = int16_t(-section->keylist->keyInterval);
    section->time = int16_t(time);
    Anim_DecodeSection(section, &instance->anim);
    return {Anim_Poses()[1].rotation[2], Anim_Poses()[2].translation[0]};
}

class Keylists : public ::testing::Test {};

TEST_F(Keylists, EveryStreamCodeGivesItsValuesBackAtEachKey)
{
    const std::vector<KeylistDescription> keylists = {
        TwoChannels(CHANNEL_RAW, WALK, RAMP),
        TwoChannels(CHANNEL_RAW_NEGATIVE, std::vector<int16_t>(12, -5000), RAMP),
        TwoChannels(CHANNEL_CONSTANT, std::vector<int16_t>(12, 777), std::vector<int16_t>(12, -3)),
        TwoChannels(CHANNEL_DELTA, WALK, RAMP),
        TwoChannels(CHANNEL_LINEAR, WALK, RAMP),
    };
    for (const KeylistDescription& k : keylists) {
        Instance* instance = AnimInstance_Playing(k);
        for (int32_t key = 0; key < k.keyCount; ++key) {
            // Keys lie 100 apart, so these times fall on keys and nothing is blended. They rise
            // without priming, so from the second key on a decode continues the one before.
            const Pose pose = PoseAt(instance, key * 100, false);
            // The expected value comes from the writer and not from WALK or RAMP, because a delta
            // stream holds only an approximation of them.
            EXPECT_EQ(pose.rotationZ, KeylistWriter_KeyValue(k, 1, KEYLIST_BIT_ROTATION_Z, key));
            EXPECT_EQ(pose.translationX, KeylistWriter_KeyValue(k, 2, KEYLIST_BIT_TRANSLATION_X, key));
        }
    }
    // Raw, constant and linear codings reproduce the values exactly; delta steps come near them.
    EXPECT_EQ(KeylistWriter_Encode({CHANNEL_LINEAR, WALK}, 12).decoded, WALK);
    const std::vector<int16_t> delta = KeylistWriter_Encode({CHANNEL_DELTA, WALK, 16}, 12).decoded;
    for (size_t i = 0; i < WALK.size(); ++i)
        EXPECT_NEAR(delta[i], WALK[i], 25) << i;
}

TEST_F(Keylists, IncrementalDecodingEqualsAPrimedDecodeAtEveryFrame)
{
    const std::vector<KeylistDescription> keylists = {
        TwoChannels(CHANNEL_DELTA, WALK, RAMP),
        TwoChannels(CHANNEL_LINEAR, RAMP, WALK),
        TwoChannels(CHANNEL_RAW, RAMP, WALK),
    };
    // Step 50 also stops halfway between keys, 100 stops on them, and 130 passes some over: from
    // 390 to 520 it goes from key 3 to key 5. The times stay below 1100, where the last key lies.
    for (const KeylistDescription& k : keylists)
        for (const int32_t step : {50, 100, 130}) {
            Instance* instance = AnimInstance_Playing(k);
            // The unprimed run is finished before the first primed call: both use the same
            // section, and a primed call would reset the state that the next unprimed one builds
            // on.
            std::vector<Pose> incremental;
            for (int32_t time = 0; time < 1100; time += step)
                incremental.push_back(PoseAt(instance, time, false));
            for (int32_t i = 0, time = 0; time < 1100; time += step, ++i)
                EXPECT_EQ(PoseAt(instance, time, true), incremental[size_t(i)]) << "time " << time;
        }
}

TEST_F(Keylists, InterpolationTakesTheShortWayAndLeavesTheRootOnItsKey)
{
    KeylistDescription k;
    k.segmentCount = 3;
    k.keyCount = 2;
    // Segment 1's step from 4000 to 100 is -3900, which the wrap at 4096 turns into +196. Segment
    // 2's steps of 2048 up and down are exactly half of 4096, where both ways are equally long.
    k.channels = {{0, KEYLIST_BIT_ROTATION_Z, {CHANNEL_RAW, {0, 1000}}},
                  {1, KEYLIST_BIT_ROTATION_Z, {CHANNEL_RAW, {4000, 100}}},
                  {2, KEYLIST_BIT_TRANSLATION_X, {CHANNEL_RAW, {100, 2148}}},
                  {2, KEYLIST_BIT_TRANSLATION_Y, {CHANNEL_RAW, {2148, 100}}}};
    Instance* instance = AnimInstance_Playing(k);
    PoseAt(instance, 50, false);
    // Fetched once and read again after the later decodes, which write into the same buffer.
    const SegmentPose* poses = Anim_Poses();
    EXPECT_EQ(poses[0].rotation[2], 0);       // the root keeps key 0
    EXPECT_EQ(poses[1].rotation[2], 4098);    // 4000 + 196 / 2, through 4096
    EXPECT_EQ(poses[2].translation[0], 1124); // +2048 / 2
    EXPECT_EQ(poses[2].translation[1], 3172); // -2048 is taken as +2048 too
    // Past the last key a section that does not loop holds it; a looping one goes on to key 0.
    PoseAt(instance, 150, false);
    EXPECT_EQ(poses[1].rotation[2], 100);
    Anim_SetSectionLoop(&instance->anim.sections[0]);
    // Time 150 has just been decoded without the loop, so the decode is primed to start over
    // instead of building on that result.
    PoseAt(instance, 150, true);
    EXPECT_EQ(poses[1].rotation[2], 2); // 100 - 196 / 2, back through 0
}

// At the last key of a section that does not loop nothing lies ahead to blend toward: the decode
// reads no word past a raw stream. The keylist is copied so that its last stream ends at an
// unreadable page.
TEST_F(Keylists, TheLastKeyOfARawStreamReadsNothingBeyondIt)
{
    KeylistDescription k;
    k.segmentCount = 3;
    k.keyCount = 4;
    k.channels = {{2, KEYLIST_BIT_TRANSLATION_X, {CHANNEL_RAW, {10, 20, 30, 40}}}};
    Instance* instance = AnimInstance_Playing(k);
    AnimSection* section = &instance->anim.sections[0];
    const auto* original = reinterpret_cast<const uint8_t*>(section->keylist.get());
    // The first section's streams word is an absolute console address. The one channel has four
    // raw keys of 2 bytes, so its stream ends 8 bytes further on.
    const uint32_t stream = ByteOrder_ReadLe32({original, KEYLIST_STREAMS + 4}, KEYLIST_STREAMS).value_or(0);
    const uint32_t length = stream + 2 * 4 - ConsoleAddressOf(original); // up to the stream's end
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    ASSERT_LE(length, page);
    // MAP_32BIT: below 4 GB, as a console word must be.
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    // The second page is made unreadable, so that a read past the copy faults at once instead of
    // returning a stray value.
    ASSERT_EQ(mprotect(static_cast<uint8_t*>(map) + page, page, PROT_NONE), 0);
    // The copy ends exactly where the unreadable page begins. With that page at 0x6000 and a
    // length of 0x38, it starts at 0x5FC8.
    uint8_t* copy = static_cast<uint8_t*>(map) + page - length;
    std::memcpy(copy, original, length);
    // The copied word still points into the original, so it is rewritten to the same offset in the
    // copy. A stream 0x30 into a copy at 0x5FC8 lies at 0x5FF8, and its 8 bytes end at 0x6000.
    ByteOrder_WriteLe32({copy, length}, KEYLIST_STREAMS,
                        ConsoleAddressOf(copy) + (stream - ConsoleAddressOf(original)));
    auto* keylist = reinterpret_cast<Keylist*>(copy);
    keylist->checkedBytes = length;
    section->keylist = keylist;
    EXPECT_EQ(PoseAt(instance, 300, true).translationX, 40);
    // Time 350 is halfway past the last key, where a blend would need a fifth value.
    EXPECT_EQ(PoseAt(instance, 350, true).translationX, 40); // held past the end
    // The section must leave the copy before the pages are unmapped, or it would keep a pointer to
    // memory that is gone.
    section->keylist = reinterpret_cast<Keylist*>(const_cast<uint8_t*>(original));
    munmap(map, 2 * page);
}

TEST_F(Keylists, ASingleKeyLastsOneFrame)
{
    KeylistDescription k;
    k.segmentCount = 3;
    k.timePerFrame = 100;
    k.keyCount = 1;
    // Differs from the time per frame, so the duration of 100 shows that the last key lasts a
    // frame and not a key interval.
    k.keyInterval = 40;
    Instance* instance = AnimInstance_Playing(k);
    const Keylist* keylist = instance->anim.sections[0].keylist;
    EXPECT_EQ(Anim_GetKeylistDuration(keylist), 100);
    EXPECT_EQ(Anim_GetKeylistFrameCount(keylist), 1);
    k.keyCount = 5; // 4 x 40 + 100 = 260 units: 3 frames
    keylist = AnimInstance_Playing(k)->anim.sections[0].keylist;
    EXPECT_EQ(Anim_GetKeylistDuration(keylist), 260);
    EXPECT_EQ(Anim_GetKeylistFrameCount(keylist), 3);
}

TEST_F(Keylists, AnEmptyDecodePoolLeavesTheSectionUndecodedWithALine)
{
    KeylistDescription k = TwoChannels(CHANNEL_DELTA, WALK, RAMP);
    Instance* instance = AnimInstance_Playing(k);
    AnimSection* section = &instance->anim.sections[0];
    // The section's own states go back to the pool before it is drained. In the other order they
    // would be free again for the decode under test.
    Anim_FreeDecodeStates(section);
    while (List_IndexPoolAlloc(Anim_DecodePool())) {
    }
    section->flags &= ~SECTION_DECODED;
    // A marker that is not in WALK, whose key at time 300 is 140, so finding it afterwards proves
    // that the pose was not written.
    Anim_Poses()[1].rotation[2] = 1234;
    testing::internal::CaptureStdout();
    PoseAt(instance, 300, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("decode pool is empty"), std::string::npos) << out;
    EXPECT_EQ(Anim_Poses()[1].rotation[2], 1234);
    EXPECT_FALSE(section->flags & SECTION_DECODED);
}

// Hostile keylists: each change to a good one is refused by the check.
TEST_F(Keylists, TheCheckRefusesKeylistsThatReachOutsideTheirBlock)
{
    KeylistDescription good = TwoChannels(CHANNEL_LINEAR, WALK, RAMP);
    // Two sections, so the block has two streams words: at 20 for segments 0 and 1, and at 24 for
    // segment 2.
    good.sectionFirstSegments = {0, 2};
    good.events = {{1, 7, 3, {42}}};
    const std::vector<uint8_t> block = KeylistWriter_Flat(good, BASE);
    // The unchanged block must pass first, so that a refusal below can be put down to the one
    // change made.
    ASSERT_EQ(Keylist_Check(block, BASE, 3), nullptr);
    const uint32_t streams = ByteOrder_ReadLe32(block, 20).value();
    const uint32_t events = ByteOrder_ReadLe32(block, 16).value();
    // The change edits a copy of the good block in place, and the name is printed when the check
    // lets that copy through.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // Fields are changed by their byte offset in the block. The interval of 30000 fits its own
    // field, but with 12 keys the duration passes 11 x 30000 = 330000, far above 65535. The second
    // section's streams word is moved to 2 bytes before the end, so it points inside the block
    // with too little left to read.
    const std::vector<Case> cases = {
        {"no keys", [](auto& b) { ByteOrder_WriteLe16(b, 4, 0); }},
        {"no key interval", [](auto& b) { ByteOrder_WriteLe16(b, 6, 0); }},
        {"no time per frame", [](auto& b) { b[1] = 0; }},
        {"duration past 16 bits", [](auto& b) { ByteOrder_WriteLe16(b, 6, 30000); }},
        {"stream outside", [](auto& b) { ByteOrder_WriteLe32(b, 20, BASE + uint32_t(b.size())); }},
        {"stream before", [](auto& b) { ByteOrder_WriteLe32(b, 20, BASE - 4); }},
        {"a section's streams past the end",
         [](auto& b) { ByteOrder_WriteLe32(b, 24, BASE + uint32_t(b.size()) - 2); }},
        {"a run of no keys", [&](auto& b) { b[streams - BASE + 5] &= 0x07; }},
        {"runs short of the keys", [&](auto& b) { ByteOrder_WriteLe16(b, streams - BASE, 0x6002); }},
        {"stream length past the end", [&](auto& b) { ByteOrder_WriteLe16(b, streams - BASE, 0x6FFF); }},
        {"event without length", [&](auto& b) { b[events - BASE] = 0x01; }},
        {"events without end", [&](auto& b) { b.resize(b.size() - 4); }},
        {"masks past the end", [](auto& b) { b.resize(29); }},
        {"more sections than pointers fit", [](auto& b) { b[0] = 200; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = block;
        c.change(bad);
        EXPECT_NE(Keylist_Check(bad, BASE, 3), nullptr) << c.name;
    }
    // The block is good but is checked for 81 segments instead of its 3.
    EXPECT_NE(Keylist_Check(block, BASE, 81), nullptr);
}

// Words between two sections' streams that neither reads are no fault: the check accepts them and
// each section plays from its own pointer.
TEST_F(Keylists, SectionsWithUnreadWordsBetweenThemAreAcceptedAndPlay)
{
    KeylistDescription k = TwoChannels(CHANNEL_RAW, WALK, RAMP);
    k.sectionFirstSegments = {0, 2};
    k.sectionGapWords = 3;
    EXPECT_EQ(Keylist_Check(KeylistWriter_Flat(k, BASE), BASE, 3), nullptr);
    AnimInstance_StartWorld();
    Object* object = AnimInstance_PlaceObject({k});
    auto* keylist = reinterpret_cast<Keylist*>(object->animations.get()[0].get());
    // Born with one section over all three segments it cannot play: that section would read the gap.
    Instance* instance = AnimInstance_Birth(object);
    AnimRecord* record = &instance->anim;
    ASSERT_NE(keylist, nullptr);
    ASSERT_NE(keylist->checkedSegments, 0);
    // Drops the section made at birth, so that the two added here line up with the keylist's own:
    // segments 0 and 1, then segment 2.
    record->sectionCount = 0;
    AnimSection* sections[] = {Anim_AddSection(record, 0, 2), Anim_AddSection(record, 2, 1)};
    for (AnimSection* section : sections)
        Anim_PlaySection(section, keylist, 0, 0);
    for (AnimSection* section : sections) {
        ASSERT_EQ(section->keylist.get(), keylist);
        // Primed by hand as in PoseAt, which reaches only the first section. Time 500 is key 5,
        // and raw values come back exactly: 230 and 50.
        section->lastDecodedTime = int16_t(-keylist->keyInterval);
        section->time = 500;
        Anim_DecodeSection(section, record);
    }
    EXPECT_EQ(Anim_Poses()[1].rotation[2], WALK[5]);
    EXPECT_EQ(Anim_Poses()[2].translation[0], RAMP[5]);
}

TEST_F(Keylists, ARefusedKeylistIsNotPlayedAndSaysSoOnLoad)
{
    KeylistDescription k = TwoChannels(CHANNEL_RAW, WALK, RAMP);
    AnimInstance_StartWorld();
    KeylistDescription malformed = k;
    // One of the changes that the check refuses, placed second so that the line printed on load
    // must name index 1 and not 0.
    malformed.timePerFrame = 0;
    testing::internal::CaptureStdout();
    Object* object = AnimInstance_PlaceObject({k, malformed});
    Instance* instance = AnimInstance_Birth(object);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("keylist 1 refused"), std::string::npos) << out;
    EXPECT_EQ(out.find("keylist 0 refused"), std::string::npos) << out;
    AnimSection* section = &instance->anim.sections[0];
    Keylist* first = section->keylist;
    ASSERT_NE(first, nullptr);
    // A second capture, so that the line looked for comes from the attempt to play and not from
    // the load.
    testing::internal::CaptureStdout();
    Anim_PlaySection(section, Anim_GetObjectKeylist(instance, 1), 1, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not played"), std::string::npos);
    // The refused play leaves the section on the keylist it had.
    EXPECT_EQ(section->keylist.get(), first);
}

} // namespace
