#include "characters/player/player_combat.h"
#include "characters/player/player_states.h"
#include "engine/level/message_ids.h"
#include "engine/level/use_records.h"
#include "tests/support/character_test.h"
#include "render/effects/fx_records.h"
#include "world/physical_objects.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t ACTION_BUTTON = 0x20; // action 2

class PlayerInteractTest : public CharacterFixture {};

TEST_F(PlayerInteractTest, ALeverStaysOperatedExactlyAsLongAsTheActionButtonIsHeld)
{
    Born();
    Instance* lever = Other(0, -200);
    Sense(3, lever);
    Answer(lever, 4, 6);
    // The device record: no animation for state 0, so the lever is held at once.
    static uint8_t s_device[sizeof(DeviceRecord)];
    std::memset(s_device, 0, sizeof(s_device));
    s_device[20] = 255;
    Answer(lever, 23, ConsoleAddressOf(s_device));
    pad.held = ACTION_BUTTON;
    State_SwitchAll(&g_player.state, Player_StateOperate, 0);
    for (int32_t n = 0; n < 5; ++n) {
        Frame();
        EXPECT_EQ(Handler(0), Player_StateOperate) << n;
    }
    EXPECT_TRUE(MessagesTo(lever, MSG_PHYSOBJ_OPERATE).empty());
    pad.held = 0;
    pad.released = ACTION_BUTTON;
    Frame();
    EXPECT_EQ(Handler(0), Player_StateStand);
    EXPECT_EQ(MessagesTo(lever, MSG_PHYSOBJ_OPERATE).size(), 1u);
}

TEST_F(PlayerInteractTest, ATwoSidedDeviceTakesTheSideThePlayerStandsOn)
{
    // The side comes from the monsters' angle to the device: straight ahead is the front, which
    // clears the device's side bit.
    Born();
    Instance* device = Other(0, -400);
    Sense(3, device);
    Answer(device, 4, 9);
    Answer(device, 5, 0x1);
    static uint8_t s_device[sizeof(DeviceRecord)];
    std::memset(s_device, 255, sizeof(s_device));
    Answer(device, 23, ConsoleAddressOf(s_device));
    State_SwitchAll(&g_player.state, Player_StateOperate, 0);
    const auto sides = MessagesTo(device, MSG_PHYSOBJ_SWITCH_WORD);
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides[0].data, 0u);
}

TEST_F(PlayerInteractTest, UsingAnObjectGivesTheBladeItsTypeAndTellsTheObject)
{
    Born();
    Instance* object = Other(0, -300);
    Instance* blade = Other(0, 0);
    g_player.blade = blade;
    Sense(4, object);
    // The use record: time 2, alignment 0 at 150, no animation, blade type 3 for slot 4.
    static uint8_t s_use[26];
    std::memset(s_use, 0, sizeof(s_use));
    s_use[16] = 2;
    s_use[18] = 255;
    s_use[20] = 150;
    s_use[22] = 1 << 3;
    Answer(object, 21, ConsoleAddressOf(s_use));
    State_SwitchAll(&g_player.state, Player_StateUseObject, 0);
    EXPECT_EQ(g_player.tickTimer, 3 << 12);
    Send(MSG_PLAYER_TICK, 0, {0});
    EXPECT_EQ(g_player.bladeType, 3);
    ASSERT_EQ(MessagesTo(blade, MSG_BLADE_TYPE).size(), 1u);
    const auto uses = MessagesTo(object, MSG_PHYSOBJ_ATTACH);
    ASSERT_EQ(uses.size(), 1u);
    const auto* request = HostPointerOf<const PhysObjAttach>(uses[0].data);
    EXPECT_EQ(request->holder.get(), blade);
    EXPECT_EQ(request->segment, 49);
    EXPECT_EQ(request->kind, 3);
    EXPECT_EQ(Handler(0), Player_StateStand);
}

