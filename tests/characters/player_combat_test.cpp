#include "characters/player/blade.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_senses.h"
#include "characters/player/player_states.h"
#include "engine/core/memory_pool.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "platform/api/engine_hooks.h"
#include "render/effects.h"
#include "render/effects/fx_tracker.h"
#include "render/effects/ribbons.h"
#include "tests/support/anim_instance.h"
#include "tests/support/blade_object.h"
#include "tests/support/character_fixture.h"
#include "tests/support/character_test.h"
#include "tests/support/fx_scene.h"
#include "tests/support/instance_world.h"
#include "world/animation_controllers.h"
#include "world/character_calls.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class PlayerCombatTest : public CharacterFixture {
protected:
    // A combo set 0 of the given animations, each chaining from frame 3 and stepping on at 5.
    static PlayerObjectOptions ComboOptions(std::vector<uint8_t> animations)
    {
        PlayerObjectOptions options;
        std::vector<PlayerAttackStep> set;
        for (uint8_t animation : animations)
            set.push_back({.animation = animation, .stepFrames = 5, .chainFrame = 3});
        options.attackSets = {set};
        return options;
    }
    void Press() { Send(MSG_BUTTON_DOWN, 0); }
};

TEST_F(PlayerCombatTest, AHitThrowsABurstOfSparksFromSectionZeroOnly)
{
    Born();
    Fx_Init(Game_GetTracker());
    FxScene_PlaceParticleObject();
    const FxScene scene{.fx = Fx_GetTracker()};
    Send(MSG_HIT, State_MakeHitRecord(player, 1, 50, 256), {1, 2});
    EXPECT_EQ(FxScene_CountParticles(scene), 0);
    Send(MSG_HIT, State_MakeHitRecord(player, 1, 50, 256), {0});
    EXPECT_EQ(FxScene_CountParticles(scene), 64);
    Fx_Init(Game_GetTracker());
}

TEST_F(PlayerCombatTest, AComboPressChainsTheNextStepOnlyFromTheChainFrame)
{
    struct Case {
        int32_t multiplier; // the frame time: 30 Hz and 60 Hz
        int32_t pressFrame; // the animation frame at the press
        bool chains;
    };
    const Case cases[] = {{4096, 2, false}, {4096, 3, true}, {2048, 2, false}, {2048, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.multiplier << " " << c.pressFrame);
        Born(ComboOptions({10, 11, 12}));
        State_SwitchAll(&g_player.state, Player_StateCombo, 0);
        ASSERT_EQ(Playing(1), 10);
        for (int32_t n = 0; n < 40 && State_CharAnimCurrentFrame(&g_player.state, 1) < c.pressFrame; ++n)
            Frame(c.multiplier);
        ASSERT_EQ(State_CharAnimCurrentFrame(&g_player.state, 1), c.pressFrame);
        Press();
        EXPECT_EQ((g_player.hitWord & 0x4) != 0, c.chains);
        // Run on until the step length or the end of the animation.
        for (int32_t n = 0; n < 40 && Handler(1) == Player_StateCombo && Playing(1) == 10; ++n)
            Frame(c.multiplier);
        if (c.chains) {
            EXPECT_EQ(Playing(1), 11);
            EXPECT_EQ(g_player.state.section[1].stateValue1, 1);
        } else {
            EXPECT_NE(Handler(1), Player_StateCombo);
        }
    }
}

