#include "characters/player/player.h"

#include "engine/core/not_built.h"

void Player_Init(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Player_Init");
}

void Player_ProcessHook(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Player_ProcessHook");
}

void Player_Collide(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Player_Collide");
}

uint32_t Player_Query(Instance*, uint32_t)
{
    NOT_BUILT_YET("Player_Query");
    return {};
}

uint32_t Player_Message(Instance*, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Player_Message");
    return {};
}

void Player_AdditionalCollide(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Player_AdditionalCollide");
}

void Player_ForgetInstance(Instance*)
{
    NOT_BUILT_YET("Player_ForgetInstance");
}

void Player_Process(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Player_Process");
}

void Player_RefillHealth()
{
    NOT_BUILT_YET("Player_RefillHealth");
}

void Player_RefillMana()
{
    NOT_BUILT_YET("Player_RefillMana");
}

void Player_SetHealthLevel(int32_t)
{
    NOT_BUILT_YET("Player_SetHealthLevel");
}

void Player_SetManaLevel(int32_t)
{
    NOT_BUILT_YET("Player_SetManaLevel");
}

void Player_DebugHurt()
{
    NOT_BUILT_YET("Player_DebugHurt");
}

void Player_ApiLookOn(Instance*)
{
    NOT_BUILT_YET("Player_ApiLookOn");
}

void Player_ApiLookOff(Instance*)
{
    NOT_BUILT_YET("Player_ApiLookOff");
}

int32_t Player_ApiTestState(Instance*)
{
    NOT_BUILT_YET("Player_ApiTestState");
    return {};
}

void Player_ApiTurnHead(Instance*, int16_t*, int16_t*, GameTracker*)
{
    NOT_BUILT_YET("Player_ApiTurnHead");
}

Instance* Player_SensedInstance(int32_t)
{
    NOT_BUILT_YET("Player_SensedInstance");
    return {};
}

namespace {

// Kept here until the character's own record holds them.
struct PlayerWords {
    uint32_t abilities = 0;
    uint32_t glyphs = 0;
} s_playerWords;

} // namespace

uint32_t& Player_AbilityWord()
{
    return s_playerWords.abilities;
}

uint32_t& Player_GlyphWord()
{
    return s_playerWords.glyphs;
}

void Player_ClearRecord()
{
    NOT_BUILT_YET("Player_ClearRecord");
}
