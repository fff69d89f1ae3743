#include "characters/player/player_input.h"
#include "characters/player/player_words.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "tests/support/character_test.h"
#include "tests/support/instance_world.h"
#include "world/animation_controllers.h"
#include "world/physical_objects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using PlayerStates = CharacterFixture;

constexpr uint32_t PAD_CROUCH = 0x100; // action 6
constexpr int16_t FACING_UP = 2048;    // the heading the stick's up asks for

MathVector RootMove(Instance* player)
{
    MathVector move{};
    Anim_GetControllerVector(&player->anim, 0, CONTROLLER_TRANSLATION_SET, &move);
    return move;
}

std::string Handlers(const std::vector<PlayerSample>& trace, size_t first, size_t count)
{
    std::string text;
    for (size_t i = first; i < first + count && i < trace.size(); ++i)
        text += std::string(trace[i].handler[0]) + " ";
    return text;
}

TEST_F(PlayerStates, TheStickPicksWalkTrotOrRunAndTheRootSpeed)
{
    StartScene();
    struct Case {
        int32_t stick;
        int32_t gait, animation;
        int16_t move30, move60; // the root controller's y a frame
        bool dropProbe;
    };
    // walk -16 x 4096..7168 over 2300..2783, trot -35 x 3276..6144 over 2783..3768, run -60 x
    // 3547..4096 over 3768..4096, each x the time step / 100 (100 at 30 Hz, 50 at 60 Hz).
    const Case cases[] = {
        {2300, 60, 123, -16, -8, true},   {2783, 60, 123, -28, -14, true}, {2784, 64, 124, -28, -14, false},
        {3768, 64, 124, -52, -26, false}, {3769, 68, 2, -51, -25, false},  {4096, 68, 2, -60, -30, false},
    };
    for (const Case& c : cases) {
        for (int32_t multiplier : {4096, 2048}) {
            Game_GetTracker()->frameTimeMultiplier = multiplier;
            StandAgain();
            g_player.stickMagnitude = c.stick;
            Enter(Player_StateLocomotion, 0);
            SCOPED_TRACE(std::to_string(c.stick) + " at " + std::to_string(multiplier));
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i) {
                EXPECT_EQ(state->section[size_t(i)].stateValue1, c.gait);
                EXPECT_EQ(Playing(i), c.animation);
            }
            EXPECT_EQ(RootMove(player).y, multiplier == 4096 ? c.move30 : c.move60);
            EXPECT_EQ((g_playerStatics.probeWord & PROBE_DROP_AHEAD) != 0, c.dropProbe);
            EXPECT_EQ(g_player.mode, 0x4u);
        }
    }
}

TEST_F(PlayerStates, AGaitChangeWaitsForAFootOfTheOldGait)
{
    StartScene();
    struct Case {
        int32_t from, to;
        uint32_t feet;
        int32_t gait, frame;
    };
    const Case cases[] = {
        {2000, 4096, 0, 60, -1},     // no foot yet: the walk goes on
        {2000, 4096, 0x2, 68, 17},   //
        {2000, 4096, 0x6, 68, 11},   // the first bit of the row's order wins
        {3000, 2000, 0x80, 60, 12},  //
        {4096, 3000, 0x400, 64, 25}, //
        {4096, 3000, 0x4, 68, -1},   // a walk's foot does not change a run
    };
    for (const Case& c : cases) {
        StandAgain();
        g_player.stickMagnitude = c.from;
        Enter(Player_StateLocomotion, 0);
        const int32_t before = Playing(0);
        g_player.eventFlags = c.feet;
        g_player.stickMagnitude = c.to;
        DeliverTo(0, MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " feet " + std::to_string(c.feet));
        EXPECT_EQ(state->section[0].stateValue1, c.gait);
        if (c.frame < 0) {
            EXPECT_EQ(Playing(0), before);
            continue;
        }
        EXPECT_EQ(State_AnimCurrentFrame(player, 0), c.frame);
    }
}

// The scenarios start facing the stick's up, so that no turn comes first.
PlayerSceneOptions FacingUp()
{
    PlayerSceneOptions options;
    options.heading = FACING_UP;
    return options;
}

