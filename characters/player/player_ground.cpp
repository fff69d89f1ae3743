#include "characters/player/player_states.h"

#include "engine/core/not_built.h"

PLAYER_GROUND_STATES(PLAYER_STATE_STAND_IN)

void Player_KeepGaitSpeed(CharacterState*)
{
    NOT_BUILT_YET("Player_KeepGaitSpeed");
}
