// The player's state handlers, by family, one file each (player_states.cpp holds standing and
// what every family shares). Each drains its section's queue by peek, handle, take and passes what
// it does not handle to Player_DefaultMessage.
#pragma once

#include "characters/player/character_state.h"

// Stand and the shared helpers.
#define PLAYER_STAND_STATES(X) X(Player_StateStand)

// Ground movement.
#define PLAYER_GROUND_STATES(X)                                                                                        \
    X(Player_StateLocomotion)                                                                                          \
    X(Player_StateMoveStart)                                                                                           \
    X(Player_StateTurn)                                                                                                \
    X(Player_StateStop)                                                                                                \
    X(Player_StateCrouch)                                                                                              \
    X(Player_StateLand)                                                                                                \
    X(Player_StateSlide)                                                                                               \
    X(Player_StatePressWall)                                                                                           \
    X(Player_StatePushStart)                                                                                           \
    X(Player_StatePush)                                                                                                \
    X(Player_StatePutDown)

// Air, ledge and wall.
#define PLAYER_AIR_STATES(X)                                                                                           \
    X(Player_StateJumpStart)                                                                                           \
    X(Player_StateJump)                                                                                                \
    X(Player_StateFall)                                                                                                \
    X(Player_StateGlide)                                                                                               \
    X(Player_StateAirB)                                                                                                \
    X(Player_StateAirC)                                                                                                \
    X(Player_StateLedge)                                                                                               \
    X(Player_StateWallCrawlStart)                                                                                      \
    X(Player_StateWallCrawl)

// Water.
#define PLAYER_WATER_STATES(X)                                                                                         \
    X(Player_StateSwim)                                                                                                \
    X(Player_StateSwimB)                                                                                               \
    X(Player_StateSwimC)                                                                                               \
    X(Player_StateSwimD)

// Combat, grab and throw.
#define PLAYER_COMBAT_STATES(X)                                                                                        \
    X(Player_StateCombo)                                                                                               \
    X(Player_StateLockOn)                                                                                              \
    X(Player_StateFinishHeld)                                                                                          \
    X(Player_StateKnockback)                                                                                           \
    X(Player_StateStunned)                                                                                             \
    X(Player_StatePaused)                                                                                              \
    X(Player_StateGrab)                                                                                                \
    X(Player_StateThrow)

// Interaction, glyph, scripted and warp gate.
#define PLAYER_INTERACT_STATES(X)                                                                                      \
    X(Player_StateUseObject)                                                                                           \
    X(Player_StateOperate)                                                                                             \
    X(Player_StateLift)                                                                                                \
    X(Player_StateFeed)                                                                                                \
    X(Player_StateGlyph)                                                                                               \
    X(Player_StateScriptedEnter)                                                                                       \
    X(Player_StateScripted)                                                                                            \
    X(Player_StateWarpGate)

#define PLAYER_STATES(X)                                                                                               \
    PLAYER_STAND_STATES(X)                                                                                             \
    PLAYER_GROUND_STATES(X)                                                                                            \
    PLAYER_AIR_STATES(X)                                                                                               \
    PLAYER_WATER_STATES(X)                                                                                             \
    PLAYER_COMBAT_STATES(X)                                                                                            \
    PLAYER_INTERACT_STATES(X)

#define PLAYER_STATE_DECLARE(name) void name(CharacterState* state, int32_t section, int32_t mode);
PLAYER_STATES(PLAYER_STATE_DECLARE)
#undef PLAYER_STATE_DECLARE

struct Instance;
struct Object;

// A row of the tuning record's animation-set and empty-hands tables.
struct PlayerAnimRow {
    uint8_t animation[3]; // of sections 0, 1, 2
    uint8_t blend;        // frames
    uint8_t mode;         // 1 once, 2 looping
    uint8_t curve;        // blend curve slot
    int16_t startFrame;
};
static_assert(sizeof(PlayerAnimRow) == 8);
constexpr uint32_t PLAYER_TUNING_BYTES = 160; // the fixed fields before the tables
constexpr int32_t PLAYER_ANIM_SET_ROWS = 108; // bases 0 to 104, four kinds each
constexpr int32_t PLAYER_EMPTY_HANDS_ROWS = 29;

// Whether the object's tuning record holds its fields and both tables whole; says why not.
bool Player_TuningFits(const Object* object);
// The rows, or null outside the table or the object's block.
const PlayerAnimRow* Player_AnimSetRow(int32_t row);
const PlayerAnimRow* Player_EmptyHandsRow(int32_t row);
// heldKind - 1 for kinds 1 to 3, else 3 (the blade).
int32_t Player_HeldKindIndex();
// The section's row base + kind index for the held kind; false (nothing played) with empty hands.
bool Player_PlayHeldAnim(CharacterState* state, int32_t section, int32_t base);
void Player_PlayAnimSet(Instance* instance, int32_t section, int32_t base);
// The held kind's row, else the empty-hands row, else the animation from frame 0.
void Player_PlayHeldOrEmpty(CharacterState* state, int32_t section, int32_t base, int32_t emptyRow);
void Player_PlayHeldOrAnim(CharacterState* state, int32_t section, int32_t base, int32_t animation, int32_t blend,
                           int32_t mode);