TEST_F(PlayerStates, WalkTrotAndRunMoveAtTheirSpeedsAtBothRates)
{
    struct Case {
        int32_t stickY;
        int32_t speed30, speed60;
    };
    // Sticks of 62, 97 and 128 by the engine's octagonal length: magnitudes 1984 (walk at the
    // low bound), 3104 (trot, factor 4210) and 4096 (run).
    const Case cases[] = {{-64, 16, 8}, {-100, 35, 17}, {-128, 60, 30}};
    for (const Case& c : cases) {
        for (int32_t hz : {30, 60}) {
            StartScene(FacingUp());
            const auto trace = RunPads({{40, PAD_UP, 0, c.stickY}}, hz);
            SCOPED_TRACE(std::to_string(c.stickY) + " at " + std::to_string(hz));
            const PlayerSample& last = trace.back();
            EXPECT_STREQ(last.handler[0], "Player_StateLocomotion");
            EXPECT_EQ(last.mode, 0x4u);
            EXPECT_EQ(last.speed, hz == 30 ? c.speed30 : c.speed60);
            EXPECT_EQ(last.x, 0);
            EXPECT_GT(last.y, trace.front().y);
            EndScene();
        }
    }
}

// Each still frame passes the count on to the next with one more: the fifth frame finds four.
TEST_F(PlayerStates, TheRunStopsAfterFourStillFramesAtBothRates)
{
    for (int32_t hz : {30, 60}) {
        StartScene(FacingUp());
        SCOPED_TRACE(hz);
        RunPads({{30, PAD_UP, 0, -128}}, hz);
        ASSERT_EQ(Playing(0), 2);
        const auto still = RunPads({{5, 0}}, hz);
        EXPECT_EQ(Handlers(still, 0, 5), "Player_StateLocomotion Player_StateLocomotion Player_StateLocomotion "
                                         "Player_StateLocomotion Player_StateStop ");
        // The long stop of empty hands (row 2 of the empty-hands table), then standing.
        EXPECT_EQ(still[4].mode, 0x4u);
        EXPECT_EQ(still[4].speed, 0);
        EXPECT_EQ(Playing(0), 216 + 2);
        const auto after = RunPads({{35, 0}}, hz);
        EXPECT_STREQ(after.back().handler[0], "Player_StateStand");
        EXPECT_EQ(after.back().mode, 0x1u);
        EndScene();
    }
    // A walk stands at once.
    StartScene(FacingUp());
    RunPads({{20, PAD_UP, 0, -64}}, 30);
    const auto still = RunPads({{1, 0}}, 30);
    EXPECT_STREQ(still[0].handler[0], "Player_StateStand");
}

TEST_F(PlayerStates, ATurnOnTheSpotTurnsByItsRateThenStartsTheMove)
{
    for (int32_t hz : {30, 60}) {
        StartScene();
        SCOPED_TRACE(hz);
        const auto trace = RunPads({{40, PAD_UP, 0, -128}}, hz);
        const int32_t rate = hz == 30 ? 256 : 128;
        ASSERT_STREQ(trace[0].handler[0], "Player_StateTurn");
        EXPECT_EQ(trace[0].mode, 0x4000u);
        size_t turning = 0;
        while (turning < trace.size() && std::strcmp(trace[turning].handler[0], "Player_StateTurn") == 0)
            ++turning;
        // The frame that starts the turn steered before it; half a turn at the rate a frame; the
        // frame that finds no error left starts the move at the next.
        EXPECT_EQ(turning, size_t(2048 / rate + 2));
        EXPECT_EQ(trace[0].heading, 0);
        EXPECT_EQ(trace[1].heading, 4096 - rate);
        EXPECT_STREQ(trace[turning].handler[0], "Player_StateMoveStart");
        EXPECT_EQ(trace[turning].heading, FACING_UP);
        EndScene();
    }
}

TEST_F(PlayerStates, CrouchCrouchWalkAndStandUp)
{
    StartScene(FacingUp());
    auto trace = RunPads({{12, PAD_CROUCH}}, 30);
    EXPECT_STREQ(trace[0].handler[0], "Player_StateCrouch");
    EXPECT_EQ(trace[0].mode, 0x40u);
    EXPECT_EQ(g_playerStatics.probeWord & 0xFFFFFF, 0x8109u); // above: the animation's event bits
    // The crouch-down animation, then the crouch's loop.
    EXPECT_EQ(Playing(0), 4);
    trace = RunPads({{5, PAD_CROUCH | PAD_UP, 0, -64}}, 30);
    EXPECT_STREQ(trace.back().handler[0], "Player_StateLocomotion");
    EXPECT_EQ(trace.back().mode, 0x1000000u);
    EXPECT_EQ(state->section[0].stateValue1, 56);
    EXPECT_EQ(Playing(0), 74);
    trace = RunPads({{2, PAD_CROUCH}}, 30);
    EXPECT_STREQ(trace.back().handler[0], "Player_StateCrouch");
    trace = RunPads({{3, 0}}, 30);
    EXPECT_STREQ(trace.back().handler[0], "Player_StateStand");
    EXPECT_STREQ(trace.back().handler[2], "Player_StateStand");
}

} // namespace

