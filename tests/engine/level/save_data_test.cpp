/*
 * Drives the saved-info buffer through its public calls: a chain of records, each with its type in
 * byte 0 and its length in words in byte 1, appended at the end mark and closed up when one is
 * deleted. The tests make records directly or by storing instances and sections, then read the
 * bytes back, often through the fixture's walk of the chain. Restoring a unit leaves pending
 * entries for instances, which a later birth pass works off. Buffer, unit table and instances are
 * global, so the fixture starts them afresh for each test.
 */
#include "engine/level/save_data.h"

#include "engine/core/game_tracker.h"
#include "game/events/event_scripts.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"
#include "tests/support/save_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A creator for the instances the tests store; console words point at it, so it is static.
Instance s_creator;

// The saved info of an engine without a card module: records start at the buffer's start.
class SaveData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static keeps its value between tests, so whatever an earlier birth left in the creator
        // is wiped here.
        s_creator = Instance{};
        ArchiveWriter{}.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc); // a disc without the card module
        InstanceWorld_Start(true);
        Stream_ClearUnits();
        // Whatever Save_Init prints is captured and dropped, which keeps it out of the test
        // output.
        testing::internal::CaptureStdout();
        Save_Init(Game_GetTracker());
        testing::internal::GetCapturedStdout();
    }

    // Names count up from thing0 in each test, because gtest makes a new fixture object for each
    // one. A test that ties an object to an intro or a tracker row by name therefore depends on
    // the order of its Place calls.
    Object* Place(uint32_t flags, uint32_t flags2)
    {
        ObjectDescription description;
        description.name = "thing" + std::to_string(placed++);
        description.flags = flags;
        description.flags2 = flags2 | OBJECT2_NO_SELF_ANIMATION;
        return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    }

    void TearDown() override
    {
        Stream_ClearUnits();
        Save_Forget();
    }

    Instance* Birth(Object* object) { return Instance_BirthChild(&s_creator, object, 0); }

    // The records that carry the id, in buffer order.
    static std::vector<const uint8_t*> RecordsOf(int16_t id)
    {
        // Offset of the 16-bit id inside a record, indexed by record type. A 0 stands for a type
        // without an id to match; it cannot be mistaken for an offset, since byte 0 holds the
        // type.
        static constexpr uint8_t ID_AT[10] = {0, 12, 0, 0, 0, 2, 0, 8, 2, 0};
        // These pointers lead into the live buffer, so they go stale once a record before them is
        // deleted and the rest move down.
        std::vector<const uint8_t*> records;
        const uint8_t* buffer = Save_Buffer();
        // The size byte counts words: a 30 steps 120 bytes on. The walk relies on no record having
        // size 0, which would hold it in place forever.
        for (uint32_t at = Save_AreaStart(); at < Save_EndMark(); at += buffer[at + 1] * 4u) {
            const uint8_t* r = buffer + at;
            int16_t recordId = 0;
            if (ID_AT[r[0]])
                std::memcpy(&recordId, r + ID_AT[r[0]], 2);
            if (ID_AT[r[0]] && recordId == id)
                records.push_back(r);
        }
        return records;
    }

    // Their types.
    static std::vector<int> TypesOf(int16_t id)
    {
        std::vector<int> types;
        for (const uint8_t* r : RecordsOf(id))
            types.push_back(r[0]);
        return types;
    }

    DiscWriter disc;
    // Declared after the disc it is built from, so it is destroyed before it.
    std::unique_ptr<ArchiveSession> session;
    int placed = 0;
};

