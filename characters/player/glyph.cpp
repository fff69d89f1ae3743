#include "characters/player/glyph.h"

#include "engine/core/not_built.h"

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
