// Stream units: what the instances and the object tracker ask of the loaded units.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Intro;

// 1 when a loaded unit lists the object of that name.
int32_t Stream_IsObjectListed(const char* name);
// 1 while any unit is loading.
int32_t Stream_AnyUnitLoading();
Intro* Stream_FindIntroInUnit(int32_t unitId, int32_t introId);
