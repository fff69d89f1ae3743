#include "characters/monsters/modules/hunter.h"

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "render/effects/fx_records.h"
#include "render/effects/fx_tracker.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/monster_object.h"
#include "tests/support/posted_messages.h"
#include "world/character_calls.h"
#include "world/collision_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr uint8_t HAND = HUNTER_HAND;
constexpr uint8_t STRENGTH = HUNTER_FLAME_STRENGTH;
constexpr int32_t FLAME_FRAMES = HUNTER_FLAME_FRAMES;
constexpr int16_t AHEAD = -600; // the target stands this far along -y, where the flame points

ObjectDescription Weapon(const std::string& name)
{
    return HunterWeapon_Description(name);
}

class MonsterHunterStates : public MonsterWorldTest {
protected:
    // The hunter at the origin facing -y and a brute ahead, its target.
    void OpenHunter(uint8_t behaviourIndex, std::vector<ObjectDescription> extra = {Weapon("xbow"), Weapon("fthrow")},
                    std::vector<uint8_t> tuning = {FLAME_FRAMES, 0, 0, 0})
    {
        extra.insert(extra.begin(), {HunterObject_Description(behaviourIndex, std::move(tuning)), MonsterObject_Description()});
        Open(extra, {{"hunter"}, {"brute", {}, 0, AHEAD, 0}});
        hunter = born[0];
        target = born[1];
        data = Monster_Data(hunter);
        Steps(1); // segment matrices
    }
    void Aim()
    {
        SenseRecord* record = Sense_Force(hunter, target);
        ASSERT_NE(record, nullptr);
        record->distance = int16_t(-AHEAD);
        data->target = record;
    }
    // The target's messages recorded instead of handled.
    void Record() { target->messageHook = FunctionWordOf(Posted_Record); }
    void Enter(int32_t state)
    {
        testing::internal::CaptureStdout();
        Monster_SwitchStateNow(hunter, state);
        testing::internal::GetCapturedStdout();
    }
    int32_t Stream(int32_t emitting)
    {
        return MonKind_HunterFlameStream(hunter, STRENGTH, emitting, 0);
    }
    FlameRing* Ring() { return static_cast<FlameRing*>(data->kindData.get()); }
    int32_t Live() { return (Ring()->head - Ring()->tail) & 15; }
    void TearDown() override
    {
        while (FxRecord* r = Fx_FirstRecord())
            Fx_FreeRecord(r);
        MonsterWorldTest::TearDown();
    }

    Instance* hunter = nullptr;
    Instance* target = nullptr;
    MonsterData* data = nullptr;
};

TEST_F(MonsterHunterStates, TheRowBindsTheHuntersEntriesAndItsMissileState)
{
    OpenHunter(1);
    const auto* table = Monster_KindTable(hunter->object.get());
    EXPECT_EQ(table->init, FunctionWordOf(Hunter_Init));
    EXPECT_EQ(table->cleanup, FunctionWordOf(Hunter_CleanUp));
    EXPECT_EQ(table->effect, 0u);
    EXPECT_EQ(table->message, 0u);
    EXPECT_EQ(table->query, FunctionWordOf(Hunter_Query));
    const MonsterStateRow* row = MonKind_FindState(hunter, MONSTER_STATE_MISSILE);
    EXPECT_EQ(row->entry, FunctionWordOf(MonKind_HunterEntry28));
    EXPECT_EQ(row->process, FunctionWordOf(MonKind_HunterProcess28));
    for (const int32_t state : {MONSTER_STATE_STUNNED, MONSTER_STATE_DEAD, MONSTER_STATE_FEED, MONSTER_STATE_WATCH})
        EXPECT_NE(MonKind_FindState(hunter, state)->entry, Monster_GenericStates()[state].entry) << state;
    // The people's dead entry: their blood a quarter of the spawn value, at most 4096.
    Enter(MONSTER_STATE_DEAD);
    EXPECT_EQ(data->spawnValue, 4096);
}