TEST_F(PlayerInteractTest, APickUpAsksTheObjectAndLiftsOnlyWhenNeitherAnswerRefuses)
{
    struct Case {
        uint32_t refused; // the message the object refuses
        bool sensed, spectral;
        int32_t result; // of section 1's call
        bool lifts;
    };
    const Case cases[] = {
        {0, true, false, 0, true},   {0x80002E, true, false, 0, false}, {0x800002, true, false, 0, false},
        {0, false, false, 1, false}, {0, true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.refused << " " << c.sensed << c.spectral);
        Born();
        g_posted.refused = c.refused;
        Instance* object = Other(0, -200);
        Answer(object, 4, 1);
        if (c.sensed)
            Sense(5, object);
        if (c.spectral)
            g_player.plane = PLAYER_PLANE_SPECTRAL;
        EXPECT_EQ(Player_TryPickup(&g_player.state, 1), c.result);
        EXPECT_EQ(Handler(1) == Player_StateLift, c.lifts);
        EXPECT_EQ((g_player.contactFlags & CONTACT_PICKING_UP) != 0, c.lifts);
        if (c.lifts) {
            EXPECT_EQ(Playing(1), 11); // kind 1's lift
            EXPECT_EQ(g_player.mode & 0x800, 0x800u);
        }
    }
}

TEST_F(PlayerInteractTest, ActionWhileStandingLiftsWhatLiesInReachElseSwings)
{
    for (bool liftable : {true, false}) {
        SCOPED_TRACE(liftable);
        Born();
        Instance* object = Other(0, -200);
        Answer(object, 4, 1);
        if (liftable)
            Sense(5, object);
        Send(MSG_PLAYER_INTERACT);
        if (liftable) {
            EXPECT_EQ(Handler(0), Player_StateStand);
            EXPECT_EQ(Handler(1), Player_StateLift);
            EXPECT_EQ(Playing(1), 11);
            EXPECT_NE(g_player.contactFlags & CONTACT_PICKING_UP, 0u);
        } else {
            for (int32_t section = 0; section < PLAYER_SECTIONS; ++section)
                EXPECT_EQ(Handler(section), Player_StateCombo) << section;
        }
    }
}

// A carriable physical object in reach: the action lifts it, and it reads the player's records
// as the player builds them, taking the player as its holder at the hands' segment.
TEST_F(PlayerInteractTest, ActionLiftsACarriablePhysicalObjectIntoTheHands)
{
    Born();
    ObjectDescription stone;
    stone.name = "stone";
    stone.models = {{std::vector<ObjectHitSegment>(1)}};
    ObjectWriter_AddPhysObjData(stone, {.properties = PHYSOBJ_PROP_CARRIABLE, .attachSegment = 1});
    Instance* object = CharacterFixture_Birth(stone, 0, -200, 0);
    ASSERT_NE(object, nullptr);
    if (!object->familyRecord)
        PhysObj_Init(object, Game_GetTracker());
    Sense(5, object);
    Send(MSG_PLAYER_INTERACT);
    EXPECT_EQ(Handler(1), Player_StateLift);
    EXPECT_EQ(Playing(1), 11); // kind 1's lift
    const PhysObjState* held = PhysObj_State(object);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->holder.get(), player);
    EXPECT_EQ(held->holderSegment, 49);
    EXPECT_EQ(held->blendLength, 8);
    EXPECT_NE(held->flags & PHYSOBJ_PICKING_UP, 0u);
}

// On the scene: the action lifts a carriable stone (animated, of three segments or with a grip
// segment 3) from standing; walking right it stays at the hands, and put down from a crouched
// walk it is let go and lies on the floor where the player is.
TEST_F(PlayerInteractTest, ACarriedStoneFollowsTheHandsAndIsPutDownOnTheFloor)
{
    for (const int32_t segments : {3, 4}) {
        SCOPED_TRACE(segments);
        StartScene();
        g_playerStatics.pad = &Game_GetTracker()->pads[0];
        ObjectDescription stone;
        stone.name = "stone";
        stone.models = {{std::vector<ObjectHitSegment>(size_t(segments))}};
        stone.activationRadius[0] = stone.activationRadius[1] = 8000;
        KeylistDescription still;
        still.segmentCount = segments;
        still.keyCount = 8;
        stone.animations.resize(1);
        stone.animations[0].keylist = still;
        ObjectWriter_AddPhysObjData(stone, {.properties = PHYSOBJ_PROP_CARRIABLE, .attachSegment = 1});
        Instance* object = CharacterFixture_Birth(stone, 400, 0, 0);
        if (!object->familyRecord)
            PhysObj_Init(object, Game_GetTracker());
        RunPads({{10, 0}});
        Sense(5, object);
        RunPads({{3, ACTION_BUTTON}, {40, 0}});
        ASSERT_EQ(object->parent.get(), player);
        const MathVector hands = object->position;
        EXPECT_EQ(hands.x, player->position.x);
        EXPECT_GT(hands.z, 300);
        RunPads({{30, PAD_RIGHT, 127, 0}});
        EXPECT_GT(player->position.x, 500);
        EXPECT_EQ(object->position.x, player->position.x);
        EXPECT_EQ(object->position.z, hands.z);
        constexpr uint32_t CROUCH_BUTTON = 0x100; // action 6
        RunPads(
            {{10, CROUCH_BUTTON | PAD_RIGHT, 127, 0}, {3, CROUCH_BUTTON | PAD_RIGHT | ACTION_BUTTON, 127, 0}, {40, 0}});
        EXPECT_EQ(object->parent.get(), nullptr);
        EXPECT_EQ(g_player.heldKind, 0);
        EXPECT_LE(std::abs(object->position.z), 2);
        EXPECT_LT(std::abs(object->position.x - player->position.x), 200);
        EndScene();
    }
}

