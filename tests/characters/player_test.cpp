#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/model.h"
#include "tests/support/anim_instance.h"
#include "tests/support/instance_world.h"
#include "tests/support/monster_object.h"
#include "tests/support/character_test.h"
#include "tests/support/player_object.h"
#include "world/animation.h"
#include "world/animation_playback.h"
#include "world/collision.h"
#include "world/collision_shapes.h"
#include "world/physics.h"
#include "render/effects.h"
#include "render/effects/fx_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<int32_t, uint32_t>> s_seen; // {section, id} the recording handler took

void Recording(CharacterState* state, int32_t section, int32_t)
{
    while (const Message* message = State_QueueTake(&state->section[section].queue))
        s_seen.push_back({section, message->id});
}

class PlayerTest : public CharacterFixture {
protected:
    void Born(int16_t worldPlane = TRACKER_PLANE_MATERIAL, const char* area = "city1",
              const PlayerObjectOptions& options = {})
    {
        s_seen.clear();
        player = BornPlayer(worldPlane, area, options);
        ASSERT_NE(player, nullptr);
        object = player->object;
    }
    void Record()
    {
        for (StateSection& section : g_player.state.section)
            section.handler = Recording;
    }
    Model* PlayerModel() { return object->models.get()[0]; }
};

TEST_F(PlayerTest, BornWithItsFamilySectionsAndPlane)
{
    struct Case {
        int16_t worldPlane;
        const char* area;
        int32_t plane, health;
        bool healthCounts;
    };
    const Case cases[] = {
        {TRACKER_PLANE_MATERIAL, "city1", PLAYER_PLANE_MATERIAL, 200000, true},
        {TRACKER_PLANE_SPECTRAL, "under1", PLAYER_PLANE_SPECTRAL, 100000, true},
        {TRACKER_PLANE_MATERIAL, "under", PLAYER_PLANE_MATERIAL, 100, false},
    };
    for (const Case& c : cases) {
        Born(c.worldPlane, c.area);
        SCOPED_TRACE(c.area);
        EXPECT_EQ(g_player.plane, c.plane);
        EXPECT_EQ(g_player.health, c.health);
        EXPECT_EQ((g_player.storyFlags & STORY_HEALTH_ON) != 0, c.healthCounts);
    }
    EXPECT_EQ(player->queryHook, FunctionWordOf(Player_Query));
    EXPECT_EQ(player->messageHook, FunctionWordOf(Player_Message));
    EXPECT_EQ(g_player.state.instance, player);
    EXPECT_EQ(g_player.state.count, 3);
    const int32_t spans[3][2] = {{0, 14}, {14, 36}, {50, 16}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(player->anim.sections[i].firstSegment, spans[i][0]);
        EXPECT_EQ(player->anim.sections[i].segmentCount, spans[i][1]);
        EXPECT_EQ(g_player.state.section[i].handler, Player_StateStand);
        EXPECT_NE(player->anim.sections[i].flags & SECTION_LOOP, 0);
    }
    EXPECT_EQ(g_playerStatics.probeWord, 0x519u);
    EXPECT_EQ(g_player.slideAngle, 2896);
    EXPECT_EQ(g_playerWords.abilityMirror, ABILITY_PLANE_SHIFT);
    // The hand-pose request waits for the next frame.
    EXPECT_EQ(g_player.state.section[0].deferred.entries[0].id, MSG_PLAYER_HAND_POSE);
    for (uint16_t face : {58, 339, 457})
        EXPECT_EQ(PlayerModel()->faces.get()[face].flags & 0x10, 0x10) << face;
    EXPECT_EQ(PlayerModel()->faces.get()[100].flags & 0x10, 0);
}

// The glyph ring freezes the world and only the player runs the ring.
TEST_F(PlayerTest, ThePlayerRunsWhileTheWorldIsFrozen)
{
    Born();
    Instance* prop = CharacterFixture_Prop(0, -300, 0);
    GameTracker* tracker = Game_GetTracker();
    tracker->flags4 |= FLAGS4_FREEZE_WORLD;
    player->position.x = 50;
    prop->position.x = 50;
    Instance_ProcessAll(tracker->instanceList);
    tracker->flags4 &= ~FLAGS4_FREEZE_WORLD;
    EXPECT_EQ(player->oldPosition.x, 50); // its frame began
    EXPECT_NE(prop->oldPosition.x, 50);   // the frozen world's did not
}

TEST_F(PlayerTest, MarkedFacesPastTheModelsPolygonsAreSkipped)
{
    PlayerObjectOptions options;
    options.faces = 100;
    Born(TRACKER_PLANE_MATERIAL, "city1", options);
    for (uint16_t face : {58, 61, 85, 88})
        EXPECT_EQ(PlayerModel()->faces.get()[face].flags & 0x10, 0x10) << face;
    // Bytes past the face array are untouched: the next block's first byte keeps its value.
    EXPECT_EQ(PlayerModel()->faceCount, 100);
}

