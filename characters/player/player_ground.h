// What the ground states' files share (player_ground.cpp: moving, turning and stopping;
// player_gaits.cpp: the gaits; player_crouch.cpp: crouching and landing): their message, mode,
// probe and animation numbers and two helpers.
#pragma once

#include "characters/player/player_modes.h"

#include <cstdint>

struct CharacterState;

constexpr int32_t GAIT_NONE = -1;
constexpr int32_t GAIT_LOCK_ON_WALK = 52;
constexpr int32_t GAIT_CROUCH_WALK = 56;
constexpr int32_t GAIT_WALK = 60;
constexpr int32_t GAIT_TROT = 64;
constexpr int32_t GAIT_RUN = 68;

constexpr int32_t ANIM_WALK = 123;
constexpr int32_t ANIM_TROT = 124;
constexpr int32_t ANIM_RUN = 2;
constexpr int32_t ANIM_CROUCH_WALK = 74;
constexpr int32_t ANIM_JUMP = 26;
constexpr int32_t ANIM_CROUCH_JUMP = 38;
constexpr int32_t ANIM_FALL = 36;
constexpr int32_t ANIM_CROUCH_DOWN = 3;
constexpr int32_t ANIM_CROUCH = 4;
constexpr int32_t ANIM_FLOOR_PICK = 5;
constexpr int32_t ANIM_FLOOR_PICK_OTHER = 85;
constexpr int32_t ANIM_SOFT_LANDING = 37;
constexpr int32_t ANIM_RUN_LANDING = 29;
constexpr int32_t ANIM_HARD_LANDING = 41;

constexpr int32_t ROW_JUMP_FROM_MOVE = 0;
constexpr int32_t ROW_RUN_LANDING = 12;
constexpr int32_t ROW_FALL = 24;
constexpr int32_t ROW_SOFT_LANDING = 28;
constexpr int32_t ROW_CROUCH_JUMP = 32;
constexpr int32_t ROW_HARD_LANDING = 44;
constexpr int32_t ROW_MOVE_START = 48;
constexpr int32_t ROW_CROUCH_DOWN = 72;
constexpr int32_t ROW_CROUCH = 76;
constexpr int32_t ROW_CROUCH_ACTION = 80;
constexpr int32_t ROW_STOP_LONG = 88;
constexpr int32_t ROW_STOP_SHORT = 92;
constexpr int32_t EMPTY_MOVE_START = 0;
constexpr int32_t EMPTY_LOCK_ON_WALK = 1;
constexpr int32_t EMPTY_STOP_LONG = 2;
constexpr int32_t EMPTY_STOP_SHORT = 3;

constexpr uint32_t PROBE_WALKING = 0x28119;
constexpr uint32_t PROBE_LOCK_ON_WALK = 0x22119;
constexpr uint32_t PROBE_CROUCH_WALK = 0x2119;
constexpr uint32_t PROBE_MOVE_START = 0x2A119;
constexpr uint32_t PROBE_TURN = 0x20109;
constexpr uint32_t PROBE_STOP = 0x2119;
constexpr uint32_t PROBE_CROUCH = 0x8109;
constexpr uint32_t PROBE_FLOOR_PICK = 0x8041000;
constexpr uint32_t PROBE_LAND = 0x119;

constexpr uint32_t EVENT_STOP_LONG = 0x1000;
constexpr uint32_t EVENT_STOP_SHORT = 0x2000;
constexpr uint32_t EVENT_START_FEET = 0x7;
constexpr uint32_t SENSE_LIFTABLE = 0x20;
constexpr uint32_t SENSE_CROUCH_OBJECT = 0x4;
constexpr int32_t CROUCH_OBJECT_SLOT = 2;
constexpr uint32_t RING_RESTART = 0x1;
constexpr uint32_t STORY_FLOOR_PICKED = 0x2;
constexpr int32_t ALIGN_DISTANCE = -141;
constexpr int32_t SOFT_LANDING_SPEED = -256;

constexpr int32_t ACTION_CROUCH = 6;

// The jump from a moving state: the mode, each section's row of the held kind (or the animation
// with empty hands, once), then the take-off.
void Player_JumpFromMove(CharacterState* state, uint32_t mode, int32_t row, int32_t animation, int32_t blend);
// A press that the next state acts on: kept in section 0's deferred queue while on the ground, and
// the move ends (probe bit 0x800000 stops it).
void Player_KeepForNextState(CharacterState* state, uint32_t id, uint32_t data);
// The move start's speed factor: 3276 at a stick of 1024 up to 4096 at full stick.
int32_t Player_MoveStartFactor(int32_t stick);