TEST_F(PlayerInteractTest, LettingGoEmptiesTheHandsUnlessTheBladeIsDrawn)
{
    for (bool withBlade : {false, true}) {
        SCOPED_TRACE(withBlade);
        Born();
        Instance* object = Other(0, -200);
        if (withBlade) {
            g_player.blade = Other(0, 0);
            g_player.health = Player_MaxHealth();
        }
        g_player.heldKind = 1;
        Player_Message(player, MSG_CHILD_PLACED, ConsoleAddressOf(object));
        EXPECT_EQ(g_player.heldKind, withBlade ? 4096 : 0);
        g_player.blade = nullptr;
    }
}

TEST_F(PlayerInteractTest, TheGlyphRingCastsAndItsSequenceEndsInStanding)
{
    PlayerObjectOptions options;
    options.sequences = {{}, {{.animation = 60, .condition = 2, .frames = 3}, {.animation = 61, .condition = 1}}};
    Born(options);
    Instance* ring = Other(0, 0);
    g_player.glyphRing = ring;
    State_SwitchAll(&g_player.state, Player_StateGlyph, 0);
    ASSERT_EQ(MessagesTo(ring, MSG_GLYPH_DOWN).size(), 1u);
    EXPECT_EQ(MessagesTo(ring, MSG_GLYPH_DOWN)[0].data, ConsoleAddressOf(player));
    EXPECT_EQ(g_player.steerMode, 16);
    // The action button casts the selected glyph.
    Send(MSG_BUTTON_DOWN, 0, {0});
    EXPECT_EQ(MessagesTo(ring, MSG_BUTTON_DOWN).size(), 1u);
    // The ring answers with the first glyph: the cast's sequence runs, impacts are ignored.
    Send(MSG_GLYPH_PUSH);
    EXPECT_EQ(g_playerStatics.probeWord & PROBE_NO_IMPACTS, PROBE_NO_IMPACTS);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Playing(i), 60) << i;
    EXPECT_EQ(g_player.tickTimer, 3 << 12);
    Send(MSG_ANIM_END, 60, {0}); // not this entry's end
    EXPECT_EQ(Playing(0), 60);
    Send(MSG_PLAYER_TICK, 0, {0});
    EXPECT_EQ(Playing(0), 61);
    Send(MSG_ANIM_END, 61, {0});
    EXPECT_EQ(g_player.sequence, nullptr);
    // The end reaches the sections through the player's messages at the next frame.
    Frame();
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Handler(i), Player_StateStand) << i;
    EXPECT_EQ(g_player.damageCooldown, 0);
}

