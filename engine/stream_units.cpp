/*
 * Answers each question about stream units as if none were loaded: every function passes its name
 * to NOT_BUILT_YET and returns 0, a null intro or a zero origin. Callers must therefore accept
 * null from both intro lookups.
 */
#include "engine/stream_units.h"

#include "engine/not_built.h"

int32_t Stream_IsObjectListed(const char*)
{
    NOT_BUILT_YET("Stream_IsObjectListed");
    return 0;
}

int32_t Stream_IsUnitLoaded(int32_t)
{
    NOT_BUILT_YET("Stream_IsUnitLoaded");
    return 0;
}

int32_t Stream_AnyUnitLoading()
{
    NOT_BUILT_YET("Stream_AnyUnitLoading");
    return 0;
}

Intro* Stream_FindIntroInUnit(int32_t, int32_t)
{
    NOT_BUILT_YET("Stream_FindIntroInUnit");
    return nullptr;
}

int32_t Stream_UnitDirectoryId(int32_t)
{
    NOT_BUILT_YET("Stream_UnitDirectoryId");
    return 0;
}

MathVector Stream_UnitOrigin(int32_t)
{
    NOT_BUILT_YET("Stream_UnitOrigin");
    return {0, 0, 0};
}

Intro* Stream_IntroAt(int32_t, int32_t)
{
    NOT_BUILT_YET("Stream_IntroAt");
    return nullptr;
}
