#include "characters/player/player_input.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "tests/support/character_test.h"
#include "world/animation_controllers.h"

#include <functional>
#include <string>

namespace {

using PlayerStates = CharacterFixture;

constexpr uint32_t PAD_LOOK = 0xC00; // actions 4 and 5: the camera's look
constexpr int32_t UPPER_BODY_SEGMENT = 14;

TEST_F(PlayerStates, ATuningRecordTooShortForItsTablesRefusesTheBirth)
{
    struct Case {
        int32_t animSetRows, emptyHandsRows;
        const char* refusal; // null: born
    };
    // The tables have no size of their own: the block's end bounds them, and the writer's block
    // ends with the empty-hands rows.
    const Case cases[] = {
        {PLAYER_OBJECT_ANIM_SET_ROWS, PLAYER_OBJECT_EMPTY_HANDS_ROWS, nullptr},
        {PLAYER_OBJECT_ANIM_SET_ROWS - 1, 0, "the animation-set table"},
        {PLAYER_OBJECT_ANIM_SET_ROWS, PLAYER_OBJECT_EMPTY_HANDS_ROWS - 1, "the empty-hands table"},
    };
    for (const Case& c : cases) {
        PlayerSceneOptions options;
        options.object.animSetRows = c.animSetRows;
        options.object.emptyHandsRows = c.emptyHandsRows;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        StartScene(options);
        const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.animSetRows);
        if (!c.refusal) {
            EXPECT_EQ(g_player.state.instance, player);
            EXPECT_EQ(player->flags & INSTANCE_DEAD, 0u);
            continue;
        }
        EXPECT_NE(printed.find(std::string("player object talvor__: the tuning record is short (") + c.refusal +
                               "): birth refused"),
                  std::string::npos)
            << printed;
        EXPECT_NE(player->flags & INSTANCE_DEAD, 0u);
        EXPECT_EQ(g_player.state.instance, nullptr);
        // Inert until it is freed: the frame's passes run none of the player's hooks on it.
        EXPECT_EQ(player->processHook | player->collideHook | player->postCollideHook | player->queryHook |
                      player->messageHook,
                  0u);
        CharacterFixture_PlayerFrame(player);
    }
    // A born player's reads stay inside the tables.
    StartScene();
    EXPECT_NE(Player_AnimSetRow(PLAYER_ANIM_SET_ROWS - 1), nullptr);
    EXPECT_EQ(Player_AnimSetRow(PLAYER_ANIM_SET_ROWS), nullptr);
    EXPECT_EQ(Player_AnimSetRow(-1), nullptr);
    EXPECT_EQ(Player_EmptyHandsRow(PLAYER_EMPTY_HANDS_ROWS), nullptr);
}

TEST_F(PlayerStates, TheHeldKindPicksTheRowAndEmptyHandsTheirOwnAnimation)
{
    StartScene();
    struct Case {
        int32_t heldKind;
        int32_t animation, frame;
    };
    // Row 16 + kind index of the writer's table: animation 160 + 16 / 4, start frame = the index.
    const Case cases[] = {{1, 164, 0}, {2, 164, 1}, {3, 164, 2}, {4096, 164, 3}, {8, 164, 3}};
    for (const Case& c : cases) {
        g_player.heldKind = c.heldKind;
        Player_PlayAnimSet(player, 0, 16);
        EXPECT_EQ(Playing(0), c.animation) << c.heldKind;
        EXPECT_EQ(State_AnimCurrentFrame(player, 0), c.frame) << c.heldKind;
    }
    // With empty hands the table is not read: a standing jump plays animation 34 on every section.
    g_player.heldKind = 0;
    EXPECT_FALSE(Player_PlayHeldAnim(state, 0, 16));
    Deliver(MSG_JUMP_DOWN);
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i) {
        EXPECT_EQ(state->section[size_t(i)].handler, Player_StateJumpStart);
        EXPECT_EQ(Playing(i), 34);
    }
}

