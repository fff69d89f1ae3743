// Head tracking and the fade.
#include "characters/monsters/body/monster_head.h"

#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "world/animation_controllers.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"

namespace {

// Turns a monster's head toward what it watches and works out how far the monster has faded, from
// 0 for fully shown to 4096 for gone. Monster_AddHeadControllers first puts idle rotation
// controllers on up to two segments; Monster_HeadUpdate then picks a goal, steps the angles kept
// in the monster data toward it and writes them to those controllers. Monster_StartFade records a
// target and a step that Monster_FadeUpdate applies, except on realm-bound monsters, whose fade
// follows the progress of the realm shift.
constexpr int32_t HEAD_YAW_LIMIT = 796;
constexpr int32_t HEAD_YAW_STEP = 273;
constexpr int32_t HEAD_RELAX_STEP = 100;
constexpr int32_t CAMERA_DRIVES_HEAD = 0x80000;
constexpr int32_t FADE_GONE = 4096;

struct HeadSegments {
    int32_t a = 0, b = 0;
};

// Segment 0 stands for none, so a monster without attributes gets {0, 0} and the callers stop at
// their test of a.
HeadSegments HeadOf(const Instance* instance)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes)
        return {};
    return {attributes->headTrackSegment, attributes->effectSegments[34 - 27]};
}

// Does nothing when the controller already runs, so Monster_HeadUpdate can come through here on
// every update.
void EnableHead(AnimRecord* record, int32_t segment)
{
    if (Anim_IsControllerActive(record, segment, CONTROLLER_ROTATION_ADD))
        return;
    Anim_SetControllerOrder(record, segment, CONTROLLER_ROTATION_ADD, CONTROLLER_ORDER_ZYX);
    Anim_EnableController(record, segment, CONTROLLER_ROTATION_ADD);
}

void SetAngles(AnimRecord* record, int32_t segment, int32_t pitch, int32_t yaw)
{
    const MathVector value{int16_t(pitch), 0, int16_t(yaw)};
    Anim_SetControllerValue(record, segment, CONTROLLER_ROTATION_ADD, &value);
}

// The last step is cut short so the value lands on the goal and never swings past it: 250 toward 0
// by 100 gives 150, 50, 0.
int32_t Toward(int32_t value, int32_t goal, int32_t step)
{
    if (value < goal)
        return value + step < goal ? value + step : goal;
    return value - step > goal ? value - step : goal;
}

// Every hit primitive of the current model answers spheres, or none does.
void SetSphereTests(Instance* instance, bool on)
{
    int32_t count = 0;
    HitPrim* prims = Collide_CurrentPrims(instance, &count);
    for (int32_t i = 0; prims && i < count; ++i) {
        // The sphere mask sits in the tag's high byte; the other bits of the tag must survive.
        const uint16_t bit = uint16_t(PRIM_MASK_SPHERES) << 8;
        prims[i].tag = on ? uint16_t(prims[i].tag | bit) : uint16_t(prims[i].tag & ~bit);
    }
}

// The fade goes from d to 4096 over the first third of the shift, holds there, then goes to e over
// the last third. With a fadeTarget of 0 the monster is shown at rest in plane 0 and gone at rest
// in plane 1; 4096 swaps the two.
int32_t RealmShiftFade(const MonsterData* data)
{
    const GameTracker* tracker = Game_GetTracker();
    const int32_t progress = tracker->shiftProgress;
    const int32_t m = data->fadeTarget;
    const bool towardMaterial = (progress == 1000 && tracker->plane == 0) || (tracker->plane == 1 && progress != 1000);
    const int32_t e = towardMaterial ? m : FADE_GONE - m;
    const int32_t d = towardMaterial ? FADE_GONE - m : m;
    int32_t fade;
    if (progress > 332 && progress < 667)
        fade = FADE_GONE;
    else if (progress > 332)
        fade = (e - FADE_GONE) * (progress - 666) / 333 + FADE_GONE;
    else
        fade = d + (FADE_GONE - d) * progress / 333;
    // The last third runs one part over: at progress 1000 with e at 0 the sum is -4096 * 334 / 333
    // + 4096 = -12, which is cut to 0 here.
    return fade < 0 ? 0 : fade > FADE_GONE ? FADE_GONE : fade;
}

} // namespace

void Monster_AddHeadControllers(Instance* instance)
{
    const HeadSegments head = HeadOf(instance);
    if (head.a == 0)
        return;
    Anim_AddController(&instance->anim, head.a, CONTROLLER_ROTATION_ADD);
    Anim_DisableController(&instance->anim, head.a, CONTROLLER_ROTATION_ADD);
    // Both attributes may name the same segment, which must get its controller only once.
    if (head.b != 0 && head.b != head.a) {
        Anim_AddController(&instance->anim, head.b, CONTROLLER_ROTATION_ADD);
        Anim_DisableController(&instance->anim, head.b, CONTROLLER_ROTATION_ADD);
    }
}

void Monster_RemoveHeadControllers(Instance* instance)
{
    const HeadSegments head = HeadOf(instance);
    if (head.a == 0)
        return;
    Anim_RemoveController(&instance->anim, head.a, CONTROLLER_ROTATION_ADD);
    if (head.b != 0 && head.b != head.a)
        Anim_RemoveController(&instance->anim, head.b, CONTROLLER_ROTATION_ADD);
}

void Monster_HeadTrackOn(Instance* instance)
{
    const HeadSegments head = HeadOf(instance);
    if (head.a == 0)
        return;
    EnableHead(&instance->anim, head.a);
    if (head.b != 0 && head.b != head.a)
        EnableHead(&instance->anim, head.b);
}

