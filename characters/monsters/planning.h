// Path planning: the calls of the engine and the stream units into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/character_calls.h"
#include "engine/core/fixed_math.h"

#include <cstdint>

struct GameTracker;
struct Instance;
struct Level;

// Empties the planner in its block at the start of a level.
void Plan_Init(void* plannerBlock);
// Empties the path-following slots at the start of a level.
void Path_ClearSlots();
void Plan_Process(GameTracker* tracker, Instance* player);
