/*
 * Checks how the player's state handlers behave around water: falling in, swimming, diving,
 * rising, drowning and leaving. Some tests run whole frames from pad input and inspect the
 * recorded trace. Others put the player in a state directly, post messages and run the three state
 * sections, so that one reaction is seen alone. Results are read back from shared globals such as
 * g_player and g_playerStatics, so a scene has to be set up again before each independent case.
 */
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/character_test.h"
#include "world/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t PAD_DIVE = 0x100;
constexpr uint32_t PAD_JUMP = 0x80;

// The swim fields from +68, as PlayerObjectOptions::swim takes them.
enum SwimWord : size_t {
    // The values index the swim array directly; the gaps, 1 to 8 and 11 to 17, are fields that
    // these tests leave unset.
    WATER_FORCE = 0,
    DIVE_SPEED = 9,
    DIVE_ACCEL = 10,
    RISE_SPEED = 18,
    RISE_ACCEL = 19,
    PITCH_LOW = 20,
    PITCH_HIGH = 21,
};

// Message records live in static data: their 32-bit addresses go into the queues.
WaterCheck s_water;

// Each test has to call Start, or StartScene with its own options, before it touches the player.
class PlayerWaterTest : public CharacterFixture {
protected:
    // The player above the scene's pool (surface 0, floor -800), with the swim ability or not.
    void Start(bool swims, int16_t z = 100)
    {
        // Speeds carry a sign because z grows upwards: diving is -30, rising is +24. The
        // accelerations are given as plain sizes, and the sink test shows the sign being taken
        // from the speed.
        PlayerSceneOptions options;
        options.y = Scene::POOL_Y;
        options.z = z;
        options.object.swim[WATER_FORCE] = 40;
        options.object.swim[DIVE_SPEED] = -30;
        options.object.swim[DIVE_ACCEL] = 3;
        options.object.swim[RISE_SPEED] = 24;
        options.object.swim[RISE_ACCEL] = 2;
        options.object.swim[PITCH_LOW] = 256;
        options.object.swim[PITCH_HIGH] = 1536;
        StartScene(options);
        // The ability word and its mirror are set together so that they agree at the start,
        // whichever of the two a piece of code reads.
        g_playerWords.abilityMirror = swims ? ABILITY_SWIM : 0;
        g_player.abilities = g_playerWords.abilityMirror;
        g_playerStatics.pad = &Game_GetTracker()->pads[0];
        // The record is static and outlives a test, so flags and depth from an earlier case are
        // cleared here.
        s_water = WaterCheck{};
    }
    StateHandler* Handler(int32_t section) { return g_player.state.section[size_t(section)].handler; }
    // The three sections each hold a handler of their own, so a full state change is proved only
    // when all of them match.
    bool AllIn(StateHandler* handler)
    {
        return Handler(0) == handler && Handler(1) == handler && Handler(2) == handler;
    }
    int32_t Animation(int32_t section) { return State_CharAnimCurrent(&g_player.state, section); }
    void Water(uint32_t flags, int16_t depth = -200)
    {
        s_water.flags = flags;
        s_water.depth = depth;
        // The message carries the record's address, not its contents. Call RunSections before the
        // next Water call, or the message already queued will show the new flags.
        PostAll(MSG_WATER, ConsoleAddressOf(&s_water));
    }
};

bool Reaches(const std::vector<PlayerSample>& trace, const char* handler, uint32_t mode)
{
    // Handler and mode have to match in the same sample, so a handler seen in one frame and the
    // mode in another do not count. An empty trace gives false.
    return std::any_of(trace.begin(), trace.end(), [&](const PlayerSample& s) {
        return std::strcmp(s.handler[0], handler) == 0 && s.mode == mode;
    });
}

TEST_F(PlayerWaterTest, DeepWaterDrownsInTheMaterialPlaneWithoutTheAbility)
{
    // The default z of 100 starts the player over the surface, so it falls in during the 30
    // frames.
    Start(false);
    RunPads({{30, 0}});
    // The material floor: the health rules take the player to the spectral plane from here.
    EXPECT_EQ(g_player.health, 100000);
    EXPECT_NE(Handler(0), Player_StateSwim);
}

