#include "characters/monsters/core/monster_family.h"

#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_head.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/held_states.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/player/character_anim.h"
#include "characters/player/character_state.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_matrix.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "render/effects/fx_records.h"
#include "render/effects/fx_tracker.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/monster_fixture.h"
#include "tests/support/monster_object.h"
#include "tests/support/posted_messages.h"
#include "world/animation_controllers.h"
#include "world/camera.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

// An impact record: the knock-back distance at 8 and its 30 Hz frames at 10.
struct Impact {
    uint8_t head[8] = {};
    int16_t distance = 0;
    int16_t frames = 0;
};
Impact s_impact;

class MonsterStates : public testing::Test {
protected:
    // Monsters born from one intro each (the first of `count` of the description's object); the
    // other objects are loaded for the further intros, which are not born.
    Instance* Born(const MonsterObjectOptions& options = {}, int32_t count = 1, std::vector<MonsterIntro> intros = {},
                   std::vector<ObjectDescription> others = {})
    {
        testing::internal::CaptureStdout();
        for (int32_t i = 0; i < count; ++i)
            intros.insert(intros.begin(), MonsterIntro{options.name, {}, int16_t(i * 600), 0, 0});
        others.insert(others.begin(), MonsterObject_Description(options));
        world = std::make_unique<MonsterWorld>(others, intros);
        for (int32_t i = 0; i < count; ++i)
            born.push_back(world->Birth(i));
        const std::string lines = testing::internal::GetCapturedStdout();
        Instance* first = born.empty() ? nullptr : born[0];
        if (!Monster_Data(first)) {
            ADD_FAILURE() << "no monster was born:\n" << lines;
            return nullptr;
        }
        Monster_Data(first)->spawnValue = 0; // no soul to wait for
        return first;
    }
    // Segment matrices of the monster's own (the test world has no frame to build them in):
    // upright, segment i standing i x 100 above the position.
    void GiveMatrices(Instance* monster)
    {
        const int32_t count = monster->anim.model->segmentCount;
        auto* set = static_cast<MathMatrix*>(Mem_Alloc(uint32_t(count) * sizeof(MathMatrix), 1));
        ASSERT_NE(set, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            set[i] = {};
            set[i].m[0][0] = set[i].m[1][1] = set[i].m[2][2] = 4096;
            set[i].t = {monster->position.x, monster->position.y, monster->position.z + i * 100};
        }
        matrices.push_back({monster, set});
        monster->matrices = set;
    }
    void Step(int32_t ms = 33, int32_t multiplier = 4096)
    {
        for (const auto& [monster, set] : matrices)
            monster->matrices = set;
        testing::internal::CaptureStdout();
        world->Step(ms, multiplier);
        testing::internal::GetCapturedStdout();
        for (const auto& [monster, set] : matrices)
            monster->matrices = set;
        // What the frame's decode of the poses would record: the time decoded up to.
        for (Instance* monster : born)
            for (int32_t i = 0; monster && i < monster->anim.sectionCount; ++i)
                monster->anim.sections[i].lastDecodedTime = monster->anim.sections[i].time;
    }
    // Frames until the predicate holds; false when it did not within the bound.
    bool StepUntil(const std::function<bool()>& done, int32_t frames = 300, int32_t ms = 33, int32_t multiplier = 4096)
    {
        for (int32_t i = 0; i < frames; ++i) {
            if (done())
                return true;
            Step(ms, multiplier);
        }
        return done();
    }
    void Enter(Instance* monster, int32_t state)
    {
        testing::internal::CaptureStdout();
        Monster_SwitchStateNow(monster, state);
        testing::internal::GetCapturedStdout();
    }
    // The second monster as the first one's target: an enemy record of its senses, so that their
    // passes keep it and choose it again.
    void TargetTheOther(Instance* monster)
    {
        SenseRecord* record = Sense_Force(monster, born.at(1));
        ASSERT_NE(record, nullptr);
        record->distance = 600;
    }
    const MonsterAnimEntry* EntryOf(Instance* monster, int32_t index)
    {
        return Monster_Attributes(monster)->animEntries.get() + index;
    }
    void TearDown() override
    {
        // The effects' records outlive the world's memory otherwise.
        while (FxRecord* r = Fx_FirstRecord())
            Fx_FreeRecord(r);
        world.reset();
        born.clear();
        matrices.clear();
    }

    std::unique_ptr<MonsterWorld> world;
    std::vector<Instance*> born;
    std::vector<std::pair<Instance*, MathMatrix*>> matrices;
};

TEST_F(MonsterStates, AnEntryPlaysOnEverySectionWithItsStartSpeedAndNumbers)
{
    struct Case {
        int8_t second; // the entry's number for section 1
        int16_t expected;
    };
    for (const Case c : {Case{-1, MONSTER_ENTRY_WALK}, Case{MONSTER_ENTRY_RUN, MONSTER_ENTRY_RUN},
                         Case{77, MONSTER_ENTRY_WALK}, Case{-9, MONSTER_ENTRY_WALK}}) {
        MonsterObjectOptions options;
        options.segments = 3;
        options.attributes.behaviours[0].sections = 2;
        options.attributes.behaviours[0].lastSegments = {1, 0, 0};
        options.sectionStarts = {0, 2};
        MonsterAnimEntryRow& walk = options.attributes.entries[MONSTER_ENTRY_WALK];
        walk.animations = {MONSTER_ENTRY_WALK, c.second, -1};
        walk.speed = 2048;
        walk.startFrame = 3;
        Instance* monster = Born(options);
        ASSERT_NE(monster, nullptr);
        ASSERT_EQ(monster->anim.sectionCount, 2);
        Monster_PlayEntry(monster, MONSTER_ENTRY_WALK, MONSTER_PLAY_LOOP);
        EXPECT_EQ(Monster_Data(monster)->anim.get(), EntryOf(monster, MONSTER_ENTRY_WALK));
        EXPECT_EQ(monster->anim.sections[0].animationId, MONSTER_ENTRY_WALK);
        EXPECT_EQ(monster->anim.sections[1].animationId, c.expected) << int(c.second);
        EXPECT_EQ(monster->anim.sections[0].speed, 2048);
        EXPECT_EQ(State_AnimCurrentFrame(monster, 0), 3);
        EXPECT_EQ(monster->anim.sections[0].firstSegment, 0);
        EXPECT_EQ(monster->anim.sections[1].firstSegment, 2);
        TearDown();
    }
}

TEST_F(MonsterStates, AnEntryIndexOutOfRangePlaysNothingAndEndsOnTheNextFrame)
{
    Instance* monster = Born();
    MonsterData* data = Monster_Data(monster);
    Monster_PlayEntry(monster, MONSTER_ENTRY_STAND, MONSTER_PLAY_LOOP);
    for (const int32_t index : {MONSTER_ENTRIES, -1, 1000}) {
        Monster_PlayEntry(monster, index, MONSTER_PLAY_ONCE);
        EXPECT_EQ(data->anim.get(), EntryOf(monster, MONSTER_ENTRY_STAND));
        Monster_RaisePendingEnd(monster);
        EXPECT_TRUE(monster->flags2 & INSTANCE2_ANIM_ENDED) << index;
        monster->flags2 &= ~INSTANCE2_ANIM_ENDED;
    }
}

// The stand loop's loop point is an animation event of the frame, not the instance's intro bond:
// killed in that frame's collisions, the monster still gives its intro back when it is freed.
TEST_F(MonsterStates, ALoopPointLeavesTheIntroBondAlone)
{
    Instance* monster = Born();
    ASSERT_NE(monster, nullptr);
    ASSERT_TRUE(StepUntil([monster] { return (monster->flags2 & INSTANCE2_ANIM_EVENT) != 0; }, 60));
    EXPECT_EQ(monster->flags & INSTANCE_NOT_INTRO_BOUND, 0u);
    Intro* intro = world->IntroOf(0);
    ASSERT_EQ(intro->instance.get(), monster);
    Instance_Kill(monster);
    Instance_FreeDead(Game_GetTracker()->instanceList, 0);
    EXPECT_EQ(intro->instance.get(), nullptr);
}