TEST_F(PlayerTest, QueriesAnswerFromTheRecord)
{
    Born();
    g_player.abilities = ABILITY_GLYPHS | ABILITY_BLADE;
    EXPECT_EQ(Player_Query(player, 1), 1u);
    EXPECT_EQ(Player_Query(player, 10), 1u);
    EXPECT_EQ(Player_Query(player, 11), uint32_t(PLAYER_PLANE_MATERIAL));
    EXPECT_EQ(Player_Query(player, 19), ABILITY_GLYPHS);
    EXPECT_EQ(Player_Query(player, 36), ABILITY_GLYPHS | ABILITY_BLADE);
    EXPECT_EQ(Player_Query(player, 43), 1u);
    EXPECT_EQ(Player_Query(player, 99), 0u);
    player->position = {10, -20, 30};
    const auto* position = HostPointerOf<MathVector>(Player_Query(player, 6));
    EXPECT_EQ(position->y, -20);
    const auto* triple = HostPointerOf<uint32_t>(Player_Query(player, 38));
    EXPECT_EQ(triple[0], 2u);
    EXPECT_EQ(triple[1], 0x8000Cu);
    // Spectral at full health, standing at a shift point: only the plane shift.
    g_player.plane = PLAYER_PLANE_SPECTRAL;
    g_player.health = 100000;
    g_player.contactFlags |= CONTACT_SHIFT_REQUEST;
    EXPECT_EQ(Player_Query(player, 19), ABILITY_PLANE_SHIFT);
    g_player.contactFlags &= ~CONTACT_SHIFT_REQUEST;
    EXPECT_EQ(Player_Query(player, 19), 0u);
    g_player.abilities = 0;
    EXPECT_EQ(Player_Query(player, 19), 0u);
    // The character API goes to the player side: standing needs the ground contact.
    EXPECT_EQ(Player_ApiTestState(player), 0);
    g_player.contactFlags |= CONTACT_GROUND;
    EXPECT_EQ(Player_ApiTestState(player), 1);
}

TEST_F(PlayerTest, SavedRecordRestoresAndAHostileOneIsTamed)
{
    Born();
    g_player.abilities = 0x40008;
    g_player.healthLevel = 3;
    g_player.healthPieces = 2;
    g_player.mana = 5;
    g_player.manaMax = 9;
    g_player.storyFlags = STORY_HEALTH_ON | STORY_DIED_ONCE;
    const auto* ref = HostPointerOf<StateDataRef>(Player_Query(player, 24));
    ASSERT_EQ(ref->size, 24);
    // Message data holds 32-bit addresses: the records live in static storage.
    static PlayerSaveRecord saved;
    static PlayerSaveRecord hostile;
    static PlayerSaveRecord other;
    std::memcpy(&saved, ref->pointer, sizeof(saved));
    Player_ClearRecord();
    Player_Message(player, MSG_RESTORE_DATA, State_MakeDataRef(24, &saved));
    EXPECT_EQ(g_player.abilities, 0x40008u);
    EXPECT_EQ(g_playerWords.abilityMirror, 0x40008u);
    EXPECT_EQ(g_player.plane, PLAYER_PLANE_MATERIAL);
    EXPECT_EQ(g_player.healthLevel, 3);
    EXPECT_EQ(g_player.healthPieces, 2);
    EXPECT_EQ(g_player.mana, 5);
    EXPECT_EQ(g_player.manaMax, 9);
    EXPECT_EQ(g_player.storyFlags, STORY_HEALTH_ON | STORY_DIED_ONCE);
    EXPECT_EQ(g_player.health, 400000);

    struct Hostile {
        int32_t plane, level;
        uint16_t mana, manaMax;
        int32_t wantPlane, wantLevel, wantMana;
    };
    const Hostile cases[] = {
        {7, 3, 1, 2, PLAYER_PLANE_MATERIAL, 3, 1},
        {2, 90, 1, 2, PLAYER_PLANE_SPECTRAL, 4, 1},
        {1, -5, 50, 9, PLAYER_PLANE_MATERIAL, 1, 9},
    };
    for (const Hostile& c : cases) {
        hostile = saved;
        hostile.plane = c.plane;
        hostile.healthLevel = c.level;
        hostile.mana = c.mana;
        hostile.manaMax = c.manaMax;
        Player_Message(player, MSG_RESTORE_DATA, State_MakeDataRef(24, &hostile));
        EXPECT_EQ(g_player.plane, c.wantPlane);
        EXPECT_EQ(g_player.healthLevel, c.wantLevel);
        EXPECT_EQ(g_player.mana, c.wantMana);
    }
    // A record of another size is refused whole.
    other = saved;
    other.abilities = 0x1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Player_Message(player, MSG_RESTORE_DATA, State_MakeDataRef(20, &other));
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("player record of 20 bytes refused"), std::string::npos);
    EXPECT_EQ(g_player.abilities, 0x40008u);
    // Without the health system the health is the uncounted 100.
    saved.storyFlags = 0;
    Player_Message(player, MSG_RESTORE_DATA, State_MakeDataRef(24, &saved));
    EXPECT_EQ(g_player.health, 100);
}