TEST_F(MonsterHunterStates, TheBehaviourChoosesTheWeaponTheRingAndTheSpawnValue)
{
    struct Case {
        uint8_t behaviourIndex;
        const char* weapon;
        bool ring;
        int16_t spawn;
    };
    for (const Case c : {Case{0, "xbow____", false, 0x5000}, Case{1, "fthrow__", true, 0x6000}}) {
        OpenHunter(c.behaviourIndex);
        Instance* weapon = Instance_FindChild(hunter, HAND);
        ASSERT_NE(weapon, nullptr) << c.weapon;
        EXPECT_EQ(std::memcmp(weapon->object->name, c.weapon, 8), 0) << c.weapon;
        EXPECT_EQ(data->kindData != nullptr, c.ring);
        EXPECT_EQ(data->spawnValue, c.spawn);
        EXPECT_NE(data->state, MONSTER_STATE_NONE);
        if (c.ring) {
            void* ring = data->kindData.get();
            EXPECT_TRUE(Mem_IsValidBlock(ring));
            Hunter_CleanUp(hunter);
            EXPECT_EQ(data->kindData, nullptr);
            EXPECT_FALSE(Mem_IsValidBlock(ring));
        }
        Close();
    }
}

TEST_F(MonsterHunterStates, WithoutItsWeaponTheHunterWaitsHidden)
{
    OpenHunter(1, {Weapon("xbow")});
    EXPECT_EQ(hunter->processHook, FunctionWordOf(Monster_WaitObjectProcess));
    EXPECT_TRUE(hunter->flags & INSTANCE_MONSTER_HIDDEN);
    EXPECT_EQ(data->kindData, nullptr);
}

// One tick a 30 Hz step: a puff a frame at 4096, two with one heading at 8192; at most 15 live.
TEST_F(MonsterHunterStates, TheRingTakesAPuffATickAndHoldsFifteen)
{
    OpenHunter(1);
    struct Case {
        int32_t multiplier, frames, live;
    };
    for (const Case c : {Case{4096, 1, 1}, Case{8192, 1, 2}, Case{2048, 1, 0}, Case{2048, 2, 1}, Case{4096, 40, 15}}) {
        *Ring() = {};
        Game_GetTracker()->frameTimeMultiplier = c.multiplier;
        for (int32_t i = 0; i < c.frames; ++i)
            Stream(1);
        EXPECT_EQ(Live(), c.live) << c.multiplier << " x " << c.frames;
        if (c.live == 2) {
            EXPECT_EQ(Ring()->puffs[0], Ring()->puffs[1]);
        }
    }
    Game_GetTracker()->frameTimeMultiplier = 4096;
}

// However many puffs the flame left, the stream reports its end on the 16th tick without flame,
// and from then on it stays out: no tick without flame revives it, and nothing burns any more.
TEST_F(MonsterHunterStates, AStoppedFlameEndsOnTheSixteenthTickWithoutFlameAndStaysOut)
{
    OpenHunter(1);
    // The target where the flame's puffs pass: 300 ahead, the fifth tick's travel.
    target->position.y = -300;
    Steps(1);
    Record();
    for (const int32_t puffs : {1, 3, 15, 30}) {
        SCOPED_TRACE(puffs);
        *Ring() = {};
        Aim();
        for (int32_t i = 0; i < puffs; ++i)
            Stream(1);
        int32_t ticks = 0;
        while (ticks < 40 && Stream(0) == 0)
            ++ticks;
        EXPECT_EQ(ticks + 1, 16);
        g_posted.all.clear();
        for (int32_t i = 0; i < 40; ++i)
            ASSERT_EQ(Stream(0), 1) << "tick " << i << " after the end";
        EXPECT_TRUE(Posted_To(target, MSG_HAZARD).empty());
        EXPECT_EQ(Live(), 0);
    }
}

