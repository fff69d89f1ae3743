// The far plane and fog depths of a unit, from its current fog distances. Main thread only.
#pragma once

#include <cstdint>

struct Level;

constexpr int32_t FOG_NONE = 0xFFFF;

// What the terrain and model polygon passes read.
struct FogRecord {
    int32_t fogDepth; // FOG_NONE: no fog
    int32_t farDepth;
};

// The fog record and the level's results from its current fog near and far (nothing when they
// are equal). A far plane past 40958 either way is held there and the fog far rewritten to match.
void Fog_SetFarPlane(Level* level);
// The far plane as last set.
int32_t Fog_GetFarPlane();
const FogRecord* Fog_GetRecord();