// Standing's entry animation for the section from an entry-argument record ({0, 0, 3} for none).
void Player_StandEntryAnim(CharacterState* state, int32_t section, uint32_t argument);
// A state's usual entry in section 0: the mode word, the probe word, the forces frozen to the
// ground (force mode 3) and the steering mode.
void Player_EnterState(Instance* instance, uint32_t mode, uint32_t probe, int32_t steering);
// This frame's pad: an action's button held, a direction held.
bool Player_ActionHeld(int32_t action);
bool Player_DirectionHeld();
// The foot controller {0, 34} held at 0 over an edge (probe bit 0x20000000), or let go.
void Player_FootOnEdge(Instance* instance, bool on);
// The gaits of the ground states: the gait for the stick and buttons (lock-on walk, crouch walk or
// walk, trot and run by the stick), the gait by the stick, and the root speed of the gait section
// 0 plays kept while the stick says nothing.
void Player_ChooseGait(CharacterState* state, int32_t section, int32_t blend);
void Player_SetGait(CharacterState* state, int32_t section, int32_t blend);
void Player_KeepGaitSpeed(CharacterState* state);
// The object's face toward the player into the wall contact words (false: no face between them),
// and the player turned to it and moved to stand distance off it over 6 frames.
bool Player_ProbeContact(Instance* player, Instance* object);
void Player_AlignToObject(Instance* player, Instance* object, int32_t distance);

// The water record of message 0x4020000: drowning, swimming or wading (water states).
void Player_WaterSignal(CharacterState* state, int32_t section, uint32_t record);
// The force effect from the player's position (combat states).
void Player_ForcePush(Instance* instance);
// Lifts the sensed object when one can be lifted; 1 when there is nothing to lift (interaction).
int32_t Player_TryPickup(CharacterState* state, int32_t section);
// Under water from any state (water states).
void Player_SwitchToSwimD(CharacterState* state, int32_t section);

// Air, ledge and water (player_air.cpp, player_ledge.cpp, player_water.cpp, player_underwater.cpp).
struct SegmentWallCheck;
// This frame's pad holds the up direction.
bool Player_UpHeld();
// The trigger list of the section (one time, in animation units of 100 a frame): its event
// comes as message 0x8000004.
void Player_SetTriggerTime(Instance* instance, int32_t section, int32_t time);
// The end of scripted control: the root's translation controller off, the event flags cleared.
void Player_EndScripted(Instance* instance);
// A row of the empty-hands table on every section.
void Player_PlayEmptyHandsRow(CharacterState* state, int32_t row);
void Player_FollowWall(Instance* instance, const SegmentWallCheck* cling);
// Into the fall with the fall rows, from wherever the player hangs or floats.
void Player_DropToFall(CharacterState* state);
// The ground shadow (0x40 of the second flag word) on or off.
void Player_SetShadow(Instance* instance, bool on);
// The blade shown when nothing else is held.
void Player_ShowBladeIfFree(Instance* instance);
// The x and y rotation cleared.
void Player_ZeroTilt(Instance* instance);
// A press of any action (0x80000000 | its bit), which several states ignore as a class.
bool Player_IsActionPress(uint32_t id);
void Player_SetSwimForce(Instance* instance);
void Player_SwimSink(Instance* instance, int32_t speed, int32_t acceleration);
// count bubbles at the segment's last, middle and current point: kind 1 a burst, 0 from the water line.
void Player_WaterSplash(Instance* instance, int32_t segment, int32_t count, int32_t kind);

// The messages common to all states, for the message at the head of the section's queue.
void Player_DefaultMessage(CharacterState* state, int32_t section);
// The scripted states' form: cutscene commands first.
void Player_ExtraMessage(CharacterState* state, int32_t section, uint32_t data);

// The player's handlers on the character loop: a message left to the default goes to
// Player_DefaultMessage.
template <typename Handle> void Player_EachMessage(CharacterState* state, int32_t section, Handle&& handle)
{
    State_EachMessage(state, section, handle,
                      [](CharacterState* s, int32_t i, uint32_t) { Player_DefaultMessage(s, i); });
}
// The scripted states' form: to Player_ExtraMessage.
template <typename Handle> void Player_EachScriptedMessage(CharacterState* state, int32_t section, Handle&& handle)
{
    State_EachMessage(state, section, handle, Player_ExtraMessage);
}
