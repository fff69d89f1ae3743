#include "characters/player/player.h"

#include "engine/not_built.h"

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
