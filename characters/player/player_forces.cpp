/*
 * Turns a small list of forces into acceleration and motion of the player's instance. Setters
 * write entries, mostly slot 0, of the list that Player_ForceInit registers in
 * g_playerStatics.currentForces. Player_ForceApply then sums the entries, which also ages them,
 * and integrates the result, so an extra call in a frame would age them twice. The underwater
 * modes skip the sum and integrate the acceleration already stored in the instance.
 */
#include "characters/player/player_forces.h"

#include "characters/player/player.h"
#include "characters/player/player_modes.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "world/physics.h"

namespace {

PlayerForce* List()
{
    return g_playerStatics.currentForces;
}

// Fixed-point scale with 4096 as one, so a decay of 4096 keeps a force undiminished. The division
// truncates toward zero: 1 or -1 at decay 4095 becomes 0, so a fading force does end.
int32_t ScaleDecay(int32_t value, int32_t decay)
{
    return int32_t(int64_t(value) * decay / 4096);
}

} // namespace

void Player_ForceInit(PlayerForce* list, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        list[i].x = 0;
        list[i].y = 0;
        list[i].z = 0;
        list[i].decay = 0;
    }
    g_playerStatics.currentForces = list;
}

// Mode 1 entries contribute -y and the others +y, because y is gathered with reversed sign and
// flipped at the end: mode 0 with y = 4 gives -4, then 4.
void Player_ForceSum(PlayerRecord*, Instance*, PlayerForce* list, int32_t n, MathLongVector* out)
{
    *out = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        PlayerForce& f = list[i];
        if (f.decay == 0)
            continue;
        if (f.mode == 1) {
            out->x += f.x;
            out->y += f.y;
            out->z += f.z;
        } else {
            out->x += f.x;
            out->y -= f.y;
            out->z += f.z;
        }
        if (f.mode == 2) {
            // In this mode decay counts frames: 5 means the unscaled force enters five sums and is
            // then skipped.
            --f.decay;
            continue;
        }
        f.x = ScaleDecay(f.x, f.decay);
        f.y = ScaleDecay(f.y, f.decay);
        f.z = ScaleDecay(f.z, f.decay);
        if (f.x == 0 && f.y == 0 && f.z == 0)
            f.decay = 0;
    }
    out->y = -out->y;
}

void Player_ForceApply(PlayerRecord* record, CharacterState* character, int32_t movementMode)
{
    Instance* instance = character->instance;
    if (!instance || !instance->matrices || !List())
        return;
    // Both factors are fractions of 4096: speed 2048 at a multiplier of 4096 gives t = 2048, half
    // a step.
    const int32_t speed = instance->anim.sectionCount > 0 ? instance->anim.sections[0].speed : 4096;
    const int32_t t = int32_t(int64_t(speed) * Game_GetTracker()->frameTimeMultiplier >> 12);
    const int32_t segment = record->steerActive;
    PhysicsState& physics = instance->physics;
    switch (movementMode) {
    case FORCE_MODE_FREE:
    case FORCE_MODE_SURFACE:
        Player_ForceSum(record, instance, List(), PLAYER_FORCES, &physics.acceleration);
        Physics_IntegrateRotated(instance, segment, t, 0);
        if (movementMode == FORCE_MODE_SURFACE) {
            Physics_StopAtSpeed(instance, 0, 0, 0);
            if (physics.acceleration.x == 0 && physics.acceleration.y == 0 && physics.acceleration.z == 0)
                Player_ForceSet(&List()[0], 0, 0, 0, 0, 0);
        }
        return;
    case FORCE_MODE_UNDER_WATER:
    case FORCE_MODE_UNDER_WATER_LEVEL:
        Physics_IntegrateRotated(instance, segment, t, movementMode == FORCE_MODE_UNDER_WATER_LEVEL ? 1 : 0);
        Physics_StopAtSpeed(instance, 0, 0, g_playerStatics.sinkSpeed);
        if (physics.acceleration.x == 0 && physics.acceleration.y == 0 && physics.acceleration.z == 0)
            Instance_Post(instance, MSG_PLAYER_SINK, uint32_t(g_playerStatics.sinkSpeed));
        return;
    default:
        // Frozen: velocity and position are the other code's.
        return;
    }
}