namespace {

using PlayerStates = CharacterFixture;

struct Sent {
    uint32_t id;
    int16_t x, y, kind;
};
std::vector<Sent> s_sent;

uint32_t RecordBlockMessage(Instance*, uint32_t id, uint32_t data)
{
    const auto* shorts = HostPointerOf<const int16_t>(data);
    s_sent.push_back(
        {id, shorts ? shorts[0] : int16_t(0), shorts ? shorts[1] : int16_t(0), shorts ? shorts[2] : int16_t(0)});
    return 0;
}

// A block in the sense slots of a gripped block (0) and a pushable one (1).
void SenseBlock(Instance* block)
{
    g_player.senseMask = 0x3;
    g_player.senseSlots[0] = {block, 200};
    g_player.senseSlots[1] = {block, 200};
}

Object* BlockObject(bool physical)
{
    ObjectDescription block;
    block.name = "block";
    block.flags = 0x1 | 0x10; // seen by every probe
    ObjectHitSegment segment;
    segment.boxShapes = {{{-300, -300, -320}, {300, 300, 320}}};
    ObjectModelEntry model;
    model.segments = {segment, ObjectHitSegment{}, ObjectHitSegment{}};
    model.boundingRadius = 600;
    block.models = {model};
    if (physical)
        ObjectWriter_AddPhysObjData(block, {.properties = PHYSOBJ_PROP_PUSHABLE | PHYSOBJ_PROP_PUSH_REQUESTS});
    return InstanceWorld_PlaceObject(ObjectWriter_Build(block));
}

} // namespace

// Beside the ledge's wall (x -2000) with the block ahead (+y): the side toward the wall is
// stopped by the throw impulse before the block hears of it; the open side pushes.
TEST_F(PlayerStates, ASidewaysPushIntoAWallLeavesTheBlockAlone)
{
    PlayerSceneOptions options = FacingUp();
    options.x = -1700;
    StartScene(options);
    Instance* block = InstanceWorld_Place(BlockObject(false), -1700, 500, 0);
    block->messageHook = FunctionWordOf(&RecordBlockMessage);
    SenseBlock(block);
    struct Case {
        int32_t command;
        bool sent;
        int16_t x, y, kind;
    };
    // The wall contact normal (0, -4096) faces the player: the sides are (-cy, cx) and (cy, -cx).
    const Case cases[] = {
        {0x10000004, false, 0, 0, 0},
        {0x10000002, true, 4096, 0, 2},
        {0x10000003, true, 0, -4096, 4},
    };
    // The real model's root (its hips) stands above its feet: the impulse's probes start 150 below it.
    static_cast<MathMatrix*>(player->matrices.get())[0].t[2] = 320;
    for (const Case& c : cases) {
        Enter(Player_StatePush, 0);
        State_CharAnimPlayMode(state, 0, 22, 0, 0, 2);
        g_player.wall.normal = {0, -4096, 0};
        s_sent.clear();
        DeliverTo(0, MSG_PLAYER_MOVE, uint32_t(c.command));
        SCOPED_TRACE(c.command);
        if (!c.sent) {
            EXPECT_TRUE(s_sent.empty());
            continue;
        }
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(s_sent[0].id, MSG_PHYSOBJ_MONSTER_PUSH);
        EXPECT_EQ(s_sent[0].x, c.x);
        EXPECT_EQ(s_sent[0].y, c.y);
        EXPECT_EQ(s_sent[0].kind, c.kind);
    }
    EXPECT_EQ(g_playerWords.pushContact, 0);
}

// The block's own motion is the physical objects' concern: this block answers every forward
// push that it moves (0x4) and the grip's test that it can (7).
uint32_t MovingBlock(Instance* block, uint32_t id, uint32_t data)
{
    RecordBlockMessage(block, id, data);
    if (auto* request = HostPointerOf<PhysObjPushRequest>(data); request && id == 0x800000)
        request->result = request->kind == 5 ? 0x4 : 7;
    return 0;
}