// Each state that waits for a slot played once goes on when the slot names no entry.
TEST_F(MonsterStates, AStateWaitingOnASlotThatNamesNothingGoesOn)
{
    struct Case {
        int32_t state, slot, next;
        int16_t damageKind;
    };
    for (const Case c : {Case{MONSTER_STATE_STARTLED, SLOT_STARTLED, MONSTER_STATE_CHOOSE_ATTACK, 0},
                         Case{MONSTER_STATE_SLAMMED, SLOT_SLAMMED, MONSTER_STATE_FALL, 0},
                         Case{MONSTER_STATE_LAND, SLOT_LAND, MONSTER_STATE_WATCH, 0},
                         Case{MONSTER_STATE_CALL, SLOT_NOTICE_ALONE, MONSTER_STATE_CHOOSE_ATTACK, 0},
                         Case{MONSTER_STATE_LIFTED, SLOT_LIFTED, MONSTER_STATE_DEAD, 0},
                         Case{MONSTER_STATE_FATAL_HIT, SLOT_COLLAPSE, MONSTER_STATE_DEAD, 0},
                         Case{MONSTER_STATE_FATAL_HIT, SLOT_COLLAPSE, MONSTER_STATE_DEAD, 16}}) {
        MonsterObjectOptions options;
        options.attributes.behaviours[0].slots[size_t(c.slot)] = -1;
        Instance* monster = Born(options);
        MonsterData* data = Monster_Data(monster);
        data->damageKind = c.damageKind;
        Enter(monster, c.state);
        EXPECT_TRUE(StepUntil([&] { return data->state == c.next; }, 120))
            << "state " << c.state << " stays in " << data->state;
        TearDown();
    }
}

uint32_t SeedForRoll(int32_t roll)
{
    for (uint32_t seed = 1;; ++seed) {
        Random_Seed(seed);
        if (Random_Next() % 100 == roll)
            return seed;
    }
}

TEST_F(MonsterStates, IdleChoicesArePickedByPercent)
{
    struct Case {
        std::vector<uint8_t> percents;
        std::vector<int8_t> choices;
        std::optional<uint8_t> count;
        int32_t roll;
        int8_t expected; // entry
    };
    const std::vector<Case> cases = {
        {{30, 50}, {0, 1}, {}, 10, MONSTER_ENTRY_STAND},
        {{30, 50}, {0, 1}, {}, 40, MONSTER_ENTRY_WALK},
        {{30, 50}, {0, 1}, {}, 90, MONSTER_ENTRY_WALK},   // the count runs out at the last one looked at
        {{30, 50}, {0, -1}, {}, 50, MONSTER_ENTRY_STAND}, // a negative choice ends the walk
    };
    for (const Case& c : cases) {
        MonsterObjectOptions options;
        options.attributes.idleChoices.clear();
        for (size_t i = 0; i < c.percents.size(); ++i)
            options.attributes.idleChoices.push_back({int8_t(i), c.percents[i]});
        options.attributes.idleSets = {{2, c.count, c.choices}};
        Instance* monster = Born(options);
        ASSERT_NE(monster, nullptr);
        MonsterData* data = Monster_Data(monster);
        data->behaviourType = 2;
        Monster_PlayEntry(monster, MONSTER_ENTRY_ATTACK, MONSTER_PLAY_LOOP);
        Random_Seed(SeedForRoll(c.roll));
        Monster_PlayIdle(monster, MONSTER_PLAY_LOOP);
        EXPECT_EQ(data->anim.get(), EntryOf(monster, c.expected)) << "roll " << c.roll;
        TearDown();
    }
}

TEST_F(MonsterStates, TheHeadTurnsByTheFullAngleOrSharesItWithTheNeck)
{
    struct Case {
        uint8_t a, b;
        MathVector head, neck;
    };
    for (const Case c : {Case{2, 2, {100, 0, 1000}, {100, 0, 1000}}, Case{2, 1, {70, 0, 700}, {30, 0, 300}}}) {
        MonsterObjectOptions options;
        options.segments = 3;
        options.attributes.segments[2] = c.a;  // byte 26
        options.attributes.segments[10] = c.b; // byte 34
        Instance* monster = Born(options);
        Monster_HeadTrackOn(monster);
        EXPECT_TRUE(Anim_IsControllerActive(&monster->anim, c.a, CONTROLLER_ROTATION_ADD));
        Monster_SetHeadAngles(monster, 100, 1000);
        const AnimController* head = Anim_FindController(&monster->anim, c.a, CONTROLLER_ROTATION_ADD);
        const AnimController* neck = Anim_FindController(&monster->anim, c.b, CONTROLLER_ROTATION_ADD);
        ASSERT_TRUE(head && neck);
        EXPECT_EQ(head->value[0], c.head.x);
        EXPECT_EQ(head->value[2], c.head.z);
        EXPECT_EQ(neck->value[0], c.neck.x);
        EXPECT_EQ(neck->value[2], c.neck.z);
        TearDown();
    }
}

TEST_F(MonsterStates, LookingAsideTheHeadStepsToItsLimitAndRelaxesWhenNothingIsLookedAt)
{
    MonsterObjectOptions options;
    options.segments = 3;
    options.attributes.segments[2] = 2;
    options.attributes.segments[10] = 2;
    Instance* monster = Born(options);
    MonsterData* data = Monster_Data(monster);
    monster->rotation.z = 0;
    static MathVector s_aside;
    s_aside = {int16_t(monster->position.x + 1000), monster->position.y, monster->position.z}; // a quarter turn
    std::vector<int32_t> yaws;
    for (int32_t i = 0; i < 4; ++i) {
        data->lookAt = &s_aside;
        Monster_HeadUpdate(monster);
        yaws.push_back(std::abs(data->headYaw));
    }
    EXPECT_EQ(yaws, (std::vector<int32_t>{273, 546, 796, 796}));
    EXPECT_EQ(data->lookAt.get(), nullptr);
    Monster_HeadUpdate(monster);
    EXPECT_EQ(std::abs(data->headYaw), 696);
    for (int32_t i = 0; i < 10; ++i)
        Monster_HeadUpdate(monster);
    EXPECT_EQ(data->headYaw, 0);
    EXPECT_FALSE(Anim_IsControllerActive(&monster->anim, 2, CONTROLLER_ROTATION_ADD));
}

// The knock-back lasts its frames in milliseconds whatever the frame rate.
TEST_F(MonsterStates, KnockBackTimingHoldsAt30And60Hz)
{
    struct Case {
        int32_t ms, multiplier;
    };
    for (const Case c : {Case{33, 4096}, Case{16, 2048}}) {
        Instance* monster = Born({}, 2);
        MonsterData* data = Monster_Data(monster);
        TargetTheOther(monster);
        s_impact = {};
        s_impact.distance = 120;
        s_impact.frames = 10;
        data->impact = reinterpret_cast<uint8_t*>(&s_impact);
        const uint32_t start = Monster_Clock(monster);
        Enter(monster, MONSTER_STATE_HIT);
        EXPECT_EQ(data->stateTimer, start + 330);
        const MathLongVector& v = monster->physics.velocity;
        EXPECT_TRUE(v.x != 0 || v.y != 0); // backward, away from the attacker in front
        ASSERT_TRUE(StepUntil([&] { return data->state != MONSTER_STATE_HIT; }, 100, c.ms, c.multiplier));
        const int32_t elapsed = int32_t(Monster_Clock(monster) - start);
        EXPECT_GE(elapsed, 330);
        EXPECT_LT(elapsed, 330 + c.ms + 1);
        EXPECT_EQ(data->state, MONSTER_STATE_CHOOSE_ATTACK);
        TearDown();
    }
}

TEST_F(MonsterStates, KnockBackDistancesThatWouldOverflowOrAreNegative)
{
    struct Case {
        int16_t distance, frames;
        bool moves;
    };
    for (const Case c : {Case{-200, 10, false}, Case{0, 10, false}, Case{32767, 1, true}, Case{500, 0, false}}) {
        Instance* monster = Born({}, 2);
        s_impact = {};
        s_impact.distance = c.distance;
        s_impact.frames = c.frames;
        monster->rotation.z = 0;
        Monster_KnockBack(monster, born[1], reinterpret_cast<const uint8_t*>(&s_impact));
        const MathLongVector& v = monster->physics.velocity;
        const bool moves = v.x != 0 || v.y != 0;
        EXPECT_EQ(moves, c.moves) << c.distance;
        TearDown();
    }
}

