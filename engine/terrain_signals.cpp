#include "engine/terrain_signals.h"

#include "engine/not_built.h"

void Signal_RunList(Instance*, const uint8_t*, int32_t)
{
    NOT_BUILT_YET("Signal_RunList");
}
