// Collision: the calls of the engine into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/world_calls.h"
#include "engine/core/fixed_math.h"

struct Instance;
struct InstanceList;
struct StreamUnit;

// The frame's collision passes.
void Collide_AllInstances(InstanceList* list);
void Collide_InstancesWithTerrain(InstanceList* list);
void Collide_InstancesWithSignals(InstanceList* list);
// A better row for the camera's unit.
StreamUnit* Collide_FindCameraUnit(StreamUnit* focusRow);