size_t Pushes(int16_t kind)
{
    size_t n = 0;
    for (const Sent& sent : s_sent)
        n += sent.id == 0x800000 && sent.kind == kind ? 1 : 0;
    return n;
}

TEST_F(PlayerStates, GripAndPushABlockAhead)
{
    StartScene(FacingUp());
    Instance* block = InstanceWorld_Place(BlockObject(false), 0, 640, 320);
    block->messageHook = FunctionWordOf(&MovingBlock);
    SenseBlock(block);
    s_sent.clear();
    auto trace = RunPads({{1, 0x20}}, 30);
    EXPECT_STREQ(trace[0].handler[0], "Player_StatePushStart");
    EXPECT_EQ(trace[0].mode, 0x400u);
    // Turned to the block's face toward the player and moved to 141 off it (the face at 340).
    EXPECT_EQ(g_player.wall.normal.y, -4096);
    EXPECT_EQ(player->rotation.z, FACING_UP);
    // The grip's animation (blend 6 and 8 frames), then the push's start (blend 3 and 8 frames).
    trace = RunPads({{35, 0x20}}, 30);
    EXPECT_NEAR(trace.back().y, 340 - 141, 2);
    EXPECT_STREQ(trace.back().handler[0], "Player_StatePush");
    EXPECT_EQ(Playing(0), 22);
    ASSERT_FALSE(s_sent.empty());
    EXPECT_EQ(s_sent[0].id, MSG_PHYSOBJ_PUT_DOWN); // the push's loop begins
    // Pushing ahead: a push of kind 5 away from the face each frame of the push's loop, and the
    // move's animation when the block goes.
    trace = RunPads({{1, 0x20 | PAD_UP, 0, -128}}, 30);
    ASSERT_EQ(Pushes(5), 1u);
    EXPECT_EQ(s_sent.back().y, 4096);
    EXPECT_EQ(Playing(0), 46);
    EXPECT_EQ(g_playerWords.pushContact, 0);
    // Letting go of the button stands.
    trace = RunPads({{20, 0}}, 30);
    EXPECT_STREQ(trace.back().handler[0], "Player_StateStand");
}

namespace {

using PlayerStates = CharacterFixture;

TEST_F(PlayerStates, ALandingIsSoftOrHardByTheJumpAndTheFallSpeed)
{
    StartScene();
    struct Case {
        uint32_t previous;
        int16_t vz;
        uint32_t argument;
        int32_t animation;
    };
    const Case cases[] = {
        {0x10, 0, 1, 37},   // after a standing jump, whatever the argument
        {0x8, 0, 1, 29},    // a running landing
        {0x8, -256, 0, 37}, // the fastest soft one
        {0x8, -257, 0, 41}, // too fast: hard
        {0x20, 0, 0, 41},   // after a crouch jump: hard
    };
    for (const Case& c : cases) {
        StandAgain();
        g_player.mode = c.previous;
        player->physics.velocity.z = c.vz;
        Enter(Player_StateLand, c.argument);
        SCOPED_TRACE(std::to_string(c.previous) + " " + std::to_string(c.vz));
        EXPECT_EQ(Playing(0), c.animation);
        EXPECT_EQ(g_player.mode, c.previous | 0x1000);
        EXPECT_EQ(state->section[2].stateValue0, int32_t(c.previous));
    }
    // Its end with nothing held stands with the mode of standing.
    DeliverTo(0, MSG_ANIM_END, 41);
    EXPECT_EQ(state->section[0].handler, Player_StateStand);
    EXPECT_EQ(g_player.mode, 0x1u);
}

TEST_F(PlayerStates, ASlideEndsOnFirmGround)
{
    StartScene();
    static MathVector s_slope = {0, 4096, 0};
    DeliverTo(0, 0x4010200, ConsoleAddressOf(&s_slope));
    for (const StateSection& section : state->section)
        EXPECT_EQ(section.handler, Player_StateSlide);
    EXPECT_EQ(g_player.mode, 0x400000u);
    EXPECT_EQ(g_playerStatics.probeWord, 0x509u);
    // More of the slope and the presses change nothing; firm ground stands.
    Deliver(0x4010200, ConsoleAddressOf(&s_slope));
    Deliver(MSG_BUTTON_DOWN);
    EXPECT_EQ(state->section[0].handler, Player_StateSlide);
    Deliver(0x4010008);
    for (const StateSection& section : state->section)
        EXPECT_EQ(section.handler, Player_StateStand);
}

} // namespace

