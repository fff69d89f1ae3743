#include "characters/player/player_states.h"

#include "engine/core/not_built.h"

PLAYER_INTERACT_STATES(PLAYER_STATE_STAND_IN)

int32_t Player_TryPickup(CharacterState*, int32_t)
{
    NOT_BUILT_YET("Player_TryPickup");
    return 1;
}
