// Stream units: what the instances and the object tracker ask of the loaded units.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/fixed_math.h"

#include <cstdint>

struct Intro;

// 1 when a loaded unit lists the object of that name.
int32_t Stream_IsObjectListed(const char* name);
// 1 when the unit is loaded.
int32_t Stream_IsUnitLoaded(int32_t unitId);
// 1 while any unit is loading.
int32_t Stream_AnyUnitLoading();
Intro* Stream_FindIntroInUnit(int32_t unitId, int32_t introId);
// The archive directory id of the unit's area, 0 when the unit is not loaded.
int32_t Stream_UnitDirectoryId(int32_t unitId);
// The origin of the first terrain section of the unit's level, which saved positions are relative to.
MathVector Stream_UnitOrigin(int32_t unitId);
// The intro of that row of the unit's level, null when the unit is not loaded or has no such row.
Intro* Stream_IntroAt(int32_t unitId, int32_t index);
