// The moving half of the physical objects: the process and collide hooks, carrying, releasing
// and throwing, falling and landing, and pushing a block one grid step.

#include "world/character_calls.h"
#include "engine/level/game_sound.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/core/translated/hasm_frame.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"
#include "world/physics.h"
#include "world/segments.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t FALL_START_SPEED = -50;

// Landing sounds by selector: {sound id, pitch, volume, distance}.
struct LandingSound {
    int16_t id, pitch, volume;
    int32_t distance;
};
constexpr LandingSound LANDING_SOUNDS[][2] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}},
    {{10, -100, 120, 30000}, {0, 0, 0, 0}},
    {{282, -400, 90, 14000}, {282, -800, 100, 14000}},
    {{178, -800, 120, 30000}, {0, 0, 0, 0}},
};

void ClearMotion(Instance* instance)
{
    instance->physics.velocity = {};
    instance->physics.acceleration = {};
}

int32_t NearestStep(int32_t value, int32_t anchor, int32_t step)
{
    const int32_t d = value - anchor;
    const int32_t cells = d >= 0 ? (d + step / 2) / step : -((-d + step / 2) / step);
    return anchor + cells * step;
}

// The ground under the object while it is not at rest; true when it stands.
void CheckGround(Instance* instance, PhysObjState* state, GameTracker* tracker)
{
    if ((state->flags & PHYSOBJ_RESTING) || !instance->matrices) {
        if (!instance->matrices)
            instance->floorFace = -1;
        return;
    }
    const int32_t t = tracker->frameTimeMultiplier;
    const int32_t fall = ((instance->physics.acceleration.z * t / 4096) + instance->physics.velocity.z) * t / 4096;
    const int32_t depth = std::max({160, 64 - fall, instance->oldPosition.z - instance->position.z});
    static GroundCheck s_check;
    s_check = {int16_t(depth), int16_t(depth), {}, PHYSOBJ_SLOPE_LIMIT};
    const bool falling = state->flags & (PHYSOBJ_FALLING | PHYSOBJ_FLYING);
    const uint32_t result = Physics_CheckGround(instance, &s_check, PHYSICS_STORE | PHYSICS_MOVE | PHYSICS_KEEP_PRIMS);
    const bool onPlatform = result & GROUND_RIDING;
    if (!(result & GROUND_ON) || (onPlatform && !falling) || instance->floorNormal.z <= PHYSOBJ_SLOPE_LIMIT) {
        if (onPlatform || !instance->oldMatrices) {
            instance->physics.velocity.z = 0;
            instance->physics.acceleration.z = 0;
            return;
        }
        if (result & GROUND_SLIDING) {
            instance->position.x = int16_t(instance->position.x + s_check.offset.x);
            instance->position.y = int16_t(instance->position.y + s_check.offset.y);
        }
        if ((instance->object->flags & OBJECT_PLATFORM) && (state->flags & PHYSOBJ_AT_REST))
            instance->physics.velocity.z = FALL_START_SPEED;
        instance->physics.acceleration.z = PHYSOBJ_GRAVITY;
        state->flags = (state->flags & ~PHYSOBJ_AT_REST) | PHYSOBJ_FALLING;
        return;
    }
    if (falling)
        PhysObj_PlayLandingSound(instance);
    const int32_t fallSpeed = instance->physics.velocity.z;
    if (state->flags & PHYSOBJ_RELEASED) {
        state->timer = 10;
        state->flags = (state->flags & ~(PHYSOBJ_RELEASED | PHYSOBJ_FLYING | PHYSOBJ_FALLING | PHYSOBJ_PRIMS_OFF)) |
                       PHYSOBJ_SETTLING;
        PhysObj_EnableHitSpheres(instance, 7);
    } else {
        state->flags &= ~(PHYSOBJ_HELD | PHYSOBJ_FALLING);
        if (!(state->flags & PHYSOBJ_PUSH_STEP))
            state->flags |= PHYSOBJ_AT_REST;
    }
    if (state->flags & PHYSOBJ_FLYING)
        instance->flags2 &= ~INSTANCE2_PLATFORM_RIDDEN;
    state->flags &= ~PHYSOBJ_FLYING;
    if (!(state->flags & PHYSOBJ_SETTLING))
        PhysObj_DisableHitSpheres(instance, 4);
    if (result & GROUND_NEW_FACE_TREE0) {
        state->flags |= PHYSOBJ_RESTING;
        instance->physics.velocity.z = 0;
        instance->physics.acceleration.z = 0;
    } else {
        instance->physics.velocity.z = -1;
        instance->physics.acceleration.z = -1;
    }
    if (PhysObj_HasProperty(instance, PHYSOBJ_PROP_PUSHABLE) && !(state->flags & PHYSOBJ_IGNORE_GRID) &&
        fallSpeed < -50) {
        instance->physics.acceleration.z = 0;
        PhysObj_SnapToGrid(instance);
        state->rest.z = instance->position.z;
    }
}

