// The calls the world layer makes into the characters above it: the message and probe records
// its physics sends and the scratch records they are made in, and what the camera asks of the
// character it follows. characters/player implements them; the calls the level layer makes are
// in engine/level/character_calls.h.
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

// MSG_LAUNCH's record, laid out as the characters' record builder makes it (State_MakeMsg800010):
// kind 0 heading, 1 target instance, 2 point, 3 vector, 4 raw.
struct LaunchRecord {
    int16_t kind;
    int16_t mode;                // spin mode
    ConsolePtr<Instance> target; // kind 1; kinds 2 and 4 hold the point's x and y here
    int16_t pointZ;              // kinds 2 and 4
    int16_t unused10;
    MathVector spin; // mode 2 the rates; mode 1 z the offset
    int16_t unused18;
    int16_t speed;
    int16_t velocityZ;
    int16_t accelerationZ;
    int16_t unused26;
};
static_assert(sizeof(LaunchRecord) == 28 && offsetof(LaunchRecord, pointZ) == 8 && offsetof(LaunchRecord, spin) == 12 &&
              offsetof(LaunchRecord, speed) == 20 && offsetof(LaunchRecord, accelerationZ) == 24);

// The point of a launch of kind 2 or 4.
inline MathVector Launch_Point(const LaunchRecord* launch)
{
    return {int16_t(launch->target.address & 0xFFFF), int16_t(launch->target.address >> 16), launch->pointZ};
}

// {size or code, pointer}: the data of MSG_RESTORE_DATA, of the answer of query 24 and of the
// physical objects' presence message.
struct StateDataRef {
    int32_t size;
    ConsolePtr<const void> pointer;
};
static_assert(sizeof(StateDataRef) == 8);

// MSG_HIT: a segment's place and its move since the last frame.
struct HitRecord {
    MathVector point;
    int16_t unused6;
    MathVector move;
    int16_t unused14;
    int16_t a, b;
};
static_assert(sizeof(HitRecord) == 20 && offsetof(HitRecord, move) == 8 && offsetof(HitRecord, a) == 16);

// The data of MSG_IMPACT (0x1000000) and of 0x2000002, 0x1000021 and 0x100001F.
struct ImpactRecord {
    ConsolePtr<Instance> source;
    ConsolePtr<Instance> other;
    int16_t a, b;
    int32_t strength;
};
static_assert(sizeof(ImpactRecord) == 16);

// The hit data of the force a physical object spawns: {instance, a, b, 0}.
struct QuadRecord {
    ConsolePtr<Instance> instance;
    int32_t a, b;
    int32_t zero;
};
static_assert(sizeof(QuadRecord) == 16);

// The data of 0x8000008: the instance and its animation request {animation, start frame,
// blend frames, mode}.
struct Msg8000008Record {
    ConsolePtr<Instance> instance;
    int32_t words[4];
};
static_assert(sizeof(Msg8000008Record) == 20);

// Implemented by characters/player/scratch_records.cpp: each gives the record's address as
// the data word.
// A piece of the ring: (bytes + 3) rounded down to 4 (0 bytes: the cursor as it is).
void* State_ScratchAlloc(int32_t bytes);
// Without an instance only a and b are written.
uint32_t State_MakeHitRecord(Instance* instance, int32_t segment, int32_t a, int32_t b);
uint32_t State_MakeImpact(Instance* source, Instance* other, int32_t strength, int32_t a, int32_t b);
uint32_t State_MakeQuad(Instance* instance, int32_t a, int32_t b);
uint32_t State_MakeShortsPtr(int32_t a, int32_t b, int32_t c, const void* d, int32_t e);
uint32_t State_MakeMsg8000008(Instance* instance, int32_t a, int32_t b, int32_t c, int32_t d);
uint32_t State_MakePosition(int32_t x, int32_t y, int32_t z);
// An absent vector leaves its words as they were.
uint32_t State_MakePlatformArgs(Instance* platform, int32_t value, const MathVector* first, const MathVector* second);

// Implemented by characters/player/character_state.cpp: the camera's calls on the character it
// follows, the player side when the instance's query 1 has bit 0, else the monster side.
int32_t Player_ApiTestState(Instance* instance); // non-zero: the look-around may start
void Player_ApiLookOff(Instance* instance);
void Player_ApiLookOn(Instance* instance);
// Each side may clamp the pitch and yaw and write them back.
void Player_ApiTurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker* tracker);
// Implemented by characters/player/player.cpp: the instance of the player's sense slot n, or
// null when the slot is empty.
Instance* Player_SensedInstance(int32_t slot);

// Implemented by characters/player/glyph_hud.cpp: for a collected physical object, the mana
// counter shown for a while, and the flight of a collected piece from the instance.
void Glyph_ShowCounter();
void Glyph_StartPickup(Instance* instance);