TEST_F(PlayerInteractTest, CastsRampTheirSoundAndSetTheSoundSequenceGoing)
{
    struct Case {
        int32_t glyph, sound, pitchFrom, pitchTo, volumeFrom, volumeTo, duration, step, timer;
    };
    const Case cases[] = {
        {1, 12, 0, 125, 80, 80, 0x4D000, 3, 0x4D000},
        {3, 19, 600, 750, 60, 120, 204800, 1, 204800},
        {2, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CharacterFixture_Reset();
        Born();
        State_SwitchAll(&g_player.state, Player_StateGlyph, 0);
        Send(MsgGlyphCast(c.glyph));
        const PlayerSoundSlot& slot = g_player.soundSlots[0];
        EXPECT_EQ(slot.pitchFrom, c.pitchFrom) << c.glyph;
        EXPECT_EQ(slot.pitchTo, c.pitchTo) << c.glyph;
        EXPECT_EQ(slot.volumeFrom, c.volumeFrom) << c.glyph;
        EXPECT_EQ(slot.volumeTo, c.volumeTo) << c.glyph;
        EXPECT_EQ(slot.duration, c.duration) << c.glyph;
        EXPECT_EQ(slot.distance, c.sound ? 3500 : 0) << c.glyph;
        EXPECT_EQ(g_player.soundStep, c.step) << c.glyph;
        EXPECT_EQ(g_player.soundTimer, c.timer) << c.glyph;
    }
}

TEST_F(PlayerInteractTest, SequencesOutsideTheTableOrWithoutARowPlayNothing)
{
    PlayerObjectOptions options;
    options.sequences = {{}, {{.animation = 60}}};
    Born(options);
    for (int32_t n : {0, 2, -1, 1000}) {
        Player_StartSequence(&g_player.state, n);
        EXPECT_EQ(g_player.sequence, nullptr) << n;
    }
    Player_StartSequence(&g_player.state, 1);
    EXPECT_NE(g_player.sequence, nullptr);
}

TEST_F(PlayerInteractTest, AtAWarpGateThePlayerStandsOnItAndLeavesWithTheActionButton)
{
    Born();
    Instance* gate = Other(500, -700, 40);
    gate->rotation.z = 1024;
    Sense(14, gate);
    State_SwitchAll(&g_player.state, Player_StateWarpGate, 0);
    EXPECT_EQ(player->position.x, 500);
    EXPECT_EQ(player->position.y, -700);
    EXPECT_EQ(player->position.z, 40);
    EXPECT_EQ(g_player.mode, 0x80000000u);
    EXPECT_EQ(g_player.steerMode, 13);
    EXPECT_EQ(g_player.turnHeading, 1024);
    // Up at a gate that is not ready does nothing.
    pad.pressed = 0x1;
    Send(MSG_PLAYER_MOVE, MOVE_AHEAD, {0});
    EXPECT_NE(Playing(0), 123);
    EXPECT_EQ(g_player.tickTimer, 0);
    Send(MSG_BUTTON_DOWN, 0, {0});
    Frame();
    EXPECT_EQ(Handler(0), Player_StateStand);
}

TEST_F(PlayerInteractTest, FeedingRaisesHealthUpToTheMaximumAndStartsItsCounting)
{
    struct Case {
        int32_t health, amount, expected;
    };
    // Born in the material plane at level 1: the maximum is 200000.
    for (const Case& c : {Case{100000, 4096, 120000}, Case{195000, 8192, 200000}}) {
        SCOPED_TRACE(c.health);
        Born();
        Game_GetTracker()->gameFlags2 |= GAME_FLAG2_HEALTH_SYSTEM;
        Instance* source = Other(0, -500);
        Sense(12, source);
        g_player.storyFlags &= ~STORY_HEALTH_ON;
        g_player.health = c.health;
        State_SwitchAll(&g_player.state, Player_StateFeed, 0);
        EXPECT_EQ(MessagesTo(source, MSG_FEED_HOLD).size(), 1u);
        EXPECT_EQ(player->position.y, -500 - 220); // in front of the source
        EXPECT_EQ(g_player.mode & 0x10000000, 0x10000000u);
        Send(MSG_HEAL, uint32_t(c.amount), {1});
        EXPECT_EQ(g_player.health, c.expected);
        EXPECT_EQ(g_player.storyFlags & STORY_HEALTH_ON, STORY_HEALTH_ON);
    }
}

TEST_F(PlayerInteractTest, AScriptedWalkHandsOverOnceWithinTwoStepsOfItsSpot)
{
    Born();
    static MathVector s_spot = {0, -300, 0};
    State_SwitchAll(&g_player.state, Player_StateScripted, 1);
    EXPECT_EQ(g_player.mode, 1u);
    Send(MSG_SCRIPT_WALK_TO, ConsoleAddressOf(&s_spot));
    ASSERT_EQ(Handler(0), Player_StateScriptedEnter);
    EXPECT_EQ(Playing(0), 123);
    EXPECT_EQ(g_player.scriptTarget.y, -300);
    // Far from the spot nothing is asked; two steps of the slow gait (16 a frame) away it is.
    auto asked = []() {
        const MessageQueue& deferred = g_player.state.section[0].deferred;
        for (int32_t i = deferred.head; i != deferred.tail; i = (i + 1) & MESSAGE_QUEUE_MASK)
            if (deferred.entries[size_t(i)].id == 0x100000)
                return true;
        return false;
    };
    Send(MSG_ANIM_BLEND_DONE, 0, {0});
    EXPECT_FALSE(asked());
    player->position.y = -300 + 31;
    Send(MSG_ANIM_BLEND_DONE, 0, {0});
    EXPECT_TRUE(asked());
    Frame();
    EXPECT_EQ(Handler(0), Player_StateScripted);
}

TEST_F(PlayerInteractTest, APlaneShiftRequestPlaysSequenceZeroAndClosesTheRingWord)
{
    PlayerObjectOptions options;
    options.sequences = {{{.animation = 62}}};
    Born(options);
    Instance* ring = Other(0, 0);
    g_player.glyphRing = ring;
    // Entered by a message: the ring is not opened, the shift waits for the next frame.
    State_SwitchAll(&g_player.state, Player_StateGlyph, 1);
    EXPECT_TRUE(MessagesTo(ring, MSG_GLYPH_DOWN).empty());
    Frame();
    EXPECT_EQ(Playing(0), 62);
    EXPECT_NE(g_player.sequence, nullptr);
    EXPECT_EQ(g_playerStatics.probeWord & PROBE_NO_IMPACTS, PROBE_NO_IMPACTS);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_player.state.section[i].stateValue0, 0) << i;
    // With the ring word closed a second request starts nothing.
    g_player.sequence = nullptr;
    Send(MSG_GLYPH_PLANE_SHIFT, 0, {0});
    EXPECT_EQ(g_player.sequence, nullptr);
}

