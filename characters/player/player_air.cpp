#include "characters/player/player_states.h"

#include "engine/core/not_built.h"

PLAYER_AIR_STATES(PLAYER_STATE_STAND_IN)