TEST_F(PlayerCombatTest, TheDrawnBladesRibbonTakesItsTypesColoursElseTheRecords)
{
    PlayerObjectOptions options = ComboOptions({10});
    PlayerAttackStep& step = options.attackSets[0][0];
    step.ribbonFirst = 0;
    step.ribbonLast = 1;
    step.ribbonSteps = 4;
    step.ribbonColours[0] = 0xA0A0A0;
    step.ribbonColours[1] = 0x0B0B0B;
    // The drawn blade attacks with set 4.
    options.attackSets.resize(5);
    options.attackSets[4] = options.attackSets[0];
    const auto ribbonOf = [](const Instance* holder) -> FxRibbon* {
        for (FxRecord* record = Fx_FirstRecord(); record; record = record->next)
            if (record->type == FX_RECORD_RIBBON && record->instance == holder)
                return reinterpret_cast<FxRibbon*>(record);
        return nullptr;
    };
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn);
        CharacterFixture_Reset();
        Born(options);
        Instance* blade =
            InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(BladeObject_Description())), 0, 0, 0);
        auto* record = reinterpret_cast<BladeState*>(blade->familyRecord.get());
        // The blade of type 3, as its step leaves it.
        record->type = 3;
        record->colour = BLADE_OBJECT_COLOUR[2];
        record->value1 = BLADE_OBJECT_ARC1[2];
        record->value2 = BLADE_OBJECT_ARC2[2];
        g_player.blade = blade;
        g_player.heldKind = drawn ? 4096 : 0;
        State_SwitchAll(&g_player.state, Player_StateCombo, 0);
        const FxRibbon* ribbon = ribbonOf(drawn ? blade : player);
        ASSERT_NE(ribbon, nullptr);
        EXPECT_EQ(ribbon->colour1, drawn ? BLADE_OBJECT_COLOUR[2] : 0xA0A0A0u);
        EXPECT_EQ(ribbon->colour2, drawn ? BLADE_OBJECT_ARC1[2] : 0x0B0B0Bu);
    }
}

TEST_F(PlayerCombatTest, TheStepAfterTheLastLoopsToTheSecondOrInAOneRecordSetToTheFirst)
{
    struct Case {
        std::vector<uint8_t> animations;
        int32_t from;
        int32_t step;
        int32_t animation;
    };
    const Case cases[] = {{{10, 11, 12}, 0, 1, 11}, {{10, 11, 12}, 2, 1, 11}, {{10}, 0, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animations.size());
        Born(ComboOptions(c.animations));
        State_SwitchAll(&g_player.state, Player_StateCombo, 0);
        for (StateSection& section : g_player.state.section)
            section.stateValue1 = c.from;
        Send(MSG_STATE_NEXT);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(g_player.state.section[i].stateValue1, c.step) << i;
            EXPECT_EQ(Playing(i), c.animation) << i;
        }
        const MessageQueue& deferred = g_player.state.section[1].deferred;
        EXPECT_EQ(deferred.entries[size_t((deferred.tail - 1) & MESSAGE_QUEUE_MASK)].id, MSG_STATE_REPEAT);
    }
}

// The pool's compaction moves the player object down over a freed block below it while a combo
// and an animation sequence run: the tables inside its data block and the addresses the player
// keeps follow it, and both go on from the new place.
TEST_F(PlayerCombatTest, ThePlayerObjectMovedByTheCompactionTakesItsTablesAndTheKeptAddressesAlong)
{
    PlayerObjectOptions options = ComboOptions({10, 11});
    options.animations = PLAYER_OBJECT_ALL_ANIMATIONS;
    options.sequences = {{{.animation = 20}, {.animation = 21}}};
    AnimInstance_StartWorld();
    CharacterFixture_Reset();
    std::snprintf(Game_GetTracker()->areaName, sizeof(Game_GetTracker()->areaName), "%s", "city1");
    constexpr uint32_t HOLE = 27772;
    void* below = Mem_Alloc(HOLE - MEM_HEADER_SIZE, MEM_TYPE_OBJECT);
    player = CharacterFixture_Birth(PlayerObject_Description(options), 0, 0, 0);
    ASSERT_NE(player, nullptr);
    State_SwitchAll(&g_player.state, Player_StateCombo, 0);
    Player_StartSequence(&g_player.state, 0);
    g_player.carryRecord = Player_CarryRecord(0);
    ASSERT_NE(g_player.attackRecord, nullptr);
    ASSERT_NE(g_player.sequence, nullptr);
    ASSERT_NE(g_player.carryRecord, nullptr);
    const uint32_t at = ConsoleAddressOf(player->object);
    auto offset = [](const void* pointer) { return ConsoleAddressOf(pointer) - ConsoleAddressOf(g_player.object); };
    const uint32_t attack = offset(g_player.attackRecord), sequence = offset(g_player.sequence),
                   carry = offset(g_player.carryRecord), tuning = offset(g_playerStatics.tuning);

    Mem_Free(below);
    Mem_Compact();
    ASSERT_EQ(ConsoleAddressOf(player->object), at - HOLE);
    EXPECT_EQ(g_player.object, player->object);
    EXPECT_EQ(g_playerStatics.tuning, player->objectData.get());
    EXPECT_EQ(offset(g_playerStatics.tuning), tuning);
    EXPECT_EQ(offset(g_player.attackRecord), attack);
    EXPECT_EQ(offset(g_player.sequence), sequence);
    EXPECT_EQ(offset(g_player.carryRecord), carry);
    EXPECT_TRUE(Player_TuningFits(player->object));
    EXPECT_EQ(Player_AttackRecord(0, 0), g_player.attackRecord);
    ASSERT_NE(Player_AttackRecord(0, 1), nullptr);
    EXPECT_EQ(Player_AttackRecord(0, 1)->animation, 11);
    EXPECT_EQ(Player_CarryRecord(0), g_player.carryRecord);
    // The sequence steps on to its second entry, read at the new place.
    EXPECT_FALSE(Player_StepSequence(&g_player.state, MSG_ANIM_END));
    EXPECT_EQ(Playing(0), 21);
    EXPECT_TRUE(Object_Contains(player->object, g_player.sequence, 16));
}

