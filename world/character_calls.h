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

// Implemented by characters/player/character_state.cpp.
// Message data records: each gives the record's address as the data word.
uint32_t State_MakePosition(int32_t x, int32_t y, int32_t z);
uint32_t State_MakePlatformArgs(Instance* platform, int32_t segment, const MathVector* move, const MathVector* turn);

// Implemented by characters/player/player.cpp.
// What the camera asks of the character it follows.
void Player_ApiLookOn(Instance* instance);
void Player_ApiLookOff(Instance* instance);
int32_t Player_ApiTestState(Instance* instance); // non-zero: the look-around may start
void Player_ApiTurnHead(Instance* instance, int16_t* tiltLimit, int16_t* yawOffset, GameTracker* tracker);
Instance* Player_SensedInstance(int32_t slot);
