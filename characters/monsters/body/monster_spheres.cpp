// The attack and body hit spheres, the grab point and the knock-back.
#include "characters/monsters/body/monster_spheres.h"

#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_family.h"
#include "engine/core/fixed_math.h"
#include "engine/core/translated/hasm_matrix.h"
#include "engine/level/instances.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"
#include "world/physical_objects.h"
#include "world/physics.h"

#include <climits>

namespace {

constexpr uint8_t BODY_SPHERE = 8, ATTACK_SPHERE = 9;
constexpr uint16_t GRAB_SHAPE_FLAG = 0x2;
constexpr uint32_t CHILD_SPHERES = 3;

// Null for a prim of another kind or without a shape, so callers use this both as the filter and
// as the cast.
const HitSphere* SphereOf(const HitPrim& prim)
{
    return prim.kind == HIT_KIND_SPHERE && prim.shape ? reinterpret_cast<const HitSphere*>(prim.shape.get()) : nullptr;
}

void SetOn(HitPrim& prim, bool on)
{
    // Only the on bit changes; the tag's other bits are kept in both directions.
    prim.tag = on ? uint16_t(prim.tag | PRIM_STATE_ON) : uint16_t(prim.tag & ~uint16_t(PRIM_STATE_ON));
}

// Each sphere of the id (on the segment, unless -1) switched; only the first one when asked.
void SwitchSpheres(Instance* instance, uint8_t id, bool on, int32_t segment = -1, bool firstOnly = false)
{
    int32_t count = 0;
    HitPrim* prims = Collide_CurrentPrims(instance, &count);
    for (int32_t i = 0; prims && i < count; ++i) {
        const HitSphere* sphere = SphereOf(prims[i]);
        if (!sphere || sphere->id != id || (segment >= 0 && prims[i].segment != segment))
            continue;
        SetOn(prims[i], on);
        if (firstOnly)
            return;
    }
}

} // namespace

void Monster_BodySpheresOn(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    // The flag remembers the switch, so a repeated call leaves the prims alone. It is set even
    // when no sphere of the id was found.
    if (!data || (data->flags & MON_BODY_SPHERES))
        return;
    SwitchSpheres(instance, BODY_SPHERE, true);
    data->flags |= MON_BODY_SPHERES;
}

void Monster_BodySpheresOff(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !(data->flags & MON_BODY_SPHERES))
        return;
    SwitchSpheres(instance, BODY_SPHERE, false);
    data->flags &= ~MON_BODY_SPHERES;
}

void Monster_FirstAttackSphereOn(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || (data->flags & MON_ATTACK_SPHERES))
        return;
    // Takes the first sphere of the id in prim order, whatever its segment. While the flag stands,
    // Monster_AttackSphereAt leaves the monster's own spheres as they are.
    SwitchSpheres(instance, ATTACK_SPHERE, true, -1, true);
    data->flags |= MON_ATTACK_SPHERES;
}

void Monster_AttackSpheresOn(Instance* instance)
{
    Monster_FirstAttackSphereOn(instance);
    Monster_BodySpheresOn(instance);
}

void Monster_AttackSpheresOff(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // The children come before the flag test because Monster_AttackSphereAt enables a child's
    // spheres without setting MON_ATTACK_SPHERES; returning on the flag first would leave them on.
    for (Instance* child = instance->firstChild.get(); child; child = child->nextSibling.get())
        PhysObj_DisableHitSpheres(child, CHILD_SPHERES);
    if (!(data->flags & MON_ATTACK_SPHERES))
        return;
    // Switches off every attack sphere, so it need not know which segment or which single sphere
    // was switched on.
    SwitchSpheres(instance, ATTACK_SPHERE, false);
    data->flags &= ~MON_ATTACK_SPHERES;
}

