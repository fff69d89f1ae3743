/*
 * Puts monsters into a small test world, ends them as a reviving death does, and lets the clocks
 * run to see which intros give birth again and when. An entry made at death holds a due time, an
 * intro id and a birth unit; later world steps or single revival passes use it up, by a birth or
 * by dropping it. The later tests carry a monster's save record to another instance, or through
 * the save buffer into a new birth. The tracker, its clocks and plane, and the save buffer are
 * global, so a world has to be opened before anything else is called.
 */
#include "characters/monsters/core/monster_revival.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_save.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/save_data.h"
#include "tests/support/game_disc.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"
#include "tests/support/save_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// In seconds, while the clocks and due times count milliseconds, hence the factor of 1000 wherever
// the two meet.
constexpr uint32_t DELAY_S = 2;
// An intro has to carry this tag for its monster to be stamped with the two second delay: a death
// at 10000 is due at 12000.
const LevelIntroTag REVIVES = {9, {DELAY_S}};

// The extra flags are added to those the builder has already set, and spectral goes into behaviour
// 0, the row a newborn is expected to use.
ObjectDescription Brute(const std::string& name = "brute", uint32_t flags = 0, uint8_t spectral = 0)
{
    MonsterObjectOptions options;
    options.name = name;
    options.attributes.behaviours[0].spectral = spectral;
    ObjectDescription description = MonsterObject_Description(options);
    description.flags |= flags;
    return description;
}

// The helpers each open and close their own stdout capture. GoogleTest allows one capture at a
// time, so a test must not call a helper while a capture of its own is still open.
class MonsterRevival : public testing::Test {
protected:
    void Open(const std::vector<ObjectDescription>& objects, const std::vector<MonsterIntro>& intros)
    {
        testing::internal::CaptureStdout();
        world = std::make_unique<MonsterWorld>(objects, intros);
        testing::internal::GetCapturedStdout();
    }
    // Takes an index into the list given to Open, while Live takes an intro id. An intro with no
    // id of its own gets its index plus one, so Born(0) is found again by Live(1).
    Instance* Born(int32_t intro = 0)
    {
        testing::internal::CaptureStdout();
        Instance* instance = world->Birth(intro);
        testing::internal::GetCapturedStdout();
        return instance;
    }
    // The monster ends as a reviving monster does: its entry, its saved records gone, and the
    // instance freed without a mark in the killed set.
    void Dies(Instance* monster)
    {
        // The entry and the save removal need the instance, so both come before it is freed. The
        // caller's pointer is dead afterwards; look the monster up by id instead.
        testing::internal::CaptureStdout();
        Monster_RevivalAdd(monster);
        Save_DeleteInstance(monster);
        monster->flags |= INSTANCE_DEAD;
        Instance_FreeDead(Game_GetTracker()->instanceList, 0);
        testing::internal::GetCapturedStdout();
    }
    // Frames of the world until ms have passed in the tracker's plane.
    void Pass(int32_t ms)
    {
        // Time goes by in steps of at most 100 ms, the last one taking the rest: 250 runs as 100,
        // 100 and 50. The world's step also works through the revival list, so no separate pass is
        // needed.
        testing::internal::CaptureStdout();
        for (; ms > 0; ms -= 100)
            world->Step(ms < 100 ? ms : 100);
        testing::internal::GetCapturedStdout();
    }
    // One pass over the list without a world step, for tests where the clock already stands beyond
    // the due time.
    void RevivalPass()
    {
        testing::internal::CaptureStdout();
        Monster_RevivalProcess();
        testing::internal::GetCapturedStdout();
    }
    static Instance* Live(int32_t id) { return Instance_FindById(id); }
    void TearDown() override
    {
        // The plane lives in the global tracker and outlasts the world, so it is put back for the
        // next test.
        world.reset();
        Game_GetTracker()->plane = 0;
    }

    std::unique_ptr<MonsterWorld> world;
};