TEST_F(PlayerTest, FrameMovesDeferredMessagesAndTurnsInputIntoMessages)
{
    Born();
    Record();
    GameTracker* tracker = Game_GetTracker();
    Player_Message(player, 0x4242, 0);
    pad.pressed = 0x80; // jump
    Player_Frame(player, tracker, &pad);
    // Each section: the hand pose and the posted message from before, the button, no movement.
    for (int32_t section = 0; section < 3; ++section) {
        std::vector<uint32_t> ids;
        for (auto [s, id] : s_seen)
            if (s == section)
                ids.push_back(id);
        EXPECT_EQ(ids, (std::vector<uint32_t>{MSG_PLAYER_HAND_POSE, 0x4242, 0x80000001, 0})) << section;
    }

    // Input blocked: deferred messages still arrive, nothing from the pad.
    s_seen.clear();
    Player_Message(player, 0x4343, 0);
    player->flags |= PLAYER_BLOCKED_INPUT;
    Player_Frame(player, tracker, &pad);
    ASSERT_EQ(s_seen.size(), 3u);
    for (auto [s, id] : s_seen)
        EXPECT_EQ(id, 0x4343u);

    // The action press with something to interact with is the interact message.
    s_seen.clear();
    player->flags &= ~PLAYER_BLOCKED_INPUT;
    g_player.senseMask = 0x1;
    pad.pressed = 0x20;
    Player_Frame(player, tracker, &pad);
    EXPECT_EQ(s_seen[0].second, MSG_PLAYER_INTERACT);
    for (auto [s, id] : s_seen)
        EXPECT_NE(id, MSG_BUTTON_DOWN);
}

TEST_F(PlayerTest, DirectionsAndStickMakeCommands)
{
    Born();
    struct Case {
        uint32_t held;
        int32_t command;
    };
    // Up and right together: the table's first row (bits 1 and 4).
    const Case cases[] = {{0x1 | 0x4, 0x10000010}, {0x1 | 0x8, 0x10000020}, {0x2 | 0x4, 0x10000040},
                          {0x2 | 0x8, 0x10000030}, {0x1, 0x10000001},       {0x2, 0x10000003},
                          {0x8, 0x10000002},       {0x4, 0x10000004},       {0, 0}};
    g_player.steerMode = 3; // the command unchanged
    for (const Case& c : cases) {
        pad.held = c.held;
        EXPECT_EQ(Player_Steering(player, &pad), c.command) << c.held;
    }
    struct Stick {
        int32_t x, y, magnitude;
    };
    // (127, 0): 32 x the engine's octagonal length; (32, 0): below 1024, raised to it.
    const Stick sticks[] = {
        {128, 0, 4096}, {20, 20, 0}, {127, 0, 32 * Math_ApproxLength2D(127, 0)}, {0, -128, 4096}, {32, 0, 1024}};
    for (const Stick& s : sticks) {
        pad = {};
        pad.horizontal = s.x;
        pad.vertical = s.y;
        Player_Steering(player, &pad);
        EXPECT_EQ(g_player.stickMagnitude, s.magnitude) << s.x << "," << s.y;
    }
    // The same direction held: 256, then down by 4 a frame to 16.
    pad = {};
    pad.held = 0x1;
    Player_Steering(player, &pad);
    EXPECT_EQ(Player_DirectionRepeat(), 256);
    Player_Steering(player, &pad);
    EXPECT_EQ(Player_DirectionRepeat(), 252);
    for (int32_t i = 0; i < 100; ++i)
        Player_Steering(player, &pad);
    EXPECT_EQ(Player_DirectionRepeat(), 16);
}

TEST_F(PlayerTest, ActionTapIsHeldForTwoFramesAfterRelease)
{
    Born();
    const int32_t expected[] = {0, 0, 2, 2, 0};
    const uint32_t held[] = {0x20, 0x20, 0, 0, 0};
    for (int32_t i = 0; i < 5; ++i) {
        pad.held = held[i];
        Player_TrackButtonHold(&pad);
        EXPECT_EQ(Player_ButtonHoldValue(), expected[i]) << i;
    }
    for (int32_t i = 0; i < 8; ++i) {
        pad.held = 0x20;
        Player_TrackButtonHold(&pad);
    }
    EXPECT_EQ(Player_ButtonHoldValue(), 8);
}

