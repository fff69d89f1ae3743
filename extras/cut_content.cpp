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

void Uncut_OnCutscene(int32_t)
{
    NOT_BUILT_YET("Uncut_OnCutscene");
}
