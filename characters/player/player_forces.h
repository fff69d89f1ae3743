// The player's force list: four forces (gravity, impulses, lift, drag, timed pushes) summed once
// a frame into the instance's acceleration and integrated by the movement mode, the helpers the
// states set them with, and the correction that keeps the collision push along a slide plane.
// Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

struct CharacterState;
struct Instance;
struct PlayerForce;
struct PlayerRecord;

enum PlayerForceMode : int32_t {
    FORCE_MODE_FREE = 0,
    FORCE_MODE_FROZEN = 3,
    FORCE_MODE_SURFACE = 4,
    FORCE_MODE_UNDER_WATER = 5,
    FORCE_MODE_UNDER_WATER_LEVEL = 6,
};

void Player_ForceInit(PlayerForce* list, int32_t n);
void Player_ForceSum(PlayerRecord* record, Instance* instance, PlayerForce* list, int32_t n, MathLongVector* out);
void Player_ForceApply(PlayerRecord* record, CharacterState* character, int32_t movementMode);
void Player_ForceSet(PlayerForce* entry, int32_t x, int32_t y, int32_t z, int32_t mode, int32_t decay);
void Player_ForceSetDefault();
void Player_ForceSetVertical(Instance* instance, int32_t z);
void Player_ForceProject(Instance* instance, int32_t z, int32_t vx, int32_t vy, int32_t vz);
void Player_ForceToward(PlayerForce* entry, Instance* instance, int32_t frames, int32_t tx, int32_t ty, int32_t tz);
int32_t Player_ForceBrake(Instance* instance, int32_t k);
// normal: the slide plane's (3 x s16); push: this frame's collision push.
void Player_ForcePushCorrection(Instance* instance, const MathVector* normal, const MathVector* push);
