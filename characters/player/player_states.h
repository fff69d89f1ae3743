// The player's state handlers, by family, one file each (player_states.cpp holds standing and
// what every family shares). Each drains its section's queue by peek, handle, take and passes what
// it does not handle to Player_DefaultMessage. A family not built yet keeps stand-ins that say so
// once and pass every message on.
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

// A family's stand-ins until its handlers are built.
#define PLAYER_STATE_STAND_IN(name)                                                                                    \
    void name(CharacterState* state, int32_t section, int32_t)                                                         \
    {                                                                                                                  \
        NOT_BUILT_YET(#name);                                                                                          \
        Player_DrainToDefault(state, section);                                                                         \
    }

struct Instance;

// The section's row of the animation-set table for the held kind (standing and ground states).
void Player_PlayAnimSet(Instance* instance, int32_t section, int32_t row);
// The water signal's record read by the swim states' rules (water states).
void Player_WaterSignal(Instance* instance, uint32_t record);
// The force effect from the player's position (combat states).
void Player_ForcePush(Instance* instance);
// Lifts the sensed object when one can be lifted; 1 when there is nothing to lift (interaction).
int32_t Player_TryPickup(CharacterState* state, int32_t section);
// Under water from any state (water states).
void Player_SwitchToSwimD(CharacterState* state, int32_t section);
// The standing entry animation of the argument record {a, b, blend} (0: {0, 0, 3}) (standing).
void Player_StandEntryAnim(CharacterState* state, int32_t section, uint32_t argument);
// Row of the empty-hands table on the section (standing).
void Player_PlayEmptyHands(Instance* instance, int32_t section, int32_t row);
// The standing state's rule for the foot controller on an edge report (standing).
void Player_FootControlRule(Instance* instance, uint32_t data);
// The root controller kept at the speed of the gait section 0 plays (ground states).
void Player_KeepGaitSpeed(CharacterState* state);

// The messages common to all states, for the message at the head of the section's queue.
void Player_DefaultMessage(CharacterState* state, int32_t section);
// The scripted states' form: cutscene commands first.
void Player_ExtraMessage(CharacterState* state, int32_t section, uint32_t data);
// Every message of the section's queue passed to Player_DefaultMessage and taken.
void Player_DrainToDefault(CharacterState* state, int32_t section);
