#include "characters/player/glyph.h"

#include "engine/core/not_built.h"
#include "render/character_calls.h"
#include "world/character_calls.h"

void Glyph_Init(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Glyph_Init");
}

uint32_t Glyph_Message(Instance*, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Glyph_Message");
    return {};
}

void Glyph_Draw()
{
    NOT_BUILT_YET("Glyph_Draw");
}

void Glyph_SetPickupTiming()
{
    NOT_BUILT_YET("Glyph_SetPickupTiming");
}

void Glyph_StartPickup(Instance*)
{
    NOT_BUILT_YET("Glyph_StartPickup");
}

void Glyph_FollowHolder(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Glyph_FollowHolder");
}

void Glyph_SetPieceCount(int32_t)
{
    NOT_BUILT_YET("Glyph_SetPieceCount");
}

int32_t Glyph_TriggerEffect()
{
    NOT_BUILT_YET("Glyph_TriggerEffect");
    return 1;
}
