// The shared character state machine: the animation and scratch-record helpers the engine uses.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/character_calls.h"

#include <cstdint>

struct Instance;

uint32_t State_ReturnZero(Instance* instance, uint32_t code);

// Message data records for the character code: each gives the record's address as the data word.
uint32_t State_MakePosition(int32_t x, int32_t y, int32_t z);
uint32_t State_MakeShortsPtr(int32_t a, int32_t b);
uint32_t State_MakeMsg1000011(Instance* instance, int32_t value);
uint32_t State_MakeMsg40003(Instance* instance, Instance* target, int32_t animation, int32_t frame, int32_t blend,
                            int32_t mode);
uint32_t State_MakeMsg8000008(Instance* instance, int32_t animation, int32_t frame, int32_t blend, int32_t mode);
