// Light shafts: the init hook of the "litshaft" family.
#pragma once

#include <cstdint>

struct Instance;
struct GameTracker;

// Its fade by the time of day: unseen at dawn and at night, else the first half-word of its data.
void LightShaft_Init(Instance* instance, GameTracker* tracker);