// The end of a push step, or the start of the next one.
void StepPush(Instance* instance, PhysObjState* state)
{
    if (!(state->flags & PHYSOBJ_ANIM_ENDED)) {
        State_AnimStepAll(instance);
        return;
    }
    if (state->flags & PHYSOBJ_PUSH_STEP) {
        state->flags &= ~(PHYSOBJ_PUSH_STEP | PHYSOBJ_ANIM_ENDED | PHYSOBJ_RESTING | PHYSOBJ_IGNORE_GRID |
                          PHYSOBJ_MONSTER_PUSH | PHYSOBJ_PLAYER_PUSH | PHYSOBJ_PUSH_PENDING);
        if (!(state->flags & PHYSOBJ_FALLING))
            state->flags |= PHYSOBJ_AT_REST;
        return;
    }
    if (state->pushKind == 14)
        instance->physics.velocity.z = FALL_START_SPEED;
    PhysObj_SnapToGrid(instance);
    state->holder = nullptr;
    state->flags = (state->flags & ~PHYSOBJ_RESTING) | PHYSOBJ_PUSH_STEP;
    instance->oldPosition = instance->position;
}

} // namespace

void PhysObj_PlayLandingSound(Instance* instance)
{
    const PhysObjDef* def = PhysObj_Def(instance);
    int32_t selector = 0;
    if (def->type == PHYSOBJ_GLYPH) {
        int16_t word = 0;
        std::memcpy(&word, def->typeData + 2, sizeof(word));
        selector = word;
    } else if (def->type == PHYSOBJ_GENERIC) {
        selector = def->landingSound;
    } else if (def->type == PHYSOBJ_ATTACHABLE) {
        const PhysObjTypeData* data = PhysObj_GetTypeData(instance);
        selector = data ? reinterpret_cast<const uint8_t*>(data)[11] : 0;
    }
    if (selector < 1 || selector > 3)
        return;
    for (const LandingSound& sound : LANDING_SOUNDS[selector])
        if (sound.id)
            Sound_PlayAt(instance, sound.id, sound.volume, sound.pitch, sound.distance);
}

int32_t PhysObj_AnimCallback(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b, uint32_t data)
{
    auto* instance = HostPointerOf<Instance>(data);
    PhysObjState* state = PhysObj_State(instance);
    if (event != ANIM_EVENT_END || !state)
        return Instance_AnimEventDefault(record, section, event, a, b, data);
    Anim_PauseSection(&record->sections[section]);
    state->flags |= PHYSOBJ_ANIM_ENDED;
    if (state->flags & PHYSOBJ_HIT_ANIMATION)
        instance->flags |= INSTANCE_DEAD;
    return a;
}

