// The swimming monster: its ceiling by the time of day, its cone test and leap flight at the
// edges of their arithmetic, its states as the overlay row binds them, the roam without a
// radius, a leap from the pool of the physics scene onto its bank, and hostile tunings.
#include "characters/monsters/modules/aluka.h"

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/instance_world.h"
#include "tests/support/module_monsters.h"
#include "tests/support/monster_object.h"
#include "world/animation_controllers.h"
#include "world/character_calls.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr int16_t POOL_X = 0, POOL_Y = Scene::POOL_Y, POOL_Z = -400;

struct CeilingCase {
    bool followsDay;
    int32_t hhmm;
    int32_t ceiling;
};

TEST(MonsterSwimmerModule, TheCeilingSitsDeeperByDayWhereTheWaterFollowsTheDay)
{
    // Water at 0, 100 deep by night, 300 by day.
    const CeilingCase cases[] = {
        {false, 1200, -100}, {true, 300, -100},  {true, 600, -100},  {true, 630, -200},
        {true, 700, -300},   {true, 1200, -300}, {true, 1830, -200}, {true, 1900, -100},
    };
    for (const CeilingCase& c : cases)
        EXPECT_EQ(MonKind_AlukaCeiling(0, c.followsDay, c.hhmm, 100, 300), c.ceiling) << c.hhmm;
    EXPECT_EQ(MonKind_AlukaCeiling(-30000, false, 0, 32767, 0), -0x7FFF);
}

TEST(MonsterSwimmerModule, TheConeTestHoldsForLongVectorsWhoseProductPassesThirtyTwoBits)
{
    const MathVector ahead = {0, -30000, 0}, aside = {30000, 0, 0}, slightly = {3000, -30000, 0};
    // 1008 / 1024: about ten degrees.
    EXPECT_TRUE(MonKind_AlukaWithinCone(&ahead, &aside, 1008, 10));
    EXPECT_FALSE(MonKind_AlukaWithinCone(&ahead, &ahead, 1008, 10));
    EXPECT_FALSE(MonKind_AlukaWithinCone(&ahead, &slightly, 1008, 10)); // under six degrees
    const MathVector wide = {15000, -26000, 0};                         // thirty degrees
    EXPECT_TRUE(MonKind_AlukaWithinCone(&ahead, &wide, 1008, 10));
    EXPECT_FALSE(MonKind_AlukaWithinCone(&ahead, &wide, 724, 10));
}

TEST(MonsterSwimmerModule, ALeapThatCannotRiseIsRefusedAndEveryFlightTakesTime)
{
    AlukaLeapFlight flight{};
    ASSERT_TRUE(MonKind_AlukaLeapFlight(false, 0, &flight));
    EXPECT_NEAR(flight.vertical, 143, 1); // rises 640 against a gravity of 16
    EXPECT_NEAR(flight.frames, 17, 1);
    EXPECT_FALSE(MonKind_AlukaLeapFlight(false, -641, &flight)); // the drop is deeper than the rise
    EXPECT_TRUE(MonKind_AlukaLeapFlight(false, -640, &flight));
    EXPECT_GE(flight.frames, 1);
    // A climb whose square passes 32 bits: still the root of 32 x 30640.
    ASSERT_TRUE(MonKind_AlukaLeapFlight(false, 30000, &flight));
    EXPECT_NEAR(flight.vertical, 990, 1);
    ASSERT_TRUE(MonKind_AlukaLeapFlight(true, INT_MIN, &flight)); // into the water the drop does not count
    EXPECT_NEAR(flight.vertical, 143, 1);
    EXPECT_GE(flight.frames, 1);
}