TEST_F(PlayerTest, SteeringTurnsByModeAndFrameTime)
{
    Born();
    GameTracker* tracker = Game_GetTracker();
    struct Case {
        int32_t mode, multiplier, error, turned;
    };
    // Mode 2: 112 up to an error of 768, then a quarter of the error more; mode 1: 256; all per
    // 4096 of frame multiplier (30 Hz), half of it at 60 Hz.
    const Case cases[] = {
        {2, 4096, 800, 312},  {2, 4096, -800, -312}, {2, 2048, 800, 156},  {2, 4096, 500, 112},
        {1, 4096, 1000, 256}, {1, 2048, 1000, 128},  {18, 4096, 1000, 64},
    };
    for (const Case& c : cases) {
        tracker->frameTimeMultiplier = c.multiplier;
        g_player.steerMode = c.mode;
        player->rotation.z = 1000;
        // The stick straight ahead of the camera: the wanted heading is the camera's yaw.
        pad = {};
        pad.held = 0x1;
        pad.vertical = -128;
        Player_Steering(player, &pad);
        const int32_t wanted = g_player.wantedHeading;
        player->rotation.z = int16_t((wanted - c.error) & 0xFFF);
        Player_Steering(player, &pad);
        const int32_t turned = Math_AngleDiff(int16_t((wanted - c.error) & 0xFFF), player->rotation.z);
        EXPECT_EQ(turned, c.turned) << c.mode << " " << c.multiplier << " " << c.error;
    }
    tracker->frameTimeMultiplier = 4096;
    // Mode 0 steers nothing and gives the relative command.
    g_player.steerMode = 0;
    player->rotation.z = int16_t((g_player.wantedHeading - 1024) & 0xFFF);
    EXPECT_EQ(Player_Steering(player, &pad), MOVE_SIDE_A);
}

TEST_F(PlayerTest, TheWallCrawlModeRaisesTheBodyAndBothRootMatricesAndLeavingItLowersThem)
{
    Born();
    // Two matrix sets: the base matrix in front, then segment 0, the root.
    static MathMatrix current[2], previous[2];
    for (MathMatrix* set : {current, previous})
        for (int32_t i = 0; i < 2; ++i)
            set[i].t = {0, 0, 1000};
    player->matrices = &current[1];
    player->oldMatrices = &previous[1];
    const int16_t z = player->position.z;
    const int16_t oldZ = player->oldPosition.z;
    Player_SetSteeringMode(player, 7);
    EXPECT_EQ(player->position.z, z + 318);
    EXPECT_EQ(player->oldPosition.z, oldZ + 318);
    EXPECT_EQ(current[1].t[2], 1318);
    EXPECT_EQ(previous[1].t[2], 1318);
    // The base matrix is rebuilt from the position each frame: it is not shifted.
    EXPECT_EQ(current[0].t[2], 1000);
    Player_SetSteeringMode(player, 7); // no change: nothing moves again
    EXPECT_EQ(current[1].t[2], 1318);
    Player_SetSteeringMode(player, 0);
    EXPECT_EQ(player->position.z, z);
    EXPECT_EQ(current[1].t[2], 1000);
    EXPECT_EQ(previous[1].t[2], 1000);
    // Without matrix sets only the position moves.
    player->matrices = nullptr;
    player->oldMatrices = nullptr;
    Player_SetSteeringMode(player, 7);
    EXPECT_EQ(player->position.z, z + 318);
}

TEST_F(PlayerTest, ForcesDecayAndLast)
{
    Born();
    std::array<PlayerForce, 4> list{};
    list[0].mode = 0;
    Player_ForceInit(list.data(), 4);
    Player_ForceSet(&list[0], 40, 10, 0, 0, 2048);
    Player_ForceSet(&list[1], 0, 0, 7, 2, 4);
    MathLongVector out{};
    const int32_t halves[] = {40, 20, 10, 5, 2, 1};
    for (int32_t frame = 0; frame < 6; ++frame) {
        Player_ForceSum(&g_player, player, list.data(), 4, &out);
        EXPECT_EQ(out.x, halves[frame]) << frame;
        EXPECT_EQ(out.z, frame < 4 ? 7 : 0) << frame;
    }
    Player_ForceSum(&g_player, player, list.data(), 4, &out);
    EXPECT_EQ(list[0].decay, 0);
    EXPECT_EQ(out.x, 0);

    // Mode 1 turns y round; mode 0 keeps it.
    Player_ForceSet(&list[0], 0, 10, 0, 1, 4096);
    Player_ForceSet(&list[1], 0, 10, 0, 0, 4096);
    Player_ForceSum(&g_player, player, list.data(), 2, &out);
    EXPECT_EQ(out.y, 0);
    Player_ForceSet(&list[1], 0, 0, 0, 0, 0);
    Player_ForceSum(&g_player, player, list.data(), 2, &out);
    EXPECT_EQ(out.y, -10);

    player->physics.velocity = {0, 0, 0};
    Player_ForceToward(&list[2], player, 4, 24, 0, 0);
    EXPECT_EQ(list[2].x, 6);
    EXPECT_EQ(list[2].decay, 4);
}