void Player_ForceSet(PlayerForce* entry, int32_t x, int32_t y, int32_t z, int32_t mode, int32_t decay)
{
    entry->mode = mode;
    entry->x = int16_t(x);
    entry->y = int16_t(y);
    entry->z = int16_t(z);
    entry->decay = int16_t(decay);
}

void Player_ForceSetDefault()
{
    if (List())
        Player_ForceSet(&List()[0], 0, 4, -16, 0, 4096);
}

void Player_ForceSetVertical(Instance* instance, int32_t z)
{
    if (!List())
        return;
    Player_ForceSet(&List()[0], 0, 0, z, 0, 4096);
    // Zero decay takes the other slots out of the sum, leaving slot 0 as the sole force.
    for (int32_t i = 1; i < PLAYER_FORCES; ++i)
        Player_ForceSet(&List()[i], 0, 0, 0, List()[i].mode, 0);
    instance->physics.velocity = {0, 0, 0};
    instance->physics.acceleration = {0, 0, z};
}

void Player_ForceProject(Instance* instance, int32_t z, int32_t vx, int32_t vy, int32_t vz)
{
    if (List())
        Player_ForceSet(&List()[0], 0, 0, z, 0, 4096);
    instance->physics.velocity = {vx, vy, vz};
}

// Spreads a velocity change evenly: from 10 to 50 in 8 frames is 5 per frame. The division drops
// the remainder, so the target can be missed slightly.
void Player_ForceToward(PlayerForce* entry, Instance* instance, int32_t frames, int32_t tx, int32_t ty, int32_t tz)
{
    if (frames <= 0)
        return;
    const MathLongVector& v = instance->physics.velocity;
    entry->mode = 2;
    entry->x = (tx - v.x) / frames;
    entry->y = (ty - v.y) / frames;
    entry->z = (tz - v.z) / frames;
    entry->decay = int16_t(frames);
}

// Opposes the velocity by k/4096 of itself: 400 with k = 1024 gives -100. Acceleration is written
// directly too, since the underwater modes do not read the list.
int32_t Player_ForceBrake(Instance* instance, int32_t k)
{
    PhysicsState& physics = instance->physics;
    physics.acceleration = {int32_t(-int64_t(physics.velocity.x) * k / 4096),
                            int32_t(-int64_t(physics.velocity.y) * k / 4096),
                            int32_t(-int64_t(physics.velocity.z) * k / 4096)};
    if (List())
        Player_ForceSet(&List()[0], physics.acceleration.x, physics.acceleration.y, physics.acceleration.z, 0, 4096);
    return 4096;
}

// Removes from the push its part along the normal and adds the rest to the position. Normal (0, 0,
// 4096) with push (10, 0, 5) moves x by 10 and z by 0. The normal needs no unit length, because f
// is divided by its squared length q; a zero normal would divide by zero.
void Player_ForcePushCorrection(Instance* instance, const MathVector* normal, const MathVector* push)
{
    if (g_player.mode & MODE_SWIMMING)
        return;
    // 64 bits: the products of two 16-bit vectors and a dot product overflow 32.
    const int64_t f = -(int64_t(normal->x) * push->x + int64_t(normal->y) * push->y + int64_t(normal->z) * push->z);
    const int64_t q = int64_t(normal->x) * normal->x + int64_t(normal->y) * normal->y + int64_t(normal->z) * normal->z;
    if (q == 0)
        return;
    instance->position.x = int16_t(instance->position.x + push->x + normal->x * f / q);
    instance->position.y = int16_t(instance->position.y + push->y + normal->y * f / q);
    instance->position.z = int16_t(instance->position.z + push->z + normal->z * f / q);
}