int32_t AttackSpheresOn(Instance* monster)
{
    int32_t count = 0, on = 0;
    const HitPrim* prims = Collide_CurrentPrims(monster, &count);
    for (int32_t i = 0; prims && i < count; ++i) {
        const auto* sphere = reinterpret_cast<const HitSphere*>(prims[i].shape.get());
        if (sphere && sphere->id == MONSTER_OBJECT_ATTACK_SPHERE && (prims[i].tag & PRIM_STATE_ON))
            ++on;
    }
    return on;
}

TEST_F(MonsterStates, AnAttackRowPlaysToItsHitFrameAndEnds)
{
    // A blow that falls short of the other, so that nothing cuts it short.
    MonsterObjectOptions shortBlow;
    shortBlow.attackAhead = 100;
    shortBlow.attackRadius = 60;
    Instance* monster = Born(shortBlow, 2);
    MonsterData* data = Monster_Data(monster);
    TargetTheOther(monster);
    data->attack = Monster_Attributes(monster)->attacks.get();
    Enter(monster, MONSTER_STATE_ATTACK);
    EXPECT_EQ(data->anim.get(), EntryOf(monster, MONSTER_ENTRY_ATTACK));
    EXPECT_EQ(data->apiMode, 0x200000);
    int32_t onAt = -1, offAt = -1;
    for (int32_t frame = 0; frame < 40 && data->state == MONSTER_STATE_ATTACK; ++frame) {
        Step();
        const bool on = data->flags & MON_ATTACK_SPHERES;
        if (on && onAt < 0) {
            onAt = State_AnimCurrentFrame(monster, 0);
            EXPECT_EQ(AttackSpheresOn(monster), 1);
        }
        if (!on && onAt >= 0 && offAt < 0)
            offAt = State_AnimCurrentFrame(monster, 0);
    }
    EXPECT_EQ(onAt, 2);  // the row's on frame
    EXPECT_EQ(offAt, 6); // and its off frame
    EXPECT_EQ(AttackSpheresOn(monster), 0);
    ASSERT_NE(data->target.get(), nullptr);
    EXPECT_TRUE(data->target->otherState & OTHER_OUR_ATTACK_ENDED);
    EXPECT_EQ(data->state, MONSTER_STATE_CHOOSE_ATTACK);
}

TEST_F(MonsterStates, EachDeathModeReachesTheCorpseAndItsEnd)
{
    struct Case {
        int16_t damageKind;
        uint8_t deathMode;
        bool target;
    };
    for (const Case c : {Case{0, 7, false}, Case{0, 7, true}, Case{1024, 6, false}, Case{32, 1, false},
                         Case{64, 2, false}, Case{16, 3, false}}) {
        Instance* monster = Born({}, 2);
        MonsterData* data = Monster_Data(monster);
        if (c.target)
            TargetTheOther(monster);
        GiveMatrices(monster);
        data->damageKind = c.damageKind;
        Enter(monster, MONSTER_STATE_FATAL_HIT);
        EXPECT_EQ(data->deathMode, c.deathMode);
        EXPECT_TRUE(data->flags & MON_DYING);
        ASSERT_TRUE(StepUntil([&] { return data->state == MONSTER_STATE_DEAD; }, 200)) << c.damageKind;
        EXPECT_TRUE(data->flags & MON_DEAD);
        EXPECT_FALSE(data->flags & (MON_BODY_SPHERES | MON_ATTACK_SPHERES));
        if (c.deathMode != 6) {
            // The corpse is cut away from one end to the other over 4096 ms.
            Step();
            const int32_t early = monster->cutPlane.distance;
            EXPECT_TRUE(monster->cutPlane.flags & INSTANCE_CUT_KEEP);
            StepUntil([] { return false; }, 60);
            EXPECT_NE(monster->cutPlane.distance, early);
        }
        TearDown();
    }
}

TEST_F(MonsterStates, ABurningCorpseBurnsOutAtItsTimerInTheOpenButNotInWater)
{
    for (const bool inWater : {false, true}) {
        Instance* monster = Born();
        MonsterData* data = Monster_Data(monster);
        GiveMatrices(monster);
        data->damageKind = 16;
        Enter(monster, MONSTER_STATE_FATAL_HIT);
        ASSERT_TRUE(StepUntil([&] { return data->state == MONSTER_STATE_DEAD; }, 200));
        world->UnitLevel()->waterLevel = inWater ? 1000 : WATER_NONE;
        // The fatal hit's three seconds may not all have passed on reaching the corpse.
        data->stateTimer = Monster_Clock(monster) + 100;
        Step();
        EXPECT_EQ(data->deathMode, 3);
        StepUntil([] { return false; }, 5);
        EXPECT_EQ(data->deathMode, inWater ? 3 : 7) << (inWater ? "in water" : "in the open");
        EXPECT_EQ(data->burningSound, 0);
        TearDown();
    }
}

TEST_F(MonsterStates, FrozenLastsSevenSecondsAndABladeHitShattersIt)
{
    Instance* monster = Born();
    MonsterData* data = Monster_Data(monster);
    Enter(monster, MONSTER_STATE_FROZEN);
    EXPECT_TRUE(data->flags & MON_ANIMS_HELD);
    const uint32_t start = Monster_Clock(monster);
    ASSERT_TRUE(StepUntil([&] { return data->state != MONSTER_STATE_FROZEN; }, 300));
    EXPECT_GE(int32_t(Monster_Clock(monster) - start), 7000);
    EXPECT_EQ(data->state, MONSTER_STATE_WATCH);
    EXPECT_FALSE(data->flags & MON_ANIMS_HELD);

    Enter(monster, MONSTER_STATE_FROZEN);
    Instance_Post(monster, MSG_BLADE_IMPACT, 0);
    Step();
    EXPECT_EQ(data->damageKind, 1024);
    EXPECT_EQ(data->deathMode, 6);
    ASSERT_TRUE(StepUntil([&] { return data->state == MONSTER_STATE_DEAD; }, 3));
}

TEST_F(MonsterStates, DroppedWithoutATargetItLeavesItsParentAndTellsNobody)
{
    for (const bool target : {false, true}) {
        Instance* monster = Born({}, 2);
        Instance* holder = born[1];
        if (target)
            TargetTheOther(monster);
        Instance_AttachToParent(monster, holder, 0);
        State_QueueClear(&Monster_Data(holder)->queue);
        Monster_DropFromHolder(monster);
        EXPECT_EQ(Monster_Data(monster)->state, MONSTER_STATE_FALL);
        bool escaped = false;
        for (MessageQueue& q = Monster_Data(holder)->queue; Message* m = State_QueueTake(&q);)
            escaped = escaped || m->id == MSG_GRAB_ESCAPED;
        EXPECT_EQ(escaped, target);
        if (!target) {
            EXPECT_EQ(monster->parent.get(), nullptr);
        }
        TearDown();
    }
}

TEST_F(MonsterStates, ImpaledOnTheSpikeItNamesOrOnNone)
{
    struct Case {
        int32_t corpseIntro;
        uint16_t spikeFlags; // of the unit's second intro: 0x8000 makes it a spike
        int16_t tilt;
        int32_t slot;
        bool taken;
        int32_t corpseIntroAfter;
    };
    constexpr int32_t SPIKE_ID = 50;
    // None named: the nearest spike of the unit is taken, or, with none in the unit, nothing.
    for (const Case c :
         {Case{-1, 0x8000, 0, SLOT_IMPALED_SIDE, true, SPIKE_ID}, Case{-1, 0, 0, SLOT_IMPALED, false, -1},
          Case{SPIKE_ID, 0x8000, 0, SLOT_IMPALED_SIDE, true, SPIKE_ID},
          Case{SPIKE_ID, 0x8000, 2048, SLOT_IMPALED, true, SPIKE_ID}, Case{99, 0x8000, 0, SLOT_IMPALED, false, 99}}) {
        MonsterObjectOptions options;
        options.attributes.entries.push_back(MonsterWriter_DefaultEntries()[MONSTER_ENTRY_REACT]); // one more entry
        options.attributes.behaviours[0].slots[SLOT_IMPALED_SIDE] = MONSTER_ENTRIES;
        Instance* monster = Born(options, 1, {MonsterIntro{"brute", {}, 0, 0, 0, c.spikeFlags, SPIKE_ID}});
        Intro* spike = world->IntroOf(1);
        ASSERT_NE(spike, nullptr);
        spike->rotation.x = c.tilt;
        MonsterData* data = Monster_Data(monster);
        data->corpseIntro = c.corpseIntro;
        Enter(monster, MONSTER_STATE_IMPALED);
        EXPECT_TRUE(Monster_SlotIsCurrent(monster, c.slot)) << c.corpseIntro << " " << c.tilt;
        EXPECT_EQ(c.spikeFlags && !(spike->flags & 0x8000), c.taken);
        EXPECT_EQ(data->corpseIntro, c.corpseIntroAfter);
        TearDown();
    }
}

