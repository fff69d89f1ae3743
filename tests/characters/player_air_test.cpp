/*
 * Puts the player into jumps, falls, glides, ledge hangs and wall crawls, then checks the
 * handlers, animations, speeds and probe bits that follow. Some tests enter a state directly, post
 * messages to its sections and run them by hand; others play pad input through RunPads and read
 * the trace of samples it returns. Both work on shared globals: the player, its statics, the game
 * tracker and the static message records. The scene must therefore be started before a case sets
 * its own mode, speed, ability or record, and looped cases start it again each time.
 */
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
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

constexpr uint32_t PAD_JUMP = 0x80;
constexpr uint32_t LEVEL_FLOAT = 0x1000;
constexpr uint32_t INSTANCE2_SHADOW = 0x40;
constexpr int32_t TAKE_OFF_PREPARATION = 34; // the standing state's jump animation

// Message records live in static data: their 32-bit addresses go into the queues.
SegmentWallCheck s_cling;
// Entry 0 is the lift and entry 3 the rising speed above which the lift is withheld; the tests
// leave the other two at zero. Start does not reset this array, so a test fills both entries
// before it posts the address.
int16_t s_updraft[4];

// Adds to the character fixture a scene start at a chosen position and short forms for what the
// tests read and write in the player's sections. The helpers reach the player through globals, so
// they need a started scene.
class PlayerAirTest : public CharacterFixture {
protected:
    void Start(int16_t x = 0, int16_t y = 0, int16_t z = 0)
    {
        PlayerSceneOptions options;
        options.x = x;
        options.y = y;
        options.z = z;
        StartScene(options);
        // The player reads its buttons through this pointer. It has to lead to the tracker's first
        // pad, because that is the one Hold writes.
        g_playerStatics.pad = &Game_GetTracker()->pads[0];
        // The record outlives a scene, so the flags and offset of an earlier case would otherwise
        // reach the next one.
        s_cling = SegmentWallCheck{};
    }
    void TearDown() override
    {
        // The float flag sits in the level of unit 1, which may not be there, hence the null
        // check. Clearing it here also covers a test that ends on a failed assertion before it
        // takes the flag off itself, and it is done before the base class tears the scene down.
        if (Level* level = Stream_GetLevelOfUnit(1))
            level->flags &= ~LEVEL_FLOAT;
        CharacterFixture::TearDown();
    }
    // The standing state's take-off: the preparation playing and every section in the take-off.
    void TakeOff(uint32_t mode)
    {
        // The mode selects the jump that comes out of the preparation: the cases use 0x8 for
        // running, 0x10 for standing and 0x20 for crouching. It is set before the state is
        // entered, so the handler never runs with the mode of an earlier step.
        g_player.mode = mode;
        State_CharAnimPlayAll(&g_player.state, TAKE_OFF_PREPARATION, 0, 2, 1);
        Enter(Player_StateJumpStart);
    }
    // Replaces the whole held word, so Hold(0) releases every button. It posts no press or release
    // message; a test that needs one posts it separately.
    void Hold(uint32_t buttons) { Game_GetTracker()->pads[0].held = buttons; }
    StateHandler* Handler(int32_t section) { return g_player.state.section[size_t(section)].handler; }
    // A state change is complete when sections 0, 1 and 2 have the same handler. Many tests post
    // to one section and use this to show that the others follow.
    bool AllIn(StateHandler* handler)
    {
        return Handler(0) == handler && Handler(1) == handler && Handler(2) == handler;
    }
    int32_t Animation(int32_t section) { return State_CharAnimCurrent(&g_player.state, section); }
    void PlayFrom(int32_t section, int32_t animation, int32_t frame)
    {
        // Places a section at a given animation frame at once, so a rule that depends on the frame
        // can be tested on either side of its limit without playing up to it.
        State_CharAnimPlayMode(&g_player.state, section, animation, frame, 0, 1);
    }
};