TEST_F(PlayerCombatTest, AttackRecordsOutsideTheTableOrTheBlockAreNone)
{
    Born(ComboOptions({10}));
    EXPECT_NE(Player_AttackRecord(0, 0), nullptr);
    EXPECT_EQ(Player_AttackRecord(0, 1), nullptr); // the terminator
    EXPECT_EQ(Player_AttackRecord(1, 0), nullptr); // past the table, at the set's own list
    EXPECT_EQ(Player_AttackRecord(-1, 0), nullptr);
    // A set pointer that leads out of the object's block.
    auto* table = HostPointerOf<uint32_t>(g_playerStatics.tuning[4]);
    table[0] = 0x80000010;
    EXPECT_EQ(Player_AttackRecord(0, 0), nullptr);
    // Entering the combo with a set that has no record plays nothing and does not fail.
    State_SwitchAll(&g_player.state, Player_StateCombo, 0);
    EXPECT_EQ(Handler(0), Player_StateCombo);
    EXPECT_EQ(g_player.attackRecord, nullptr);
}

TEST_F(PlayerCombatTest, TheStruckVictimGetsTheImpactOfTheRecord)
{
    PlayerObjectOptions options = ComboOptions({10});
    options.attackSets[0][0].strength = 300;
    options.attackSets[0][0].damageFactor = 2048;
    options.attackSets[0][0].impactKind = 7;
    Born(options);
    Instance* victim = Other(0, -300);
    State_SwitchAll(&g_player.state, Player_StateCombo, 0);
    Send(MSG_STRUCK, State_MakeImpact(victim, nullptr, 4096, 0, 0), {1});
    const auto impacts = MessagesTo(victim, MSG_IMPACT);
    ASSERT_EQ(impacts.size(), 1u);
    const auto* impact = HostPointerOf<const ImpactRecord>(impacts[0].data);
    EXPECT_EQ(impact->source.get(), player);
    EXPECT_EQ(impact->strength, 2048);
    EXPECT_EQ(impact->a, 300);
    EXPECT_EQ(impact->b, 7);
    EXPECT_EQ(g_player.victim, victim);
}

TEST_F(PlayerCombatTest, TheBladesContactGoesOnToTheOneStruckWithItsHitKind)
{
    Born(ComboOptions({10}));
    Instance* victim = Other(0, -300);
    State_SwitchAll(&g_player.state, Player_StateCombo, 0);
    // As the blade reports it: from the holder, naming the one struck, the blade type's kind.
    Send(MSG_BLADE_IMPACT, State_MakeImpact(player, victim, 64, 0, 0), {0});
    const auto impacts = MessagesTo(victim, MSG_BLADE_IMPACT);
    ASSERT_EQ(impacts.size(), 1u);
    const auto* impact = HostPointerOf<const ImpactRecord>(impacts[0].data);
    EXPECT_EQ(impact->source.get(), player);
    EXPECT_EQ(impact->other.get(), victim);
    EXPECT_EQ(impact->strength, 64);
    EXPECT_TRUE(MessagesTo(player, MSG_BLADE_IMPACT).empty());
}