TEST_F(PlayerStates, EntryAnimationsByArgumentAndHeldKind)
{
    StartScene();
    static Instance s_blade;
    struct Case {
        int32_t a;
        int32_t heldKind;
        int32_t section;
        int32_t animation; // -1: nothing new plays
    };
    const Case cases[] = {
        {0, 0, 0, 0},      {1, 0, 0, 55},     {2, 0, 0, 140},      {3, 0, 1, 141},
        {4, 0, 2, 142},    {5, 0, 0, -1},     {2, 1, 0, 160 + 24}, {4, 2, 2, 160 + 26},
        {0, 4096, 1, 117}, {1, 4096, 1, 137}, {0, 4096, 0, 0},     {3, 4096, 1, 160 + 25},
    };
    for (const Case& c : cases) {
        g_player.heldKind = c.heldKind;
        g_player.blade = c.heldKind == 4096 ? &s_blade : nullptr;
        State_CharAnimPlayMode(state, c.section, 9, 0, 0, 1);
        Player_StandEntryAnim(state, c.section, State_MakeEntryArgs(c.a, 0, 3));
        EXPECT_EQ(Playing(c.section), c.animation < 0 ? 9 : c.animation)
            << "a " << c.a << " kind " << c.heldKind << " section " << c.section;
    }
    g_player.blade = nullptr;
}

