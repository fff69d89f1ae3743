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

// Scratch records of the physics and the physical objects.
struct StateDataRef {
    int32_t size;
    ConsolePtr<const void> pointer;
};
static_assert(sizeof(StateDataRef) == 8);

// MSG_HIT's record: the colliding segment, the strength / 128 and the kind.
struct HitRecord {
    ConsolePtr<Instance> instance;
    int32_t segment;
    int32_t strength;
    int32_t kind;
};
static_assert(sizeof(HitRecord) == 16);

// The impact record of 0x1000000 and 0x2000002.
struct ImpactRecord {
    ConsolePtr<Instance> source;
    ConsolePtr<Instance> other;
    int32_t strength;
    int32_t a;
    int32_t b;
};
static_assert(sizeof(ImpactRecord) == 20);

struct QuadRecord {
    ConsolePtr<Instance> instance;
    int32_t a;
    int32_t b;
    int32_t d;
};
static_assert(sizeof(QuadRecord) == 16);

void* State_ScratchAlloc(int32_t bytes);

uint32_t State_ReturnZero(Instance* instance, uint32_t code);

// Message data records for the character code: each gives the record's address as the data word.
uint32_t State_MakeShortsPtr(int32_t a, int32_t b);
uint32_t State_MakeMsg1000011(Instance* instance, int32_t value);
uint32_t State_MakeMsg40003(Instance* instance, Instance* target, int32_t animation, int32_t frame, int32_t blend,
                            int32_t mode);
uint32_t State_MakeMsg8000008(Instance* instance, int32_t animation, int32_t frame, int32_t blend, int32_t mode);
uint32_t State_MakeFiveShorts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
uint32_t State_MakeHitRecord(Instance* instance, int32_t segment, int32_t strength, int32_t kind);
uint32_t State_MakeImpact(Instance* source, Instance* other, int32_t strength, int32_t a, int32_t b);
uint32_t State_MakeQuad(Instance* instance, int32_t a, int32_t b);