void Monster_HeadTrackOff(Instance* instance)
{
    const HeadSegments head = HeadOf(instance);
    // The first segment's controller speaks for both, since they are switched together.
    if (head.a == 0 || !Anim_IsControllerActive(&instance->anim, head.a, CONTROLLER_ROTATION_ADD))
        return;
    Anim_DisableController(&instance->anim, head.a, CONTROLLER_ROTATION_ADD);
    if (head.b != 0 && head.b != head.a)
        Anim_DisableController(&instance->anim, head.b, CONTROLLER_ROTATION_ADD);
}

void Monster_SetHeadAngles(Instance* instance, int32_t pitch, int32_t yaw)
{
    const HeadSegments head = HeadOf(instance);
    if (head.a == 0)
        return;
    // One segment in both roles takes the whole angle; split, the second write would replace the
    // first.
    if (head.a == head.b) {
        SetAngles(&instance->anim, head.a, pitch, yaw);
        return;
    }
    // Seven tenths on the head, three on the neck; each rounded toward zero.
    SetAngles(&instance->anim, head.a, pitch * 7 / 10, yaw * 7 / 10);
    if (head.b != 0)
        SetAngles(&instance->anim, head.b, pitch * 3 / 10, yaw * 3 / 10);
}

void Monster_LookToward(Instance* instance, const MathVector* point)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    int32_t wanted = Math_AngleDiff(instance->rotation.z, Math_HeadingTo(&instance->position, point));
    wanted = wanted < -HEAD_YAW_LIMIT ? -HEAD_YAW_LIMIT : wanted > HEAD_YAW_LIMIT ? HEAD_YAW_LIMIT : wanted;
    // The turn is limited per call, not by frame time: from 0 toward a wanted 1000, first cut to
    // 796, the yaw goes 273, 546, 796.
    data->headYaw = int16_t(Toward(data->headYaw, wanted, HEAD_YAW_STEP));
    data->headPitch = 0;
    Monster_SetHeadAngles(instance, 0, data->headYaw);
}

// A fixed look point wins over lookAt, and with neither the head eases back to rest. While the
// camera drives the head, angles and controllers are left alone.
void Monster_HeadUpdate(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || data->apiMode == CAMERA_DRIVES_HEAD)
        return;
    if (data->flags & MON_LOOKS_AT_POINT) {
        Monster_HeadTrackOn(instance);
        Monster_LookToward(instance, &data->lookPoint);
    } else if (data->lookAt) {
        Monster_HeadTrackOn(instance);
        Monster_LookToward(instance, data->lookAt.get());
        // The target holds for one update only; whoever wants the head kept on it must set it
        // again.
        data->lookAt = nullptr;
    } else if (data->headPitch || data->headYaw) {
        data->headPitch = int16_t(Toward(data->headPitch, 0, HEAD_RELAX_STEP));
        data->headYaw = int16_t(Toward(data->headYaw, 0, HEAD_RELAX_STEP));
        Monster_SetHeadAngles(instance, data->headPitch, data->headYaw);
    } else {
        // Reached only on the update after both angles came to 0, so the controllers go off with
        // the head already straight and it doesn't jump.
        Monster_HeadTrackOff(instance);
    }
}

void Monster_StartFade(Instance* instance, int32_t target, int32_t steps)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    data->flags2 |= MON2_PLANE_FADE;
    // RealmShiftFade reads this same field, so on a realm-bound monster a new target also changes
    // which plane shows it.
    data->fadeTarget = int16_t(target);
    int32_t step = (target - instance->fade) / (steps < 1 ? 1 : steps);
    // A short fade over many steps divides to 0 and would never arrive: 0 to 10 in 30 steps
    // becomes 1 a step.
    if (step == 0)
        step = target < instance->fade ? -1 : 1;
    data->fadeStep = int16_t(step);
}

void Monster_FadeUpdate(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    const bool realmBound = instance->object && (instance->object->flags & OBJECT_GLOBAL_CLOCK);
    // In the fatal hit and dead states a realm-bound monster leaves the shift's fade and can run a
    // stepped one like the others.
    if (realmBound && data->state != MONSTER_STATE_FATAL_HIT && data->state != MONSTER_STATE_DEAD) {
        const int32_t fade = RealmShiftFade(data);
        instance->fade = int16_t(fade);
        // Fully gone: untouchable and hidden.
        SetSphereTests(instance, fade < FADE_GONE);
        if (fade >= FADE_GONE)
            instance->flags |= INSTANCE_MONSTER_HIDDEN;
        else
            instance->flags &= ~INSTANCE_MONSTER_HIDDEN;
    } else if (data->flags2 & MON2_PLANE_FADE) {
        // A multiplier of 4096 applies one whole step; at 2048 a step of 409 adds 204.
        const int32_t fade = instance->fade + data->fadeStep * Game_GetTracker()->frameTimeMultiplier / 4096;
        // The step's sign tells which side the target is reached from; the fade is then set to it
        // exactly, so an overshoot is never kept.
        const bool reached = data->fadeStep < 0 ? fade <= data->fadeTarget : fade >= data->fadeTarget;
        instance->fade = int16_t(reached ? data->fadeTarget : fade);
        if (reached)
            data->flags2 &= ~MON2_PLANE_FADE;
    }
    // Direct children take the fade on every update, even when neither branch ran, so held objects
    // vanish and return with their holder.
    for (Instance* child = instance->firstChild.get(); child; child = child->nextSibling.get())
        child->fade = instance->fade;
}