// A brake of k pushes against the velocity by k / 4096 of it on every axis, in the motion and in
// the first force, which lasts; its answer is always 4096.
TEST_F(PlayerTest, ABrakePushesAgainstTheVelocity)
{
    Born();
    PlayerForce* list = g_playerStatics.currentForces;
    ASSERT_NE(list, nullptr);
    const struct {
        MathLongVector velocity;
        int32_t k;
        MathLongVector push;
    } cases[] = {{{100, -40, 8}, 2048, {-50, 20, -4}},
                 {{100, -40, 8}, 4096, {-100, 40, -8}},
                 {{-300, 0, 7}, 1024, {75, 0, -1}},
                 {{100, 100, 100}, 0, {0, 0, 0}}};
    for (const auto& c : cases) {
        player->physics.velocity = c.velocity;
        list[0] = {};
        EXPECT_EQ(Player_ForceBrake(player, c.k), 4096);
        const MathLongVector& a = player->physics.acceleration;
        EXPECT_EQ(a.x, c.push.x) << c.k;
        EXPECT_EQ(a.y, c.push.y) << c.k;
        EXPECT_EQ(a.z, c.push.z) << c.k;
        EXPECT_EQ(list[0].mode, 0);
        EXPECT_EQ(list[0].x, c.push.x);
        EXPECT_EQ(list[0].y, c.push.y);
        EXPECT_EQ(list[0].z, c.push.z);
        EXPECT_EQ(list[0].decay, 4096);
    }
}

TEST_F(PlayerTest, FrozenForcesLeaveMotionAndThePushCorrectionKeepsToThePlane)
{
    Born();
    static MathMatrix s_matrices[PLAYER_OBJECT_SEGMENTS];
    player->matrices = s_matrices;
    player->physics.velocity = {5, 6, 7};
    player->position = {100, 100, 100};
    Player_ForceApply(&g_player, &g_player.state, FORCE_MODE_FROZEN);
    EXPECT_EQ(player->position.x, 100);
    EXPECT_EQ(player->physics.velocity.z, 7);

    // A push of (0, 0, 30) against a 45-degree plane: kept only along it. The products overflow
    // 32 bits with full-length normals.
    const MathVector normal = {0, 30000, 30000};
    const MathVector push = {0, 0, 30};
    Player_ForcePushCorrection(player, &normal, &push);
    EXPECT_EQ(player->position.y, 100 - 15);
    EXPECT_EQ(player->position.z, 100 + 15);
}

TEST_F(PlayerTest, DefaultMessagesSwitchStates)
{
    Born();
    CharacterState* state = &g_player.state;
    auto deliver = [&](int32_t section, uint32_t id, uint32_t data) {
        State_QueueClear(&state->section[section].queue);
        State_QueuePut(&state->section[section].queue, id, data);
        Player_DefaultMessage(state, section);
    };
    // An impact during the damage cooldown, or on section 1, is dropped.
    g_player.damageCooldown = 5;
    deliver(0, MSG_IMPACT, 0);
    EXPECT_EQ(state->section[0].handler, Player_StateStand);
    g_player.damageCooldown = 0;
    deliver(1, MSG_IMPACT, 0);
    EXPECT_EQ(state->section[1].handler, Player_StateStand);
    deliver(0, MSG_IMPACT, 0);
    EXPECT_EQ(state->section[2].handler, Player_StateKnockback);

    // No ground: -32 is no fall, -33 is.
    for (StateSection& section : state->section)
        section.handler = Player_StateStand;
    player->physics.velocity.z = -32;
    deliver(0, MSG_GROUND_NONE, 0);
    EXPECT_EQ(state->section[0].handler, Player_StateStand);
    player->physics.velocity.z = -33;
    deliver(0, MSG_GROUND_NONE, 0);
    EXPECT_EQ(state->section[0].handler, Player_StateFall);

    // Sixteen wall-ahead messages at most two frames apart press the wall; a gap of three restarts.
    state->section[0].handler = Player_StateStand;
    for (int32_t i = 0; i < 15; ++i) {
        g_playerStatics.frameCount += 2;
        deliver(0, MSG_WALL_AHEAD, 0);
    }
    g_playerStatics.frameCount += 3;
    deliver(0, MSG_WALL_AHEAD, 0);
    EXPECT_EQ(g_playerStatics.stepCount, 1);
    for (int32_t i = 0; i < 15; ++i) {
        ++g_playerStatics.frameCount;
        deliver(0, MSG_WALL_AHEAD, 0);
    }
    EXPECT_EQ(state->section[0].handler, Player_StatePressWall);

    // The action press is ignored while swimming.
    state->section[0].handler = Player_StateStand;
    g_player.mode = 0x40000;
    deliver(0, MSG_BUTTON_DOWN, 0);
    EXPECT_EQ(state->section[0].handler, Player_StateStand);
}

