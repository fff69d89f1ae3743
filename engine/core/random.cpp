/*
 * A linear congruential generator: each draw advances one shared seed, wrapping modulo 2^32.
 */
#include "engine/core/random.h"

namespace {
uint32_t s_seed = 0;
} // namespace

int32_t Random_Next()
{
    s_seed = s_seed * 1103515245u + 12345u;
    return static_cast<int32_t>((s_seed >> 16) & RANDOM_MAX);
}

void Random_Seed(uint32_t seed)
{
    s_seed = seed;
}