TEST_F(PlayerCombatTest, PlacementsGlideOntoTheirPointOverTheirFramesAndNoSooner)
{
    // The point lies distance along the other's heading (0: toward -y) from it; the player gets
    // there over the frames, a step each frame from where it stood, within the blend's rounding
    // of 1 / (n + 1), and stays there when the controller lets it go.
    struct Case {
        const char* what;
        uint32_t message; // 0: using an object with alignment kind 0
        int32_t distance, frames;
    };
    const Case cases[] = {{"finish", MSG_FINISH, 520, 3},
                          {"weapon finish", MSG_FINISH_WEAPON, 486, 20},
                          {"blade finish", MSG_BLADE_FINISH, 486, 20},
                          {"use", 0, 150, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerSceneOptions scene;
        scene.object = ComboOptions({10});
        scene.object.faces = PLAYER_OBJECT_FACES;
        scene.object.animations = PLAYER_OBJECT_ALL_ANIMATIONS;
        StartScene(scene);
        Instance* other = Other(300, -300);
        const int32_t startX = player->position.x, startY = player->position.y;
        static uint8_t s_use[26];
        if (c.message) {
            Sense(9, other);
            State_SwitchAll(&g_player.state, Player_StateCombo, 0);
            Send(c.message, 1);
        } else {
            std::memset(s_use, 0, sizeof(s_use));
            s_use[16] = 40; // the use outlasts the glide
            s_use[18] = 255;
            s_use[20] = uint8_t(c.distance);
            Sense(4, other);
            Answer(other, 21, ConsoleAddressOf(s_use));
            State_SwitchAll(&g_player.state, Player_StateUseObject, 0);
        }
        EXPECT_EQ(player->position.x, startX);
        EXPECT_EQ(player->position.y, startY);
        const int32_t pointX = 300, pointY = -300 - c.distance;
        const int32_t rounding = (std::abs(pointX - startX) + std::abs(pointY - startY)) / (c.frames * 100 + 1) + 2;
        // Frame n builds the glide's step n.
        const auto trace = RunPads({{c.frames + 3, 0}});
        for (int32_t n = 0; n <= c.frames + 2; ++n) {
            SCOPED_TRACE(n);
            const PlayerSample& s = trace[size_t(n)];
            const int32_t left = std::abs(s.x - pointX) + std::abs(s.y - pointY);
            if (n < c.frames) {
                EXPECT_GT(left, rounding);
                EXPECT_NEAR(s.x, startX + (pointX - startX) * n / c.frames, rounding);
                EXPECT_NEAR(s.y, startY + (pointY - startY) * n / c.frames, rounding);
            } else {
                EXPECT_LE(left, rounding);
            }
        }
        EXPECT_FALSE(Anim_IsControllerActive(&player->anim, 0, CONTROLLER_POSITION_WORLD));
        EXPECT_EQ(trace.back().heading, 2048); // facing the other from in front of it
        EndScene();
    }
}

TEST_F(PlayerCombatTest, AKnockBackPlaysTheLightReactionUpTo4096)
{
    for (const auto& [strength, animation] : {std::pair{4096, 125}, std::pair{4097, 56}}) {
        SCOPED_TRACE(strength);
        Born();
        Instance* attacker = Other(0, -500);
        State_SwitchAll(&g_player.state, Player_StateKnockback, State_MakeImpact(attacker, nullptr, strength, 0, 0));
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Playing(i), animation) << i;
        EXPECT_EQ(g_player.mode & 0x208000, 0x208000u);
        EXPECT_EQ(g_player.steerMode, 10);
        EXPECT_EQ(g_player.steerTarget, attacker);
        EXPECT_EQ(g_playerStatics.probeWord & 0x1008, 0x1008u);
        // Its end returns to standing.
        Send(MSG_ANIM_END, uint32_t(animation), {0});
        EXPECT_EQ(Handler(0), Player_StateStand);
    }
}