TEST_F(SaveData, ANewGameHoldsTheGlobalRecordAndTheKilledSetAndRecordsRoundUpToWords)
{
    EXPECT_EQ(Save_AreaStart(), 0u);
    // 30 words of global record and 209 words of killed set, 956 bytes in all, are in use before
    // anything is stored.
    EXPECT_EQ(Save_EndMark(), 120u + 836u);
    EXPECT_EQ(Save_Buffer()[0], SAVE_GLOBAL);
    EXPECT_EQ(Save_Buffer()[1], 30);
    EXPECT_EQ(Save_Buffer()[120], SAVE_KILLED_SET);
    EXPECT_EQ(Save_Buffer()[121], 209);
    EXPECT_EQ(Save_FreeBytes(), 24576u - 956u);
    // Ids handed out at run time start at 8192, well above the ids the killed set can hold.
    EXPECT_EQ(Save_TakeDynamicId(), 8192);
    EXPECT_EQ(Save_TakeDynamicId(), 8193);

    // The expected bytes are header plus payload, rounded up to whole words: type 1 has a 40-byte
    // header, so 3 bytes of payload make 43 and take 44.
    struct Case {
        int type, payload, bytes;
    } cases[] = {{9, 0, 12}, {4, 0, 836}, {5, 1, 8}, {1, 3, 44}, {2, 0, 16}, {3, 16, 24}, {8, 0, 12}};
    for (const Case& c : cases) {
        const uint32_t before = Save_EndMark();
        const uint8_t* r = Save_NewRecord(c.type, c.payload);
        ASSERT_NE(r, nullptr) << c.type;
        EXPECT_EQ(r, Save_Buffer() + before);
        EXPECT_EQ(r[0], c.type);
        EXPECT_EQ(r[1] * 4, c.bytes) << c.type;
        EXPECT_EQ(Save_EndMark() - before, uint32_t(c.bytes)) << c.type;
    }
}

