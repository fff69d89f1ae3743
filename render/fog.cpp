#include "render/fog.h"

#include "engine/core/not_built.h"

void Fog_SetFarPlane(Level*)
{
    NOT_BUILT_YET("Fog_SetFarPlane");
}

int32_t Fog_GetFarPlane()
{
    NOT_BUILT_YET("Fog_GetFarPlane");
    return 0;
}

void Light_UpdateInstances(InstanceList*)
{
    NOT_BUILT_YET("Light_UpdateInstances");
}