// A blow carries the struck player straight back from the attacker it faces, by its knock-back's
// root and as far at either rate (its blend in aside), never toward the attacker: the light
// knock-back and the heavy one each by their 240 and some of their first key's speed over the
// blend in; then it stands.
TEST_F(PlayerCombatTest, AStruckPlayerIsCarriedBackFromTheAttackerAtEitherRate)
{
    constexpr int32_t BLEND_IN = 60; // at most a frame at the first key's speed
    for (const int32_t strength : {4096, 4097}) {
        int32_t carried[2] = {0, 0};
        for (int32_t hz : {30, 60}) {
            SCOPED_TRACE(testing::Message() << strength << " at " << hz);
            PlayerSceneOptions options;
            options.heading = 2048; // facing +y, the attacker ahead
            options.object.knockBack = PLAYER_OBJECT_KNOCK_BACK;
            StartScene(options);
            Instance* attacker = Other(0, 600);
            Instance_Post(player, MSG_IMPACT, State_MakeImpact(attacker, player, strength, 0, 0));
            const auto trace = RunPads({{(hz / 30) * 24, 0}}, hz);
            size_t struck = 0;
            while (struck < trace.size() && std::strcmp(trace[struck].handler[0], "Player_StateKnockback") != 0)
                ++struck;
            ASSERT_LT(struck, trace.size());
            int32_t y = trace[struck].y;
            size_t n = struck;
            for (; n < trace.size() && std::strcmp(trace[n].handler[0], "Player_StateKnockback") == 0; ++n) {
                EXPECT_LE(trace[n].y, y) << "frame " << n;
                EXPECT_EQ(trace[n].x, 0) << "frame " << n;
                y = trace[n].y;
            }
            ASSERT_LT(n, trace.size()) << "the knock-back ends";
            EXPECT_STREQ(trace.back().handler[0], "Player_StateStand");
            carried[hz / 60] = -trace.back().y;
            EXPECT_GE(carried[hz / 60], PLAYER_OBJECT_KNOCK_BACK);
            EXPECT_LE(carried[hz / 60], PLAYER_OBJECT_KNOCK_BACK + BLEND_IN);
            EndScene();
        }
        // The blend in's motion is taken at each step's start, so the finer steps of 60 Hz take a
        // little more of it; past the blend the two rates go as far.
        EXPECT_NEAR(carried[0], carried[1], BLEND_IN / 4) << strength;
    }
}

// A held kind-1 object, the blade or nothing thrown, with the carry records of the table.
class PlayerThrowTest : public PlayerCombatTest {
protected:
    void SetUpThrow()
    {
        PlayerObjectOptions options;
        options.carryRecords.resize(CARRY_ENTRIES);
        for (int32_t i = 0; i < CARRY_ENTRIES; ++i)
            options.carryRecords[size_t(i)] = {.windUp = uint8_t(20 + i),
                                               .aim = uint8_t(30 + i),
                                               .throwAnimation = uint8_t(40 + i),
                                               .throwFrames = 2,
                                               .standBlend = 4,
                                               .speed = int16_t(300 + i),
                                               .lift = int16_t(50 + i)};
        Born(options);
        HoldKindOne();
    }
    // A kind-1 object in the right hand.
    void HoldKindOne()
    {
        held = Other(0, 0, 0);
        Instance_AttachToParent(held, player, PLAYER_HAND_SEGMENT_RIGHT);
        Answer(held, 1, 0x20);
        Answer(held, 4, 1);
        g_player.heldKind = 1;
    }
    const LaunchRecord* Launched()
    {
        const auto launches = MessagesTo(held, MSG_LAUNCH);
        return launches.size() == 1 ? HostPointerOf<const LaunchRecord>(launches[0].data) : nullptr;
    }
    Instance* held = nullptr;
};