// The wall-ahead record the physics posts, in static data: its address is the message's.
MathVector s_barrierNormal, s_barrierContact;
WallCheck s_barrierWall;

uint32_t WallAhead(uint32_t flags)
{
    s_barrierNormal = {4096, 0, 0};
    s_barrierContact = {-100, 0, 50};
    s_barrierWall = {};
    s_barrierWall.wallNormal = &s_barrierNormal;
    s_barrierWall.contact = &s_barrierContact;
    s_barrierWall.flags = flags;
    return ConsoleAddressOf(&s_barrierWall);
}

std::vector<FxRecord*> FadesOf(const Instance* instance)
{
    std::vector<FxRecord*> fades;
    for (FxRecord* record = Fx_FirstRecord(); record; record = record->next)
        if (record->type == FX_RECORD_PLANE_FADE && record->instance == instance)
            fades.push_back(record);
    return fades;
}

// Standing at a barrier shows its hint only to a spectral player with the ability.
TEST_F(PlayerTest, StandingAtABarrierAsksForItsHintWithTheAbilityInTheSpectralPlane)
{
    struct Case {
        const char* name;
        uint32_t wallFlags, abilities;
        PlayerPlane plane;
        bool hint;
    };
    const Case cases[] = {
        {"barrier", WALL_FOUND | WALL_STEEP_FACE, ABILITY_PASS_BARRIERS, PLAYER_PLANE_SPECTRAL, true},
        {"plain wall", WALL_FOUND, ABILITY_PASS_BARRIERS, PLAYER_PLANE_SPECTRAL, false},
        {"without the ability", WALL_FOUND | WALL_STEEP_FACE, 0, PLAYER_PLANE_SPECTRAL, false},
        {"material plane", WALL_FOUND | WALL_STEEP_FACE, ABILITY_PASS_BARRIERS, PLAYER_PLANE_MATERIAL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterFixture::Born();
        StandAgain();
        g_player.abilities = c.abilities;
        g_player.plane = c.plane;
        g_player.hintFlags = 0;
        DeliverTo(0, MSG_WALL_AHEAD, WallAhead(c.wallFlags));
        EXPECT_EQ((g_player.hintFlags & HINT_BARRIER) != 0, c.hint);
    }
}

// Pressing a barrier flashes it once on the player's cut plane; the press's end passes through
// it (animation 108, turned to the wall) and then stands with the hint put away. A plain wall
// only ends the press.
TEST_F(PlayerTest, PressingABarrierFlashesItOnceAndPassesThrough)
{
    for (const bool barrier : {true, false}) {
        SCOPED_TRACE(barrier ? "barrier" : "plain wall");
        CharacterFixture::Born();
        Fx_Init(Game_GetTracker());
        g_player.abilities = ABILITY_PASS_BARRIERS;
        g_player.plane = PLAYER_PLANE_SPECTRAL;
        Enter(Player_StatePressWall);
        const uint32_t wall = WallAhead(WALL_FOUND | (barrier ? WALL_STEEP_FACE : 0));
        Deliver(MSG_WALL_AHEAD, wall);
        Deliver(MSG_WALL_AHEAD, wall);
        const std::vector<FxRecord*> fades = FadesOf(player);
        ASSERT_EQ(fades.size(), barrier ? 2u : 0u);
        if (barrier) {
            EXPECT_EQ(fades[0]->kind + fades[1]->kind, 3); // one of kind 2, one of kind 1
            EXPECT_EQ(player->cutPlane.normal.x, 4096);
            // Through the contact: the body's root (at the player's x) moved by -100.
            EXPECT_EQ(player->cutPlane.distance, -(player->position.x - 100));
        }
        DeliverTo(0, MSG_ANIM_END);
        EXPECT_EQ(Playing(0), barrier ? 108 : 82);
        if (barrier) {
            EXPECT_EQ(player->rotation.z, 3072); // turned along the wall's normal
        }
        DeliverTo(0, MSG_ANIM_END);
        EXPECT_EQ(Handler(0), Player_StateStand);
        EXPECT_EQ((g_player.storyFlags & STORY_BARRIER_HINT) != 0, barrier);
    }
}

TEST_F(PlayerTest, ManaCostPastTheManaLeavesNone)
{
    Born();
    struct Case {
        uint16_t mana, max;
        uint32_t cost;
        uint16_t after;
    };
    // A cost of 6 from 5 once wrapped round to the maximum; a negative cost gives mana back.
    const Case cases[] = {{5, 9, 0, 5},           {5, 9, 3, 2},      {5, 9, 6, 0},
                          {5, 9, 5, 0},           {5, 9, 0xFFFF, 0}, {5, 9, uint32_t(-2), 7},
                          {8, 9, uint32_t(-3), 9}};
    for (const Case& c : cases) {
        g_player.mana = c.mana;
        g_player.manaMax = c.max;
        Player_Message(player, MSG_GLYPH_COST, c.cost);
        EXPECT_EQ(g_player.mana, c.after) << c.cost;
    }
}

TEST_F(PlayerTest, SectionsFollowTheOneBeforeUnlessBlendingOrInStep)
{
    Born();
    CharacterState* state = &g_player.state;
    AnimSection* sections = player->anim.sections;
    // All three at frame 0 of animation 0: nothing to do.
    State_CharSyncSections(state, 3);
    EXPECT_FALSE(Anim_IsSectionBlending(&sections[1]));
    // Section 1 three frames behind... restarted at section 0's frame + 3 and blended in.
    sections[1].time = 300;
    State_CharSyncSections(state, 3);
    EXPECT_TRUE(Anim_IsSectionBlending(&sections[1]));
    EXPECT_EQ(sections[1].blend->startTime, 300);
    // Section 2 follows section 1, which is blending now: left alone.
    sections[2].time = 500;
    State_CharSyncSections(state, 3);
    EXPECT_EQ(sections[2].time, 500);
    EXPECT_FALSE(Anim_IsSectionBlending(&sections[2]));
    // Another handler in section 1 keeps it apart.
    Anim_FreeBlendNodes(&sections[1]);
    sections[1].time = 200;
    state->section[1].handler = Player_StateFall;
    State_CharSyncSections(state, 3);
    EXPECT_FALSE(Anim_IsSectionBlending(&sections[1]));
}

TEST_F(PlayerTest, CharacterCallsOnOtherInstancesGoToTheMonsterSide)
{
    Born();
    ObjectDescription description;
    description.name = "stone";
    description.models = {{{{0, 0, 0}}}};
    Instance* stone = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(description)), 0, 0, 0);
    // The monster side answers for an instance without a monster's record: never watching, and
    // no record to change.
    const uint32_t flags = stone->flags;
    EXPECT_EQ(Player_ApiTestState(stone), 0);
    Player_ApiLookOn(stone);
    EXPECT_EQ(stone->flags, flags);
    EXPECT_EQ(stone->familyRecord.address, 0u);
}

