// Lighting: the coprocessor's three-light model set per instance from its unit's light groups in
// either realm (blended while a realm shift runs), an extra light, darkening on marked ground,
// and the ambient colour eased toward the terrain's colour under the instance. Main thread only.
#pragma once

#include "engine/level/render_calls.h"
#include "engine/core/math_types.h"

#include <cstdint>

struct Instance;
struct InstanceList;
struct PrimPool;
struct Level;
struct TerrainFace;
struct Terrain;

// First flag word bits that lighting reads.
constexpr uint32_t INSTANCE_LIGHT_FROM_SEGMENT0 = 0x2;
constexpr uint32_t INSTANCE_DARK_GROUND = 0x200000;
constexpr uint32_t INSTANCE_NO_TERRAIN_COLOUR = 0x400000;
constexpr uint32_t INSTANCE_TERRAIN_COLOUR_PENDING = 0x8000000;
// Object flag: the object glows by itself (ambient 0).
constexpr uint32_t OBJECT_SELF_LIT = 0x800;

// The light and colour matrices of the instance's group in the current realm, the colour matrix
// blended toward the other realm's while a shift runs.
void Light_BlendGroups(const Instance* instance, const Level* level, MathMatrix* outLightMatrix,
                       MathMatrix* outColourMatrix);
// The instance's colour matrix scaled by lightLevel (4096 = 1), dark ground, an extra light and
// the level's channel scales, loaded into the coprocessor; the light matrix goes to the caller.
void Light_SetColourMatrix(const Instance* instance, int32_t lightLevel, MathMatrix* outLightMatrix);
// Back colour, light matrix in model space and colour matrix for drawing the instance.
void Light_SetInstanceLights(Instance* instance, const Level* level);
// Once a frame: the ambient colour of every instance eased toward the terrain under it.
void Light_UpdateInstances(InstanceList* list);
// Eases the ambient colour toward the face's colour under the instance (grey without a face).
// The face lies in the terrain's BSP tree `tree`, whose vertices are relative to its origin.
void Light_TerrainColour(const TerrainFace* face, Instance* instance, const Terrain* terrain, int32_t tree);
// The soft shadow under the instance on its ground point, smaller the higher it stands.
void Light_DrawShadow(const MathMatrix* viewMatrix, Instance* instance, PrimPool* pool, uint32_t* table);