// A falling or held monster meets the first spike intro nearer to its grab point (segment 1's body
// sphere, radius 100) than three radii; the spike's message then moves it onto that spike and
// impales it there.
TEST_F(MonsterStates, AMonsterInTheAirIsImpaledOnASpikeWithinThreeRadiiOfItsGrabPoint)
{
    constexpr int32_t SPIKE_ID = 50;
    struct Case {
        const char* name;
        bool grabPoint;
        uint32_t flags;
        int16_t above; // the intro above the grab point
        int32_t apiMode;
        bool found;
    };
    const Case cases[] = {
        // The engine's approximate length of 320 straight up is 300.
        {"just within three radii", true, INTRO_SPIKE, 319, MONSTER_MODE_AIRBORNE, true},
        {"at three radii", true, INTRO_SPIKE, 320, MONSTER_MODE_AIRBORNE, false},
        {"not a spike", true, 0, 100, MONSTER_MODE_AIRBORNE, false},
        {"standing", true, INTRO_SPIKE, 100, MONSTER_MODE_IDLE, false},
        {"no grab point", false, INTRO_SPIKE, 100, MONSTER_MODE_AIRBORNE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonsterObjectOptions options;
        options.grabPoint = c.grabPoint;
        const auto z = int16_t(100 + c.above); // segment 1 stands 100 above the monster
        Instance* monster = Born(options, 1, {MonsterIntro{"brute", {}, 0, 0, z, c.flags, SPIKE_ID}});
        ASSERT_NE(monster, nullptr);
        GiveMatrices(monster);
        MonsterData* data = Monster_Data(monster);
        data->apiMode = c.apiMode;
        Intro* spike = Monster_ImpalingPoint(monster, Stream_GetLevelOfUnit(monster->currentUnit));
        EXPECT_EQ(spike, c.found ? world->IntroOf(1) : nullptr);
        if (spike) {
            Instance_Post(monster, MSG_IMPALE, uint32_t(spike->id));
            Monster_DrainQueue(monster);
            EXPECT_EQ(data->state, MONSTER_STATE_IMPALED);
            EXPECT_EQ(data->corpseIntro, SPIKE_ID);
            EXPECT_EQ(monster->position.z, z) << "moved onto the spike";
        }
        TearDown();
    }
}

TEST_F(MonsterStates, MovedOntoItsIntroItsSegmentThreeLiesThereTurnedAsTheIntro)
{
    constexpr int32_t SPIKE_ID = 50;
    MonsterObjectOptions options;
    options.segments = 4;
    Instance* monster = Born(options, 1, {MonsterIntro{"brute", {}, 700, -300, 40, 0x8000, SPIKE_ID}});
    world->IntroOf(1)->rotation = {512, 0, 1024};
    GiveMatrices(monster); // segment 3 stands 300 above the monster
    MonsterData* data = Monster_Data(monster);
    data->corpseIntro = 99; // no such intro: it stays
    Monster_MoveOntoIntro(monster);
    EXPECT_EQ(monster->position.x, 0);
    EXPECT_EQ(monster->position.z, 0);
    data->corpseIntro = SPIKE_ID;
    Monster_MoveOntoIntro(monster);
    EXPECT_EQ(monster->position.x, 700);
    EXPECT_EQ(monster->position.y, -300);
    EXPECT_EQ(monster->position.z, 40 - 300);
    EXPECT_EQ(monster->rotation.x, 512);
    EXPECT_EQ(monster->rotation.z, 1024);
    // Its hit primitives follow: the segment matrices moved with it.
    const MathMatrix* segment = Collide_SegmentMatrix(monster, 3);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->t[0], 700);
    EXPECT_EQ(segment->t[1], -300);
    EXPECT_EQ(segment->t[2], 40);
}

TEST_F(MonsterStates, HitColoursOnAMonsterThatCannotBeHurtOrWithoutARadius)
{
    MonsterObjectOptions options;
    options.vertexSegment = 1;
    Instance* monster = Born(options);
    MonsterData* data = Monster_Data(monster);
    GiveMatrices(monster);
    data->health = data->maxHealth = 0; // health byte 0
    MonsterHitRecord hit{};
    Monster_MakeTargetPoint(monster, &hit, 0, 3);
    MonKind_DefaultEffect(monster, &hit);
    ASSERT_TRUE(monster->vertexColours);
    EXPECT_GE(data->fadeVertex, 0);
    // Nothing hurt: the colours stay white.
    for (int32_t v = 0; v < 3; ++v)
        EXPECT_EQ(monster->vertexColours.get()[v] & 0xFFFFFF, 0xFFFFFFu);

    const MonsterColourRecord none{0, 0};
    EXPECT_EQ(Monster_HitColourNear(monster, &monster->position, &none), -1);
    // The tip of the triangle lies 400 from the point in segment 1's frame (100 below it): at the
    // radius's edge it keeps the brightest grey, not a wrapped black.
    const MonsterColourRecord edge{400, 0};
    const int32_t nearest = Monster_HitColourNear(monster, &monster->position, &edge);
    ASSERT_GE(nearest, 0);
    const auto* tip = reinterpret_cast<const uint8_t*>(monster->vertexColours.get() + 2);
    EXPECT_EQ(tip[0], 255);
    EXPECT_EQ(tip[3], 0xFF);
    // Faded back to nothing: the buffer is freed.
    Monster_ColourFadeBack(monster, nearest, 0);
    EXPECT_FALSE(monster->vertexColours);
}

std::vector<FxRecord*> GlowsOf(const Instance* instance)
{
    std::vector<FxRecord*> glows;
    for (FxRecord* r = Fx_FirstRecord(); r; r = r->next)
        if (r->type == FX_RECORD_COLOUR_CYCLE && r->instance == instance)
            glows.push_back(r);
    return glows;
}

TEST_F(MonsterStates, TheGlowOfASunDeathEndsAtItsGlowEndAndItsRecordsAreFreed)
{
    Instance* monster = Born();
    MonsterData* data = Monster_Data(monster);
    data->damageKind = 32;
    Enter(monster, MONSTER_STATE_FATAL_HIT);
    ASSERT_EQ(GlowsOf(monster).size(), 5u); // one a segment pair
    for (FxRecord* glow : GlowsOf(monster))
        EXPECT_EQ(glow->time, -1); // until ended
    const uint32_t killedAt = Monster_Clock(monster);
    EXPECT_EQ(int32_t(data->glowEnd - killedAt), 10000);
    // The corpse fades and ends about 6 s after the blow, before a 10 s glow could end; a glow
    // end within the corpse's fade shows the end of the glow.
    const uint32_t glowEnd = killedAt + 4000;
    data->glowEnd = glowEnd;
    ASSERT_TRUE(StepUntil([&] { return !(data->flags & MON_KILLED); }, 400));
    EXPECT_EQ(data->state, MONSTER_STATE_DEAD);
    EXPECT_FALSE(monster->flags & INSTANCE_DEAD); // not yet ended
    EXPECT_GE(int32_t(Monster_Clock(monster) - glowEnd), 0);
    for (FxRecord* glow : GlowsOf(monster))
        EXPECT_EQ(glow->time, 64 * 33); // a fade of 64 frames
    // The drawing counts the time down; at 0 the records' pass frees them.
    for (FxRecord* glow : GlowsOf(monster))
        glow->time = 0;
    Fx_ProcessRecords(Fx_GetTracker());
    EXPECT_TRUE(GlowsOf(monster).empty());
}

