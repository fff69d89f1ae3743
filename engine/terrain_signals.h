// Terrain signals: signal lists run for an instance.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;

void Signal_RunList(Instance* instance, const uint8_t* list, int32_t flag);
