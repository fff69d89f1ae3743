// Lighting and fog: the calls of the engine and the stream units into them.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/render_calls.h"

#include <cstdint>

struct InstanceList;
struct Level;

// The renderer's far plane as last set.
int32_t Fog_GetFarPlane();

// The terrain colour under each lit instance.
void Light_UpdateInstances(InstanceList* list);
