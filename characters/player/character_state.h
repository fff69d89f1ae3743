// The shared character state machine: the animation and scratch-record helpers the engine and
// the world's physics use. Scratch records come from one 4096-byte arena in static data that
// wraps to its start, so a record lives until the arena comes round again; the data word of a
// message is the record's 32-bit address. Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "world/character_calls.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;

constexpr int32_t STATE_SCRATCH_BYTES = 4096;

// 0x1000011's record {instance, x, y, z, value}.
struct InstancePointRecord {
    ConsolePtr<Instance> instance;
    MathVector position;
    int16_t value;
};
static_assert(sizeof(InstancePointRecord) == 12);

// 0x40003's record: the target instance, then the animation request.
struct TargetAnimRequest {
    ConsolePtr<Instance> target;
    AnimRequest request;
};
static_assert(sizeof(TargetAnimRequest) == 20);

uint32_t State_ReturnZero(Instance* instance, uint32_t code);

// Message data records for the character code: each gives the record's address as the data word.
uint32_t State_MakeMsg1000011(Instance* instance, int32_t value);
uint32_t State_MakeMsg40003(Instance* instance, Instance* target, int32_t animation, int32_t frame, int32_t blend,
                            int32_t mode);
uint32_t State_MakeMsg8000008(Instance* instance, int32_t animation, int32_t frame, int32_t blend, int32_t mode);
uint32_t State_MakeFiveShorts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