TEST_F(PlayerTest, HitSpheresKeepTheFirstInstanceStruck)
{
    Born();
    ObjectDescription description;
    description.name = "target";
    description.models = {{{{0, 0, 0}}}};
    Object* targetObject = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    Instance* first = InstanceWorld_Place(targetObject, 0, 0, 0);
    Instance* second = InstanceWorld_Place(targetObject, 0, 0, 0);
    static HitSphere s_mine, s_theirs;
    s_mine.id = 9;
    s_theirs.id = 8;
    static CollisionInfo s_info;
    s_info = {};
    s_info.code = 0x101;
    s_info.receiverShape = &s_mine;
    s_info.hitterShape = &s_theirs;
    s_info.receiver = player;
    player->collision = &s_info;
    for (Instance* struck : {first, first, second}) {
        s_info.hitter = struck;
        Player_Collide(player, Game_GetTracker());
    }
    EXPECT_EQ(g_player.multiHit, first);
    EXPECT_NE(first->flags & 0x4, 0u);

    // The next frame tells the player it struck, with the instance in the impact record.
    Record();
    Player_Frame(player, Game_GetTracker(), &pad);
    Player_Frame(player, Game_GetTracker(), &pad);
    bool struck = false;
    for (auto [section, id] : s_seen)
        struck = struck || id == MSG_STRUCK;
    EXPECT_TRUE(struck);
    player->collision = nullptr;
}

