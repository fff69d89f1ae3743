#include "characters/player/player_states.h"

#include "engine/core/not_built.h"

PLAYER_WATER_STATES(PLAYER_STATE_STAND_IN)

void Player_WaterSignal(Instance*, uint32_t)
{
    NOT_BUILT_YET("Player_WaterSignal");
}

void Player_SwitchToSwimD(CharacterState*, int32_t)
{
    NOT_BUILT_YET("Player_SwitchToSwimD");
}
