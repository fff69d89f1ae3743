// The engine's random numbers: the console library's generator, with its range and its seed, so
// that runs repeat exactly.
#pragma once

#include <cstdint>

constexpr int32_t RANDOM_MAX = 32767;

// 0..32767.
int32_t Random_Next();
void Random_Seed(uint32_t seed);
