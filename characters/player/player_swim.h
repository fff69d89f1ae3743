// What the surface swim (player_water.cpp) and the dive, rise and underwater states
// (player_underwater.cpp) share: the tuning record's swim fields, the swim animations, message ids
// and record bits, and the helpers both call. Main thread only.
#pragma once

#include "characters/player/character_state.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_modes.h"

#include <array>
#include <cstdint>

struct Instance;
struct WaterCheck;

namespace Swim {


constexpr int32_t ACTION_DIVE = 6;
constexpr int32_t ACTION_JUMP = 3;
constexpr int32_t GRAVITY = -16;
constexpr int32_t FULL_SPEED = 4096;
constexpr int32_t KIND3_CALLBACK = 2048;
constexpr int32_t SURFACE_LEDGE_DEPTH = -63;
constexpr int32_t BODY_BELOW_SURFACE = -96;
constexpr int32_t FAST_FALL = -96;
constexpr int32_t STROKE_TRIGGER_TIME = 1500;
constexpr int32_t DIVE_TRIGGER_TIME = 300;
constexpr int32_t DIVE_TICKS = 20480;
constexpr int32_t PITCH_STEP = 48;
constexpr int32_t PITCH_SURFACE = 1024;
constexpr int32_t RISE_STEP = 16;
constexpr int16_t WATER_WORD_LEFT = 48;
constexpr int16_t WATER_WORD_ROSE_OUT = 56;
// The water record's flag that sends the player under water.
constexpr uint32_t WATER_DIVE = 0x40;
// Section 0's stateValue1 bits at the surface: a stroke chained, rising, the dive press held back.
constexpr int32_t SWIM_CHAINED = 0x1;
constexpr int32_t SWIM_RISING = 0x2;
constexpr int32_t DIVE_WAITED = 0x4;

// Tuning record fields, by byte offset.
enum SwimTuning : int32_t {
    TUNE_WATER_FORCE = 68,
    TUNE_BOB_AMPLITUDE = 72,
    TUNE_BOB_RATE = 76,
    TUNE_ENTRY_ACCEL = 80,
    TUNE_STROKE_SPEED = 84,
    TUNE_STROKE_ACCEL = 88,
    TUNE_HELD_STROKE_SPEED = 92,
    TUNE_HELD_STROKE_ACCEL = 96,
    TUNE_FAST_ANIMATION = 100,
    TUNE_DIVE_SPEED = 104,
    TUNE_DIVE_ACCEL = 108,
    TUNE_DIVE_SECOND = 112,
    TUNE_DIVE_FORCE_SPEED = 116,
    TUNE_DIVE_FORCE_ACCEL = 120,
    TUNE_DIVE_LAST = 124,
    TUNE_UNDER_STROKE_SPEED = 128,
    TUNE_UNDER_STROKE_ACCEL = 132,
    TUNE_UNDER_GLIDE = 136,
    TUNE_RISE_SPEED = 140,
    TUNE_RISE_ACCEL = 144,
    TUNE_PITCH_LOW = 148,
    TUNE_PITCH_HIGH = 152,
    TUNE_STROKE_END = 156,
};

// The swim animations.
constexpr int32_t ANIM_TREAD_BODY = 61; // section 2, and the whole body under water
constexpr int32_t ANIM_TREAD = 63;
constexpr int32_t ANIM_STROKE_HOLD = 60;
constexpr int32_t ANIM_UNDER_GLIDE = 62;
constexpr int32_t ANIM_RISE = 64;
constexpr int32_t ANIM_DIVE = 65;
constexpr int32_t ANIM_UNDER_STROKE = 66;
constexpr int32_t ANIM_DIVE_DOWN = 67;
constexpr int32_t ANIM_STROKE = 68;
constexpr int32_t ANIM_JUMP_OUT = 35;

// Splash segments.
constexpr std::array<int32_t, 4> ENTRY_SEGMENTS = {9, 13, PLAYER_HAND_SEGMENT_LEFT, PLAYER_HAND_SEGMENT_RIGHT};
constexpr std::array<int32_t, 4> BODY_SEGMENTS = {32, 42, 8, 12};

} // namespace Swim

// The tuning record's field at the byte offset (0 without the record).
int32_t Player_SwimTune(int32_t offset);
bool Player_SwimDiveHeld();
// In the material plane without the swim ability the water drowns the player.
bool Player_SwimDrowns();
void Player_SwimDrown();
int32_t Player_SwimWaterLevel(Instance* instance);
// The camera's close follow, unless already swimming.
void Player_SwimCloseFollow(Instance* instance);
// Treading water: animation 63 (section 2: 61) looping with the blends given.
void Player_SwimTread(CharacterState* state, int32_t section, int32_t blend, int32_t bodyBlend);
void Player_SwimStroke(Instance* instance, int32_t speedOffset, int32_t accelOffset);
void Player_SwimGlide(Instance* instance, int32_t accelOffset);
// An impact's strength taken while the health system runs.
void Player_SwimDamage(uint32_t impact);
void Player_SwimSplash(Instance* instance, const std::array<int32_t, 4>& segments, int32_t count, int32_t kind);
// The messages the surface and the underwater states answer alike; false for any other.
bool Player_SwimMessage(CharacterState* state, int32_t section, uint32_t id, uint32_t data);
// The case that every swim state, the dive and the rise too, answers alike: a blow's damage,
// taken once (by section 0). False for any other message.
bool Player_SwimBlow(int32_t section, uint32_t id, uint32_t data);
const WaterCheck* Player_SwimRecord(uint32_t data);
// The water message of the swim states, read once for all three: the record, or null when there
// is none or when the water drowned the player (the state then does nothing more with it).
const WaterCheck* Player_SwimWater(uint32_t data);