void Monster_AttackSphereAt(Instance* instance, int32_t segment)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // A held weapon strikes in place of the hand.
    if (instance->firstChild) {
        // With any child present the monster's own spheres stay untouched, even when no child is
        // found for this segment.
        if (Instance* child = Instance_FindChild(instance, segment))
            PhysObj_EnableHitSpheres(child, CHILD_SPHERES);
        return;
    }
    if (data->flags & MON_ATTACK_SPHERES)
        return;
    SwitchSpheres(instance, ATTACK_SPHERE, true, segment);
    data->flags |= MON_ATTACK_SPHERES;
}

void Monster_AllSpheresOff(Instance* instance)
{
    Monster_AttackSpheresOff(instance);
    Monster_BodySpheresOff(instance);
}

void Monster_PrimitiveCentre(const MathMatrix* matrix, const HitPrim* prim, MathVector* out)
{
    const HitSphere* sphere = SphereOf(*prim);
    // A prim that is not a sphere has a zero centre, so the result is then the matrix's own
    // translation.
    const MathVector centre = sphere ? sphere->centre : MathVector{};
    MathVector turned{};
    Hasm_MatrixApplyShort(matrix, &centre, &turned);
    *out = {int16_t(turned.x + matrix->t[0]), int16_t(turned.y + matrix->t[1]), int16_t(turned.z + matrix->t[2])};
}

HitPrim* Monster_GrabPrimitive(Instance* instance)
{
    int32_t count = 0;
    HitPrim* prims = Collide_CurrentPrims(instance, &count);
    HitPrim* best = nullptr;
    // Starts below zero so that a flagged sphere of radius 0 can still be chosen.
    int32_t bestRadius = -1;
    for (int32_t i = 0; prims && i < count; ++i) {
        const HitSphere* sphere = SphereOf(prims[i]);
        if (sphere && (sphere->flags & GRAB_SHAPE_FLAG) && sphere->radius > bestRadius) {
            best = &prims[i];
            bestRadius = sphere->radius;
        }
    }
    return best;
}

int32_t Monster_KnockBack(Instance* instance, Instance* attacker, const uint8_t* impact)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return 0;
    int32_t distance = 0, frames = 0;
    if (impact) {
        distance = *reinterpret_cast<const int16_t*>(impact + 8);
        frames = *reinterpret_cast<const int16_t*>(impact + 10);
    }
    int32_t decel = 0, speed = 0;
    // A negative distance moves nothing; 64-bit products keep large ones from wrapping.
    if (distance > 0 && frames != 0) {
        // About 2 * distance / frames², the deceleration that stops the slide after that many
        // frames. For distance 400 and 10 frames: 400 * 8192 / 100 / 4096 = 8, and the speed below
        // is the root of 2 * 8 * 400 = 6400, which is 80. Losing 8 a frame, 80 runs out in 10
        // frames.
        decel = int32_t(int64_t(distance & 0x7ffff) * 8192 / (int64_t(frames) * frames) / 4096);
        const int64_t product = int64_t(2) * decel * distance;
        speed = product > 0 ? Math_Isqrt(int32_t(product > INT32_MAX ? INT32_MAX : product)) : 0;
    }
    // Set even without an impact: frames is then 0 and the timer equals the present clock.
    data->stateTimer = Monster_Clock(instance) + uint32_t(frames * GAME_FRAME_MS);
    int32_t turned = 0;
    const int32_t heading = attacker ? Math_HeadingTo(&instance->position, &attacker->position) & 0xFFF : 0;
    // A turn is 4096, so this holds when the attacker is within a quarter turn of the facing.
    // Rotation 100 and heading 4000 give -2876, masked to 1220: the monster turns to face the
    // attacker and slides backward. Rotation 2048 and heading 0 give 3072: it keeps its facing and
    // is pushed forward, as it also is without an attacker.
    if (attacker && ((instance->rotation.z - heading + 1024) & 4095) <= 2047) {
        instance->rotation.z = int16_t(heading);
        Physics_SetForwardMotion(instance, -speed, decel);
        turned = 1;
    } else {
        Physics_SetForwardMotion(instance, speed, -decel);
    }
    return turned;
}
