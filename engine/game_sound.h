// Game sound: object sound blocks and sounds at instances.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;

void Sound_RunObjectBlock(Instance* instance, int32_t inWater);
void Sound_PlayAt(Instance* instance, int32_t id, int32_t volume, int32_t pitch, int32_t distance);
void Sound_StopUnitSources(struct Level* level);