// The ring stays open once the stand pose is back (the tick that restores it may come first): a
// close then still closes it, and a shift asked by a message still shifts.
TEST_F(PlayerInteractTest, TheRingStaysOpenOnceTheStandPoseIsBack)
{
    PlayerObjectOptions options;
    options.sequences = {{{.animation = 62}}};
    for (const bool requested : {false, true}) {
        SCOPED_TRACE(requested);
        CharacterFixture_Reset();
        Born(options);
        g_player.glyphRing = Other(0, 0);
        State_SwitchAll(&g_player.state, Player_StateGlyph, requested ? 1 : 0);
        Send(MSG_STATE_NEXT, 0, {0, 1, 2});
        ASSERT_EQ(g_player.state.section[0].stateValue0, 2) << "the stand pose restored";
        if (requested) {
            Frame();
            EXPECT_EQ(Playing(0), 62) << "the shift's sequence";
            EXPECT_EQ(g_player.plane, PLAYER_PLANE_SPECTRAL);
        } else {
            Send(MSG_GLYPH_DOWN, 0, {0, 1, 2});
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(Handler(i), Player_StateStand) << i;
        }
    }
}

// A shift asked by a message of a walking player (a script's, a warp's) shifts them: leaving the
// walk must not close the ring word the glyph state has just set.
TEST_F(PlayerInteractTest, AShiftAskedOfAWalkingPlayerShiftsThem)
{
    PlayerObjectOptions options;
    options.sequences = {{{.animation = 62}}};
    Born(options);
    State_SwitchAll(&g_player.state, Player_StateLocomotion, 0);
    Send(MSG_SHIFT_TO_SPECTRAL);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Handler(i), Player_StateGlyph) << i;
        EXPECT_EQ(g_player.state.section[i].stateValue0, 1) << i;
    }
    Frame();
    EXPECT_EQ(Playing(0), 62) << "the shift's sequence";
    EXPECT_EQ(g_player.plane, PLAYER_PLANE_SPECTRAL);
}

// A shift point the player asks to shift loses its emitters before it is told to play: when the
// shift request ends the frame, and when the remembered point is let go at the end of a frame.
TEST_F(PlayerInteractTest, AShiftPointLosesItsEmittersBeforeItIsToldToPlay)
{
    for (const bool requested : {true, false}) {
        SCOPED_TRACE(requested);
        Born();
        Instance* point = Other(0, -300);
        Answer(point, 17, 2);
        FxRecord* emitter = Fx_NewRecord(sizeof(FxRecord), FX_RECORD_EMITTER, point);
        ASSERT_NE(emitter, nullptr);
        Fx_LinkRecord(emitter);
        g_player.remembered = point;
        g_player.plane = PLAYER_PLANE_MATERIAL;
        if (requested)
            g_player.contactFlags |= CONTACT_SHIFT_REQUEST;
        Frame();
        EXPECT_EQ(MessagesTo(point, MSG_PLAY_ANIMATION).size(), 1u);
        for (FxRecord* record = Fx_FirstRecord(); record; record = record->next)
            EXPECT_NE(record, emitter);
    }
}

} // namespace
