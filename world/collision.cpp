#include "world/collision.h"

#include "engine/core/not_built.h"

void Collide_OffsetMatrices(Instance*, const MathVector*)
{
    NOT_BUILT_YET("Collide_OffsetMatrices");
}

void Collide_AllInstances(InstanceList*)
{
    NOT_BUILT_YET("Collide_AllInstances");
}

void Collide_InstancesWithTerrain(InstanceList*)
{
    NOT_BUILT_YET("Collide_InstancesWithTerrain");
}

void Collide_InstancesWithSignals(InstanceList*)
{
    NOT_BUILT_YET("Collide_InstancesWithSignals");
}

StreamUnit* Collide_FindCameraUnit(StreamUnit* focusRow)
{
    NOT_BUILT_YET("Collide_FindCameraUnit");
    return focusRow;
}