void PhysObj_Process(Instance* instance, GameTracker* tracker)
{
    const PhysObjDef* def = PhysObj_Def(instance);
    PhysObjState* state = PhysObj_State(instance);
    if (!def || !state)
        return;
    if (def->flags & 0x2) {
        if (PhysObj_FindLinked(instance))
            instance->flags2 |= INSTANCE2_PLATFORM_RIDDEN;
        else
            instance->flags2 &= ~INSTANCE2_PLATFORM_RIDDEN;
    }
    if (state->flags & PHYSOBJ_FADING_OUT) {
        instance->fade = int16_t(instance->fade + tracker->frameTimeMultiplier / 32);
        if (instance->fade > 4095)
            instance->flags |= INSTANCE_DEAD;
    }
    const uint32_t properties = uint32_t(PhysObj_HasProperty(instance, 0xFFFF) ? PhysObj_Query(instance, 2) : 0);
    if (properties & PHYSOBJ_PROP_MECHANISM) {
        if (state->flags & PHYSOBJ_ANIM_ENDED) {
            state->word4 = int16_t(state->word4 & ~0xC);
            state->flags &= ~0x100800u;
        }
        if (state->flags & PHYSOBJ_SWITCH_OPERATED)
            State_AnimStepAll(instance);
        return;
    }
    if ((properties & PHYSOBJ_PROP_ANIMATED) && !(state->flags & (PHYSOBJ_PLAYER_PUSH | PHYSOBJ_PUSH_PENDING)))
        State_AnimStepAll(instance);
    if (!(state->flags & PHYSOBJ_AT_REST)) {
        if (state->flags & PHYSOBJ_PLAYER_PUSH) {
            state->flags &= ~PHYSOBJ_PUSH_PENDING;
            StepPush(instance, state);
        } else if ((state->flags & PHYSOBJ_MONSTER_PUSH) && (state->flags & PHYSOBJ_ANIM_ENDED)) {
            state->holder = nullptr;
            PhysObj_SnapToGrid(instance);
            state->flags &= ~(PHYSOBJ_ANIM_ENDED | PHYSOBJ_IGNORE_GRID | PHYSOBJ_MONSTER_PUSH | PHYSOBJ_PLAYER_PUSH |
                              PHYSOBJ_PUSH_PENDING);
            state->flags |= PHYSOBJ_AT_REST;
            instance->oldPosition = instance->position;
        }
    }
    if (state->flags & PHYSOBJ_PUSH_PENDING)
        StepPush(instance, state);
    if (state->flags & PHYSOBJ_PICKING_UP)
        PhysObj_UpdateHeld(instance);
    if (state->flags & PHYSOBJ_FLYING) {
        instance->rotation = {int16_t(instance->rotation.x + state->spin.x),
                              int16_t(instance->rotation.y + state->spin.y),
                              int16_t(instance->rotation.z + state->spin.z)};
        state->timer -= tracker->frameTimeMultiplier;
        if (state->timer < 0)
            instance->flags |= INSTANCE_DEAD;
    }
    if (!(state->flags & (PHYSOBJ_ATTACHED | PHYSOBJ_PICKING_UP)))
        CheckGround(instance, state, tracker);
    if (state->flags & PHYSOBJ_SETTLING) {
        if (--state->timer <= 0) {
            state->flags = (state->flags & ~0xA00000u) | PHYSOBJ_AT_REST;
            PhysObj_DisableHitSpheres(instance, 7);
        }
    }
    const bool quiet = tracker->shiftProgress == SHIFT_PROGRESS_IDLE && tracker->plane == 0;
    if ((instance->object->flags & 0x80000) || (properties & PHYSOBJ_PROP_PUSHABLE) || quiet)
        Physics_Integrate(instance, &instance->position, tracker->frameTimeMultiplier);
}

