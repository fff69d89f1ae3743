#include "render/light_shaft.h"

#include "engine/core/not_built.h"

void LightShaft_Init(Instance*, GameTracker*)
{
    NOT_BUILT_YET("LightShaft_Init");
}
