// The burrowing monster ("skinner"): it sinks into soft ground, travels hidden under it toward
// its target and bursts out beside it with its special attack. While it sinks and rises its model
// is cut at the ground plane. Its kind has only state overrides (pursue, wait, special attack and
// lurk); behaviour index 0 does not burrow when it pursues or waits. Main thread only.
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;
struct Terrain;
struct TerrainFace;

// A terrain face's attribute bit that marks ground the monster can burrow into.
constexpr uint16_t FACE_ATTRIBUTE_SOFT = 0x100;
// Module bits of flags2.
constexpr uint32_t SKINNER_BURROWING = 0x1; // sinking into the ground
constexpr uint32_t SKINNER_EMERGING = 0x2;
constexpr uint32_t SKINNER_BURROWED = 0x4; // hidden under ground
// Distances of the target (its sense record's) that start a burrow and that keep a journey going.
constexpr int32_t SKINNER_BURROW_NEAREST = 2049, SKINNER_TRAVEL_NEAREST = 205, SKINNER_FARTHEST = 10239;
// A journey's speed under ground: units per second.
constexpr int32_t SKINNER_TRAVEL_SPEED = 2560;
// The search for soft ground near a point: the radius range and the probe's half height.
constexpr int32_t SKINNER_SOFT_RADIUS = 128, SKINNER_SOFT_RADIUS_SPREAD = 76, SKINNER_SOFT_PROBE = 341;

// 1 when the burrow started (the monster stands on soft ground), else 0.
int32_t MonKind_SkinnerStartBurrow(Instance* instance);
// 1 once the sinking animation has ended and the monster is hidden under ground.
int32_t MonKind_SkinnerBurrowEnded(Instance* instance);
// A hidden journey to goal, facing the point at once; stateTimer holds its end.
void MonKind_SkinnerTravel(Instance* instance, const MathVector* faceToward);
// 1 with goal on soft ground above the water near the point, else 0.
int32_t MonKind_SkinnerSoftPoint(Instance* instance, const MathVector* point);
// The instance's cut plane through the face (of the terrain the instance stands in).
void MonKind_SkinnerCutPlane(Instance* instance, const Terrain* terrain, const TerrainFace* face);

void MonKind_SkinnerProcess1(Instance* instance);
void MonKind_SkinnerEntry20(Instance* instance);
void MonKind_SkinnerProcess20(Instance* instance);
void MonKind_SkinnerEntry21(Instance* instance);
void MonKind_SkinnerProcess21(Instance* instance);
void MonKind_SkinnerEntry26(Instance* instance);
void MonKind_SkinnerProcess26(Instance* instance);