TEST_F(PlayerStates, AHeadingErrorPast512TurnsAndOneOf512Moves)
{
    StartScene();
    struct Case {
        int16_t error;
        int32_t stick;
        StateHandler* handler;
        int32_t turnWord; // the turn's stateValue0
        int32_t animation;
    };
    const Case cases[] = {
        {-513, 4096, Player_StateTurn, 52, 54},     {513, 4096, Player_StateTurn, 51, 53},
        {-512, 4096, Player_StateMoveStart, 0, -1}, {512, 4096, Player_StateMoveStart, 0, -1},
        {512, 3000, Player_StateLocomotion, 0, -1},
    };
    for (const Case& c : cases) {
        StandAgain();
        g_player.headingError = c.error;
        g_player.stickMagnitude = c.stick;
        DeliverTo(0, MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
        EXPECT_EQ(state->section[0].handler, c.handler) << c.error << " " << c.stick;
        if (c.handler == Player_StateTurn) {
            EXPECT_EQ(state->section[0].stateValue0, c.turnWord);
            EXPECT_EQ(Playing(0), c.animation);
        }
    }
    // A step reported earlier in the same run holds a small heading error back.
    StandAgain();
    g_player.headingError = 0;
    State_QueuePut(&state->section[0].queue, MSG_STEP_AHEAD, 0);
    DeliverTo(0, MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
    EXPECT_EQ(state->section[0].handler, Player_StateStand);
    // The lock-on button held walks whatever the heading.
    pad.held = PLAYER_ACTION_MASKS[ACTION_LOCK_ON];
    g_player.headingError = 900;
    DeliverTo(0, MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
    EXPECT_EQ(state->section[0].handler, Player_StateLocomotion);
}

TEST_F(PlayerStates, InteractGripsABlockUnlessAKindThreeObjectIsHeld)
{
    StartScene();
    for (int32_t heldKind : {0, 3}) {
        StandAgain();
        g_player.heldKind = heldKind;
        g_player.senseMask = 0x1;
        Deliver(MSG_PLAYER_INTERACT);
        SCOPED_TRACE(heldKind);
        if (heldKind == 3) {
            // Nothing to lift either, so the action swings.
            for (const StateSection& section : state->section)
                EXPECT_EQ(section.handler, Player_StateCombo);
            continue;
        }
        for (const StateSection& section : state->section)
            EXPECT_EQ(section.handler, Player_StatePushStart);
        EXPECT_EQ(g_player.mode, 0x400u);
        EXPECT_EQ(g_playerStatics.probeWord, 0x8001108u);
    }
}

TEST_F(PlayerStates, TheSpectralCollapseEndsThroughItsLastAnimation)
{
    StartScene();
    State_CharAnimPlayMode(state, 0, 214, 0, 0, 1);
    g_playerStatics.probeWord |= 0x800000;
    DeliverTo(0, MSG_ANIM_END, 214);
    EXPECT_EQ(Playing(0), 215);
    EXPECT_NE(g_playerStatics.probeWord & 0x800000, 0u);
    DeliverTo(0, MSG_ANIM_END, 215);
    EXPECT_EQ(Playing(0), 0);
    EXPECT_EQ(g_playerStatics.probeWord & 0x800000, 0u);
    EXPECT_EQ(state->section[0].handler, Player_StateStand);
}

// The idle count is of frames, not of time: at 60 Hz the idle comes after half the time.
TEST_F(PlayerStates, TheIdleAnimationFirstPlaysAtThe900thFrameThenEvery900)
{
    for (int32_t hz : {30, 60}) {
        StartScene();
        SCOPED_TRACE(hz);
        RunPads({{899, 0}}, hz);
        EXPECT_NE(Playing(0), 24);
        RunPads({{1, 0}}, hz);
        EXPECT_EQ(Playing(0), 24);
        EXPECT_EQ(Playing(2), 24);
        RunPads({{899, 0}}, hz);
        EXPECT_NE(Playing(0), 24);
        RunPads({{1, 0}}, hz);
        EXPECT_EQ(Playing(0), 24);
        EXPECT_EQ(g_player.idleCount, 1800);
        EndScene();
    }
}

// A switch of one section runs the new state's entry before the old state's exit, so an exit
// must leave alone what that entry has just set. Each row leaves a state as play does and reads
// the word the next state's entry set.
TEST_F(PlayerStates, LeavingAStateKeepsWhatTheNextStatesEntrySet)
{
    constexpr int32_t PLATFORM = 7;
    struct Case {
        const char* leaving;
        StateHandler* from;
        uint32_t held; // the pad's held word
        std::function<void()> leave;
        StateHandler* to;
        std::function<bool()> kept;
    };
    const Case cases[] = {
        // A ledge caught in a glide hangs from the platform it is on (the glide's updraft word).
        {"a glide onto a ledge", Player_StateGlide, 0,
         [this] {
             player->platformId = PLATFORM;
             Send(MSG_LEDGE);
         },
         Player_StateLedge, [this] { return state->section[0].stateValue1 == PLATFORM; }},
        // A landing that runs on starts the move start's running counter (the landing's previous
        // mode).
        {"a landing into a move", Player_StateLand, PAD_UP,
         [this] { DeliverTo(0, MSG_ANIM_END, uint32_t(Playing(0))); }, Player_StateMoveStart,
         [this] { return state->section[0].stateValue0 != 0; }},
        // A walk from standing moves from its first frame (the standing foot's root controller).
        {"standing into a walk", Player_StateStand, 0,
         [this] {
             g_player.stickMagnitude = 2000;
             g_player.headingError = 0;
             Deliver(MSG_PLAYER_MOVE, uint32_t(MOVE_AHEAD));
         },
         Player_StateLocomotion,
         [this] {
             MathVector move{};
             Anim_GetControllerVector(&player->anim, 0, CONTROLLER_TRANSLATION_SET, &move);
             return Anim_IsControllerActive(&player->anim, 0, CONTROLLER_TRANSLATION_SET) && move.y == -16;
         }},
        // A stun that holds a walker plays its hold at half speed (the walk's speed, which its
        // leaving gives back to full).
        {"a walk into a stun", Player_StateLocomotion, 0, [this] { Deliver(MSG_STUN, 4096); }, Player_StateStunned,
         [this] {
             for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                 if (player->anim.sections[i].callbackData != 2048)
                     return false;
             return true;
         }},
        // A throw that ends with the look buttons held looks on with the upper body (the aim's
        // controller, which the throw's end fades).
        {"a throw into the look", Player_StateThrow, PAD_LOOK,
         [this] { Deliver(MSG_STATE_NEXT); }, Player_StatePaused,
         [this] {
             return Anim_IsControllerActive(&player->anim, UPPER_BODY_SEGMENT, CONTROLLER_ROTATION_ADD) != 0;
         }},
        // A lift struck or paused ignores the class-0x0101 collisions again (the probe bit the
        // knock-back's and the pause's entries set, which the lift's end clears).
        {"a lift into a knock-back", Player_StateStand, 0,
         [this] {
             State_Switch(state, 1, Player_StateLift, 0); // a pick-up lifts with the arms alone
             Deliver(MSG_IMPACT);
         },
         Player_StateKnockback, [] { return (g_playerStatics.probeWord & PROBE_IGNORE_0101) != 0; }},
        {"a lift into the look", Player_StateStand, PAD_LOOK,
         [this] {
             State_Switch(state, 1, Player_StateLift, 0);
             Deliver(MSG_LOOK_PAUSE, 1);
         },
         Player_StatePaused, [] { return (g_playerStatics.probeWord & PROBE_IGNORE_0101) != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaving);
        Born();
        g_playerStatics.pad = &pad;
        pad.held = c.held;
        Enter(c.from);
        c.leave();
        for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
            EXPECT_EQ(Handler(i), c.to) << "section " << i;
        EXPECT_TRUE(c.kept());
    }
}

} // namespace