// On the dry floor the water height decides: all water is a surface over the player's head, so it
// swims where it stands, as under a real surface above it; no water is none at all.
TEST_F(PlayerWaterTest, TheWaterSentinelsAreASurfaceAboveAndNoneAtAll)
{
    struct Case {
        int32_t water;
        bool swims;
    };
    // Against the dry floor, 2000 is a real surface overhead and pairs with WATER_ALL, while 0
    // pairs with WATER_NONE.
    for (const Case c : {Case{WATER_ALL, true}, Case{2000, true}, Case{WATER_NONE, false}, Case{0, false}}) {
        SCOPED_TRACE(c.water);
        PlayerSceneOptions options;
        options.object.swim[WATER_FORCE] = 40;
        StartScene(options);
        g_player.abilities = g_playerWords.abilityMirror = ABILITY_SWIM;
        g_playerStatics.pad = &Game_GetTracker()->pads[0];
        // The level is written after the scene is set up and before the first frame runs.
        Stream_GetLevelOfUnit(1)->waterLevel = c.water;
        const auto trace = RunPads({{30, 0}});
        EXPECT_EQ(Reaches(trace, "Player_StateSwim", 0x40000), c.swims);
        // The bit is read after the run, so this checks the last state, while Reaches accepts a
        // match in any frame.
        EXPECT_EQ((g_playerStatics.lastWater & WATER_ABOVE) == 0, c.swims);
    }
}

TEST_F(PlayerWaterTest, FallIntoThePoolSwimsAndDivesAtBothRates)
{
    for (int32_t hz : {30, 60}) {
        SCOPED_TRACE(hz);
        Start(true);
        // Frame counts scale with the rate so that both runs last equally long: the fall takes 30
        // frames at 30 Hz and 60 at 60 Hz, the dive press 4 and 8.
        const auto fall = RunPads({{30 * hz / 30, 0}}, hz);
        ASSERT_TRUE(Reaches(fall, "Player_StateSwim", 0x40000));
        EXPECT_EQ(g_player.health, 200000);
        EXPECT_EQ(g_playerStatics.forceMode, FORCE_MODE_UNDER_WATER);
        // Only the low 16 bits are compared; the upper half may hold anything.
        EXPECT_EQ(g_playerStatics.probeWord & 0xFFFF, 0x190u);
        EXPECT_EQ(Animation(0), 63);
        EXPECT_EQ(Animation(2), 61);
        // The water force stopped the fall above the pool's floor.
        EXPECT_GT(fall.back().z, -Scene::POOL_DEPTH + 100);

        const auto dive = RunPads({{4 * hz / 30, PAD_DIVE}}, hz);
        EXPECT_STREQ(dive.back().handler[0], "Player_StateSwimB");
        EXPECT_EQ(g_playerStatics.sinkSpeed, -30);
        EXPECT_EQ(g_player.tickTimer > 0, true);
        const auto back = RunPads({{10 * hz / 30, 0}}, hz);
        EXPECT_STREQ(back.back().handler[0], "Player_StateSwim");
    }
}

TEST_F(PlayerWaterTest, ThePlayerIsCutAtTheWaterLineItsGroundProbeCrosses)
{
    // Falling into the pool: the ground probe crosses the surface (z 0), and the water contact
    // after it makes that face the cut plane that the model is drawn through.
    Start(true);
    bool cut = false;
    // Frames run one at a time so that the plane is read in the first frame that marks it valid;
    // 30 frames without one fail the test below.
    for (int frame = 0; frame < 30 && !cut; ++frame) {
        CharacterFixture_RunPlayer(player, {{1, 0}});
        const InstanceCutPlane& plane = player->cutPlane;
        if (plane.flags & INSTANCE_CUT_VALID) {
            cut = true;
            EXPECT_EQ(plane.normal.z, 4096) << frame;
            EXPECT_NEAR(plane.distance, 0, 1) << frame; // the crossing point, to a unit
        }
    }
    EXPECT_TRUE(cut);
    EXPECT_FALSE(player->waterCrossing.face) << "the contact takes the crossing";
}