void PhysObj_Collide(Instance* instance, GameTracker*)
{
    PhysObjState* state = PhysObj_State(instance);
    const auto* info = static_cast<const CollisionInfo*>(instance->collision.get());
    if (!state || !info)
        return;
    if (info->hitter.address && info->hitter.address == state->thrower.address)
        return;
    if (state->flags & (PHYSOBJ_FALLING | PHYSOBJ_SETTLING | PHYSOBJ_FLYING)) {
        MathVector normal{};
        if (Collide_GetHitNormal(info, &normal) && normal.z < PHYSOBJ_SLOPE_LIMIT && !(state->flags & PHYSOBJ_FLYING))
            return;
        MathVector push = info->push;
        if (state->flags & PHYSOBJ_SETTLING)
            push.z = 0;
        instance->position = {int16_t(instance->position.x + push.x), int16_t(instance->position.y + push.y),
                              int16_t(instance->position.z + push.z)};
        Collide_OffsetMatrices(instance, &push);
        if (state->flags & PHYSOBJ_FLYING) {
            instance->physics.velocity.x = instance->physics.velocity.y = 0;
            PhysObj_Release(instance, 0);
        }
    }
}

int32_t PhysObj_CanHoldAt(Instance* object, Instance* holder, int32_t holderSegment)
{
    if (!holder)
        return 0;
    if ((holder->object && (holder->object->flags & 0x80000)) || !holder->matrices || !object->matrices)
        return 1;
    if (!PhysObj_HasProperty(object, PHYSOBJ_PROP_CARRIABLE))
        return 0;
    if (PhysObj_HasProperty(object, PHYSOBJ_PROP_OSCILLATES) && holderSegment < 2)
        return 1;
    const MathMatrix* from = Collide_SegmentMatrix(object, 2);
    const MathMatrix* to = Collide_SegmentMatrix(holder, holderSegment);
    if (!from || !to)
        return 1;
    MathVector start = {int16_t(from->t[0]), int16_t(from->t[1]), int16_t(from->t[2])};
    MathVector end = {int16_t(to->t[0]), int16_t(to->t[1]), int16_t(to->t[2])};
    const MathVector origin = start;
    CollideProbe probe;
    Physics_ProbeAll(object, &start, &end, &probe);
    return !(probe.kind >= COLLIDE_MODEL_FACE &&
             Math_ApproxDistance3D(end.x - origin.x, end.y - origin.y, end.z - origin.z) > 20);
}

void PhysObj_UpdateHeld(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    Instance* holder = state ? state->holder.get() : nullptr;
    if (!holder)
        return;
    if (state->blendStep == 0) {
        state->rest = instance->position;
        state->savedRotation = instance->rotation;
    }
    const int32_t n = std::max<int32_t>(state->blendLength, 1), k = std::min<int32_t>(state->blendStep, n);
    const MathMatrix* target = Collide_SegmentMatrix(holder, state->holderSegment);
    const MathVector to =
        target ? MathVector{int16_t(target->t[0]), int16_t(target->t[1]), int16_t(target->t[2])} : holder->position;
    const auto blend = [&](int16_t a, int16_t b) { return int16_t(a + (b - a) * k / n); };
    instance->position = {blend(state->rest.x, to.x), blend(state->rest.y, to.y), blend(state->rest.z, to.z)};
    if (k < state->blendLength) {
        ++state->blendStep;
        return;
    }
    if (state->flags & PHYSOBJ_REMOVE_AFTER_BLEND) {
        instance->flags |= INSTANCE_DEAD;
        return;
    }
    state->flags = (state->flags & ~(PHYSOBJ_PICKING_UP | PHYSOBJ_REMOVE_AFTER_BLEND | PHYSOBJ_PRIMS_OFF | 0x5u)) |
                   PHYSOBJ_RESTING | PHYSOBJ_ATTACHED;
    PhysObj_DisableHitSpheres(instance, 7);
    Instance_AttachToParent(instance, holder, state->holderSegment);
    state->holder = nullptr;
    ClearMotion(instance);
}