TEST_F(MonsterHunterStates, ThePuffThatReachedTheTargetBurnsIt)
{
    struct Case {
        const char* name;
        bool player;
        int16_t targetHeading; // where the target stands, from the hunter (0: along the flame)
        int32_t ticks;
        uint32_t id; // 0: nothing
    };
    const Case cases[] = {
        {"the player takes an impact", true, 0, 9, MSG_IMPACT},
        {"another takes the hazard", false, 0, 9, MSG_HAZARD},
        {"the flame has not come that far", true, 0, 8, 0},
        {"out of the cone", false, 300, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenHunter(1);
        // 640 ahead: the puff of the ninth tick back has travelled that far.
        target->position = {int16_t(640 * Hasm_Sin(c.targetHeading) / 4096),
                            int16_t(-640 * Hasm_Cos(c.targetHeading) / 4096), 0};
        Steps(1);
        Aim();
        if (c.player)
            Game_GetTracker()->player = target;
        Record();
        *Ring() = {};
        for (int32_t i = 0; i < c.ticks; ++i)
            Stream(1);
        const std::vector<PostedMessage> got = Posted_To(target, c.id ? c.id : MSG_HAZARD);
        if (!c.id) {
            EXPECT_TRUE(got.empty());
            EXPECT_TRUE(Posted_To(target, MSG_IMPACT).empty());
        } else {
            ASSERT_FALSE(got.empty());
            if (c.id == MSG_HAZARD)
                EXPECT_EQ(got.back().data, FLAME_HAZARD);
            else
                EXPECT_EQ(HostPointerOf<const int32_t>(got.back().data)[3], STRENGTH * 256);
        }
        Close();
    }
}

// The flame leaves the weapon in the hand: a hunter that has turned and moved since it took the
// weapon up flames from where its hand is now, along its heading now, and burns what stands there.
TEST_F(MonsterHunterStates, TheFlameFollowsTheHandAsTheHunterTurnsAndMoves)
{
    struct Case {
        int16_t heading;
        int16_t x, y; // where the hunter has gone
    };
    for (const Case c : {Case{1024, 0, 0}, Case{2348, 0, 0}, Case{-700, 900, -400}}) {
        SCOPED_TRACE(c.heading);
        OpenHunter(1);
        hunter->position = {c.x, c.y, 0};
        hunter->rotation.z = c.heading;
        target->position = {int16_t(c.x + 640 * Hasm_Sin(c.heading) / 4096),
                            int16_t(c.y - 640 * Hasm_Cos(c.heading) / 4096), 0};
        Steps(1);
        hunter->rotation.z = c.heading; // as it stands after its own process turned it
        Steps(1);
        const MathMatrix* hand = Collide_SegmentMatrix(hunter, HAND);
        Instance* weapon = Instance_FindChild(hunter, HAND);
        const MathMatrix* held = weapon ? Collide_SegmentMatrix(weapon, 0) : nullptr;
        ASSERT_NE(hand, nullptr);
        ASSERT_NE(held, nullptr);
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(held->t[size_t(k)], hand->t[size_t(k)], 2) << k;
        Aim();
        Game_GetTracker()->player = target;
        Record();
        *Ring() = {};
        for (int32_t i = 0; i < 9; ++i)
            Stream(1);
        EXPECT_FALSE(Posted_To(target, MSG_IMPACT).empty());
        Close();
    }
}

// The puffs of an earlier flame are no part of a new one: only the live range burns.
TEST_F(MonsterHunterStates, AnEarlierFlamesPuffsDoNotBurn)
{
    OpenHunter(1);
    Aim();
    Record();
    FlameRing* ring = Ring();
    *ring = {};
    for (int16_t& puff : ring->puffs)
        puff = 0; // every entry points at the target
    Stream(1);    // a new flame's first tick
    EXPECT_TRUE(Posted_To(target, MSG_HAZARD).empty());
}

// The missile state with the flame: from the launch frame it burns, past its time it stops while
// the target is far, and the stream's end finishes the row.
TEST_F(MonsterHunterStates, TheFlameStartsAtTheLaunchFrameAndStopsWhenItsTimeIsOut)
{
    struct Case {
        const char* name;
        int16_t distance; // of the target
        bool stops;       // within 120 frames
    };
    for (const Case c : {Case{"a far target", 2000, true}, Case{"a near target keeps it burning", 900, false}}) {
        SCOPED_TRACE(c.name);
        OpenHunter(1);
        target->position.y = int16_t(-c.distance);
        Aim();
        Record();
        // Stale puffs from before: the new flame clears them.
        for (int16_t& puff : Ring()->puffs)
            puff = 0;
        Enter(MONSTER_STATE_MISSILE);
        bool flamed = false;
        for (int32_t i = 0; i < 30 && !flamed; ++i) {
            Aim();
            Steps(1);
            flamed = data->flags2 & HUNTER_FLAMING;
        }
        ASSERT_TRUE(flamed);
        EXPECT_EQ(Ring()->puffs[5], FLAME_NO_PUFF);
        EXPECT_EQ(int32_t(Ring()->flameEnd - Monster_Clock(hunter)), FLAME_FRAMES * 33);
        int32_t frames = 0;
        for (; frames < 120 && data->state == MONSTER_STATE_MISSILE; ++frames) {
            Aim();
            target->position.y = int16_t(-c.distance);
            Steps(1);
        }
        EXPECT_EQ(data->state != MONSTER_STATE_MISSILE, c.stops);
        if (c.stops) {
            EXPECT_GE(frames, FLAME_FRAMES + 16 - 2);
            EXPECT_EQ(data->state, MONSTER_STATE_CHOOSE_ATTACK);
        }
        Close();
    }
}

// Without its ring or its flame time the flame hunter's missile state cannot run: it chooses
// again and hears its messages, so that a blow still hurts it.
TEST_F(MonsterHunterStates, WithoutItsRingOrTuningTheFlameHunterLeavesItsMissileStateAndTakesBlows)
{
    struct Case {
        const char* name;
        bool dropRing;
        std::vector<uint8_t> tuning;
    };
    const Case cases[] = {{"no ring", true, {FLAME_FRAMES, 0, 0, 0}}, {"no tuning", false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenHunter(1, {Weapon("xbow"), Weapon("fthrow")}, c.tuning);
        if (c.dropRing) {
            Mem_Free(data->kindData.get());
            data->kindData = nullptr;
        }
        Aim();
        Enter(MONSTER_STATE_MISSILE);
        MonKind_HunterProcess28(hunter);
        EXPECT_EQ(data->state, MONSTER_STATE_CHOOSE_ATTACK);
        const int16_t health = data->health;
        Enter(MONSTER_STATE_MISSILE);
        Instance_Post(hunter, MSG_IMPACT, State_MakeImpact(target, hunter, 0x3000, 0, 0));
        testing::internal::CaptureStdout();
        MonKind_HunterProcess28(hunter);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(State_QueueTake(&data->queue), nullptr);
        EXPECT_LT(data->health, health);
        Close();
    }
}

// Hostile data: a negative or huge flame time, a nozzle past the weapon's model.
TEST_F(MonsterHunterStates, HostileTuningIsBounded)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> tuning;
        int32_t endAfter; // ms after the flame starts
    };
    const Case cases[] = {
        {"negative", {0xF6, 0xFF, 0xFF, 0xFF}, 0},
        {"huge", {0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX / 33 / 2 * 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenHunter(1, {Weapon("xbow"), Weapon("fthrow")}, c.tuning);
        Aim();
        Enter(MONSTER_STATE_MISSILE);
        for (int32_t i = 0; i < 30 && !(data->flags2 & HUNTER_FLAMING) && data->state == MONSTER_STATE_MISSILE; ++i) {
            Aim();
            Steps(1);
        }
        ASSERT_TRUE(data->flags2 & HUNTER_FLAMING);
        EXPECT_EQ(int32_t(Ring()->flameEnd - Monster_Clock(hunter)), c.endAfter);
        Close();
    }
    OpenHunter(1);
    EXPECT_EQ(MonKind_HunterFlameStream(hunter, STRENGTH, 1, 7), 1);
    EXPECT_EQ(MonKind_HunterFlameStream(hunter, STRENGTH, 1, -1), 1);
}

} // namespace