TEST_F(PlayerThrowTest, TheReleaseLaunchesTheHeldObjectAheadAtATargetOrAtTheAimPoint)
{
    enum Aim { AHEAD, TARGET, AIMED };
    for (Aim aim : {AHEAD, TARGET, AIMED}) {
        SCOPED_TRACE(int(aim));
        SetUpThrow();
        Instance* target = Other(0, -2000, 100);
        State_SwitchAll(&g_player.state, Player_StateThrow, 0);
        EXPECT_EQ(Playing(0), 20); // the kind-1 record's wind-up
        EXPECT_EQ(g_player.mode & 0x20000, 0x20000u);
        if (aim == TARGET)
            Sense(7, target);
        if (aim == AIMED)
            g_player.aimWord = 0x2;
        Send(MSG_ANIM_TRIGGER, 0, {1});
        const LaunchRecord* launch = Launched();
        ASSERT_NE(launch, nullptr);
        EXPECT_EQ(launch->speed, 300);
        EXPECT_EQ(launch->velocityZ, 50);
        switch (aim) {
        case AHEAD:
            EXPECT_EQ(launch->kind, 0);
            break;
        case TARGET:
            EXPECT_EQ(launch->kind, 1);
            EXPECT_EQ(launch->target.get(), target);
            break;
        case AIMED: {
            EXPECT_EQ(launch->kind, 4);
            const MathVector point = Launch_Point(launch);
            const MathVector expected = Player_AimPoint(player);
            EXPECT_EQ(point.x, expected.x);
            EXPECT_EQ(point.y, expected.y);
            EXPECT_EQ(point.z, expected.z);
            break;
        }
        }
    }
}

// An aimed throw past its wind-up: the look's stick turns the aim at half its rate, kept inside
// the kind-1 carry record's limits; the upper body turns to it and the release throws at the
// point the tuning record's distance from the held object along the aim. A throw that is not
// aimed leaves the look as it was.
TEST_F(PlayerThrowTest, AnAimedThrowAimsInsideTheCarryLimitsAndThrowsAtItsAimPoint)
{
    struct Case {
        int32_t stickX, stickY;
        uint32_t aimWord;
        int32_t pitch, yaw; // the aim after the frames
    };
    const Case cases[] = {
        {127, 127, 0x2, 256, -300},   // up and left to the limits
        {-127, -127, 0x2, -128, 200}, // down and right to the limits
        {127, 127, 0x0, 0, 0},        // not aimed: nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stickX << " " << c.aimWord);
        PlayerObjectOptions options;
        options.carryRecords.resize(CARRY_ENTRIES);
        options.carryRecords[0] = {.windUp = 20,
                                   .aim = 30,
                                   .throwAnimation = 40,
                                   .throwFrames = 2,
                                   .pitchUp = 256,
                                   .pitchDown = 128,
                                   .yawLeft = 300,
                                   .yawRight = 200,
                                   .speed = 300,
                                   .lift = 50};
        options.aimDistance = 1000;
        Born(options);
        HoldKindOne();
        State_SwitchAll(&g_player.state, Player_StateThrow, 0);
        g_player.aimWord = c.aimWord;
        pad.horizontal = c.stickX;
        pad.vertical = c.stickY;
        g_playerStatics.pad = &pad;
        EngineHooks_Fill(); // the stick's rate is scaled by the frame time
        int16_t pitch = 0, yaw = 0;
        for (int32_t n = 0; n < 90; ++n)
            Player_TurnHead(player, &pitch, &yaw, Game_GetTracker());
        EXPECT_EQ(pitch, c.pitch);
        EXPECT_EQ(yaw, c.yaw);
        if (c.aimWord == 0)
            continue;
        const AnimController* body = Anim_FindController(&player->anim, 14, 14);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->value[0], -c.pitch);
        EXPECT_EQ(body->value[2], c.yaw);
        Send(MSG_ANIM_TRIGGER, 0, {1});
        const LaunchRecord* launch = Launched();
        ASSERT_NE(launch, nullptr);
        ASSERT_EQ(launch->kind, 4);
        // From the held object at the origin, 1000 along the aim (heading 0 faces -y).
        const double turnUnit = 3.14159265358979 / 2048;
        const double heading = (player->rotation.z + c.yaw - 1024) * turnUnit, up = c.pitch * turnUnit;
        const MathVector point = Launch_Point(launch);
        EXPECT_NEAR(point.x, 1000 * std::cos(up) * std::cos(heading), 3);
        EXPECT_NEAR(point.y, 1000 * std::cos(up) * std::sin(heading), 3);
        EXPECT_NEAR(point.z, 1000 * std::sin(up), 3);
    }
}