TEST_F(MonsterStates, ADrainBeamFromASmallPlayerModelDrawsFromItsChest)
{
    MonsterObjectOptions small;
    small.segments = 16;
    Instance* monster = Born(small, 2);
    Instance* victim = born[1];
    GiveMatrices(monster);
    GiveMatrices(victim);
    Game_GetTracker()->player = victim;
    Monster_DrainBeam(monster, victim); // segment count - 16 is 0: no division by it
    Game_GetTracker()->player = nullptr;
    SUCCEED();
}

// The frame's drawing as the process pass finds it: a view 2000 behind the world's origin along
// +z, the ordering table and the screen; all put back at the end.
class DrawnFrame {
public:
    DrawnFrame()
    {
        GameTracker* tracker = Game_GetTracker();
        savedTable_ = tracker->orderingTable;
        savedView_ = Camera_GetState()->matrix.get();
        view_ = static_cast<MathMatrix*>(Mem_Alloc(sizeof(MathMatrix), 1));
        *view_ = {{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}, 0, {0, 0, 2000}};
        Camera_GetState()->matrix = view_;
        table_ = static_cast<PacketTag*>(Mem_Alloc(ENTRIES * 4, 1));
        Gpu_ClearOrderingTableReverse(table_, ENTRIES);
        tracker->orderingTable = reinterpret_cast<uint32_t*>(table_);
        Hasm_SetScreenOffset(256, 120);
        Hasm_SetProjection(320);
    }
    ~DrawnFrame()
    {
        Game_GetTracker()->orderingTable = savedTable_;
        Camera_GetState()->matrix = savedView_;
        Gte_InitGeometry();
    }
    std::vector<DrawnPacket> Packets() const { return PacketTable_Packets(table_, ENTRIES); }

private:
    static constexpr int32_t ENTRIES = 3072;
    uint32_t* savedTable_;
    MathMatrix* savedView_;
    MathMatrix* view_;
    PacketTag* table_;
};

TEST_F(MonsterStates, ADrainOnThePlayerDrawsTheArcFromTheChestWithAPhaseThatTurnsWithTheFrameTime)
{
    struct Case {
        bool player;
        int32_t multiplier;
        uint32_t glowEnd, expected; // the phase before and after
    };
    // 80 a 30 Hz frame, 40 at 60 Hz, kept in 12 bits; another victim leaves the word alone.
    for (const Case c : {Case{true, 4096, 100, 180}, Case{true, 2048, 100, 140}, Case{true, 4096, 4090, 74},
                         Case{false, 4096, 100, 100}}) {
        MonsterObjectOptions options;
        options.segments = 16; // the player's chest, segment 14, has a matrix
        options.attackAhead = 100;
        options.attackRadius = 60;
        Instance* monster = Born(options, 2);
        Instance* victim = born[1];
        GiveMatrices(monster);
        GiveMatrices(victim);
        MonsterData* data = Monster_Data(monster);
        data->glowEnd = c.glowEnd;
        Game_GetTracker()->frameTimeMultiplier = c.multiplier;
        if (c.player)
            Game_GetTracker()->player = victim;
        std::vector<DrawnPacket> packets;
        {
            DrawnFrame frame;
            Monster_DrainBeam(monster, victim);
            packets = frame.Packets();
        }
        Game_GetTracker()->player = nullptr;
        EXPECT_EQ(data->glowEnd, c.expected) << c.multiplier << " " << c.glowEnd;
        // 96 steps of an outer and an inner strip (5 entries nearer), all in the arc's colour, from
        // the chest (segment 14, 1400 up, 3400 deep: x 256) to the head (600 across, 100 up, 2100
        // deep: x 347).
        EXPECT_EQ(packets.size(), c.player ? 2u * 96u : 0u);
        const DrawnPacket* deepest = nullptr;
        const DrawnPacket* nearest = nullptr;
        for (const DrawnPacket& p : packets) {
            EXPECT_EQ(p.words.at(5), 0xFF6400u);
            deepest = !deepest || p.entry > deepest->entry ? &p : deepest;
            nearest = !nearest || p.entry < nearest->entry ? &p : nearest;
        }
        const auto middleX = [](const DrawnPacket* p) { return int32_t(int16_t(p->words.at(6) & 0xFFFF)); };
        if (c.player) {
            EXPECT_NEAR(deepest->entry, 3400 / 4, 4);
            EXPECT_NEAR(middleX(deepest), 256, 2);
            EXPECT_NEAR(nearest->entry, 2100 / 4 - 5, 4);
            EXPECT_NEAR(middleX(nearest), 347, 2);
        }
        TearDown();
    }
}

// A physical object of the type, one segment.
ObjectDescription PhysicalOfType(const std::string& name, int16_t type)
{
    ObjectDescription object;
    object.name = name;
    object.models = {ObjectModelEntry{}};
    object.models[0].segments = {ObjectHitSegment{}};
    ObjectWriter_AddPhysObjData(object, {.type = type});
    return object;
}

