// The shared character state machine: the animation and scratch-record helpers the engine and
// the world's physics use. Scratch records come from one 4096-byte arena in static data that
// wraps to its start, so a record lives until the arena comes round again; the data word of a
// message is the record's 32-bit address. Main thread only.
#pragma once

#include "engine/core/math_types.h"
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

// {instance, segment, move x, y, z, turn x, y, z}: the request of Physics_RidePlatform.
struct PlatformArgs {
    ConsolePtr<Instance> platform;
    int16_t segment;
    MathVector move;
    MathVector turn;
    int16_t unused18;
};
static_assert(sizeof(PlatformArgs) == 20 && offsetof(PlatformArgs, move) == 6);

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

// MSG_LAUNCH's record: kind 0 heading, 1 target instance, 2 point, 3 vector, 4 raw.
struct LaunchRecord {
    int16_t kind;
    int16_t mode; // spin mode
    ConsolePtr<Instance> target;
    MathVector point; // kind 2; kind 3 the direction
    int16_t speed;
    int16_t velocityZ;
    int16_t accelerationZ;
    MathVector spin; // rates, or the offset with mode 1
    int16_t unused26;
};
static_assert(sizeof(LaunchRecord) == 28 && offsetof(LaunchRecord, point) == 8);

void* State_ScratchAlloc(int32_t bytes);

uint32_t State_ReturnZero(Instance* instance, uint32_t code);
void State_AnimCreateSections(Instance* instance, int32_t count);
void State_AnimPlay(Instance* instance, int32_t section, int32_t animation, int32_t startFrame, int32_t blendFrames);
void State_AnimSetMode(Instance* instance, int32_t section, int32_t mode);
int32_t State_AnimStepAll(Instance* instance);
int32_t State_AnimCurrentFrame(Instance* instance, int32_t section);
uint32_t State_MakeDataRef(int32_t size, const void* pointer);

// Message data records for the character code: each gives the record's address as the data word.
uint32_t State_MakePosition(int32_t x, int32_t y, int32_t z);
uint32_t State_MakeShortsPtr(int32_t a, int32_t b);
uint32_t State_MakeMsg1000011(Instance* instance, int32_t value);
uint32_t State_MakeMsg40003(Instance* instance, Instance* target, int32_t animation, int32_t frame, int32_t blend,
                            int32_t mode);
uint32_t State_MakeMsg8000008(Instance* instance, int32_t animation, int32_t frame, int32_t blend, int32_t mode);
uint32_t State_MakeFiveShorts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
uint32_t State_MakePlatformArgs(Instance* platform, int32_t segment, const MathVector* move, const MathVector* turn);
uint32_t State_MakeHitRecord(Instance* instance, int32_t segment, int32_t strength, int32_t kind);
uint32_t State_MakeImpact(Instance* source, Instance* other, int32_t strength, int32_t a, int32_t b);
uint32_t State_MakeQuad(Instance* instance, int32_t a, int32_t b);
