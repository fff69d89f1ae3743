// What the world's physics and physical objects call in the character code, which
// characters/player implements: scratch records for messages and probes, and the animation
// section helpers that give a section its keylist in the caller's units. Main thread only.
#pragma once

#include "engine/math_types.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;

// {size or code, pointer}: the data of MSG_RESTORE_DATA and of the physical objects' presence.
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

// MSG_LAUNCH's record as the physical objects read it: kind 0 heading, 1 target instance,
// 2 point, 3 vector, 4 raw.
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

// A piece of the scratch ring: (bytes + 3) rounded down to 4; the address of the piece.
void* State_ScratchAlloc(int32_t bytes);
uint32_t State_MakeDataRef(int32_t size, const void* pointer);
uint32_t State_MakePosition(int32_t x, int32_t y, int32_t z);
// An absent vector leaves its words as they were.
uint32_t State_MakePlatformArgs(Instance* platform, int32_t value, const MathVector* first, const MathVector* second);

// Sections appended until the record has count, each calling Instance_AnimEventDefault.
void State_AnimCreateSections(Instance* instance, int32_t count);
void State_AnimPlay(Instance* instance, int32_t section, int32_t animation, int32_t startFrame, int32_t blendFrames);
// 0 paused, 1 once, any other value looping.
void State_AnimSetMode(Instance* instance, int32_t section, int32_t mode);
int32_t State_AnimStepAll(Instance* instance);
int32_t State_AnimCurrentFrame(Instance* instance, int32_t section);

// The camera's calls on the character it follows: the player side when the instance's query 1
// has bit 0, else the monster side.
int32_t Player_ApiTestState(Instance* instance); // non-zero: the look-around may start
void Player_ApiLookOff(Instance* instance);
void Player_ApiLookOn(Instance* instance);
// Each side may clamp the pitch and yaw and write them back.
void Player_ApiTurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker* tracker);
// The instance of the player's sense slot n, or null when the slot is empty.
Instance* Player_SensedInstance(int32_t slot);
