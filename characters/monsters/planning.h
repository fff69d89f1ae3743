// Path planning: the calls of the engine and the stream units into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct GameTracker;
struct Instance;
struct Level;

// Drops the level's planner markers onto its terrain.
void Plan_SnapMarkers(Level* level);
// Moves the planner's nodes and its further position with the world.
void Plan_ShiftNodes(const MathVector* offset);
// Removes the planner's nodes that the unit owns.
void Plan_RemoveUnitNodes(int32_t unitId);
// Empties the planner in its block at the start of a level.
void Plan_Init(void* plannerBlock);
// Empties the path-following slots at the start of a level.
void Path_ClearSlots();
void Plan_Process(GameTracker* tracker, Instance* player);