TEST_F(PlayerThrowTest, TheGrabPlaysTheCarryTablesGrabbedEnemyRecord)
{
    SetUpThrow();
    g_player.heldKind = 0;
    Instance* enemy = Other(0, -400);
    Sense(8, enemy);
    State_SwitchAll(&g_player.state, Player_StateGrab, 1);
    // The table lists the grabbed enemy at index 3, between kind 3 and kind 8.
    EXPECT_EQ(g_player.carryRecord, Player_CarryRecord(CARRY_GRABBED));
    EXPECT_EQ(Playing(0), 23);
    EXPECT_EQ(Playing(1), 23);
    EXPECT_EQ(g_player.mode, 0x20000000u);
    EXPECT_EQ(g_player.tickTimer, 2 << 12);
    // An enemy that refused (data 0) gets told, and the player plays the miss.
    Born();
    Sense(8, enemy = Other(0, -400));
    State_SwitchAll(&g_player.state, Player_StateGrab, 0);
    EXPECT_EQ(Playing(0), 71);
    EXPECT_EQ(MessagesTo(enemy, MSG_GRAB).size(), 1u);
}

// The grab's first tick takes hold of the enemy; the button's release plays the throw, whose tick
// throws the enemy the way the player faces at the grab record's launch speed (the held state's
// speed word). A grip that ends otherwise throws nothing.
TEST_F(PlayerThrowTest, TheGripsEndInTheThrowThrowsTheGrabbedEnemyTheWayThePlayerFaces)
{
    for (const bool throws : {true, false}) {
        SCOPED_TRACE(throws ? "thrown" : "the grab left");
        SetUpThrow();
        g_player.heldKind = 0;
        player->rotation.z = 700;
        Instance* enemy = Other(0, -400);
        Sense(8, enemy);
        State_SwitchAll(&g_player.state, Player_StateGrab, 1);
        Send(MSG_PLAYER_TICK, 0, {0});
        ASSERT_EQ(MessagesTo(enemy, MSG_GRAB).size(), 1u) << "held";
        EXPECT_TRUE(MessagesTo(enemy, MSG_THROWN).empty());
        if (throws) {
            Send(MSG_GRAB_UP, 0, {0});
            EXPECT_EQ(Playing(0), 43) << "the grab record's throw";
            EXPECT_TRUE(MessagesTo(enemy, MSG_THROWN).empty()) << "not before the grip ends";
            Send(MSG_PLAYER_TICK, 0, {0});
        } else {
            State_SwitchAll(&g_player.state, Player_StateStand, 0);
        }
        const auto thrown = MessagesTo(enemy, MSG_THROWN);
        ASSERT_EQ(thrown.size(), throws ? 1u : 0u);
        if (throws) {
            const auto* words = HostPointerOf<const int32_t>(thrown[0].data);
            ASSERT_NE(words, nullptr);
            EXPECT_EQ(words[0], int32_t(ConsoleAddressOf(player)));
            EXPECT_EQ(words[2], 700) << "the heading the held state reads";
            EXPECT_EQ(words[3], 303) << "the speed it reads: the grab record's";
        }
    }
}

TEST_F(PlayerCombatTest, CarryRecordsPastTheTableOrTheBlockAreNone)
{
    PlayerObjectOptions options;
    options.carryRecords.resize(4);
    Born(options);
    EXPECT_NE(Player_CarryRecord(3), nullptr);
    EXPECT_EQ(Player_CarryRecord(CARRY_ENTRIES), nullptr);
    EXPECT_EQ(Player_CarryRecord(-1), nullptr);
}

TEST_F(PlayerCombatTest, LockOnEndsWithoutItsTargetOrAtTheSixthFrameWithoutTheButton)
{
    struct Case {
        bool sensed;
        int32_t noActionFrames;
        bool stays;
    };
    for (const Case& c : {Case{true, 0, true}, Case{true, 5, true}, Case{true, 6, false}, Case{false, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.sensed << " " << c.noActionFrames);
        Born();
        if (c.sensed)
            Sense(6, Other(0, -600));
        g_player.noActionFrames = c.noActionFrames;
        State_SwitchAll(&g_player.state, Player_StateLockOn, 0);
        EXPECT_EQ(g_player.mode & 0x2000000, 0x2000000u);
        Send(MSG_ANIM_BLEND_DONE, 0, {0}); // a quiet run of section 0
        EXPECT_EQ(Handler(0), c.stays ? Player_StateLockOn : Player_StateStand);
    }
}

} // namespace
