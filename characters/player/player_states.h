// The player's state handlers. Each drains its section's queue by peek, handle, take and passes
// what it does not handle to Player_DefaultMessage. Not built yet: each says so once and passes
// every message on.
#pragma once

#include "characters/player/character_state.h"

#define PLAYER_STATES(X)                                                                                               \
    X(Player_StateStand)                                                                                               \
    X(Player_StateThrow)                                                                                               \
    X(Player_StateSwim)                                                                                                \
    X(Player_StateSwimD)                                                                                               \
    X(Player_StateGlyph)                                                                                               \
    X(Player_StateKnockback)                                                                                           \
    X(Player_StateStunned)                                                                                             \
    X(Player_StateGrab)                                                                                                \
    X(Player_StateCombo)                                                                                               \
    X(Player_StateCrouch)                                                                                              \
    X(Player_StatePaused)                                                                                              \
    X(Player_StateFeed)                                                                                                \
    X(Player_StateLockOn)                                                                                              \
    X(Player_StateFall)                                                                                                \
    X(Player_StateWallCrawlStart)                                                                                      \
    X(Player_StateLedge)                                                                                               \
    X(Player_StateSlide)                                                                                               \
    X(Player_StatePressWall)                                                                                           \
    X(Player_StateFinishHeld)                                                                                          \
    X(Player_StatePutDown)                                                                                             \
    X(Player_StateScripted)                                                                                            \
    X(Player_StateScriptedEnter)                                                                                       \
    X(Player_StateAirB)

#define PLAYER_STATE_DECLARE(name) void name(CharacterState* state, int32_t section, int32_t mode);
PLAYER_STATES(PLAYER_STATE_DECLARE)
#undef PLAYER_STATE_DECLARE

// The messages common to all states, for the message at the head of the section's queue.
void Player_DefaultMessage(CharacterState* state, int32_t section);
// The scripted states' form: cutscene commands first.
void Player_ExtraMessage(CharacterState* state, int32_t section, uint32_t data);
// Every message of the section's queue passed to Player_DefaultMessage and taken.
void Player_DrainToDefault(CharacterState* state, int32_t section);
