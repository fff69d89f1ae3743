#include "extras/cut_content.h"

#include "characters/player/upper_calls.h"
#include "engine/core/not_built.h"

void Uncut_Update(GameTracker*)
{
    NOT_BUILT_YET("Uncut_Update");
}

uint32_t Uncut_EighthGlyphBit()
{
    NOT_BUILT_YET("Uncut_EighthGlyphBit");
    return 0;
}

// Without the restored content the ring has its seven icons.
int32_t Uncut_GlyphCount()
{
    NOT_BUILT_YET("Uncut_GlyphCount");
    return 7;
}

int32_t Uncut_GlyphAngleStep()
{
    NOT_BUILT_YET("Uncut_GlyphAngleStep");
    return 585;
}

void Uncut_InitBlade(Instance*)
{
    NOT_BUILT_YET("Uncut_InitBlade");
}

void Uncut_OnCutscene(int32_t)
{
    NOT_BUILT_YET("Uncut_OnCutscene");
}