namespace {

using PlayerStates = CharacterFixture;

// The gait animations' foot event (frame 10 of 40) sets the walk's bit 0x1: the run starts then,
// at frame 23 of its own animation; until then the walk goes on at its top speed.
TEST_F(PlayerStates, TheWalkBecomesARunAtItsFoot)
{
    PlayerSceneOptions options = FacingUp();
    options.y = -1500; // room to run before the floor ends at 2000
    StartScene(options);
    RunPads({{12, PAD_UP, 0, -64}}, 30);
    ASSERT_EQ(Playing(0), 123);
    const int32_t walkFrame = State_AnimCurrentFrame(player, 0);
    ASSERT_LT(walkFrame, PLAYER_OBJECT_GAIT_FOOT_FRAME);
    const auto trace = RunPads({{40, PAD_UP, 0, -128}}, 30);
    size_t walking = 0;
    while (walking < trace.size() && trace[walking].speed == 28)
        ++walking;
    EXPECT_GT(walking, 0u);
    EXPECT_LE(walking, size_t(PLAYER_OBJECT_GAIT_FOOT_FRAME - walkFrame + 1));
    EXPECT_EQ(trace.back().speed, 60);
    EXPECT_EQ(Playing(0), 2);
    EXPECT_EQ(state->section[0].stateValue1, 68);
}

// Where the start into a run carries its root (as a game's does), the player moves once the start
// has blended in, faster key by key (a unit of rounding aside at 60 Hz), and runs on at the run's
// speed, the start's last key carried on the run's first frame.
TEST_F(PlayerStates, TheMoveStartCarriesThePlayerByItsRootIntoTheRun)
{
    for (int32_t hz : {30, 60}) {
        PlayerSceneOptions options = FacingUp();
        options.object.moveStart = PLAYER_OBJECT_MOVE_START_FORWARD;
        StartScene(options);
        SCOPED_TRACE(hz);
        const auto trace = RunPads({{hz == 30 ? 20 : 40, PAD_UP, 0, -128}}, hz);
        const int32_t run = hz == 30 ? 60 : 30;
        size_t starting = 0;
        int32_t moved = 0, fastest = 0;
        while (starting < trace.size() && std::strcmp(trace[starting].handler[0], "Player_StateMoveStart") == 0) {
            EXPECT_GE(trace[starting].speed + 1, fastest) << "frame " << starting;
            fastest = std::max(fastest, trace[starting].speed);
            moved += trace[starting].speed;
            ++starting;
        }
        ASSERT_GT(starting, 0u);
        ASSERT_LT(starting, trace.size());
        EXPECT_GT(moved, PLAYER_OBJECT_MOVE_START_FORWARD / 2);
        EXPECT_LE(fastest, run);
        EXPECT_STREQ(trace.back().handler[0], "Player_StateLocomotion");
        EXPECT_EQ(trace.back().speed, run);
        EndScene();
    }
}

// A hold that ends while the walk key is still down walks on without a new press: the stand it
// ends in reads the held key's movement at the next frame and starts the move, which carries the
// player once blended in, as any start from standing does.
TEST_F(PlayerStates, AHoldThatEndsWithTheKeyDownWalksOn)
{
    PlayerSceneOptions options = FacingUp();
    options.y = -1500; // room to walk
    options.object.moveStart = PLAYER_OBJECT_MOVE_START_FORWARD;
    StartScene(options);
    RunPads({{20, PAD_UP, 0, -128}});
    ASSERT_STREQ(CharacterFixture_HandlerName(Handler(0)), "Player_StateLocomotion");
    constexpr int32_t HOLD_FRAMES = 30; // a stun of 4096: 30 frames
    Instance_Post(player, MSG_STUN, 4096);
    const auto trace = RunPads({{HOLD_FRAMES + 10, PAD_UP, 0, -128}});
    size_t held = 0;
    while (held < trace.size() && std::strcmp(trace[held].handler[0], "Player_StateStunned") == 0) {
        EXPECT_EQ(trace[held].speed, 0) << "frame " << held;
        ++held;
    }
    EXPECT_GE(held, size_t(HOLD_FRAMES - 1));
    EXPECT_LE(held, size_t(HOLD_FRAMES + 1));
    constexpr size_t BLENDED_IN = 5;
    ASSERT_LT(held + 1 + BLENDED_IN, trace.size());
    EXPECT_STREQ(trace[held].handler[0], "Player_StateStand");
    EXPECT_STREQ(trace[held + 1].handler[0], "Player_StateMoveStart");
    EXPECT_GT(trace[held + 1 + BLENDED_IN].speed, 0) << "walking on";
}

} // namespace

