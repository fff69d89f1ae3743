// Lighting and fog: the calls of the engine and the stream units into them.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct InstanceList;
struct Level;

// The renderer's fog and far plane from the level's current fog far and near.
void Fog_SetFarPlane(Level* level);
// The renderer's far plane as last set.
int32_t Fog_GetFarPlane();

// The terrain colour under each lit instance.
void Light_UpdateInstances(InstanceList* list);
