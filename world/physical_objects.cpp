#include "world/physical_objects.h"

#include "engine/core/not_built.h"

void PhysObj_Init(Instance*, GameTracker*)
{
    NOT_BUILT_YET("PhysObj_Init");
}

void PhysObj_Process(Instance*, GameTracker*)
{
    NOT_BUILT_YET("PhysObj_Process");
}

void PhysObj_Collide(Instance*, GameTracker*)
{
    NOT_BUILT_YET("PhysObj_Collide");
}

uint32_t PhysObj_Query(Instance*, uint32_t)
{
    NOT_BUILT_YET("PhysObj_Query");
    return {};
}

uint32_t PhysObj_Message(Instance*, uint32_t, uint32_t)
{
    NOT_BUILT_YET("PhysObj_Message");
    return {};
}

void PhysObj_RelocateData(Object*, int32_t)
{
    NOT_BUILT_YET("PhysObj_RelocateData");
}
