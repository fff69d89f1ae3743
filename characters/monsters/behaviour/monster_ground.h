// The ground under a monster: the terrain step after movement, the ground check, the ground test
// of a point the pursuit asks about, and the hazards of the faces it stands on. Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

struct Instance;
struct Terrain;
struct TerrainFace;

// The terrain step after movement: the ground check, the probe ahead of a moving monster (no
// ground ahead posts MSG_DROP_AHEAD), the lost ground and the hazards of the face stood on.
void Monster_TerrainStep(Instance* instance);
// The ground check's result bits, 0 when no ground was found.
int32_t Monster_GroundCheck(Instance* instance);
// 1 when the point is ground the monster may go to (its z then on the floor).
int32_t Monster_GroundAt(Instance* instance, MathVector* point);
// The face the monster stands on (and its terrain in *terrain), or null.
const TerrainFace* Monster_FloorFace(const Instance* instance, const Terrain** terrain = nullptr);
// The face's hazards posted to the monster as MSG_HAZARD, burning, spikes, then water.
void Monster_FaceHazards(Instance* instance, const TerrainFace* face);
