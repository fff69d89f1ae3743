#include "characters/player/player_states.h"

#include "engine/core/not_built.h"

#define PLAYER_STATE_STAND_IN(name)                                                                                    \
    void name(CharacterState* state, int32_t section, int32_t)                                                         \
    {                                                                                                                  \
        NOT_BUILT_YET(#name);                                                                                          \
        Player_DrainToDefault(state, section);                                                                         \
    }
PLAYER_STATES(PLAYER_STATE_STAND_IN)
#undef PLAYER_STATE_STAND_IN
