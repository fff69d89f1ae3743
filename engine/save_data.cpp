#include "engine/save_data.h"

#include "engine/not_built.h"

int32_t Save_IntroForbidden(const Intro*)
{
    NOT_BUILT_YET("Save_IntroForbidden");
    return {};
}

void Save_MarkInstanceKilled(Instance*)
{
    NOT_BUILT_YET("Save_MarkInstanceKilled");
}

void Save_SetKilled(Instance*)
{
    NOT_BUILT_YET("Save_SetKilled");
}

const uint32_t* Save_FindInstanceState(int32_t)
{
    NOT_BUILT_YET("Save_FindInstanceState");
    return {};
}

void Save_DeleteInstance(int32_t)
{
    NOT_BUILT_YET("Save_DeleteInstance");
}