void PhysObj_Release(Instance* instance, uint32_t flags)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state)
        return;
    Instance* parent = instance->parent;
    if (state->flags & PHYSOBJ_HELD)
        Instance_FollowParent(instance);
    else
        state->flags &= ~PHYSOBJ_HELD;
    if (parent) {
        instance->position = parent->position;
        instance->position.z = int16_t(instance->position.z + 20);
    }
    if (flags & 0x2) {
        state->flags = (state->flags & ~0x90u) | PHYSOBJ_RESTING;
        instance->physics.acceleration.z = 0;
    } else {
        state->thrower = parent;
        state->flags = (state->flags & ~0x1090u) | PHYSOBJ_RELEASED | PHYSOBJ_FALLING;
        state->flags &= ~PHYSOBJ_AT_REST;
        instance->physics.acceleration.z = PHYSOBJ_GRAVITY;
    }
    instance->physics.velocity = {};
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
}

void PhysObj_ThrowTrajectory(Instance* object, Instance* holder, const LaunchRecord* launch)
{
    switch (launch->kind) {
    case 0: {
        const Instance* heading = holder->parent ? holder->parent.get() : holder;
        Physics_SetHeadingSpeed(object, heading->rotation.z, launch->speed);
        object->physics.velocity.z = launch->velocityZ;
        break;
    }
    case 1:
    case 2: {
        const MathVector target = launch->kind == 1 && launch->target ? launch->target->position : launch->point;
        const int32_t heading = Math_HeadingTo(&object->position, &target);
        Physics_SetHeadingSpeed(object, heading, launch->speed);
        const int32_t v = std::max(std::abs(object->physics.velocity.x), std::abs(object->physics.velocity.y));
        const int32_t d = std::max(std::abs(target.x - object->position.x), std::abs(target.y - object->position.y));
        const int32_t dz = target.z - object->position.z;
        if (d != 0 && v != 0)
            object->physics.velocity.z = dz * v / d - (launch->accelerationZ * d / v) / 2;
        break;
    }
    case 3:
        Physics_SetForwardSpeed(object, launch->speed);
        break;
    default:
        object->physics.velocity.z = launch->velocityZ;
        break;
    }
}

void PhysObj_StartThrow(Instance* instance, const LaunchRecord* launch)
{
    static const LaunchRecord DEFAULT_LAUNCH = {0, 0, nullptr, {}, 384, 64, -1024, {}, 0};
    PhysObjState* state = PhysObj_State(instance);
    Instance* holder = instance->parent;
    if (!state || !holder)
        return;
    if (!launch)
        launch = &DEFAULT_LAUNCH;
    instance->flags2 |= 0x4000;
    state->holder = nullptr;
    state->timer = PHYSOBJ_THROW_TIME;
    Instance_FollowParent(instance);
    instance->position = holder->position;
    PhysObj_ThrowTrajectory(instance, holder, launch);
    instance->physics.acceleration.z = launch->accelerationZ;
    state->spinMode = launch->mode;
    state->spin = launch->mode == 2 ? launch->spin : MathVector{};
    // Without a target to stop at, the flight is not resting.
    state->flags = (state->flags & ~(0x81u | PHYSOBJ_RESTING)) | PHYSOBJ_FLYING;
    state->thrower = holder;
    instance->flags2 |= INSTANCE2_PLATFORM_RIDDEN;
    PhysObj_EnableHitSpheres(instance, 7);
}

int32_t PhysObj_ProbeClear(Instance* instance, int32_t dx, int32_t dy, int32_t dz)
{
    const MathMatrix* segment1 = Collide_SegmentMatrix(instance, 1);
    MathVector start = segment1 ? MathVector{int16_t(segment1->t[0]), int16_t(segment1->t[1]), int16_t(segment1->t[2])}
                                : instance->position;
    MathVector end = {int16_t(start.x + dx), int16_t(start.y + dy), int16_t(start.z + dz)};
    CollideProbe probe;
    Physics_ProbeAll(instance, &start, &end, &probe);
    return probe.kind;
}