namespace {

using PlayerStates = CharacterFixture;

constexpr uint32_t PAD_STRIKE = 0x20; // action 2
constexpr uint32_t PAD_LIFT = 0x10;   // action 9
constexpr uint8_t RUNNING_SWING = 12; // an animation played once, its keys the plain ones
constexpr int32_t RUNNING_ATTACK_SET = 10;

// A strike in the run is the upper body's running attack (set 10): whether the set has a record
// or the data left it out, the upper body comes back to the run within the swing's length, and
// then the stick, the strike and the lift act again. The run's own animation loops and ends
// nothing, so the attack may not wait on it.
TEST_F(PlayerStates, AStrikeInTheRunComesBackToTheRunAndTheKeysActAgain)
{
    for (const bool hasRecord : {true, false}) {
        for (int32_t hz : {30, 60}) {
            PlayerSceneOptions options = FacingUp();
            options.y = -1500; // room to run before the floor ends at 2000
            options.object.attackSets.assign(size_t(RUNNING_ATTACK_SET + 1), {});
            options.object.attackSets[0] = {{.animation = 10, .stepFrames = 5, .chainFrame = 3}};
            if (hasRecord)
                options.object.attackSets[RUNNING_ATTACK_SET] = {{.animation = RUNNING_SWING, .blend = 1}};
            StartScene(options);
            SCOPED_TRACE(std::string(hasRecord ? "a running swing" : "no running swing") + " at " +
                         std::to_string(hz));
            const int32_t perFrame = hz / 30; // frames a 30 Hz frame takes
            RunPads({{30 * perFrame, PAD_UP, 0, -128}}, hz);
            ASSERT_EQ(state->section[1].stateValue1, 68);
            RunPads({{1, PAD_UP | PAD_STRIKE, 0, -128}}, hz);
            ASSERT_STREQ(CharacterFixture_HandlerName(Handler(1)), "Player_StateCombo");
            EXPECT_STREQ(CharacterFixture_HandlerName(Handler(0)), "Player_StateLocomotion");
            if (hasRecord) {
                EXPECT_EQ(Playing(1), RUNNING_SWING);
            }
            // The swing has PLAYER_OBJECT_KEYS keys; a few frames more for its blends.
            const auto attack = RunPads({{(PLAYER_OBJECT_KEYS + 4) * perFrame, PAD_UP, 0, -128}}, hz);
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                EXPECT_STREQ(CharacterFixture_HandlerName(Handler(i)), "Player_StateLocomotion") << "section " << i;
            EXPECT_EQ(state->section[1].stateValue1, 68);
            EXPECT_EQ(attack.back().speed, 60 / perFrame);
            // Stopped, the strike swings the standing combo and the lift (nothing in reach, the
            // force learnt) pushes with the force.
            g_playerWords.abilityMirror = ABILITY_FORCE;
            const struct {
                uint32_t key;
                const char* handler;
            } keys[] = {{PAD_STRIKE, "Player_StateCombo"}, {PAD_LIFT, "Player_StateThrow"}};
            for (const auto& k : keys) {
                RunPads({{40 * perFrame, 0}}, hz);
                ASSERT_STREQ(CharacterFixture_HandlerName(Handler(0)), "Player_StateStand") << k.handler;
                RunPads({{1, k.key}}, hz);
                for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                    EXPECT_STREQ(CharacterFixture_HandlerName(Handler(i)), k.handler) << "section " << i;
                RunPads({{1, 0}}, hz);
            }
            // And the stick walks off again.
            RunPads({{40 * perFrame, 0}}, hz);
            const auto walk = RunPads({{20 * perFrame, PAD_UP, 0, -64}}, hz);
            EXPECT_STREQ(walk.back().handler[1], "Player_StateLocomotion");
            EXPECT_GT(walk.back().y, walk.front().y);
            EndScene();
        }
    }
}

} // namespace