TEST_F(MonsterStates, ACorpseLyingOnSomethingHoldsTheNearestObjectAndKeepsStillUntilItHasOne)
{
    enum Prop { PLANK, STAKE, LEVER }; // types 0, 3 and 2, intros 1 to 3
    struct Case {
        const char* name;
        std::array<int16_t, 3> x; // of each prop, in line with the corpse
        bool plankHeld;           // by another instance
        bool plankNamed;          // heldId names the plank before
        bool dead;
        int32_t expected; // the prop it lies on, -1 none
    };
    const Case cases[] = {
        {"nothing within reach", {1100, 1200, 300}, false, false, true, -1},
        {"the nearer plank", {400, 700, 300}, false, false, true, PLANK},
        {"the nearer stake", {700, 400, 300}, false, false, true, STAKE},
        {"a plank held by another is passed over", {400, 700, 300}, true, false, true, STAKE},
        {"the plank it held before, however far", {1500, 400, 300}, false, true, true, PLANK},
        {"a rising monster looks for nothing", {400, 700, 300}, false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MonsterIntro> intros = {
            {"plank", {}, c.x[PLANK], 0, 0}, {"stake", {}, c.x[STAKE], 0, 0}, {"lever", {}, c.x[LEVER], 0, 0}};
        Instance* monster = Born({}, 1, intros,
                                 {PhysicalOfType("plank", PHYSOBJ_GENERIC), PhysicalOfType("stake", PHYSOBJ_ATTACHABLE),
                                  PhysicalOfType("lever", PHYSOBJ_SWITCH)});
        std::array<Instance*, 3> props{};
        for (int32_t i = 0; i < 3; ++i) {
            props[size_t(i)] = world->Birth(i + 1);
            ASSERT_NE(props[size_t(i)], nullptr);
            props[size_t(i)]->messageHook = FunctionWordOf(Posted_Record);
        }
        if (c.plankHeld)
            Instance_AttachToParent(props[PLANK], props[LEVER], 0);
        MonsterData* data = Monster_Data(monster);
        if (c.plankNamed)
            data->heldId = props[PLANK]->id;
        data->deathMode = 0;
        Enter(monster, MONSTER_STATE_DEAD);
        if (!c.dead)
            data->flags &= ~MON_DEAD;
        Step();
        const Instance* expected = c.expected < 0 ? nullptr : props[size_t(c.expected)];
        EXPECT_EQ(data->held.get(), expected);
        EXPECT_EQ(bool(data->flags & MON_ANIMS_HELD), c.dead && !expected);
        const auto pickUps = Posted_To(props[PLANK], MSG_PHYSOBJ_PICK_UP);
        const auto attaches = Posted_To(props[STAKE], MSG_PHYSOBJ_ATTACH);
        EXPECT_EQ(pickUps.size(), c.expected == PLANK ? 1u : 0u);
        EXPECT_EQ(attaches.size(), c.expected == STAKE ? 1u : 0u);
        EXPECT_TRUE(Posted_To(props[LEVER], MSG_PHYSOBJ_PICK_UP).empty());
        if (expected) {
            EXPECT_EQ(data->heldId, expected->id);
        }
        // The plank is carried at the corpse's segment 3; the stake fixed there (kind 1).
        if (!pickUps.empty()) {
            const auto* request = HostPointerOf<const PhysObjPickUp>(pickUps[0].data);
            EXPECT_EQ(request->holder.get(), monster);
            EXPECT_EQ(request->segment, 3);
            EXPECT_EQ(request->blendLength, 0);
        }
        if (!attaches.empty()) {
            const auto* request = HostPointerOf<const PhysObjAttach>(attaches[0].data);
            EXPECT_EQ(request->holder.get(), monster);
            EXPECT_EQ(request->segment, 3);
            EXPECT_EQ(request->kind, 1);
        }
        // Once it lies on something it looks no more.
        Step();
        EXPECT_EQ(Posted_To(props[PLANK], MSG_PHYSOBJ_PICK_UP).size(), pickUps.size());
        TearDown();
    }
}

TEST_F(MonsterStates, ABurntCorpseOfTheEmberTypeDarkensAndGlowsAtEverySegmentUntilItsGlowEnds)
{
    // A tracker of the test's own, the engine's put back at the end.
    static FxTracker s_fx;
    struct KeepTracker {
        FxTracker* saved = g_Fx.tracker;
        ~KeepTracker() { g_Fx.tracker = saved; }
    } keep;
    const auto particles = [] {
        int32_t n = 0;
        for (const FxLink* node = s_fx.listParticles.next; node; node = node->next)
            ++n;
        return n;
    };
    struct Case {
        const char* name;
        uint32_t typeWord;
        uint8_t deathMode;
        int32_t glowLeft; // ms to the glow end
        bool embers;
    };
    const Case cases[] = {
        {"burnt, glowing", 0x2, 3, 1000, true},
        {"at its glow end", 0x2, 3, 0, false},
        {"not of the ember type", 0x0, 3, 1000, false},
        {"another death", 0x2, 7, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fx_InitTracker(&s_fx);
        MonsterObjectOptions options;
        options.segments = 4;
        options.attributes.typeWord = c.typeWord;
        Instance* monster = Born(options);
        GiveMatrices(monster);
        MonsterData* data = Monster_Data(monster);
        data->deathMode = c.deathMode;
        data->glowEnd = Monster_Clock(monster) + uint32_t(c.glowLeft);
        ASSERT_NE(Monster_MakeColourBuffer(monster), nullptr);
        MonKind_DefaultEffect(monster, nullptr);
        // One at each of segments 1 to 3, within 3 of it.
        EXPECT_EQ(particles(), c.embers ? 3 : 0);
        for (const FxLink* node = s_fx.listParticles.next; node; node = node->next) {
            const auto* prim = reinterpret_cast<const FxPrim*>(node);
            const int32_t segment = (prim->z - monster->position.z) / 100;
            EXPECT_GE(segment, 1);
            EXPECT_LE(prim->z - (monster->position.z + segment * 100), 3);
            EXPECT_LE(prim->x - monster->position.x, 3);
            EXPECT_GE(prim->x - monster->position.x, 0);
        }
        const uint8_t red = reinterpret_cast<const uint8_t*>(monster->vertexColours.get())[0];
        EXPECT_EQ(red, c.embers ? 255 - 32 : 255);
        TearDown();
    }
    // Seeded: the large ember comes about one time in 32, never the other way round.
    Random_Seed(7);
    Born([] {
        MonsterObjectOptions options;
        options.segments = 4;
        return options;
    }());
    Instance* monster = born[0];
    GiveMatrices(monster);
    Monster_Data(monster)->deathMode = 3;
    Monster_Data(monster)->glowEnd = Monster_Clock(monster) + 1000;
    int32_t large = 0, small = 0;
    for (int32_t frame = 0; frame < 64; ++frame) {
        Fx_InitTracker(&s_fx);
        MonKind_DefaultEffect(monster, nullptr);
        for (const FxLink* node = s_fx.listParticles.next; node; node = node->next)
            (reinterpret_cast<const FxPrim*>(node)->sprite.size > 16 ? large : small) += 1;
    }
    EXPECT_EQ(large + small, 64 * 3);
    EXPECT_GT(large, 0);
    EXPECT_LT(large, small / 8);
}

TEST_F(MonsterStates, BornNearerTheCameraThanTheNearFogItFadesInOverTwentySteps)
{
    for (const bool near : {true, false}) {
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{MonsterObject_Description({})},
                                               std::vector<MonsterIntro>{{"brute", {}, 0, 0, 0}});
        GameTracker* tracker = Game_GetTracker();
        tracker->currentUnitId = MONSTER_WORLD_UNIT;
        world->UnitLevel()->fogNear = 3000;
        Camera_GetView()->position = {0, int16_t(near ? -2000 : -4000), 300};
        Instance* monster = world->Birth(0);
        ASSERT_NE(monster, nullptr);
        EXPECT_EQ(monster->fade, near ? 4096 : 0);
        for (int32_t i = 0; i < 10; ++i)
            Monster_FadeUpdate(monster);
        EXPECT_EQ(monster->fade, near ? 4096 - 10 * (4096 / 20) : 0);
        for (int32_t i = 0; i < 11; ++i)
            Monster_FadeUpdate(monster);
        EXPECT_EQ(monster->fade, 0);
        TearDown();
    }
}

TEST_F(MonsterStates, TheFadeStepsToItsTargetAndARealmShiftHidesABoundMonster)
{
    Instance* monster = Born();
    MonsterData* data = Monster_Data(monster);
    monster->fade = 0;
    Monster_StartFade(monster, 4096, 4);
    EXPECT_EQ(data->fadeStep, 1024);
    for (int32_t i = 0; i < 7; ++i)
        Monster_FadeUpdate(monster); // at the multiplier of 4096 by default
    EXPECT_EQ(monster->fade, 4096);
    EXPECT_FALSE(data->flags2 & MON2_PLANE_FADE);
    Monster_StartFade(monster, 4090, 100);
    EXPECT_EQ(data->fadeStep, -1);
    TearDown();

    MonsterObjectOptions bound;
    bound.objectFlags = OBJECT_GLOBAL_CLOCK;
    monster = Born(bound);
    GameTracker* tracker = Game_GetTracker();
    const int16_t progress = tracker->shiftProgress, plane = tracker->plane;
    tracker->shiftProgress = 500;
    Monster_FadeUpdate(monster);
    EXPECT_EQ(monster->fade, 4096);
    EXPECT_TRUE(monster->flags & INSTANCE_MONSTER_HIDDEN);
    tracker->shiftProgress = 1000;
    tracker->plane = 0;
    Monster_FadeUpdate(monster);
    EXPECT_EQ(monster->fade, 0);
    EXPECT_FALSE(monster->flags & INSTANCE_MONSTER_HIDDEN);
    tracker->shiftProgress = progress;
    tracker->plane = plane;
}

// Lurking in the host nearest the player, the monster is as far from the player as that host: a
// player beside the spot it was born on, but far from every host, is not within its reach. While
// it lurks, each host near it stirs now and then, not only the one it hides in.
TEST_F(MonsterStates, ALurkerCountsThePlayersDistanceFromItsHostAndStirsEachHost)
{
    constexpr int32_t MOUND_ROW = 18; // "mound___" in the named-object registry
    ASSERT_STREQ(Object_NamedRows()[MOUND_ROW].name, "mound___");
    MonsterObjectOptions options;
    options.attributes.lurkHost = MOUND_ROW;
    options.attributes.behaviours[0].wanderRadius = 2000;
    // The hosts on either side, 1500 off; the player's stand-in 300 from the monster's spot.
    Instance* monster =
        Born(options, 1, {{"mound___", {}, 1500, 0, 0}, {"mound___", {}, -1500, 0, 0}, {"plank", {}, 0, 300, 0}},
             {PhysicalOfType("mound___", PHYSOBJ_GENERIC), PhysicalOfType("plank", PHYSOBJ_GENERIC)});
    ASSERT_NE(monster, nullptr);
    std::array<Instance*, 2> hosts{world->Birth(1), world->Birth(2)};
    Instance* player = world->Birth(3);
    ASSERT_NE(hosts[0], nullptr);
    ASSERT_NE(hosts[1], nullptr);
    ASSERT_NE(player, nullptr);
    for (Instance* host : hosts)
        host->messageHook = FunctionWordOf(Posted_Record);
    Game_GetTracker()->player = player;
    MonsterData* data = Monster_Data(monster);
    SenseRecord* target = Sense_Force(monster, player);
    ASSERT_NE(target, nullptr);
    target->distance = 300; // where its senses last placed the player: within its reach of 400
    target->flags |= SENSE_HEARD;
    Enter(monster, MONSTER_STATE_LURK);
    Step();
    ASSERT_EQ(data->target.get(), target);
    // The engine's approximate length of (1500, 300, 0): (30 x 1500 + 12 x 300) / 32.
    EXPECT_EQ(target->distance, 1518);
    EXPECT_TRUE(monster->position.x == hosts[0]->position.x || monster->position.x == hosts[1]->position.x)
        << "in a host, both as near the player";
    EXPECT_EQ(data->state, MONSTER_STATE_LURK);
    EXPECT_TRUE(monster->flags & INSTANCE_MONSTER_HIDDEN) << "out of reach, it stays hidden";
    // Frames until each host has stirred (one in 16 a frame after each 2 to 6 seconds of glow).
    for (int32_t frame = 0; frame < 20000 && (Posted_To(hosts[0], MSG_PLAY_ANIMATION).empty() ||
                                              Posted_To(hosts[1], MSG_PLAY_ANIMATION).empty());
         ++frame) {
        target->distance = 300;
        Step();
        ASSERT_TRUE(monster->flags & INSTANCE_MONSTER_HIDDEN) << frame;
    }
    for (Instance* host : hosts)
        EXPECT_FALSE(Posted_To(host, MSG_PLAY_ANIMATION).empty()) << "host " << (host == hosts[0] ? 0 : 1);
    Game_GetTracker()->player = nullptr;
}

TEST_F(MonsterStates, ALurkHostPastTheRegistryNamesNone)
{
    MonsterObjectOptions options;
    options.attributes.lurkHost = 40;
    Instance* monster = Born(options);
    Enter(monster, MONSTER_STATE_LURK);
    Step();
    EXPECT_EQ(Monster_Data(monster)->state, MONSTER_STATE_LURK);
    EXPECT_TRUE(monster->flags & INSTANCE_MONSTER_HIDDEN);
}

} // namespace