int32_t PhysObj_ProcessPush(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    const int32_t sx = state->word4, sy = state->word6;
    const bool player = state->flags & PHYSOBJ_PLAYER_PUSH;
    static GroundCheck s_floor;
    s_floor = {160, 640, {}, PHYSOBJ_SLOPE_LIMIT};
    Physics_UpdateFloorFace(instance, &s_floor);
    for (Instance* rider = PhysObj_FindLinked(instance); rider; rider = nullptr)
        if (PhysObj_ProbeClear(rider, PHYSOBJ_PUSH_REACH * sx, PHYSOBJ_PUSH_REACH * sy, 0) != COLLIDE_NONE) {
            state->flags &= ~0x14Au;
            return 0;
        }
    static FloorSlide s_slide;
    s_slide = {};
    s_slide.move = {int16_t(PHYSOBJ_PUSH_REACH * sx), int16_t(PHYSOBJ_PUSH_REACH * sy), 0};
    s_slide.depth = 640;
    s_slide.height = 640;
    s_slide.offset = -160;
    s_slide.segment = 0;
    const uint32_t slide = Physics_SlideAlongFloor(instance, &s_slide, PHYSICS_STORE);
    int32_t result = 0;
    if (slide & SLIDE_BLOCKED) {
        result = 0;
    } else if (slide & SLIDE_GROUND) {
        const bool blockedAbove = player && (slide & SLIDE_SOMETHING_ABOVE);
        const bool ramp = std::abs(s_slide.normal.z - 3663) <= 4;
        if (!blockedAbove && !ramp && !(state->flags & PHYSOBJ_IGNORE_GRID) && std::abs(s_slide.normal.z - 4096) <= 4)
            result = 7;
    } else {
        result = 7;
        if (player && (slide & SLIDE_SOMETHING_ABOVE))
            result = 0;
        if (state->pushKind == 2 || state->pushKind == 3)
            result = 0;
        if (player && result)
            state->pushKind = 14;
    }
    if (result & 1) {
        state->flags = (state->flags & ~(PHYSOBJ_AT_REST | PHYSOBJ_ANIM_ENDED)) | PHYSOBJ_PUSH_PENDING;
        Anim_EnableController(&instance->anim, 0, CONTROLLER_MATRIX_PARENT);
        Anim_EnableController(&instance->anim, 2, CONTROLLER_ROTATION_ADD);
        Anim_PlayAll(&instance->anim, Anim_GetObjectKeylist(instance, state->pushKind), state->pushKind);
    } else {
        state->flags &= ~0x14Au;
    }
    return result;
}

void PhysObj_SnapToGrid(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state)
        return;
    Anim_DisableController(&instance->anim, 0, CONTROLLER_MATRIX_PARENT);
    instance->position = {int16_t(NearestStep(instance->position.x, state->rest.x, PHYSOBJ_GRID)),
                          int16_t(NearestStep(instance->position.y, state->rest.y, PHYSOBJ_GRID)),
                          int16_t(NearestStep(instance->position.z, state->rest.z, PHYSOBJ_GRID_HEIGHT))};
    state->rest = instance->position;
}

int32_t PhysObj_DominantAxis(const Instance* instance, MathVector* out)
{
    const int32_t vx = instance->physics.velocity.x, vy = instance->physics.velocity.y;
    if (vx == 0 && vy == 0) {
        *out = {};
        return 0;
    }
    if (std::abs(vx) >= std::abs(vy)) {
        *out = {int16_t(vx > 0 ? 4096 : -4096), 0, 0};
        return std::abs(vy) * 2 >= std::abs(vx);
    }
    *out = {0, int16_t(vy > 0 ? 4096 : -4096), 0};
    return std::abs(vx) * 2 >= std::abs(vy);
}