TEST_F(SaveData, BadTypesAndSizesAreReportedAndMakeNothing)
{
    const uint32_t end = Save_EndMark();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Save_NewRecord(10, 0), nullptr);
    EXPECT_EQ(Save_NewRecord(0, 0), nullptr);
    // With the 40-byte header this comes to 1040 bytes, or 260 words, and the size byte can count
    // no further than 255.
    EXPECT_EQ(Save_NewRecord(1, 1000), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("illegal save type 10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("save 1040 is too big! (type 1)\n"), std::string::npos) << out;
    EXPECT_EQ(Save_EndMark(), end);
    EXPECT_NE(Save_NewRecord(1, 980), nullptr); // 1020 bytes is the largest
}

TEST_F(SaveData, AFullBufferDropsTheOldestEvictableInstanceRecordsAndNothingElse)
{
    // The fields are written through each pointer straight away, as a later eviction would shift
    // the records behind it.
    uint8_t* first = Save_NewRecord(SAVE_INSTANCE_STATE, 0);
    first[12] = 1;        // id 1
    first[36 + 1] = 0x01; // flags 2: 0x100, evictable
    Save_NewRecord(SAVE_EVENT_VARIABLES, 0);
    uint8_t* second = Save_NewRecord(SAVE_INTRO_INSTANCE, 0);
    second[8] = 2; // id 2
    second[16 + 1] = 0x01;
    uint8_t* kept = Save_NewRecord(SAVE_INSTANCE_STATE, 0);
    kept[12] = 3; // not evictable
    // Filling stops with less than one largest record free, so the next requests can be sized to
    // miss by exactly one word.
    while (Save_FreeBytes() >= 1020)
        ASSERT_NE(Save_NewRecord(SAVE_CUSTOM_DATA, 1016), nullptr);

    // Each record asks 4 bytes more than are free: one eviction makes room.
    ASSERT_NE(Save_NewRecord(SAVE_CUSTOM_DATA, int32_t(Save_FreeBytes())), nullptr);
    EXPECT_TRUE(TypesOf(1).empty());
    EXPECT_EQ(TypesOf(2), std::vector<int>{SAVE_INTRO_INSTANCE});
    // Evicting the 40-byte record for a request 4 bytes too large left 36 bytes free. This request
    // needs 40, and dropping the 32-byte intro record gives 68, enough again with one eviction.
    ASSERT_NE(Save_NewRecord(SAVE_CUSTOM_DATA, int32_t(Save_FreeBytes())), nullptr);
    EXPECT_TRUE(TypesOf(2).empty());
    EXPECT_EQ(TypesOf(3), std::vector<int>{SAVE_INSTANCE_STATE});

    // Nothing evictable is left now, so the request fails, and both the end mark and the record
    // without the flag stay as they were.
    const uint32_t end = Save_EndMark();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Save_NewRecord(SAVE_CUSTOM_DATA, 1016), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expected =
        "ran out of saved memory. needed 1020, used " + std::to_string(end) + ".\nincrease from 24576\n";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_EQ(Save_EndMark(), end);
    EXPECT_EQ(TypesOf(3), std::vector<int>{SAVE_INSTANCE_STATE});
}

TEST_F(SaveData, DeletingARecordMovesThoseAfterItAndThePendingEntriesWithThem)
{
    uint8_t* before = Save_NewRecord(SAVE_INSTANCE_STATE, 0);
    // 32 bytes of header and 8 of payload: this record's 40 bytes are the distance the one behind
    // it will move.
    uint8_t* doomed = Save_NewRecord(SAVE_INTRO_INSTANCE, 8);
    uint8_t* after = Save_NewRecord(SAVE_INSTANCE_STATE, 0);
    after[12] = 77;
    const uint32_t end = Save_EndMark();
    for (const uint8_t* r : {before, doomed, after, after})
        Save_AddPending(r);
    EXPECT_EQ(Save_PendingCount(), 3); // never twice

    // The pending entry of the deleted record becomes null in its place instead of being closed
    // up, so the entries after it keep their index; the entry for the moved record is lowered by
    // 40 bytes.
    Save_DeleteRecord(doomed);
    EXPECT_EQ(Save_EndMark(), end - 40);
    EXPECT_EQ(Save_PendingAt(0), before);
    EXPECT_EQ(Save_PendingAt(1), nullptr);
    EXPECT_EQ(Save_PendingAt(2), doomed); // where the next record now lies
    EXPECT_EQ(doomed[0], SAVE_INSTANCE_STATE);
    EXPECT_EQ(doomed[12], 77);
    EXPECT_EQ(Save_Buffer()[Save_EndMark()], 0); // the freed tail is zero

    // 70 records of 40 bytes take 2800, which the buffer has room for, so it is the pending list
    // that fills up: further entries are dropped and the count stops at its size.
    for (int i = 0; i < 70; ++i)
        Save_AddPending(Save_NewRecord(SAVE_INSTANCE_STATE, 0));
    EXPECT_EQ(Save_PendingCount(), SAVE_PENDING_SIZE);
}

TEST_F(SaveData, TheKilledSetHoldsIdsBelow6656OnlyAndTakesThemBack)
{
    Intro intro{};
    // 6656 ids at one bit each fill 832 bytes, which with a 4-byte header gives the 836 of the
    // record. 0 and 6655 are the first and last bits.
    for (int32_t id : {0, 9, 6655}) {
        intro.id = id;
        EXPECT_FALSE(Save_IsIntroKilled(&intro)) << id;
        Save_SetKilledBit(id, 1);
        EXPECT_TRUE(Save_IsIntroKilled(&intro)) << id;
    }
    Save_SetKilledBit(9, 0);
    intro.id = 9;
    EXPECT_FALSE(Save_IsIntroKilled(&intro));
    intro.id = 0;
    EXPECT_TRUE(Save_IsIntroKilled(&intro));
    // Ids outside the set are ignored when set and read as not killed, so neither call can reach
    // past the bits.
    for (int32_t id : {6656, 8191, 8192, -1}) {
        Save_SetKilledBit(id, 1);
        intro.id = id;
        EXPECT_FALSE(Save_IsIntroKilled(&intro)) << id;
    }

    // An instance's own kill is taken back by its id, the others' kept.
    Instance* revived = Birth(Place(0, OBJECT2_MONSTER));
    // A birth gives an id from 8192 up, which has no bit in the set; an id below 6656 is put in by
    // hand to exercise the bit.
    revived->id = 40;
    Save_SetKilledBit(41, 1);
    Save_SetKilled(revived);
    EXPECT_TRUE(Save_IsKilled(40));
    Save_ClearKilled(revived);
    EXPECT_FALSE(Save_IsKilled(40));
    EXPECT_TRUE(Save_IsKilled(41));
    EXPECT_TRUE(Save_IsKilled(0));

    Instance* dynamic = Birth(Place(0, OBJECT2_MONSTER));
    ASSERT_GE(dynamic->id, 8192);
    Save_StoreInstance(dynamic);
    EXPECT_EQ(TypesOf(int16_t(dynamic->id)), std::vector<int>{SAVE_INSTANCE_STATE});
    // The set lies right behind the 120-byte global record, and records deleted after it do not
    // move it. Its bytes are copied whole to show that a dynamic instance's kill changes no bit at
    // all.
    const uint8_t* killed = Save_Buffer() + 120;
    const std::vector<uint8_t> bits(killed, killed + 836);
    Save_SetKilled(dynamic);
    EXPECT_TRUE(TypesOf(int16_t(dynamic->id)).empty()); // its record goes
    EXPECT_EQ(std::vector<uint8_t>(killed, killed + 836), bits);
    Save_ClearKilled(dynamic);
    EXPECT_EQ(std::vector<uint8_t>(killed, killed + 836), bits);
}

TEST_F(SaveData, TheRecordAnInstanceGetsFollowsItsKind)
{
    // An empty type list means that storing leaves no record. The rows come partly in pairs that
    // differ in one condition: the fixed physical object gets a record only when attached, and the
    // monster's record type changes when it has an intro in its birth unit.
    struct Case {
        const char* what;
        uint32_t objectFlags, objectFlags2, flags, flags2;
        bool fromIntro;
        std::vector<int> types;
    } cases[] = {
        {"monster", 0, OBJECT2_MONSTER, 0, 0, false, {SAVE_INSTANCE_STATE}},
        {"monster still in its birth unit", 0, OBJECT2_MONSTER, 0, 0, true, {SAVE_INTRO_INSTANCE}},
        {"physical object", 0, OBJECT2_PHYSICAL, 0, 0, false, {SAVE_INSTANCE_STATE}},
        {"fixed physical object", 1, OBJECT2_PHYSICAL, 0, 0, false, {}},
        {"fixed physical object attached", 1, OBJECT2_PHYSICAL, 0, INSTANCE2_ATTACHED, false, {SAVE_INSTANCE_STATE}},
        {"object never saved", OBJECT_NOT_SAVED, OBJECT2_MONSTER, 0, 0, false, {}},
        {"the same bit in flags 2 is another", 0, OBJECT2_MONSTER | 0x100000, 0, 0, false, {SAVE_INSTANCE_STATE}},
        {"instance saved by its init", 0, OBJECT2_MONSTER, 0, INSTANCE2_SAVED, false, {}},
        {"custom data only, answering none", 0, OBJECT2_MONSTER, 0, 0x4, false, {}},
        {"other without a path", 0, 0, 0, 0, false, {}},
    };
    static Level level;
    static Intro intros[2];
    level = Level{};
    level.unitId = 5;
    level.introCount = 2;
    level.intros = intros;
    // Registers unit 5 as loaded with this level, so that the birth unit of the instances below
    // can be found in the unit table.
    StreamUnit& row = Stream_Units()[0];
    row.unitId = 5;
    row.state = STREAM_LOADED;
    row.level = &level;
    for (const Case& c : cases) {
        Instance* instance = Birth(Place(c.objectFlags, c.objectFlags2));
        // The flags are added to those the birth has set, not put in their place.
        instance->flags |= c.flags;
        instance->flags2 |= c.flags2;
        instance->currentUnit = instance->birthUnit = 5;
        if (c.fromIntro) {
            instance->id = 300;
            instance->intro = &intros[1];
        }
        Save_StoreInstance(instance);
        EXPECT_EQ(TypesOf(int16_t(instance->id)), c.types) << c.what;
        Save_StoreInstance(instance); // a second store replaces the first record
        EXPECT_EQ(TypesOf(int16_t(instance->id)), c.types) << c.what;
        Save_DeleteInstance(instance);
        EXPECT_TRUE(TypesOf(int16_t(instance->id)).empty()) << c.what;
    }
}

// An instance that keeps another awake carries that one's id in its record's link word; born
// again, it waits for that one, wakes it and keeps it awake until it dies itself.
TEST_F(SaveData, ASavedInstanceWaitsForTheInstanceItWatchesAndKeepsItAwake)
{
    LevelDescription description;
    description.name = "under";
    description.unitId = 5;
    description.intros = {"thing0"}; // id 1
    Level* level = InstanceWorld_PlaceUnit(description, 0)->level;
    // This has to be the first Place of the test: it gets the name thing0, which the level's intro
    // and the tracker row below also carry.
    Object* lamp = Place(0, OBJECT2_MONSTER);
    Object* guard = Place(0, 0);
    TrackedObject* row = Tracker_Row(0);
    // Seven bytes are the six letters and the terminator.
    std::memcpy(row->name, "thing0", 7);
    row->object = lamp;
    row->state = TRACKED_LOADED;
    InstanceList* list = Game_GetTracker()->instanceList;

    const struct {
        bool fromIntro;
        int type;
        size_t linkAt;
    } cases[] = {
        {false, SAVE_INSTANCE_STATE, offsetof(SaveInstanceState, link)},
        {true, SAVE_INTRO_INSTANCE, offsetof(SaveIntroInstance, link)},
    };
    for (const auto& c : cases) {
        Instance* watcher = Birth(lamp);
        Instance* watched = Birth(guard);
        watcher->currentUnit = watcher->birthUnit = 5;
        if (c.fromIntro) {
            watcher->intro = &level->intros.get()[0];
            watcher->id = 1;
        }
        watcher->watchedId = watched->id;
        // The ids are copied because both instances are removed before the restore, and the
        // pointers are of no use after that.
        const int32_t watcherId = watcher->id;
        const int32_t watchedId = watched->id;
        Save_StoreInstance(watcher);
        ASSERT_EQ(TypesOf(int16_t(watcherId)), std::vector<int>{c.type});
        int16_t link;
        std::memcpy(&link, RecordsOf(int16_t(watcherId))[0] + c.linkAt, 2);
        EXPECT_EQ(link, watchedId) << c.type;
        Instance_Remove(list, watcher, 0);
        Instance_Remove(list, watched, 0);

        // Restoring only queues the record: the watcher is not born until the birth pass finds the
        // instance it watches.
        Save_RestoreUnit(level);
        EXPECT_EQ(Instance_FindById(watcherId), nullptr) << c.type;
        ASSERT_EQ(Save_PendingCount(), 1) << c.type;
        Save_BirthPending();
        EXPECT_EQ(Save_PendingCount(), 1) << c.type; // still nobody to watch

        Instance* again = Birth(guard);
        // The link is resolved by id, so a new instance with the old id will do. It is put to
        // sleep first, so that the birth has something to wake.
        again->id = watchedId;
        Instance_Sleep(again);
        Save_BirthPending();
        EXPECT_EQ(Save_PendingCount(), 0) << c.type;
        Instance* born = Instance_FindById(watcherId);
        ASSERT_NE(born, nullptr) << c.type;
        EXPECT_EQ(born->watchedId, watchedId) << c.type;
        EXPECT_TRUE(again->flags2 & INSTANCE2_WATCHED) << c.type;
        EXPECT_FALSE(again->flags2 & INSTANCE2_ASLEEP) << c.type;
        // Killing the watcher lifts the watched flag at once, before the dead instance is freed.
        Instance_Kill(born);
        EXPECT_FALSE(again->flags2 & INSTANCE2_WATCHED) << c.type;
        // The record is deleted while born can still be read, before the dead are freed; otherwise
        // it would remain for the next case.
        Save_DeleteInstance(born);
        Instance_FreeDead(list, 0);
        Instance_Remove(list, again, 0);
    }
}

TEST_F(SaveData, MovedSectionsGoBackToWhereTheyWereWithTheWaterHeight)
{
    static TerrainSection sections[4];
    static BspTree trees[2]; // the geometry of sections 0 and 1; sections 2 and 3 have none
    static Terrain terrain;
    static Level level;
    // Puts the statics back to a freshly loaded level, so that what is found changed after a
    // restore came from the record.
    const auto reset = [] {
        for (TerrainSection& section : sections)
            section = TerrainSection{};
        const int16_t ids[4] = {0, 5, -1, 7};
        for (int i = 0; i < 4; ++i) {
            sections[i].id = ids[i];
            sections[i].position = {int16_t(100 * i), 0, 40};
        }
        for (BspTree& tree : trees)
            tree = BspTree{};
        trees[1].offset = {0, 500, 0};
        terrain = Terrain{};
        terrain.sectionCount = 4;
        terrain.sections = sections;
        terrain.bspCount = 2;
        terrain.bsps = trees;
        level = Level{};
        level.unitId = 6;
        level.terrain = &terrain;
    };
    reset();
    sections[1].offset = {1, 2, 3};
    sections[1].flags = 0x1234;
    sections[3].offset = {0, 0, -50};
    sections[3].flags = 0x0081;
    sections[2].offset = {9, 9, 9}; // not scripted: not saved
    level.waterLevel = 100;
    const uint32_t end = Save_EndMark();
    Save_StoreMovedSections(6, &level); // nothing moved: nothing stored
    EXPECT_EQ(Save_EndMark(), end);
    // The terrain's flag alone decides whether anything is stored; the offsets set above were not
    // enough.
    terrain.flags = TERRAIN_FLAG_MOVED;
    Save_StoreMovedSections(6, &level);
    EXPECT_EQ(Save_EndMark() - end, 24u); // room for 4 - 2 entries
    Save_StoreMovedSections(6, &level);
    EXPECT_EQ(Save_EndMark() - end, 24u); // found again, not made twice

    reset();
    level.waterLevel = 0;
    Save_RestoreMovedSections(&level);
    EXPECT_EQ(sections[1].offset.z, 3);
    // One byte of the flags is saved: 0x1234 comes back as 0x34.
    EXPECT_EQ(sections[1].flags, 0x34);
    // The saved offset is added to the position the level was loaded with: (100, 0, 40) and (1, 2,
    // 3) give (101, 2, 43).
    EXPECT_EQ(sections[1].position.x, 101);
    EXPECT_EQ(sections[1].position.y, 2);
    EXPECT_EQ(sections[1].position.z, 43);
    EXPECT_EQ(sections[3].position.z, -10);
    EXPECT_EQ(sections[3].flags, 0x81);
    EXPECT_EQ(sections[2].offset.x, 0);
    EXPECT_EQ(sections[0].position.z, 40);
    // Section 1's tree moves by its offset; tree 0 stays.
    EXPECT_EQ(trees[1].offset.x, 1);
    EXPECT_EQ(trees[1].offset.y, 502);
    EXPECT_EQ(trees[1].offset.z, 3);
    EXPECT_EQ(trees[0].offset.z, 0);
    // The height is saved relative to section 0, whose z is 40: 100 is kept as 60 and comes back
    // as 40 + 60.
    EXPECT_EQ(level.waterLevel, 100); // 60 above the first section's origin
    EXPECT_EQ(terrain.flags, TERRAIN_FLAG_SLID | TERRAIN_FLAG_MOVED);

    // The extremes are kept as they are; an index past the level's sections is passed over.
    level.waterLevel = WATER_ALL;
    Save_StoreMovedSections(6, &level);
    uint8_t* record = Save_Buffer() + end;
    ASSERT_EQ(record[0], SAVE_MOVED_SECTIONS);
    // Entries of 8 bytes start at offset 8, and the last byte of each is the section index. With
    // 200 there, the entry for section 1 is skipped and the one for section 3 still applies.
    record[8 + 7] = 200;
    reset();
    Save_RestoreMovedSections(&level);
    EXPECT_EQ(level.waterLevel, WATER_ALL);
    EXPECT_EQ(sections[1].offset.x, 0);
    EXPECT_EQ(sections[3].offset.z, -50);

    terrain.flags = 0; // nothing moved since: the record goes
    Save_StoreMovedSections(6, &level);
    EXPECT_EQ(Save_EndMark(), end);
}

} // namespace
