// The far plane and fog depths of a unit, from its current fog distances. Main thread only.
#pragma once

#include "engine/level/render_calls.h"
#include <cstdint>

struct Level;

constexpr int32_t FOG_NONE = 0xFFFF;

// What the terrain and model polygon passes read.
struct FogRecord {
    int32_t fogDepth; // FOG_NONE: no fog
    int32_t farDepth;
};

// The far plane as last set.
int32_t Fog_GetFarPlane();
