#include "world/collision.h"

#include "engine/not_built.h"

void Collide_OffsetMatrices(Instance*, const MathVector*)
{
    NOT_BUILT_YET("Collide_OffsetMatrices");
}
