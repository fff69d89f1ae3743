#include "world/animation.h"

#include "engine/core/not_built.h"

void Anim_InitRecord(AnimRecord*, Model*)
{
    NOT_BUILT_YET("Anim_InitRecord");
}

void Anim_PlayAll(AnimRecord*)
{
    NOT_BUILT_YET("Anim_PlayAll");
}

void Anim_RedecodeSections(Instance*)
{
    NOT_BUILT_YET("Anim_RedecodeSections");
}

void Anim_FreeBuffers(Instance*)
{
    NOT_BUILT_YET("Anim_FreeBuffers");
}

void Anim_SetSectionBlendRecord(AnimSection*, const void*)
{
    NOT_BUILT_YET("Anim_SetSectionBlendRecord");
}

void Anim_ResetPools()
{
    NOT_BUILT_YET("Anim_ResetPools");
}

void Anim_InitPools()
{
    NOT_BUILT_YET("Anim_InitPools");
}
