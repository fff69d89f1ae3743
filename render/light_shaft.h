// Light shafts: the init hook of the "litshaft" family.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;
struct GameTracker;

void LightShaft_Init(Instance* instance, GameTracker* tracker);