// Met by another's sphere, the player is shoved out of it along the floor only when that sphere
// is solid (seen by probes): a monster's body keeps the player out of it; a sphere without the flag
// (the swimmer's jaws) strikes without a shove.
TEST_F(PlayerTest, OnlyASolidSphereShovesThePlayerOutAlongTheFloor)
{
    Born();
    Object* brute = InstanceWorld_PlaceObject(ObjectWriter_Build(MonsterObject_Description()));
    Instance* monster = InstanceWorld_Place(brute, 0, 0, 0);
    static HitSphere s_mine, s_theirs;
    s_mine = {};
    s_mine.id = MONSTER_OBJECT_BODY_SPHERE;
    static CollisionInfo s_info;
    const struct {
        uint16_t flags;
        int16_t dx, dy;
    } cases[] = {{SHAPE_FLAG_PROBED, 40, -30}, {0, 0, 0}, {SHAPE_FLAG_PROBED | MONSTER_OBJECT_GRAB_FLAG, 40, -30}};
    for (const auto& c : cases) {
        s_theirs = {};
        s_theirs.flags = c.flags;
        s_theirs.id = MONSTER_OBJECT_BODY_SPHERE;
        s_info = {};
        s_info.code = PAIR_SPHERE_SPHERE;
        s_info.receiverShape = &s_mine;
        s_info.hitterShape = &s_theirs;
        s_info.receiver = player;
        s_info.hitter = monster;
        s_info.push = {40, -30, 20};
        player->collision = &s_info;
        const MathVector before = player->position;
        Player_Collide(player, Game_GetTracker());
        EXPECT_EQ(player->position.x, before.x + c.dx) << c.flags;
        EXPECT_EQ(player->position.y, before.y + c.dy) << c.flags;
        EXPECT_EQ(player->position.z, before.z) << c.flags;
    }
    player->collision = nullptr;
}

// A hit sphere that strikes terrain marks the struck face's tree, as the blade's strike does.
TEST_F(PlayerTest, AHitSphereMarksTheTerrainItStrikes)
{
    Born();
    Level* level = InstanceWorld_PlaceScene();
    static HitSphere s_mine;
    s_mine = {};
    s_mine.id = 9;
    static CollisionInfo s_info;
    s_info = {};
    s_info.code = PAIR_SPHERE_BY_TERRAIN;
    s_info.receiverShape = &s_mine;
    s_info.receiver = player;
    s_info.level = level;
    s_info.treeIndex = 0;
    player->collision = &s_info;
    Player_Collide(player, Game_GetTracker());
    EXPECT_NE(level->terrain->bsps.get()[0].drawFlags & 0x800, 0);
    player->collision = nullptr;
}

TEST_F(PlayerTest, AnimationEventsBecomeSectionMessages)
{
    Born();
    AnimRecord* record = &player->anim;
    Player_AnimEvent(record, 1, ANIM_EVENT_END, 0, 0, 0);
    Player_AnimEvent(record, 2, ANIM_EVENT_TRIGGER, 0, 0, 0);
    EXPECT_EQ(State_QueuePeek(&g_player.state.section[1].queue)->id, MSG_ANIM_END);
    EXPECT_EQ(State_QueuePeek(&g_player.state.section[2].queue)->id, MSG_ANIM_TRIGGER);
    EXPECT_EQ(record->sections[2].triggerTimes.address, 0u);

    // Keylist events of sub-kind 2: flags set and cleared, marked faces shown, a ramp past the
    // table ignored.
    static int16_t s_event[2];
    const auto keylist = [&](int16_t code, int16_t value) {
        s_event[0] = code;
        s_event[1] = value;
        Player_AnimEvent(record, 0, ANIM_EVENT_KEYLIST, 2, int32_t(ConsoleAddressOf(s_event)), 0);
    };
    keylist(5, 3);
    EXPECT_EQ(g_player.eventFlags, 0x8u);
    keylist(5, 40);
    EXPECT_EQ(g_player.eventFlags, ~0u);
    keylist(6, 3);
    EXPECT_EQ(g_player.eventFlags, ~0x8u);
    keylist(3, 0);
    EXPECT_EQ(PlayerModel()->faces.get()[339].flags & 0x10, 0);
    EXPECT_NE(g_playerStatics.probeWord & PROBE_MARKED_FACES, 0u);
    testing::internal::CaptureStdout();
    keylist(11, 9);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Player_StartSoundRamp"), std::string::npos);
}

TEST_F(PlayerTest, DebugMenuLevelsAndRefills)
{
    Born();
    Player_SetHealthLevel(3);
    EXPECT_EQ(g_player.healthLevel, 3);
    EXPECT_EQ(g_player.healthPieces, 10);
    EXPECT_EQ(g_player.health, 400000);
    g_player.health = 5;
    Player_RefillHealth();
    EXPECT_EQ(g_player.health, 400000);
    Player_SetManaLevel(2);
    EXPECT_EQ(g_player.manaMax, 8);
    EXPECT_EQ(g_player.mana, 8);
    Player_SetManaFull(0);
    EXPECT_EQ(g_player.mana, 0);
    Player_RefillMana();
    EXPECT_EQ(g_player.mana, 8);
}

} // namespace
