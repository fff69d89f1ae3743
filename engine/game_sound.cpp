/*
 * Answers the three sound calls with a not-built notice alone, so nothing starts or stops here.
 */
#include "engine/game_sound.h"

#include "engine/not_built.h"

void Sound_RunObjectBlock(Instance*, int32_t)
{
    NOT_BUILT_YET("Sound_RunObjectBlock");
}

void Sound_PlayAt(Instance*, int32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("Sound_PlayAt");
}

void Sound_StopUnitSources(Level*)
{
    NOT_BUILT_YET("Sound_StopUnitSources");
}