TEST_F(MonsterRevival, AKilledMonsterComesBackAfterItsDelay)
{
    Open({Brute()}, {{"brute", {REVIVES}}});
    Instance* monster = Born();
    ASSERT_NE(Monster_Data(monster), nullptr);
    world->SetClocks(10000, 0);
    Dies(monster);
    ASSERT_EQ(Monster_RevivalCount(), 1);
    EXPECT_EQ(Monster_RevivalEntries()[0].due, 10000u + DELAY_S * 1000);
    EXPECT_EQ(Monster_RevivalEntries()[0].id, 1);
    EXPECT_EQ(Monster_RevivalEntries()[0].birthUnit, MONSTER_WORLD_UNIT);
    // From 10000 this reaches 11900, 100 short of the due time of 12000; the next 200 lead to
    // 12100.
    Pass(1900);
    EXPECT_EQ(Live(1), nullptr);
    EXPECT_EQ(Monster_RevivalCount(), 1);
    Pass(200);
    Instance* again = Live(1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(Monster_Data(again), nullptr);
    EXPECT_EQ(Monster_RevivalCount(), 0);
}

TEST_F(MonsterRevival, TheListHoldsNineAndADueEntryWithoutItsIntroIsDroppedInTheSamePass)
{
    std::vector<MonsterIntro> intros;
    for (int32_t i = 0; i < 11; ++i)
        intros.push_back({"brute", {REVIVES}, int16_t(100 * i), 0, 0, i == 2 ? INTRO_NOT_REVIVED : 0u, 0});
    // Eleven intros with ids 1 to 11. The flagged one, index 2, has id 3.
    Open({Brute()}, intros);
    std::vector<Instance*> monsters;
    for (int32_t i = 0; i < 11; ++i)
        monsters.push_back(Born(i));
    // Intro 2 is killed for good; intro 1's id names no intro once its entry is written.
    for (int32_t i = 0; i < 10; ++i)
        Dies(monsters[size_t(i)]);
    // Ids 1 to 9 fill the list. Id 3 takes a place too: its flag does not keep it out, it only
    // stops the birth once the entry is due.
    EXPECT_EQ(Monster_RevivalCount(), SAVE_REVIVAL_ENTRIES); // the tenth is not recorded
    // Entry 0 belongs to id 1, the first to die. 500 lies outside ids 1 to 11, so no intro can be
    // found for it.
    const_cast<RevivalEntry*>(Monster_RevivalEntries())[0].id = 500;
    Pass(DELAY_S * 1000 + 100);
    EXPECT_EQ(Monster_RevivalCount(), 0);
    EXPECT_EQ(Live(1), nullptr); // its entry named no intro
    EXPECT_NE(Live(2), nullptr); // visited in the same pass
    EXPECT_EQ(Live(3), nullptr); // killed for good
    EXPECT_NE(Live(9), nullptr);
    EXPECT_EQ(Live(10), nullptr); // never recorded
}

TEST_F(MonsterRevival, AnEntryWhoseUnitIsGoneIsDroppedWithoutABirth)
{
    Open({Brute()}, {{"brute", {REVIVES}}});
    Dies(Born());
    // The unit goes before the entry is due. An entry that comes due without its unit is not held
    // back for a later load, so the pass after the reload finds an empty list.
    world->UnloadUnit();
    Pass(DELAY_S * 1000 + 100);
    EXPECT_EQ(Monster_RevivalCount(), 0);
    world->ReloadUnit();
    RevivalPass();
    EXPECT_EQ(Live(1), nullptr);
}

TEST_F(MonsterRevival, EachEntryCountsInTheClockItWasStampedIn)
{
    Open({Brute("glob", OBJECT_GLOBAL_CLOCK), Brute("ghost", 0, 1), Brute()},
         {{"glob", {REVIVES}}, {"ghost", {REVIVES}}, {"brute", {REVIVES}}});
    Instance* global = Born(0);
    Instance* spectral = Born(1);
    Instance* material = Born(2);
    ASSERT_TRUE(spectral->flags2 & INSTANCE2_SPECTRAL);
    // Material time is 50000 and spectral time 70000; the global clock is their sum, 120000.
    // Entries lie in the order of the deaths, which gives the three due times below.
    world->SetClocks(50000, 70000);
    Dies(global);
    Dies(spectral);
    Dies(material);
    EXPECT_EQ(Monster_RevivalEntries()[0].due, 120000u + DELAY_S * 1000);
    EXPECT_EQ(Monster_RevivalEntries()[1].due, 70000u + DELAY_S * 1000);
    EXPECT_EQ(Monster_RevivalEntries()[2].due, 50000u + DELAY_S * 1000);
    // In the spectral plane only spectral time (and play time) passes.
    Game_GetTracker()->plane = 1;
    // Spectral time reaches 72100 and the sum 122100, both beyond their due times of 72000 and
    // 122000. Material time stays at 50000, short of 52000, until the plane changes back.
    Pass(DELAY_S * 1000 + 100);
    EXPECT_NE(Live(1), nullptr);
    EXPECT_NE(Live(2), nullptr);
    EXPECT_EQ(Live(3), nullptr);
    Game_GetTracker()->plane = 0;
    Pass(DELAY_S * 1000 + 100);
    EXPECT_NE(Live(3), nullptr);
}

TEST_F(MonsterRevival, TheListIsKeptAcrossASaveAndALoad)
{
    Open({Brute()}, {{"brute", {REVIVES}}});
    world->SetClocks(10000, 0);
    Dies(Born());
    testing::internal::CaptureStdout();
    Save_WriteGlobal();
    // The whole buffer is copied out first, because the reset clears the state that is to be
    // loaded again.
    const std::vector<uint8_t> card(Save_Buffer(), Save_Buffer() + SAVE_BUFFER_SIZE);
    Save_Reset(); // a new game forgets it
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Monster_RevivalCount(), 0);
    std::memcpy(Save_Buffer(), card.data(), card.size());
    testing::internal::CaptureStdout();
    ASSERT_EQ(Save_ReadGlobal(), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(Monster_RevivalCount(), 1);
    // Suspended while the flag word's bit 0 is set.
    SaveGlobal* global = Save_GlobalRecord();
    global->revival[0] |= 1;
    Pass(DELAY_S * 1000 + 100);
    EXPECT_EQ(Live(1), nullptr);
    // Suspension holds an overdue entry and does not drop it, so a single pass with no more time
    // brings the monster back.
    global->revival[0] &= ~1;
    RevivalPass();
    EXPECT_NE(Live(1), nullptr);
}

TEST_F(MonsterRevival, AHostileRevivalCountIsClampedWhenTheRecordIsRead)
{
    Open({Brute()}, {{"brute", {REVIVES}}});
    SavedGlobalEntry entry;
    // The count claims 200 while nine entries follow. Unless it is cut to nine on reading, a walk
    // over the list would run past its end.
    entry.revivalCount = 200;
    for (int16_t i = 0; i < SAVE_REVIVAL_ENTRIES; ++i)
        entry.revivals.push_back({0, int16_t(600 + i), MONSTER_WORLD_UNIT});
    const std::vector<uint8_t> card = SaveWriter(Save_AreaStart()).Global(entry).Build();
    // Checked before the copy, which would otherwise write beyond the save buffer.
    ASSERT_LE(card.size(), size_t(SAVE_BUFFER_SIZE));
    std::memcpy(Save_Buffer(), card.data(), card.size());
    testing::internal::CaptureStdout();
    ASSERT_EQ(Save_ReadGlobal(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Save_GlobalRecord()->revivalCount, SAVE_REVIVAL_ENTRIES);
    // The entries are due at 0, so a clock of 1 is enough. Their ids run from 600 to 608, and the
    // world's one intro has id 1.
    world->SetClocks(1, 0);
    RevivalPass(); // every one due, none with an intro
    EXPECT_EQ(Monster_RevivalCount(), 0);
}

TEST_F(MonsterRevival, TheDiscsMonsterIsKilledSavedLoadedAndRevived)
{
    // The synthetic disc's monster with its intro's tags, in the monster world's unit.
    LevelDescription unit;
    GameDisc_PlaceMonster(unit);
    // This intro brings its own id, so the monster is looked up by that and not by its index plus
    // one.
    Open(GameDisc_MonsterObjects(), {{unit.intros[0], unit.introData[0], GAME_DISC_MONSTER_AT[0],
                                      GAME_DISC_MONSTER_AT[1], GAME_DISC_MONSTER_AT[2], 0, unit.introIds[0]}});
    Instance* monster = Born();
    ASSERT_NE(Monster_Data(monster), nullptr);
    EXPECT_EQ(Monster_Data(monster)->wanderRadius, GAME_DISC_MONSTER_WANDER);
    world->SetClocks(30000, 0);
    Pass(1000);
    Dies(monster);
    testing::internal::CaptureStdout();
    Save_WriteGlobal();
    const std::vector<uint8_t> card(Save_Buffer(), Save_Buffer() + SAVE_BUFFER_SIZE);
    Save_Reset();
    std::memcpy(Save_Buffer(), card.data(), card.size());
    const int32_t read = Save_ReadGlobal();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(read, 1);
    // Stops 200 ms before the delay is over; the 300 that follow end 100 ms after it.
    Pass(GAME_DISC_MONSTER_REVIVAL * 1000 - 200);
    EXPECT_EQ(Live(GAME_DISC_MONSTER_INTRO), nullptr);
    Pass(300);
    Instance* again = Live(GAME_DISC_MONSTER_INTRO);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(Monster_Data(again), nullptr);
    EXPECT_EQ(Monster_RevivalCount(), 0);
}

// The save record of query 24 and its restore by 0x100007.
class MonsterSave : public MonsterRevival {
protected:
    void SetUp() override
    {
        Open({Brute()}, {{"brute"}, {"brute"}});
        monster = Born(0);
        other = Born(1);
        ASSERT_NE(Monster_Data(monster), nullptr);
        ASSERT_NE(Monster_Data(other), nullptr);
    }
    MonsterSaveRecord Saved()
    {
        // The answer is a reference to two words, the second of which refers to the record. The
        // record is copied out, so later changes to the monster do not reach it.
        const auto* reference = HostPointerOf<const uint32_t>(Instance_Query(monster, QUERY_SAVE_DATA));
        MonsterSaveRecord record;
        std::memcpy(&record, HostPointerOf<const void>(reference[1]), sizeof(record));
        return record;
    }
    // The size is only what the message claims; the full record is copied whatever its value,
    // which lets a test announce a short one.
    void Restore(const MonsterSaveRecord& record, int32_t size = sizeof(MonsterSaveRecord))
    {
        // Static, so that the address handed to the message stays valid after this function
        // returns.
        static MonsterSaveRecord s_record;
        s_record = record;
        testing::internal::CaptureStdout();
        Instance_Post(other, MSG_RESTORE_DATA, State_MakeDataRef(size, &s_record));
        testing::internal::GetCapturedStdout();
    }
    Instance* monster = nullptr;
    Instance* other = nullptr;
};

TEST_F(MonsterSave, ARecordComesBackOnAnotherBirth)
{
    MonsterData* data = Monster_Data(monster);
    data->state = MONSTER_STATE_WANDER;
    data->behaviourType = 3;
    data->deathMode = 2;
    data->linkedId = 77;
    data->spawnValue = 1234;
    data->flags |= MON_SCRIPTED | MON_FEEDS;
    // The record is taken after the changes above and goes straight from one instance to the
    // other, without the save buffer.
    Restore(Saved());
    const MonsterData* back = Monster_Data(other);
    EXPECT_EQ(back->state, MONSTER_STATE_WANDER);
    EXPECT_EQ(back->behaviourType, 3);
    EXPECT_EQ(back->deathMode, 2);
    EXPECT_EQ(back->linkedId, 77);
    EXPECT_EQ(back->spawnValue, 1234);
    EXPECT_TRUE(back->flags & MON_FEEDS);
    EXPECT_FALSE(back->flags & MON_SCRIPTED); // not kept by a save
}

TEST_F(MonsterSave, HostileRecordsRestoreSafely)
{
    const MonsterSaveRecord base = Saved();
    struct Case {
        uint32_t state;
        int32_t restored;
    };
    for (const Case& c : {Case{31, MONSTER_STATE_WATCH}, Case{45, MONSTER_STATE_WATCH}, Case{63, MONSTER_STATE_WATCH},
                          Case{6, MONSTER_STATE_CHOOSE_ATTACK}, Case{11, MONSTER_STATE_WATCH},
                          Case{16, MONSTER_STATE_DEAD}, Case{5, MONSTER_STATE_WANDER}}) {
        MonsterSaveRecord record = base;
        // The behaviour index sits in the low three bits and the state in the six above them, so
        // 63 is the largest state that fits. State 45 gives 45 * 8 + 7 = 367 in these nine bits;
        // the higher bits stay as saved.
        record.bits = (record.bits & ~(63u << 3)) | c.state << 3 | 7u; // behaviour index 7 of 1
        Restore(record);
        EXPECT_EQ(Monster_Data(other)->state, c.restored) << c.state;
        EXPECT_EQ(Monster_Data(other)->behaviourIndex, 0) << c.state;
        if (c.state == 16) {
            EXPECT_EQ(Monster_Data(other)->linkedId, INT_MAX);
        }
        testing::internal::CaptureStdout();
        Monster_RunProcess(other); // a real row runs
        testing::internal::GetCapturedStdout();
    }
    // A record shorter than 16 bytes is not read.
    MonsterSaveRecord record = base;
    record.bits = (record.bits & ~(63u << 3)) | uint32_t(MONSTER_STATE_WANDER) << 3;
    // A state other than the record's, so that a restore which did take place would show. The
    // record itself is sound here, and only its claimed size of 12 keeps it out.
    Monster_Data(other)->state = MONSTER_STATE_FALL;
    Restore(record, 12);
    EXPECT_EQ(Monster_Data(other)->state, MONSTER_STATE_FALL);
}

TEST_F(MonsterSave, ASavedMonsterIsBornAgainFromItsSavedIntroRecord)
{
    Monster_Data(monster)->state = MONSTER_STATE_WANDER;
    monster->position = {300, 400, 0};
    testing::internal::CaptureStdout();
    Save_StoreInstance(monster);
    testing::internal::GetCapturedStdout();
    const uint8_t* stored = nullptr;
    // A record starts with a kind byte and a length byte counted in words of four bytes: a length
    // of 5 moves on by 20. A kind of zero or the end mark stops the walk.
    for (uint32_t at = Save_AreaStart(); at < Save_EndMark() && Save_Buffer()[at]; at += Save_Buffer()[at + 1] * 4u)
        if (Save_Buffer()[at] == SAVE_INTRO_INSTANCE)
            stored = Save_Buffer() + at;
    ASSERT_NE(stored, nullptr);
    // Copied out of the save buffer, so nothing the removal or the birth does to the buffer can
    // change the record being read.
    const std::vector<uint8_t> copy(stored, stored + stored[1] * 4);
    testing::internal::CaptureStdout();
    Instance_Remove(Game_GetTracker()->instanceList, monster, 0);
    // The first monster is gone and its intro no longer counts as born, so the wandering state
    // found below can only come from the record.
    world->IntroOf(0)->flags &= ~INTRO_BORN;
    int32_t usedUp = 0;
    Instance* again = Instance_BirthFromIntroSave(copy.data(), MONSTER_WORLD_UNIT, &usedUp);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(Monster_Data(again), nullptr);
    EXPECT_EQ(Monster_Data(again)->state, MONSTER_STATE_WANDER);
}

} // namespace