// The swimmers' unit holds water at height 0 throughout (its level's one water height), so the
// family's terrain step finds a swimmer below 0 in water and one above it out of it.
class MonsterSwimmerWorld : public MonsterWorldTest {
protected:
    Instance* Swimmer(const ObjectDescription& object, int16_t x = POOL_X, int16_t y = POOL_Y, int16_t z = POOL_Z)
    {
        Open({object}, {{"aluka", {}, x, y, z}});
        Frames(3);
        return born[0];
    }
    void Frames(int32_t count) { Steps(count); }
    static bool InWater(Instance* monster) { return Monster_Data(monster)->flags & MON_IN_WATER; }
    void Enter(Instance* monster, int32_t state)
    {
        testing::internal::CaptureStdout();
        Monster_SwitchStateNow(monster, state);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(MonsterSwimmerWorld, TheOverlayRowBindsItsOverridesAndTheyRunInWaterOnly)
{
    Instance* swimmer = Swimmer(AlukaObject_Description());
    MonsterData* data = Monster_Data(swimmer);
    ASSERT_NE(data->kindData.address, 0u);
    ASSERT_TRUE(InWater(swimmer)); // below the surface
    const MonsterKindTable* table = Monster_KindTable(swimmer->object.get());
    ASSERT_EQ(table->overrides.get(), reinterpret_cast<const MonsterStateOverride*>(Aluka_StateOverrides));
    for (const int32_t state : {6, 1, 2, 5, 18, 19, 8, 28, 9, 21, 27, 25, 24, 16})
        EXPECT_NE(MonKind_FindState(swimmer, state), &Monster_GenericStates()[state]) << state;
    for (const int32_t state : {3, 4, 10, 11, 12, 13, 23, 26})
        EXPECT_EQ(MonKind_FindState(swimmer, state), &Monster_GenericStates()[state]) << state;
    // In water, with nobody about: where each entry leaves it, and that it settles into hovering
    // or roaming within three frames.
    struct Row {
        int32_t state;
        int32_t afterEntry;
    };
    for (const Row& row : {Row{25, 1}, Row{24, 1}, Row{19, 19}, Row{6, 6}, Row{28, 28}, Row{27, 27}, Row{1, 1}}) {
        Enter(swimmer, row.state);
        EXPECT_EQ(data->state, row.afterEntry) << row.state;
        Frames(3);
        EXPECT_TRUE(data->state == MONSTER_STATE_WATCH || data->state == MONSTER_STATE_WANDER)
            << row.state << " went to " << data->state;
    }
    // The chase entry puts the swim pose on; out of the water it goes and the body sinks back.
    Enter(swimmer, MONSTER_STATE_PURSUE);
    ASSERT_TRUE(Anim_IsControllerActive(&swimmer->anim, 1, CONTROLLER_TRANSLATION_ADD));
    const int16_t z = swimmer->position.z;
    data->flags &= ~MON_IN_WATER;
    Enter(swimmer, MONSTER_STATE_WATCH);
    EXPECT_FALSE(Anim_IsControllerActive(&swimmer->anim, 1, CONTROLLER_TRANSLATION_ADD));
    EXPECT_EQ(swimmer->position.z, z - 450);
}

// The chase goal lies beside the target on the swimmer's side, the chase side's 300 off the
// heading toward the swimmer turned 409 either way, raised by the target height.
TEST_F(MonsterSwimmerWorld, TheChaseGoalLiesBetweenTheTargetAndTheSwimmer)
{
    Instance* swimmer = Swimmer(AlukaObject_Description(), 0, 2600, -400);
    MonsterData* data = Monster_Data(swimmer);
    const MathVector target = {0, 3200, -400};
    for (const uint32_t side : {0u, ALUKA_CHASE_LEFT}) {
        SCOPED_TRACE(side);
        bool seen = false;
        // The side flips by chance now and then: look at goals on both.
        for (int32_t i = 0; i < 20 && !seen; ++i) {
            data->flags2 = (data->flags2 & ~ALUKA_CHASE_LEFT) | side;
            MonKind_AlukaChaseGoal(swimmer, &target);
            if ((data->flags2 & ALUKA_CHASE_LEFT) != side)
                continue;
            seen = true;
            EXPECT_NEAR(data->goal.y, 3200 - 243, 2);
            EXPECT_NEAR(std::abs(data->goal.x), 176, 2);
            EXPECT_EQ(data->goal.z, -300);
        }
        EXPECT_TRUE(seen);
    }
}

// Without its tuning record the chase does nothing: it neither sets a goal nor leaves the state.
TEST_F(MonsterSwimmerWorld, WithoutItsTuningTheChaseDoesNothing)
{
    Open({ModuleObject_Description(AlukaObject_Options({})), MonsterObject_Description()},
         {{"aluka", {}, POOL_X, POOL_Y, POOL_Z}, {"brute", {}, POOL_X, int16_t(POOL_Y + 600), POOL_Z}});
    Instance* swimmer = born[0];
    MonsterData* data = Monster_Data(swimmer);
    Frames(1);
    Enter(swimmer, MONSTER_STATE_PURSUE);
    data->goal = {111, 2222, -333};
    for (int32_t frame = 0; frame < 10; ++frame) {
        data->target = Sense_Force(swimmer, born[1]);
        Frames(1);
        ASSERT_TRUE(data->flags & MON_IN_WATER);
        EXPECT_EQ(data->state, MONSTER_STATE_PURSUE);
    }
    EXPECT_EQ(data->goal.x, 111);
    EXPECT_EQ(data->goal.y, 2222);
    EXPECT_EQ(data->goal.z, -333);
}

TEST_F(MonsterSwimmerWorld, ARoamWithoutARadiusKeepsItsGoal)
{
    AlukaTuningRecord tuning;
    tuning.roamRadius = 0;
    MonsterObjectOptions options = AlukaObject_Options(AlukaTuning_Bytes(tuning));
    for (MonsterBehaviourRecord& behaviour : options.attributes.behaviours)
        behaviour.wanderRadius = 0;
    Instance* swimmer = Swimmer(ModuleObject_Description(options));
    MonsterData* data = Monster_Data(swimmer);
    data->goal = {111, 2222, -333};
    Enter(swimmer, MONSTER_STATE_WANDER);
    EXPECT_EQ(data->goal.x, 111);
    EXPECT_EQ(data->goal.y, 2222);
    EXPECT_EQ(data->goal.z, -333);
    Frames(30);
}

TEST_F(MonsterSwimmerWorld, LeapsOutOfThePoolOntoTheBank)
{
    Instance* swimmer = Swimmer(AlukaObject_Description());
    MonsterData* data = Monster_Data(swimmer);
    Enter(swimmer, MONSTER_STATE_PURSUE);
    const MathVector bank = {0, 1500, 0};
    MonKind_AlukaStartLeap(swimmer, &bank, false);
    bool flew = false;
    for (int32_t frame = 0; frame < 200 && data->state == MONSTER_STATE_PURSUE; ++frame) {
        Frames(1);
        flew = flew || swimmer->position.z > 0;
    }
    EXPECT_TRUE(flew);
    EXPECT_EQ(data->state, MONSTER_STATE_LAND);
    EXPECT_FALSE(data->flags2 & ALUKA_LEAPING);
    EXPECT_LT(swimmer->position.y, 2000); // on the bank, out of the pool
    EXPECT_FALSE(InWater(swimmer));
    EXPECT_NEAR(swimmer->position.y, bank.y, 300);
    EXPECT_FALSE(Anim_IsControllerActive(&swimmer->anim, 1, CONTROLLER_TRANSLATION_ADD));
}

TEST_F(MonsterSwimmerWorld, TheSunHazardReachesItOnlyOutOfTheWaterOrAboveItsCeilingByDay)
{
    Instance* swimmer = Swimmer(AlukaObject_Description());
    MonsterData* data = Monster_Data(swimmer);
    const int32_t timeOfDay = Game_GetTracker()->timeOfDay;
    GameTracker* tracker = Game_GetTracker();
    struct Case {
        int32_t hhmm;
        bool inWater;
        int16_t z; // the water at 0 does not follow the day here: the ceiling is 100 below it
        int16_t plane = 0;
        int16_t progress = SHIFT_PROGRESS_IDLE;
        bool queued = false;
    };
    const Case cases[] = {
        {1200, true, -400},                              // submerged by day
        {2300, true, -400},                              // by night
        {2300, true, -50},                               // above the ceiling, but by night
        {1200, true, -50, 0, SHIFT_PROGRESS_IDLE, true}, // above the ceiling by day
        {2300, false, 0, 0, SHIFT_PROGRESS_IDLE, true},  // out of the water, settled in the material plane
        {2300, false, 0, 0, 400},                        // out of the water while a shift runs
        {2300, false, 0, 1, SHIFT_PROGRESS_IDLE},        // out of the water in the spectral plane
    };
    for (const Case& c : cases) {
        Game_SetTimeOfDay(c.hhmm);
        tracker->plane = c.plane;
        tracker->shiftProgress = c.progress;
        data->flags = c.inWater ? data->flags | MON_IN_WATER : data->flags & ~MON_IN_WATER;
        swimmer->position.z = c.z;
        State_QueueClear(&data->queue);
        Instance_Post(swimmer, MSG_HAZARD, 64);
        EXPECT_EQ(State_QueuePeek(&data->queue) != nullptr, c.queued)
            << c.hhmm << " at " << c.z << " plane " << c.plane << " progress " << c.progress;
    }
    tracker->plane = 0;
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    Game_SetTimeOfDay(timeOfDay);
}

// In the water a blow from a source whose type word is 32 counts twice; a type word that only
// holds the bit 0x20 among others counts once, as everywhere else.
TEST_F(MonsterSwimmerWorld, InTheWaterOnlyASourceOfTypeWordThirtyTwoHitsTwiceAsHard)
{
    struct Case {
        uint32_t typeWord;
        bool inWater;
        int32_t strength;
    };
    const Case cases[] = {
        {32, true, 0x2000}, {0x21, true, 0x1000}, {0x60, true, 0x1000}, {2, true, 0x1000}, {32, false, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeWord);
        MonsterObjectOptions source;
        source.name = "source";
        source.attributes.typeWord = c.typeWord;
        Open({AlukaObject_Description(), MonsterObject_Description(source)},
             {{"aluka", {}, POOL_X, POOL_Y, POOL_Z}, {"source", {}, 0, 0, 500}});
        Instance* swimmer = born[0];
        MonsterData* data = Monster_Data(swimmer);
        ASSERT_EQ(Instance_Query(born[1], QUERY_TYPE), c.typeWord);
        data->flags = c.inWater ? data->flags | MON_IN_WATER : data->flags & ~MON_IN_WATER;
        State_QueueClear(&data->queue);
        Instance_Post(swimmer, MSG_IMPACT, State_MakeImpact(born[1], swimmer, 0x1000, 0, 0));
        const std::vector<Message> queued = Queued(swimmer);
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_EQ(queued[0].id, MSG_IMPACT);
        EXPECT_EQ(HostPointerOf<const ImpactRecord>(queued[0].data)->strength, c.strength);
        Close();
    }
}

// A player swimming can cast glyphs: the stun glyph reaches the swimmer in the water (only the
// push glyph is lost there), stuns it where it swims for its stunned time, and it recovers and
// swims on.
TEST_F(MonsterSwimmerWorld, TheStunGlyphStunsItInTheWaterUntilItRecovers)
{
    Instance* swimmer = Swimmer(AlukaObject_Description());
    MonsterData* data = Monster_Data(swimmer);
    ASSERT_TRUE(InWater(swimmer));
    State_QueueClear(&data->queue);
    Instance_Post(swimmer, MsgGlyphCast(1), 0);
    EXPECT_EQ(State_QueuePeek(&data->queue), nullptr) << "the push glyph is lost in the water";
    Instance_Post(swimmer, MsgGlyphCast(3), 0);
    Frames(1);
    ASSERT_EQ(data->state, MONSTER_STATE_STUNNED);
    EXPECT_TRUE(data->flags & MON_STUNNED);
    int32_t stunnedFrames = 0;
    for (; stunnedFrames < 300 && data->state == MONSTER_STATE_STUNNED; ++stunnedFrames) {
        EXPECT_TRUE(InWater(swimmer));
        Frames(1);
    }
    // Its combat record's stunned time is 3000 ms: about 90 frames, then its recovery.
    EXPECT_GE(stunnedFrames, 85);
    EXPECT_LT(stunnedFrames, 300) << "it never recovered";
}

TEST_F(MonsterSwimmerWorld, EachDeathInTheWaterReachesTheCorpse)
{
    struct Death {
        int16_t kind;
        uint8_t mode;
    };
    for (const Death& death : {Death{32, 1}, Death{64, 2}, Death{512, 4}, Death{1024, 6}, Death{256, 7}}) {
        Instance* swimmer = Swimmer(AlukaObject_Description());
        MonsterData* data = Monster_Data(swimmer);
        data->damageKind = death.kind;
        Enter(swimmer, MONSTER_STATE_FATAL_HIT);
        EXPECT_EQ(data->deathMode, death.mode) << death.kind;
        for (int32_t frame = 0; frame < 300 && data->state == MONSTER_STATE_FATAL_HIT; ++frame)
            Frames(1);
        EXPECT_EQ(data->state, MONSTER_STATE_DEAD) << death.kind;
        Close();
    }
}

struct HostileTuning {
    const char* name;
    int16_t value;
};

TEST_F(MonsterSwimmerWorld, HostileTuningsKeepItsSpeedAndAnglesBounded)
{
    for (const HostileTuning& hostile :
         {HostileTuning{"zeros", 0}, HostileTuning{"negative", -32768}, HostileTuning{"huge", 32767}}) {
        std::vector<uint8_t> bytes(56);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            bytes[i] = uint8_t(hostile.value & 0xFF);
            bytes[i + 1] = uint8_t(uint16_t(hostile.value) >> 8);
        }
        Instance* swimmer = Swimmer(ModuleObject_Description(AlukaObject_Options(bytes)));
        MonsterData* data = Monster_Data(swimmer);
        const auto* state = static_cast<const AlukaState*>(data->kindData.get());
        for (const int32_t s : {MONSTER_STATE_PURSUE, MONSTER_STATE_WANDER, MONSTER_STATE_WATCH}) {
            Enter(swimmer, s);
            for (int32_t frame = 0; frame < 40; ++frame) {
                Frames(1);
                ASSERT_GE(data->speed, 0) << hostile.name;
                ASSERT_LE(data->speed, 4096) << hostile.name;
                ASSERT_GE(state->surfacing, 0) << hostile.name;
                ASSERT_LE(state->surfacing, 1024) << hostile.name;
            }
        }
        Close();
    }
}

} // namespace
