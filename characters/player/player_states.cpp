#include "characters/player/player_states.h"

#include "engine/core/not_built.h"

PLAYER_STAND_STATES(PLAYER_STATE_STAND_IN)

void Player_PlayAnimSet(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Player_PlayAnimSet");
}

void Player_StandEntryAnim(CharacterState*, int32_t, uint32_t)
{
    NOT_BUILT_YET("Player_StandEntryAnim");
}

void Player_PlayEmptyHands(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Player_PlayEmptyHands");
}

void Player_FootControlRule(Instance*, uint32_t)
{
    NOT_BUILT_YET("Player_FootControlRule");
}
