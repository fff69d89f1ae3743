// What a monster answers to the queries of others: the query hook of the "monster_" row. The
// instance classing the level layer asks for is declared in engine/level/character_calls.h. Main
// thread only.
#pragma once

#include <cstdint>

struct Instance;

uint32_t Monster_Query(Instance* instance, uint32_t code);