namespace {

// Keeping away turns from the target toward the open direction nearest the way away from it.
TEST_F(MonsterStates, KeepingAwayRunsTheOpenWayNearestAwayFromTheTarget)
{
    struct Case {
        const char* name;
        std::array<int16_t, 8> free; // octant 2 (+x) is straight away from the target
        int16_t facing;
    };
    const Case cases[] = {
        {"away is open", {1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280}, 1024},
        {"away is short of room: the next octant", {1280, 0, 300, 1280, 0, 0, 0, 0}, 1536},
        {"only the other side is open", {0, 1280, 300, 0, 0, 0, 0, 0}, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance* monster = Born({}, 2); // at (600, 0), the other at (0, 0)
        ASSERT_NE(monster, nullptr);
        TargetTheOther(monster);
        Enter(monster, MONSTER_STATE_KEEP_AWAY);
        MonsterData* data = Monster_Data(monster);
        data->flags &= ~MON_ENTERING;
        monster->rotation.z = 1024;
        const int32_t rate = data->behaviour->turnRates[3];
        for (int32_t i = 0; i < 4; ++i) {
            data->freeDistance = c.free;
            Monster_RunProcess(monster);
        }
        EXPECT_EQ(data->state, MONSTER_STATE_KEEP_AWAY);
        EXPECT_EQ(monster->rotation.z, c.facing) << "turning at " << rate;
        TearDown();
    }
}

// A throw of a monster with a grab point is set up as a jump onto the first spike of its unit
// that a jump reaches, else onto a hazard object in reach; otherwise it flies its heading.
TEST_F(MonsterStates, AThrowIsAimedAtASpikeOrAHazardInReachElseFliesItsHeading)
{
    struct Case {
        const char* name;
        bool grabPoint;
        uint32_t type;
        int16_t spikeY;  // 0: no spike intro
        int16_t hazardY; // 0: no hazard object
        bool aimed;
    };
    const Case cases[] = {
        {"a spike ahead", true, 0x2, -600, 0, true},
        {"no grab point", false, 0x2, -600, 0, false},
        {"its type has no grab point", true, 0xA, -600, 0, false},
        {"the spike beyond the longest jump", true, 0x2, -5000, 0, false},
        {"the spike behind the throw", true, 0x2, 600, 0, false},
        {"a hazard object ahead", true, 0x2, 0, -700, true},
        {"a spike out of reach, a hazard in it", true, 0x2, -5000, -700, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonsterObjectOptions options;
        options.grabPoint = c.grabPoint;
        options.attributes.typeWord = c.type;
        std::vector<MonsterIntro> intros;
        std::vector<ObjectDescription> others;
        if (c.spikeY)
            intros.push_back(MonsterIntro{"brute", {}, 0, c.spikeY, 0, INTRO_SPIKE, 50});
        if (c.hazardY) {
            ObjectDescription hazard;
            hazard.name = "hazard";
            hazard.models = {ObjectModelEntry{}};
            hazard.models[0].segments = {ObjectHitSegment{}};
            hazard.models[0].boundingRadius = 200;
            ObjectWriter_AddPhysObjData(hazard, {.type = PHYSOBJ_ATTACHABLE, .properties = 0x40});
            others.push_back(hazard);
            intros.push_back(MonsterIntro{"hazard", {}, 0, c.hazardY, 0});
        }
        Instance* monster = Born(options, 1, intros, others);
        ASSERT_NE(monster, nullptr);
        if (c.spikeY)
            world->IntroOf(1)->rotation.x = 3072; // upright
        if (c.hazardY) {
            testing::internal::CaptureStdout();
            ASSERT_NE(world->Birth(c.spikeY ? 2 : 1), nullptr);
            testing::internal::GetCapturedStdout();
        }
        GiveMatrices(monster);
        Monster_Throw(monster, 0, 100, 50);
        MonsterData* data = Monster_Data(monster);
        EXPECT_EQ(data->state, MONSTER_STATE_THROWN);
        const auto& v = monster->physics.velocity;
        EXPECT_EQ(v.x, 0);
        if (c.aimed) {
            EXPECT_EQ(v.y, -41) << "the jump speed and one";
            EXPECT_GT(v.z, 0);
            EXPECT_NE(v.z, 50);
            EXPECT_EQ(monster->rotation.z, 0);
        } else {
            EXPECT_EQ(v.y, -100);
            EXPECT_EQ(v.z, 50);
            EXPECT_EQ(monster->rotation.z, 2048);
        }
        TearDown();
    }
}

// The hit colours fade back while the vertex's darkest channel lies below that channel's mark
// (the fade colour's share, scaled by the health lost); a red fade colour marks red at 0.
TEST_F(MonsterStates, HitColoursFadeBackByTheDarkestChannel)
{
    struct Case {
        std::array<uint8_t, 3> colour;
        bool fades;
    };
    // Half the health lost: the marks are 0 for red and 127 for green and blue.
    const Case cases[] = {
        {{100, 120, 200}, false}, // red darkest, not below 0; green below its mark does not count
        {{200, 100, 150}, true},  // green darkest and below 127
        {{150, 150, 100}, true},  // blue darkest and below 127
        {{200, 130, 127}, false}, // blue darkest, at its mark
    };
    for (const Case& c : cases) {
        MonsterObjectOptions options;
        options.vertexSegment = 1;
        options.attributes.behaviours[0].fadeColour = {255, 0, 0};
        Instance* monster = Born(options);
        ASSERT_NE(monster, nullptr);
        GiveMatrices(monster);
        const MonsterColourRecord edge{400, 0};
        ASSERT_GE(Monster_HitColourNear(monster, &monster->position, &edge), 0);
        auto* v = reinterpret_cast<uint8_t*>(monster->vertexColours.get());
        v[0] = c.colour[0];
        v[1] = c.colour[1];
        v[2] = c.colour[2];
        v[3] = 0xFF;
        Monster_ColourFadeBack(monster, 0, 128);
        EXPECT_EQ(v[0], c.fades ? c.colour[0] + 8 : c.colour[0])
            << int(c.colour[0]) << " " << int(c.colour[1]) << " " << int(c.colour[2]);
        TearDown();
    }
}

// Walking straight at its goal, a monster over whose walk something else plays takes the walk up
// again at that animation's loop point, not at once.
TEST_F(MonsterStates, TheWalkComesBackAtTheLoopPointOfWhatPlayedOverIt)
{
    Instance* monster = Born();
    ASSERT_NE(monster, nullptr);
    MonsterData* data = Monster_Data(monster);
    data->flags &= ~MON_ENTERING;
    GameTracker* tracker = Game_GetTracker();
    tracker->pathBlock = Mem_Alloc(PATH_BLOCK_SIZE, MEM_TYPE_GAME_LOOP);
    Path_ClearSlots();
    data->pathSlot = uint8_t(Path_TakeSlot());
    ASSERT_NE(data->pathSlot, MONSTER_NO_PATH_SLOT);
    data->goal = {int16_t(monster->position.x - 500), monster->position.y, monster->position.z};
    PathSlot& path = Path_Slots()[data->pathSlot];
    path.state = PATH_STRAIGHT;
    path.count = 1;
    path.waypoints[0] = monster->position;
    path.goal = data->goal;
    const MonsterAnimEntry* walk = EntryOf(monster, MONSTER_ENTRY_WALK);
    const auto step = [&] {
        testing::internal::CaptureStdout();
        const int32_t result = Monster_StepAlongPath(monster, SLOT_WALK, 0);
        testing::internal::GetCapturedStdout();
        return result;
    };
    ASSERT_EQ(step(), WALK_GOING);
    EXPECT_EQ(data->anim.get(), walk);
    Monster_PlayEntry(monster, MONSTER_ENTRY_STAND, MONSTER_PLAY_LOOP);
    monster->flags2 &= ~INSTANCE2_ANIM_EVENT;
    EXPECT_EQ(step(), WALK_GOING);
    EXPECT_EQ(data->anim.get(), EntryOf(monster, MONSTER_ENTRY_STAND)) << "not yet at its loop point";
    monster->flags2 |= INSTANCE2_ANIM_EVENT;
    EXPECT_EQ(step(), WALK_GOING);
    EXPECT_EQ(data->anim.get(), walk);
    data->pathSlot = MONSTER_NO_PATH_SLOT;
    tracker->pathBlock = nullptr; // the world's pool goes with it
}

// Told there is no ground ahead before its walk starts, a monster turns toward its goal and gives
// the way up only once it already faces it: the frame whose turn reaches the facing still goes
// on. Its default turn rate of 128 a frame decides how many frames that takes.
TEST_F(MonsterStates, WithNoGroundAheadItTurnsToItsGoalAndGivesUpOnlyOnceFacingIt)
{
    struct Case {
        int32_t off;    // the facing short of the heading to the goal
        int32_t frames; // that go on turning before it gives up
    };
    const Case cases[] = {{0, 0}, {100, 1}, {128, 1}, {129, 2}, {-300, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        Instance* monster = Born();
        ASSERT_NE(monster, nullptr);
        MonsterData* data = Monster_Data(monster);
        data->flags &= ~(MON_ENTERING | MON_WALK_STARTED);
        GameTracker* tracker = Game_GetTracker();
        tracker->frameTimeMultiplier = 4096; // one 30 Hz frame a step
        tracker->pathBlock = Mem_Alloc(PATH_BLOCK_SIZE, MEM_TYPE_GAME_LOOP);
        Path_ClearSlots();
        data->pathSlot = uint8_t(Path_TakeSlot());
        ASSERT_NE(data->pathSlot, MONSTER_NO_PATH_SLOT);
        data->goal = {int16_t(monster->position.x - 2000), int16_t(monster->position.y + 700), monster->position.z};
        const int32_t heading = Math_HeadingTo(&monster->position, &data->goal) & 0xFFF;
        monster->rotation.z = int16_t((heading - c.off) & 0xFFF);
        std::vector<int32_t> results;
        for (int32_t frame = 0; frame < 10 && (results.empty() || results.back() != WALK_NO_WAY); ++frame) {
            testing::internal::CaptureStdout();
            Instance_Post(monster, MSG_DROP_AHEAD, 0);
            results.push_back(Monster_StepAlongPath(monster, SLOT_WALK, 0));
            testing::internal::GetCapturedStdout();
        }
        std::vector<int32_t> expected(size_t(c.frames), WALK_GOING);
        expected.push_back(WALK_NO_WAY);
        EXPECT_EQ(results, expected);
        EXPECT_EQ(monster->rotation.z, heading);
        EXPECT_FALSE(data->flags & MON_WALK_STARTED);
        data->pathSlot = MONSTER_NO_PATH_SLOT;
        tracker->pathBlock = nullptr; // the world's pool goes with it
        TearDown();
    }
}

// The idle choice an intro's tag gives (behaviour type 0) is an index of the object's rows: one
// past them plays nothing. A scripted monster plays set 0's first choice in that set's mode.
TEST_F(MonsterStates, IdleChoicesFromTheIntroAndUnderAScript)
{
    MonsterObjectOptions options;
    options.attributes.idleChoices = {{MONSTER_ENTRY_WALK, 50}, {MONSTER_ENTRY_RUN, 50}};
    options.attributes.idleSets = {{2, {}, {1, 0}}};
    Instance* monster = Born(options);
    ASSERT_NE(monster, nullptr);
    MonsterData* data = Monster_Data(monster);
    data->behaviourType = 0;
    struct Case {
        uint8_t choice;
        int32_t entry; // -1: the attack, played before, stays
    };
    for (const Case c : {Case{0, MONSTER_ENTRY_WALK}, Case{1, MONSTER_ENTRY_RUN}, Case{255, -1}}) {
        ASSERT_TRUE(c.choice < 2 || !Object_Contains(monster->object.get(),
                                                     Monster_Attributes(monster)->idleChoices.get() + 4 * c.choice, 4))
            << "the choice lies inside the object";
        Monster_PlayEntry(monster, MONSTER_ENTRY_ATTACK, MONSTER_PLAY_LOOP);
        data->idleChoice = c.choice;
        Monster_PlayIdle(monster, MONSTER_PLAY_LOOP);
        EXPECT_EQ(data->anim.get(), EntryOf(monster, c.entry < 0 ? MONSTER_ENTRY_ATTACK : c.entry)) << int(c.choice);
    }
    data->idleMode = 0;
    data->behaviourType = 2;
    data->flags |= MON_SCRIPTED;
    Monster_PlayEntry(monster, MONSTER_ENTRY_ATTACK, MONSTER_PLAY_LOOP);
    Monster_PlayIdle(monster, MONSTER_PLAY_LOOP);
    EXPECT_EQ(data->anim.get(), EntryOf(monster, MONSTER_ENTRY_RUN));
    EXPECT_EQ(data->idleMode, 2);
}

// The freezing glyph holds a monster with the glyph word 4096, which thaws over its last second
// (ms left x 4) to 0 as it wakes; a second freeze while it holds is ignored.
TEST_F(MonsterStates, TheFreezesHoldThawsOverItsLastSecond)
{
    Instance* monster = Born();
    ASSERT_NE(monster, nullptr);
    MonsterData* data = Monster_Data(monster);
    Instance_Post(monster, MsgGlyphCast(2), 0);
    Step();
    ASSERT_EQ(data->state, MONSTER_STATE_FROZEN);
    EXPECT_EQ(monster->glyphWord, 4096);
    int32_t previous = 4096, thawing = 0;
    while (data->state == MONSTER_STATE_FROZEN && thawing < 300) {
        Step();
        const int32_t left = int32_t(data->stateTimer - Monster_Clock(monster));
        if (data->state != MONSTER_STATE_FROZEN)
            break;
        if (left < 1000) {
            EXPECT_EQ(monster->glyphWord, left * 4);
            EXPECT_LT(monster->glyphWord, previous);
            ++thawing;
        } else {
            EXPECT_EQ(monster->glyphWord, 4096);
            Instance_Post(monster, MsgGlyphCast(2), 0); // held already: nothing new
        }
        previous = monster->glyphWord;
    }
    EXPECT_GE(thawing, 20) << "about a second of 33 ms frames";
    EXPECT_EQ(data->state, MONSTER_STATE_WATCH);
    EXPECT_EQ(monster->glyphWord, 0);
}

} // namespace
