// The calls the world layer makes into the characters above it: the message records its physics
// sends and the scratch records they are made in, and what the camera asks of the character it
// follows. characters/player implements them.
#pragma once

#include "engine/core/math_types.h"
#include "engine/level/character_calls.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;

// {instance, segment, move x, y, z, turn x, y, z}: the request of Physics_RidePlatform.
struct PlatformArgs {
    ConsolePtr<Instance> platform;
    int16_t segment;
    MathVector move;
    MathVector turn;
    int16_t unused18;
};
static_assert(sizeof(PlatformArgs) == 20 && offsetof(PlatformArgs, move) == 6);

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

// The data of 0x100007 (restore saved bytes).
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

// Four 16-bit words and a pointer: the push request of 0x800000 {x, y, kind, value, pusher}; the
// receiver's answer goes in the word after them.
struct ShortsPtrRecord {
    int16_t x, y, kind, value;
    ConsolePtr<void> pointer;
    int32_t result;
};
static_assert(sizeof(ShortsPtrRecord) == 16 && offsetof(ShortsPtrRecord, pointer) == 8);

// The animation request of 0x8000008 {animation, start frame, blend frames, mode}.
struct AnimRequest {
    int32_t animation;
    int32_t frame;
    int32_t blend;
    int32_t mode;
};
static_assert(sizeof(AnimRequest) == 16);

// Implemented by characters/player/character_state.cpp.
// n bytes (rounded up to 4) of the scratch arena, zeroed; null beyond its 4096 bytes.
void* State_ScratchAlloc(int32_t bytes);
// Message data records: each gives the record's address as the data word.
uint32_t State_MakePosition(int32_t x, int32_t y, int32_t z);
uint32_t State_MakePlatformArgs(Instance* platform, int32_t segment, const MathVector* move, const MathVector* turn);
uint32_t State_MakeHitRecord(Instance* instance, int32_t segment, int32_t strength, int32_t kind);
uint32_t State_MakeImpact(Instance* source, Instance* other, int32_t strength, int32_t a, int32_t b);
uint32_t State_MakeQuad(Instance* instance, int32_t a, int32_t b);
uint32_t State_MakeShortsPtr(int32_t x, int32_t y, int32_t kind = 0, void* pointer = nullptr, int32_t value = 0);

// Implemented by characters/player/glyph.cpp.
// The glyph gain of a collected physical object: its timer's start and step, and its sequence
// at the collected instance.
void Glyph_SetPickupTiming();
void Glyph_StartPickup(Instance* instance);

// Implemented by characters/player/player.cpp.
// What the camera asks of the character it follows.
void Player_ApiLookOn(Instance* instance);
void Player_ApiLookOff(Instance* instance);
int32_t Player_ApiTestState(Instance* instance); // non-zero: the look-around may start
void Player_ApiTurnHead(Instance* instance, int16_t* tiltLimit, int16_t* yawOffset, GameTracker* tracker);
Instance* Player_SensedInstance(int32_t slot);
