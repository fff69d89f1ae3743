#include "characters/player/player_states.h"

#include "engine/core/not_built.h"

PLAYER_STAND_STATES(PLAYER_STATE_STAND_IN)

void Player_PlayAnimSet(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("Player_PlayAnimSet");
}