TEST_F(PlayerAirTest, TakeOffImpulseByJumpKind)
{
    // The expected forward speed is the velocity's y and the upward speed its z. letGo releases
    // the button during the preparation, before the impulse is given.
    struct Case {
        const char* name;
        uint32_t mode;
        bool letGo;
        int32_t forward, up, animation;
    };
    const Case cases[] = {
        {"running", 0x8, false, 83, 154, 27},  {"running let go", 0x8, true, 83, 154, 27},
        {"standing", 0x10, false, 0, 154, 35}, {"standing let go: two thirds", 0x10, true, 0, 102, 35},
        {"crouch", 0x20, false, 0, 195, 39},   {"crouch let go", 0x20, true, 0, 195, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        TakeOff(c.mode);
        EXPECT_EQ(g_playerStatics.forceMode, FORCE_MODE_FROZEN);
        if (c.letGo) {
            // Just the standing jump is shortened by this early release: 154 * 2 / 3 gives 102.
            // Running keeps 154 and crouching keeps 195.
            PostAll(MSG_JUMP_UP);
            RunSections();
            // The release waits for the rise too.
            EXPECT_TRUE(Deferred(0, MSG_JUMP_UP));
        }
        // The end message carries the number of the animation that ended. It turns the preparation
        // into the jump, which gives the impulse and changes the force mode from frozen to free.
        PostAll(MSG_ANIM_END, TAKE_OFF_PREPARATION);
        RunSections();
        EXPECT_TRUE(AllIn(Player_StateJump));
        EXPECT_EQ(player->physics.velocity.y, c.forward);
        EXPECT_EQ(player->physics.velocity.z, c.up);
        EXPECT_EQ(Animation(0), c.animation);
        EXPECT_EQ(g_playerStatics.probeWord, 0x511u);
        EXPECT_EQ(g_playerStatics.forceMode, FORCE_MODE_FREE);
    }
}

TEST_F(PlayerAirTest, SecondJumpPressBeforeFrameTwoWaitsForTheGlide)
{
    for (int32_t heldKind : {0, 3}) {
        SCOPED_TRACE(heldKind);
        Start();
        TakeOff(0x8);
        PostAll(MSG_ANIM_END, TAKE_OFF_PREPARATION);
        RunSections();
        g_player.heldKind = heldKind;
        PostAll(MSG_JUMP_DOWN);
        RunSections();
        EXPECT_TRUE(AllIn(Player_StateJump));
        // The early press is kept, not dropped. No second press is posted below, so the glide can
        // come from nothing but this deferred message.
        EXPECT_TRUE(Deferred(0, MSG_JUMP_DOWN));

        // Frame 3 of the running jump's animation 27 is past the limit of two, so the waiting
        // press may now be acted on.
        for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
            PlayFrom(i, 27, 3);
        NextFrame();
        RunSections();
        // A held kind-3 object never glides.
        EXPECT_TRUE(AllIn(heldKind == 3 ? Player_StateJump : Player_StateGlide));
        if (heldKind == 0) {
            EXPECT_EQ(g_player.mode, 0x2000u);
            EXPECT_EQ(g_playerStatics.probeWord, 0x518u);
            EXPECT_EQ(Animation(1), 16);
        }
    }
}

TEST_F(PlayerAirTest, RunningJumpLetGoIsCutFourFramesLater)
{
    Start();
    TakeOff(0x8);
    PostAll(MSG_ANIM_END, TAKE_OFF_PREPARATION);
    RunSections();
    PlayFrom(0, 27, 1);
    // The release goes to section 0 alone, yet the fall at the end is expected in all three
    // sections.
    Post(0, MSG_JUMP_UP);
    RunSections();
    EXPECT_TRUE(AllIn(Player_StateJump));
    // The cut frame is the release frame plus four: let go at frame 1, the state stores 1 + 4 = 5.
    EXPECT_EQ(g_player.state.section[0].stateValue0, 5);

    // Frame 5 has not passed the cut; frame 6 has.
    for (int32_t frame : {5, 6}) {
        PlayFrom(0, 27, frame);
        NextFrame();
        RunSections();
    }
    EXPECT_TRUE(AllIn(Player_StateFall));
    EXPECT_EQ(Animation(0), 28);
    // Force 0 is gravity once the fall has begun. Its z of -16 is the downward pull per frame that
    // the arc test below uses to work out its peaks.
    const PlayerForce& gravity = g_playerStatics.forces[0];
    EXPECT_EQ(gravity.y, 4);
    EXPECT_EQ(gravity.z, -16);
    EXPECT_EQ(gravity.decay, 4096);
}

TEST_F(PlayerAirTest, StandingJumpLetGoIsNeverCut)
{
    Start();
    TakeOff(0x10);
    PostAll(MSG_ANIM_END, TAKE_OFF_PREPARATION);
    RunSections();
    // An early, a middle and a late frame of the standing jump's animation 35. A running jump
    // released at frame 1 would be cut after frame 5, but here the jump goes on each time.
    for (int32_t frame : {1, 9, 20}) {
        PlayFrom(0, 35, frame);
        Post(0, MSG_JUMP_UP);
        RunSections();
        EXPECT_TRUE(AllIn(Player_StateJump)) << frame;
    }
}

TEST_F(PlayerAirTest, LandingSeesTheMovementCommandBehindIt)
{
    // The run's movement command, even behind the landing, makes a running jump land running.
    struct Case {
        bool moving;
        int32_t animation;
    };
    for (const Case& c : {Case{false, 37}, Case{true, 29}}) {
        SCOPED_TRACE(c.moving);
        Start(0, 0, 200);
        g_player.mode = 0x8;
        Enter(Player_StateFall);
        player->physics.velocity.z = -100;
        // The landing is queued first and the movement second, so the landing handler has to look
        // past its own message to find the command. Posting them the other way round would not
        // test that.
        PostAll(MSG_GROUND_LANDED);
        if (c.moving)
            PostAll(MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
        RunSections();
        EXPECT_TRUE(AllIn(Player_StateLand));
        EXPECT_EQ(Animation(0), c.animation);
        EXPECT_EQ(g_playerStatics.forceMode, FORCE_MODE_FROZEN);
        // The fall was given a speed of -100 above; landing must take it off, or the body would go
        // on downward from the floor.
        EXPECT_EQ(player->physics.velocity.z, 0);
    }
}

TEST_F(PlayerAirTest, FallInAFloatLevelFloatsUntilTheFlagEnds)
{
    Start(0, 0, 1000);
    Level* level = Stream_GetLevelOfUnit(player->currentUnit);
    ASSERT_NE(level, nullptr);
    // The flag is set before the fall is entered, so the first run of the sections already sees it
    // and passes from the fall to the floating state.
    level->flags |= LEVEL_FLOAT;
    Enter(Player_StateFall);
    RunSections();
    EXPECT_TRUE(AllIn(Player_StateAirB));
    EXPECT_EQ(g_player.mode, 0x2000u);
    EXPECT_EQ(g_playerStatics.probeWord, 0u);
    // Floating sets the fade value to -10 and leaving it sets 10, so the two checks show the fade
    // turning round with the flag.
    EXPECT_EQ(Game_GetTracker()->fadeValue, -10);
    EXPECT_EQ(Game_GetTracker()->fadeKind, 11);

    // A further run with the flag still set must change nothing; floating lasts as long as the
    // flag, not a fixed number of frames.
    RunSections();
    EXPECT_TRUE(AllIn(Player_StateAirB));
    level->flags &= ~LEVEL_FLOAT;
    RunSections();
    RunSections();
    EXPECT_TRUE(AllIn(Player_StateFall));
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        EXPECT_EQ(Animation(i), 36) << i;
    EXPECT_EQ(Game_GetTracker()->fadeValue, 10);
}

TEST_F(PlayerAirTest, LedgeHangDropsAndPullsUp)
{
    // A section of -1 posts the message to all sections; otherwise it goes to that one section.
    // command is the message's data and held the button word while it is handled, which lets the
    // same backward command either drop or pull up.
    struct Case {
        const char* name;
        uint32_t id;
        int32_t section;
        int32_t command;
        uint32_t held;
        StateHandler* after;
    };
    const Case cases[] = {
        {"a plane shift drops", MSG_SHIFTED_TO_SPECTRAL, 1, 0, 0, Player_StateFall},
        {"back while hanging drops", MSG_PLAYER_MOVE, -1, MOVE_BEHIND, 0, Player_StateFall},
        {"back with up held pulls up", MSG_PLAYER_MOVE, -1, MOVE_BEHIND, PAD_UP, Player_StateLedge},
        {"ahead pulls up", MSG_PLAYER_MOVE, -1, MOVE_AHEAD, 0, Player_StateLedge},
        {"sideways does nothing", MSG_PLAYER_MOVE, -1, MOVE_SIDE_A, 0, Player_StateLedge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(-1000, -1850, 143);
        Enter(Player_StateLedge, State_MakeEntryArgs(0, 0, 3));
        EXPECT_EQ(g_player.mode, 0x100u);
        EXPECT_EQ(player->flags2 & INSTANCE2_SHADOW, 0u);
        // Ends the entry animation so that the hanging animation 6 plays. The command must come
        // after this, since the cases are about a player already hanging.
        PostAll(MSG_ANIM_END);
        RunSections();
        EXPECT_EQ(Animation(1), 6);
        Hold(c.held);
        if (c.section >= 0)
            Post(c.section, c.id, uint32_t(c.command));
        else
            PostAll(c.id, uint32_t(c.command));
        RunSections();
        EXPECT_TRUE(AllIn(c.after));
        // A drop undoes what the hang set up: the shadow bit, cleared on entry, comes back and the
        // ledge probe goes off.
        if (c.after == Player_StateFall) {
            EXPECT_EQ(Animation(0), 36);
            EXPECT_NE(player->flags2 & INSTANCE2_SHADOW, 0u);
            EXPECT_EQ(g_playerStatics.probeWord & PROBE_LEDGE, 0u);
        }
        // Works out the expected pull-up from the case. Ahead gives animation 8, and so does back
        // with up held, where command and held are both non-zero. The plane shift has command 0
        // and falls with 36; sideways has nothing held and stays at 6.
        const bool pulling = c.command == MOVE_AHEAD || (c.command && c.held);
        EXPECT_EQ(Animation(0), pulling ? 8 : c.after == Player_StateFall ? 36 : 6);
    }
}

TEST_F(PlayerAirTest, PullUpEndsInMovingOrStanding)
{
    for (uint32_t held : {0u, uint32_t(PAD_UP)}) {
        SCOPED_TRACE(held);
        Start(-1000, -1850, 143);
        Enter(Player_StateLedge, State_MakeEntryArgs(0, 0, 3));
        PostAll(MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
        RunSections();
        // A second command does not start the pull-up again.
        PlayFrom(0, 8, 5);
        PostAll(MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
        RunSections();
        // Frame 5 serves as a marker: had the second command started animation 8 again, the frame
        // would have gone back.
        EXPECT_EQ(State_CharAnimCurrentFrame(&g_player.state, 0), 5);
        // A tilt set by hand, so that the zero checked after the pull-up proves the state levels
        // the player.
        player->rotation.x = 30;
        Hold(held);
        // The choice is made when animation 8 ends, from the buttons held then: up leads into
        // moving, nothing held into standing. No movement message is posted for it.
        PostAll(MSG_ANIM_END, 8);
        RunSections();
        EXPECT_TRUE(AllIn(held ? Player_StateMoveStart : Player_StateStand));
        EXPECT_EQ(player->rotation.x, 0);
        if (!held) {
            EXPECT_EQ(g_player.mode, 1u);
        }
    }
}

TEST_F(PlayerAirTest, WallCrawlClingsClimbsAndLetsGo)
{
    Start(1000, -1850, 0);
    Enter(Player_StateWallCrawlStart);
    EXPECT_EQ(g_player.mode, 0x4000000u);
    EXPECT_EQ(g_playerStatics.probeWord, 0x80A1101u);
    EXPECT_EQ(g_player.steerMode, 7);
    EXPECT_EQ(Animation(2), 75);

    // A cling record with an offset pulls the body to the wall.
    s_cling.flags = 0x8;
    s_cling.offset = {0, 20, 0};
    // The start value for both records. The offset of 20 is beyond the limit of 10 and moves y by
    // -20; the offset of 9 is within it, so y stays at -20 and does not reach -29.
    const int16_t y = player->position.y;
    Post(0, MSG_SEGMENT_WALL, ConsoleAddressOf(&s_cling));
    RunSections();
    EXPECT_EQ(player->position.y, y - 20);
    s_cling.offset = {0, 9, 0};
    Post(0, MSG_SEGMENT_WALL, ConsoleAddressOf(&s_cling));
    RunSections();
    EXPECT_EQ(player->position.y, y - 20) << "an offset within 10 keeps the body where it is";

    // Only section 0 hears the end of the cling animation, but all three must move on to the
    // crawl, with animation 76 in section 0 and 0 in section 2.
    Post(0, MSG_ANIM_END, 75);
    RunSections();
    ASSERT_TRUE(AllIn(Player_StateWallCrawl));
    EXPECT_EQ(Animation(0), 76);
    EXPECT_EQ(Animation(2), 0);

    // Up on a wall of grab faces plays the climb row of the empty-hands table.
    PostAll(MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
    RunSections();
    EXPECT_EQ(Animation(0), 216 + 25);

    PostAll(MSG_JUMP_DOWN);
    RunSections();
    EXPECT_TRUE(AllIn(Player_StateAirC));
    EXPECT_EQ(g_player.mode, 0x8u);
    // Forward speed is positive in a running jump (83), so -80 pushes the player backward, off the
    // wall. With z at 0 the player gets no lift from letting go.
    EXPECT_EQ(player->physics.velocity.y, -80);
    EXPECT_EQ(player->physics.velocity.z, 0);
    // The ground probe and the shadow must both be on again once the player is in the air, or the
    // jump off the wall could not find its landing.
    EXPECT_NE(g_playerStatics.probeWord & PROBE_GROUND, 0u);
    EXPECT_NE(player->flags2 & INSTANCE2_SHADOW, 0u);
    PostAll(MSG_ANIM_END, 35);
    RunSections();
    EXPECT_TRUE(AllIn(Player_StateFall));
}

TEST_F(PlayerAirTest, WallCrawlEndsOnTheRecord)
{
    struct Case {
        const char* name;
        uint32_t flags;
        StateHandler* after;
    };
    const Case cases[] = {
        {"no wall", 0, Player_StateStand},
        {"the top", 0x4, Player_StateLedge},
        {"along the wall", 0xA, Player_StateWallCrawl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(1000, -1850, 0);
        Enter(Player_StateWallCrawl);
        // Start has zeroed the record, so the offset is zero and the flags alone decide the
        // outcome. 0xA is 0x8 with 0x2 and keeps the crawl, 0x4 leads to the ledge, and no flags
        // at all end in standing.
        s_cling.flags = c.flags;
        PostAll(MSG_SEGMENT_WALL, ConsoleAddressOf(&s_cling));
        RunSections();
        EXPECT_TRUE(AllIn(c.after));
    }
}

TEST_F(PlayerAirTest, ClimbNeedsAWallOfGrabFaces)
{
    // The plain wall of the high ledge answers a probe with 2, which stops the climb before it starts.
    Start(-1000, -1850, 0);
    Enter(Player_StateWallCrawl);
    PostAll(MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
    RunSections();
    // Still the crawl's resting animation. The same command at the wall of grab faces, at x 1000,
    // plays 216 + 25 = 241.
    EXPECT_EQ(Animation(0), 76);
}

TEST_F(PlayerAirTest, UpdraftLiftsBelowItsSpeedLimit)
{
    struct Case {
        int32_t vz;
        int16_t limit;
        int32_t lift, decay;
    };
    // The limit itself still lifts: a speed of 20 against a limit of 20 gets the full 6, as does a
    // sinking -10, while 30 gets neither lift nor decay.
    const Case cases[] = {{-10, 20, 6, 4092}, {30, 20, 0, 0}, {20, 20, 6, 4092}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vz);
        Start(0, 0, 2000);
        Enter(Player_StateGlide);
        // Set after the glide is entered, so that the entry cannot change the speed the case
        // depends on.
        player->physics.velocity.z = c.vz;
        s_updraft[0] = 6;
        s_updraft[3] = c.limit;
        Post(0, MSG_UPDRAFT, ConsoleAddressOf(s_updraft));
        RunSections();
        EXPECT_EQ(g_playerStatics.forces[1].z, c.lift);
        EXPECT_EQ(g_playerStatics.forces[1].decay, c.decay);
        // Expected in all three cases, so the state marks the updraft even when the speed limit
        // withholds its lift.
        EXPECT_EQ(g_player.state.section[0].stateValue1, 0x3);
    }
}

// Frames the glide's drift after an updraft lasts, counted by the player's frames whatever the rate.
int32_t DriftFrames(Instance* player, int32_t hz)
{
    // A reference, not a copy: each pass of the loop must see the force as the frame just run has
    // left it.
    const PlayerForce& drift = g_playerStatics.forces[0];
    int32_t frames = 0;
    // The first three frames carry an updraft and the other 37 have none. A drift of nine counted
    // frames ends well inside them, so the count is not cut short by the loop.
    for (int32_t i = 0; i < 40; ++i) {
        if (i < 3)
            Instance_Post(player, MSG_UPDRAFT, ConsoleAddressOf(s_updraft));
        CharacterFixture_RunPlayer(player, {{1, 0}}, hz);
        // The drift counts as alive while its mode is 2 and some decay is left; frames with an
        // updraft are left out.
        if (i >= 3 && drift.mode == 2 && drift.decay > 0)
            ++frames;
    }
    return frames;
}

TEST_F(PlayerAirTest, GlideDriftCountsFramesAtBothRates)
{
    for (int32_t hz : {30, 60}) {
        SCOPED_TRACE(hz);
        Start(0, 0, 3000);
        Enter(Player_StateGlide);
        // Past the entry pose, whose blend sets the glide's own speed.
        RunPads({{20, 0}}, hz);
        s_updraft[0] = 6;
        s_updraft[3] = 100;
        // Set on the first frame without an updraft and spent by that frame's sum: ten frames in all.
        EXPECT_EQ(DriftFrames(player, hz), 9);
    }
}

TEST_F(PlayerAirTest, WallAheadGapCountsFramesAtBothRates)
{
    struct Case {
        int32_t hz, gap;
        bool presses;
    };
    // A gap of two frames between messages still adds up to the press against the wall, a gap of
    // three does not. The limit is the same at 60 Hz, so it is counted in frames and not in time.
    const Case cases[] = {{30, 2, true}, {60, 2, true}, {30, 3, false}, {60, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz, gap " + std::to_string(c.gap));
        Start();
        // The sections are run by hand here, so the frame time is set by hand too: 4096 at 30 Hz
        // and half of it at 60.
        Game_GetTracker()->frameTimeMultiplier = c.hz == 60 ? 2048 : 4096;
        Enter(Player_StateFall);
        for (int32_t n = 0; n < 16; ++n) {
            // Moves the frame counter on without running the frames between, which makes the
            // distance between two messages exactly the gap.
            g_playerStatics.frameCount += uint32_t(c.gap);
            Post(0, MSG_WALL_AHEAD);
            RunSections();
        }
        EXPECT_EQ(Handler(0) == Player_StatePressWall, c.presses);
    }
}

// The peak of a trace and the frame the player is back on the floor.
struct Arc {
    int32_t peak;
    int32_t landed;
};

Arc ArcOf(const std::vector<PlayerSample>& trace)
{
    // A landed of -1 means the trace has no landing. The caller asserts a value above zero before
    // it uses it as an index.
    Arc arc{0, -1};
    for (size_t i = 0; i < trace.size(); ++i) {
        arc.peak = std::max(arc.peak, trace[i].z);
        // The landing state can last several frames; the test for a negative value keeps the first
        // of them.
        if (arc.landed < 0 && std::strcmp(trace[i].handler[0], "Player_StateLand") == 0)
            arc.landed = int32_t(i);
    }
    return arc;
}

TEST_F(PlayerAirTest, StandingJumpArcAndLandingAtBothRates)
{
    // The arc of v^2 / 2g: 154 a frame up and 16 down gives 741, two thirds of it (102) 325.
    struct Case {
        bool letGo;
        int32_t peak;
    };
    for (const Case& c : {Case{false, 741}, Case{true, 325}}) {
        // Kept outside the rate loop, because the last check compares the landing frames of the
        // two rates.
        std::array<Arc, 2> arcs{};
        for (int32_t hz : {30, 60}) {
            SCOPED_TRACE(std::to_string(hz) + (c.letGo ? " Hz, let go" : " Hz"));
            Start();
            RunPads({{2, 0}}, hz);
            // Two frames of jump end within the preparation, as the check of the second sample
            // shows, so the release shortens the jump. Ninety outlast the flight: up and down at
            // 154 and 16 takes about 2 * 154 / 16 = 19 frames at 30 Hz and twice that at 60. The
            // idle frames after it leave time to land and stand.
            const auto trace = RunPads({{c.letGo ? 2 : 90, PAD_JUMP}, {90, 0}}, hz);
            EXPECT_STREQ(trace[1].handler[0], "Player_StateJumpStart");
            Arc& arc = arcs[hz == 60 ? 1 : 0];
            arc = ArcOf(trace);
            EXPECT_NEAR(arc.peak, c.peak, 16);
            ASSERT_GT(arc.landed, 0);
            EXPECT_EQ(trace[size_t(arc.landed)].z, 1);
            EXPECT_EQ(trace.back().x, 0);
            EXPECT_STREQ(trace.back().handler[0], "Player_StateStand");
        }
        // The same arc in seconds: twice the frames at 60 Hz.
        EXPECT_NEAR(arcs[1].landed, 2 * arcs[0].landed, 2);
    }
}

TEST_F(PlayerAirTest, JumpAtAHighLedgeGrabsItAndClimbs)
{
    Start(-1000, -1850, 0);
    RunPads({{2, 0}});
    // One frame of jump and then no buttons: the grab needs no input, and with nothing held the
    // player stays hanging.
    const auto hang = RunPads({{1, PAD_JUMP}, {30, 0}});
    EXPECT_STREQ(hang.back().handler[1], "Player_StateLedge");
    EXPECT_EQ(hang.back().mode, 0x100u);
    // Hanging with the hands at the top.
    EXPECT_LT(hang.back().z, Scene::HIGH_LEDGE_HEIGHT);
    EXPECT_EQ(Animation(0), 6);

    const auto climb = RunPads({{40, PAD_UP}});
    const auto pulled = std::find_if(climb.begin(), climb.end(), [](const PlayerSample& s) {
        return std::strcmp(s.handler[0], "Player_StateLedge") != 0;
    });
    // Must stop the test here, since reading through the end iterator below would be undefined.
    ASSERT_NE(pulled, climb.end());
    // Up is still held when the pull-up ends, so it leads into moving and not into standing.
    EXPECT_STREQ(pulled->handler[0], "Player_StateMoveStart");
}

TEST_F(PlayerAirTest, JumpAtAWallOfGrabFacesClingsWithTheAbility)
{
    for (bool ability : {false, true}) {
        SCOPED_TRACE(ability);
        Start(1000, -1850, 0);
        // Written after Start and before the first frames are run, so the whole jump sees the
        // ability the case asks for.
        g_playerWords.abilityMirror = ability ? ABILITY_WALL_CRAWL : 0;
        RunPads({{2, 0}});
        const auto trace = RunPads({{1, PAD_JUMP}, {14, 0}});
        // The start of the cling is a passing state, so the test looks for it anywhere in the
        // trace, with handler and mode matching in the same sample.
        const bool clung = std::any_of(trace.begin(), trace.end(), [](const PlayerSample& s) {
            return std::strcmp(s.handler[0], "Player_StateWallCrawlStart") == 0 && s.mode == 0x4000000;
        });
        EXPECT_EQ(clung, ability);
    }
}

// A jump at the wall of grab faces with the ability: the cling probe's record holds the body its
// reach (186) in front of the wall, and the crawl keeps it there, on the wall, with the stick held
// up; it neither sinks into the wall nor falls.
TEST_F(PlayerAirTest, TheClingHoldsTheBodyInFrontOfTheWallThroughTheCrawl)
{
    Start(1000, -1850, 0);
    g_playerWords.abilityMirror = ABILITY_WALL_CRAWL;
    RunPads({{2, 0}});
    RunPads({{1, PAD_JUMP}, {20, 0}});
    ASSERT_TRUE(AllIn(Player_StateWallCrawl));
    // Taken once the crawl has begun. It is the floor for the samples below: the body may stay or
    // rise while up is held, but not slip down.
    const int32_t height = player->position.z;
    EXPECT_GT(height, 0);
    for (const PlayerSample& s : RunPads({{60, PAD_UP, 0, -128}})) {
        EXPECT_STREQ(s.handler[0], "Player_StateWallCrawl");
        EXPECT_NEAR(s.y, Scene::WALLS_Y + 186, 2);
        EXPECT_GE(s.z, height);
    }
}

// With the climb carrying its root, up held on the wall raises the player along it, still its
// reach in front of the wall.
TEST_F(PlayerAirTest, TheClimbUpTheWallRaisesThePlayerByItsRootMotion)
{
    // Start has no parameter for the object, and crawlRise must be in the options before the scene
    // is built. The scene is therefore started directly, and the pad pointer that Start would set
    // is set here.
    PlayerSceneOptions options;
    options.x = 1000;
    options.y = -1850;
    options.object.crawlRise = 120;
    StartScene(options);
    g_playerStatics.pad = &Game_GetTracker()->pads[0];
    g_playerWords.abilityMirror = ABILITY_WALL_CRAWL;
    RunPads({{2, 0}});
    RunPads({{1, PAD_JUMP}, {20, 0}});
    ASSERT_TRUE(AllIn(Player_StateWallCrawl));
    const int32_t height = player->position.z;
    const auto climb = RunPads({{30, PAD_UP, 0, -128}});
    for (const PlayerSample& s : climb) {
        EXPECT_STREQ(s.handler[0], "Player_StateWallCrawl");
        EXPECT_NEAR(s.y, Scene::WALLS_Y + 186, 2);
    }
    // The climb must still be playing at the last frame, so the rise checked next comes from the
    // climbing animation and not from the jump.
    EXPECT_EQ(Animation(0), PLAYER_OBJECT_CRAWL_UP);
    EXPECT_GT(climb.back().z, height + 200);
}

} // namespace
