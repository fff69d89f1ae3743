// Collision: the calls of the engine into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/core/fixed_math.h"

struct Instance;
struct InstanceList;
struct StreamUnit;

// The instance's hit primitives follow a move of its segment matrices.
void Collide_OffsetMatrices(Instance* instance, const MathVector* offset);

// The frame's collision passes.
void Collide_AllInstances(InstanceList* list);
void Collide_InstancesWithTerrain(InstanceList* list);
void Collide_InstancesWithSignals(InstanceList* list);
// A better row for the camera's unit.
StreamUnit* Collide_FindCameraUnit(StreamUnit* focusRow);