TEST_F(PlayerWaterTest, DivePressInTheFirstFrameWaitsOneFrame)
{
    Start(true, -200);
    Enter(Player_StateSwim);
    // The press is held back only in the animation's first frame, so the test means nothing unless
    // the frame is 0 here.
    ASSERT_EQ(State_CharAnimCurrentFrame(&g_player.state, 0), 0);
    PostAll(MSG_CROUCH_DOWN);
    RunSections();
    EXPECT_TRUE(AllIn(Player_StateSwim));
    EXPECT_TRUE(Deferred(0, MSG_CROUCH_DOWN));
    // Still in the first frame, the press held back once goes through.
    NextFrame();
    RunSections();
    EXPECT_TRUE(AllIn(Player_StateSwimB));
    EXPECT_EQ(g_playerStatics.probeWord, 0x111u);
    EXPECT_EQ(Animation(1), 65);
}

TEST_F(PlayerWaterTest, SurfaceWaterRecordReactions)
{
    struct Case {
        const char* name;
        int32_t heldKind;
        uint32_t flags;
        StateHandler* after;
        uint32_t mode;
    };
    // Both falling rows end in the same handler and animation, 35, so the mode is what tells them
    // apart: 0x10 after rising out, 0x100000 above the water.
    const Case cases[] = {
        {"a kind-3 object never swims", 3, 0, Player_StateStand, 0x1},
        {"rose out of the water", 0, WATER_ROSE_OUT, Player_StateFall, 0x10},
        {"above the water", 0, WATER_ABOVE, Player_StateFall, 0x100000},
        {"left by the body", 0, WATER_LEFT, Player_StateSwim, 0x40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(true, -200);
        Enter(Player_StateSwim);
        g_player.heldKind = c.heldKind;
        Water(c.flags);
        RunSections();
        EXPECT_TRUE(AllIn(c.after));
        if (c.after == Player_StateFall) {
            EXPECT_EQ(g_player.mode, c.mode);
            EXPECT_EQ(Animation(0), 35);
            EXPECT_EQ(g_player.steerMode, 4);
        } else if (c.after == Player_StateSwim) {
            EXPECT_EQ(g_player.swimWord, 48);
        }
    }
    // Rising out keeps falling by a force of its own (entry 2); above the water by the first.
    Start(true, -200);
    Enter(Player_StateSwim);
    Water(WATER_ROSE_OUT);
    RunSections();
    EXPECT_EQ(g_playerStatics.forces[2].mode, 1);
    EXPECT_EQ(g_playerStatics.forces[2].z, -16);
    EXPECT_EQ(g_player.swimWord, 56);
}

TEST_F(PlayerWaterTest, SwimmingWithoutTheAbilityInTheMaterialPlaneDrowns)
{
    Start(true, -200);
    Enter(Player_StateSwim);
    // Only g_player.abilities is cleared and the mirror keeps the swim bit, so the drop in health
    // must follow from the former.
    g_player.abilities = 0;
    Water(0);
    RunSections();
    EXPECT_EQ(g_player.health, 100000);
}

TEST_F(PlayerWaterTest, SinkSpeedScalesWithTheBodyAndPicksTheSignOfTheAcceleration)
{
    struct Case {
        int32_t speed, scale, sink, acceleration;
    };
    // A scale of 4096 is one, so -30 at 2048 becomes -30 * 2048 / 4096 = -15. The acceleration of
    // 3 is not scaled; it turns negative for a negative speed, and a speed of 0 keeps it positive.
    const Case cases[] = {{-30, 4096, -30, -3}, {-30, 2048, -15, -3}, {24, 4096, 24, 3}, {0, 4096, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " at scale " + std::to_string(c.scale));
        Start(true, -200);
        player->scale.z = int16_t(c.scale);
        // Starting from values other than zero proves that the call clears velocity and sideways
        // acceleration, and replaces the vertical acceleration instead of adding to it.
        player->physics.velocity = {5, 6, 7};
        player->physics.acceleration = {1, 1, 1};
        Player_SwimSink(player, c.speed, 3);
        EXPECT_EQ(g_playerStatics.sinkSpeed, c.sink);
        EXPECT_EQ(player->physics.acceleration.z, c.acceleration);
        EXPECT_EQ(player->physics.velocity.x, 0);
        EXPECT_EQ(player->physics.velocity.z, 0);
        EXPECT_EQ(player->physics.acceleration.x, 0);
    }
}

TEST_F(PlayerWaterTest, UnderWaterRiseReachesTheSurfaceOrDivesAgain)
{
    struct Case {
        const char* name;
        bool record;
        uint32_t flags;
        StateHandler* after;
    };
    // The flags count only where a record is posted; the last row sends the animation's end alone
    // and still has to reach the surface state.
    const Case cases[] = {
        {"surface record", true, 0, Player_StateSwim},
        {"dive flag", true, 0x40, Player_StateSwimD},
        {"no record in the run", false, 0, Player_StateSwim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(true, -400);
        State_SwitchAll(&g_player.state, Player_StateSwimD, 0);
        EXPECT_EQ(g_player.mode, 0x40000u);
        EXPECT_EQ(g_playerStatics.forceMode, FORCE_MODE_UNDER_WATER_LEVEL);
        // Jump and up held under water start the rise.
        Game_GetTracker()->pads[0].held = PAD_JUMP | PAD_UP;
        RunSections();
        ASSERT_TRUE(AllIn(Player_StateSwimC));
        EXPECT_EQ(Animation(0), 64);
        // This is RISE_SPEED unchanged, as the body is at full scale.
        EXPECT_EQ(g_playerStatics.sinkSpeed, 24);
        EXPECT_EQ(g_player.steerMode, 17);
        Game_GetTracker()->pads[0].held = 0;
        // The rise lifts the body by a fixed step a frame.
        const int16_t z = player->position.z;
        RunSections();
        EXPECT_EQ(player->position.z, z - 16);

        // The record is queued ahead of the animation's end so that one run of the sections sees
        // both. The 64 posted with the end is the rise animation checked above.
        if (c.record)
            Water(c.flags);
        PostAll(MSG_ANIM_END, 64);
        RunSections();
        EXPECT_TRUE(AllIn(c.after));
    }
}

TEST_F(PlayerWaterTest, UnderWaterPitchStaysWithinItsLimits)
{
    // One value lies below the range and one above it: 0 is raised to 256 and 3000 is lowered to
    // 1536.
    for (int16_t pitch : {int16_t(0), int16_t(3000)}) {
        SCOPED_TRACE(pitch);
        Start(true, -400);
        Player_SwitchToSwimD(&g_player.state, 0);
        EXPECT_EQ(g_playerStatics.probeWord, 0x511u);
        State_SwitchAll(&g_player.state, Player_StateSwimD, 0);
        // The pitch is set after the state switch, so that entering the state cannot replace it
        // before the run.
        g_player.swimPitch = pitch;
        RunSections();
        EXPECT_EQ(g_player.swimPitch, pitch == 0 ? 256 : 1536);
    }
}

TEST_F(PlayerWaterTest, UnderWaterStrokeChainsAPressDuringIt)
{
    Start(true, -400);
    State_SwitchAll(&g_player.state, Player_StateSwimD, 0);
    // The first press starts stroke 66 with stateValue1 at 0, and a second press during it stores
    // 1. When the animation loops, that 1 is used up and the stroke repeats; at the next loop
    // nothing is stored, so section 1 goes back to animation 61.
    PostAll(MSG_JUMP_DOWN);
    RunSections();
    EXPECT_EQ(Animation(1), 66);
    EXPECT_EQ(g_player.state.section[1].stateValue1, 0);
    PostAll(MSG_JUMP_DOWN);
    RunSections();
    EXPECT_EQ(g_player.state.section[1].stateValue1, 1);
    PostAll(MSG_ANIM_LOOPED, 66);
    RunSections();
    // The chained stroke keeps the stroke going.
    EXPECT_EQ(Animation(1), 66);
    EXPECT_EQ(g_player.state.section[1].stateValue1, 0);
    PostAll(MSG_ANIM_LOOPED, 66);
    RunSections();
    EXPECT_EQ(Animation(1), 61);
}

} // namespace
