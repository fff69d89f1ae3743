#include "characters/player/player_states.h"

#include "engine/core/not_built.h"

PLAYER_COMBAT_STATES(PLAYER_STATE_STAND_IN)

void Player_ForcePush(Instance*)
{
    NOT_BUILT_YET("Player_ForcePush");
}
