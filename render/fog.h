// Lighting and fog: the calls of the stream units into them.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Level;

// The renderer's fog and far plane from the level's current fog far and near.
void Fog_SetFarPlane(Level* level);
// The renderer's far plane as last set.
int32_t Fog_GetFarPlane();
