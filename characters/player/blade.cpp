#include "characters/player/blade.h"

#include "engine/core/not_built.h"
#include "render/character_calls.h"

void Blade_Init(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Blade_Init");
}

void Blade_Process(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Blade_Process");
}

void Blade_Collide(Instance*, GameTracker*)
{
    NOT_BUILT_YET("Blade_Collide");
}

uint32_t Blade_Query(Instance*, uint32_t)
{
    NOT_BUILT_YET("Blade_Query");
    return {};
}

uint32_t Blade_Message(Instance*, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Blade_Message");
    return {};
}

namespace {

// Kept here until the blade's own record holds it.
uint32_t s_imbueWord = 0;

} // namespace

uint32_t& Blade_ImbueWord()
{
    return s_imbueWord;
}

int32_t Blade_IsType6()
{
    NOT_BUILT_YET("Blade_IsType6");
    return 0;
}
