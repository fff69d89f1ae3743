#include "characters/player/character_state.h"

#include "engine/core/not_built.h"

uint32_t State_ReturnZero(Instance*, uint32_t)
{
    NOT_BUILT_YET("State_ReturnZero");
    return {};
}

void State_AnimCreateSections(Instance*, int32_t)
{
    NOT_BUILT_YET("State_AnimCreateSections");
}

void State_AnimPlay(Instance*, int32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("State_AnimPlay");
}

void State_AnimSetMode(Instance*, int32_t, int32_t)
{
    NOT_BUILT_YET("State_AnimSetMode");
}

int32_t State_AnimStepAll(Instance*)
{
    NOT_BUILT_YET("State_AnimStepAll");
    return {};
}

int32_t State_AnimCurrentFrame(Instance*, int32_t)
{
    NOT_BUILT_YET("State_AnimCurrentFrame");
    return {};
}

uint32_t State_MakeDataRef(int32_t, const void*)
{
    NOT_BUILT_YET("State_MakeDataRef");
    return {};
}

uint32_t State_MakePosition(int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("State_MakePosition");
    return 0;
}

uint32_t State_MakeShortsPtr(int32_t, int32_t)
{
    NOT_BUILT_YET("State_MakeShortsPtr");
    return 0;
}

uint32_t State_MakeMsg1000011(Instance*, int32_t)
{
    NOT_BUILT_YET("State_MakeMsg1000011");
    return 0;
}

uint32_t State_MakeMsg40003(Instance*, Instance*, int32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("State_MakeMsg40003");
    return 0;
}

uint32_t State_MakeMsg8000008(Instance*, int32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("State_MakeMsg8000008");
    return 0;
}
