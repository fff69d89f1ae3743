// The moving half of the physical objects: the process and collide hooks, carrying, releasing
// and throwing, falling and landing, and pushing a block one grid step.

#include "engine/level/query_ids.h"
#include "world/character_calls.h"
#include "engine/core/fixed_math.h"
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
#include "world/physical_objects_local.h"
#include "world/physics.h"
#include "world/segments.h"
#include "platform/api/console_arithmetic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t FALL_START_SPEED = -50;
constexpr int32_t TIMED_FADE_TIME = 0x1E000; // one second
// Added once per PhysObj_Process call whatever the frame time, so a full fade takes 31 calls.
constexpr int16_t OSC_FADE_STEP = 136;
constexpr int16_t BREAKABLE_UNDER_WATER = 8;

// Landing sounds by selector: {sound id, pitch, volume, distance}.
struct LandingSound {
    // An id of 0 marks an empty slot. The second slot lets one landing play two sounds at once.
    int16_t id, pitch, volume;
    int32_t distance;
};
constexpr LandingSound LANDING_SOUNDS[][2] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}},
    {{10, -100, 120, 30000}, {0, 0, 0, 0}},
    {{282, -400, 90, 14000}, {282, -800, 100, 14000}},
    {{178, -800, 120, 30000}, {0, 0, 0, 0}},
};

// The ground under the object while it is not at rest; true when it stands.
void CheckGround(Instance* instance, PhysObjState* state, GameTracker* tracker)
{
    if ((state->flags & PHYSOBJ_RESTING) || !instance->matrices) {
        if (!instance->matrices)
            instance->floorFace = -1;
        return;
    }
    const int32_t t = tracker->frameTimeMultiplier;
    // This is the fall expected this frame. With a multiplier of 4096, a speed of -200 and an
    // acceleration of -10 it is -210, so the check reaches 274 down; slower falls keep the minimum
    // of 160.
    const int32_t fall = ((instance->physics.acceleration.z * t / 4096) + instance->physics.velocity.z) * t / 4096;
    const int32_t depth = std::max({160, 64 - fall, instance->oldPosition.z - instance->position.z});
    static GroundCheck s_check;
    s_check = {int16_t(depth), int16_t(depth), {}, PHYSOBJ_SLOPE_LIMIT};
    // Read before the flags change below, since it decides both the platform case and the landing
    // sound.
    const bool falling = state->flags & (PHYSOBJ_FALLING | PHYSOBJ_FLYING);
    const uint32_t result = Physics_CheckGround(instance, &s_check, PHYSICS_STORE | PHYSICS_MOVE | PHYSICS_KEEP_PRIMS);
    const bool onPlatform = result & GROUND_RIDING;
    // No ground, a floor too steep, or riding a platform without having fallen all count as not
    // landed.
    if (!(result & GROUND_ON) || (onPlatform && !falling) || instance->floorNormal.z <= PHYSOBJ_SLOPE_LIMIT) {
        // A rider has its vertical motion stopped and must not start to fall. The same holds for
        // an object that has no old matrices yet.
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
    // Saved now because the speed is overwritten before the grid test at the end needs it.
    const int32_t fallSpeed = instance->physics.velocity.z;
    if (state->flags & PHYSOBJ_RELEASED) {
        // Gives PhysObj_Process at most ten calls to fit the object to the ground before it is put
        // to rest anyway.
        state->timer = 10;
        state->flags = (state->flags & ~(PHYSOBJ_RELEASED | PHYSOBJ_FLYING | PHYSOBJ_FALLING | PHYSOBJ_PRIMS_OFF)) |
                       PHYSOBJ_SETTLING;
        PhysObj_EnableHitSpheres(instance, 7);
    } else {
        state->flags &= ~(PHYSOBJ_HELD | PHYSOBJ_FALLING);
        // A block in its push step must not be marked at rest here, or PhysObj_Process would skip
        // the StepPush call that ends the push.
        if (!(state->flags & PHYSOBJ_PUSH_STEP))
            state->flags |= PHYSOBJ_AT_REST;
    }
    if (state->flags & PHYSOBJ_FLYING)
        instance->flags2 &= ~INSTANCE2_PLATFORM_RIDDEN;
    state->flags &= ~PHYSOBJ_FLYING;
    if (!(state->flags & PHYSOBJ_SETTLING))
        PhysObj_DisableHitSpheres(instance, 4);
    // Only this result lets the object rest fully. Otherwise a speed of -1 keeps it pressed down,
    // and without PHYSOBJ_RESTING the ground is checked again next frame.
    if (result & GROUND_NEW_FACE_TREE0) {
        state->flags |= PHYSOBJ_RESTING;
        instance->physics.velocity.z = 0;
        instance->physics.acceleration.z = 0;
    } else {
        instance->physics.velocity.z = -1;
        instance->physics.acceleration.z = -1;
    }
    if ((state->flags & PHYSOBJ_OSC_RUNNING) && !(state->flags & PHYSOBJ_OSC_FADING)) {
        state->flags |= PHYSOBJ_OSC_FADING;
        // Landing fades a running oscillation out: the scale climbs from -4096 to 0, and its
        // absolute value is the strength.
        state->oscillationScale = -4096;
    }
    // Only a real drop, faster than 50, puts a pushable block back on the grid. The height reached
    // becomes the reference that DropDuringShift measures from.
    if (PhysObj_HasProperty(instance, PHYSOBJ_PROP_PUSHABLE) && !(state->flags & PHYSOBJ_IGNORE_GRID) &&
        fallSpeed < -50) {
        instance->physics.acceleration.z = 0;
        PhysObj_SnapToGrid(instance);
        state->rest.z = instance->position.z;
    }
}

// A pushable block during a realm shift in the material plane drops onto the ground below at the
// pace of the shift, so that it lands as the shift ends.
void DropDuringShift(Instance* instance, const PhysObjState* state, const GameTracker* tracker)
{
    if (!PhysObj_HasProperty(instance, PHYSOBJ_PROP_PUSHABLE) || (instance->object->flags & 0x80000) ||
        tracker->shiftProgress == SHIFT_PROGRESS_IDLE || tracker->plane != 0 || (instance->flags2 & 0x8000000))
        return;
    MathVector start = {instance->position.x, instance->position.y, int16_t(instance->position.z + 320)};
    MathVector end = {instance->position.x, instance->position.y, int16_t(instance->position.z - 1280)};
    CollideProbe probe;
    Physics_ProbeAll(instance, &start, &end, &probe);
    if (probe.kind == COLLIDE_NONE)
        return;
    int32_t d = instance->position.z - end.z;
    // When the ground is 960 or more below, the drop is only the distance to the next grid level,
    // measured from the stored rest height.
    if (d >= 960)
        d = PHYSOBJ_GRID - Div_SignedRemainder(state->rest.z - instance->position.z, PHYSOBJ_GRID);
    // The divisor shrinks as the shift advances, so the remaining distance is covered in the time
    // left. A distance of 640 gives a pace of 12 at progress 0 and 25 at progress 500.
    const int32_t pace = Div_Signed(d * 1000, 50000 - 50 * tracker->shiftProgress);
    // Dividing by the frame time cancels the later multiplication by it, so that one frame moves
    // by the pace.
    instance->physics.velocity.z = -Div_Signed(pace * 4096, tracker->frameTimeMultiplier);
    instance->physics.acceleration.z = 0;
}

// The type-5 timer over the direction and heading words: it fades in, lives and fades out.
void RunTimer(Instance* instance, PhysObjState* state, const GameTracker* tracker)
{
    int32_t timer = 0;
    std::memcpy(&timer, &state->word4, sizeof(timer));
    timer -= tracker->frameTimeMultiplier;
    std::memcpy(&state->word4, &timer, sizeof(timer));
    if (timer < 0) {
        instance->flags |= INSTANCE_DEAD;
        return;
    }
    // With more than a second left the object fades in. In the last second the fade follows the
    // timer directly: 122879 left gives 1, 61440 gives 2048 and 0 gives 4096.
    if (timer > TIMED_FADE_TIME - 1)
        instance->fade = int16_t(std::max(0, instance->fade - 64));
    else
        instance->fade = int16_t(4096 - timer / 30);
}

// The end of a push step, or the start of the next one.
void StepPush(Instance* instance, PhysObjState* state)
{
    // Runs once per frame through three stages: step the animation until it ends, snap to the grid
    // and let the ground be checked, then clear the push on the next call. PHYSOBJ_ANIM_ENDED
    // stays set between the last two, which is what brings the next call past this test.
    if (!(state->flags & PHYSOBJ_ANIM_ENDED)) {
        State_AnimStepAll(instance);
        return;
    }
    if (state->flags & PHYSOBJ_PUSH_STEP) {
        state->flags &= ~(PHYSOBJ_PUSH_STEP | PHYSOBJ_ANIM_ENDED | PHYSOBJ_RESTING | PHYSOBJ_IGNORE_GRID |
                          PHYSOBJ_MONSTER_PUSH | PHYSOBJ_PLAYER_PUSH | PHYSOBJ_PUSH_PENDING);
        // If the ground check found nothing under the new grid place, the block is falling by now
        // and must not be put to rest.
        if (!(state->flags & PHYSOBJ_FALLING))
            state->flags |= PHYSOBJ_AT_REST;
        return;
    }
    if (state->pushKind == 14)
        instance->physics.velocity.z = FALL_START_SPEED;
    PhysObj_SnapToGrid(instance);
    state->holder = nullptr;
    // Dropping PHYSOBJ_RESTING makes CheckGround look under the new place in the same frame.
    state->flags = (state->flags & ~PHYSOBJ_RESTING) | PHYSOBJ_PUSH_STEP;
    // Matching the old position keeps the snap from counting as distance fallen in CheckGround's
    // depth.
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
    // The selector indexes the table directly, so anything outside 1 to 3 must stop here. An
    // object with selector 0 lands silently.
    if (selector < 1 || selector > 3)
        return;
    // The call takes volume before pitch, the reverse of the order in LandingSound.
    for (const LandingSound& sound : LANDING_SOUNDS[selector])
        if (sound.id)
            Sound_PlayAt(instance, sound.id, sound.volume, sound.pitch, sound.distance);
}

// Turns the end of an animation into a flag that PhysObj_Process and StepPush wait for. Pausing
// the section holds the last frame until then. Other events go to the default handler, and the end
// of a hit animation also removes the object.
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

// Runs one frame in a fixed order: oscillation, fades and timers, mechanisms, pushes, carrying and
// flight, water, ground, settling and finally movement. Later steps rely on flags the earlier ones
// set, and several return early once the instance is dead.
void PhysObj_Process(Instance* instance, GameTracker* tracker)
{
    const PhysObjDef* def = PhysObj_Def(instance);
    PhysObjState* state = PhysObj_State(instance);
    if (!def || !state)
        return;
    if (tracker->physicsInstance == instance)
        if (const PhysObjOscillation* table = PhysObj_GetOscillationData(instance))
            PhysObj_Oscillate(table, tracker->physicsRecord.data(),
                              (state->flags & PHYSOBJ_OSC_FADING) ? std::abs(state->oscillationScale) : 4096);
    if (PhysObj_TracksRiders(instance)) {
        if (PhysObj_FindLinked(instance))
            instance->flags2 |= INSTANCE2_PLATFORM_RIDDEN;
        else
            instance->flags2 &= ~INSTANCE2_PLATFORM_RIDDEN;
    }
    if (state->flags & PHYSOBJ_FADING_OUT) {
        // At a multiplier of 4096 this adds 128, so an object fades from 0 to removal in 32
        // frames.
        instance->fade = int16_t(instance->fade + tracker->frameTimeMultiplier / 32);
        if (instance->fade > 4095)
            instance->flags |= INSTANCE_DEAD;
    }
    const uint32_t properties = PhysObj_Properties(instance);
    if (state->flags & PHYSOBJ_OSC_FADING) {
        const int32_t before = state->oscillationScale;
        const int32_t after = before + OSC_FADE_STEP;
        // Crossing zero from below ends a fade-out; a scale that started at or above zero climbs
        // on to 4096. From -4096 the 31st step would reach 120 and is stored as 0.
        if (before < 0 && after >= 0) {
            state->oscillationScale = 0;
            state->flags &= ~PHYSOBJ_OSC_FADING;
            if ((properties & PHYSOBJ_PROP_OSCILLATES) && (state->flags & PHYSOBJ_OSC_STOP_AT_END))
                PhysObj_StopOscillation(instance);
        } else if (after > 4095) {
            state->oscillationScale = 4096;
            state->flags &= ~PHYSOBJ_OSC_FADING;
        } else {
            state->oscillationScale = int16_t(after);
        }
    }
    if (def->type == PHYSOBJ_TIMED) {
        RunTimer(instance, state, tracker);
        if (instance->flags & INSTANCE_DEAD)
            return;
    }
    if (def->type == PHYSOBJ_SHOWN_BY_PLAYER && (def->typeData[0] & 1) && tracker->player) {
        if (Instance_Query(tracker->player, QUERY_ABILITIES) & 0x10)
            instance->flags &= ~PHYSOBJ_INSTANCE_UNSEEN;
        else
            instance->flags |= PHYSOBJ_INSTANCE_UNSEEN;
    }
    // Mechanisms leave here, so they take no part in pushing, ground checks or movement.
    if (properties & PHYSOBJ_PROP_MECHANISM) {
        if (state->flags & PHYSOBJ_ANIM_ENDED) {
            // Drops the passing bits of the switch word once its animation is over: 5 becomes 1
            // and 10 becomes 2.
            state->word4 = int16_t(state->word4 & ~0xC);
            state->flags &= ~0x100800u;
        }
        if (state->flags & PHYSOBJ_SWITCH_OPERATED)
            State_AnimStepAll(instance);
        return;
    }
    // A pushed block steps its animation in its push step below.
    if ((properties & PHYSOBJ_PROP_ANIMATED) && !(state->flags & (PHYSOBJ_PLAYER_PUSH | PHYSOBJ_PUSH_PENDING)))
        State_AnimStepAll(instance);
    if (!(state->flags & PHYSOBJ_AT_REST)) {
        if (state->flags & PHYSOBJ_PLAYER_PUSH) {
            // Cleared first so that the pending test further down does not run StepPush twice in
            // one frame.
            state->flags &= ~PHYSOBJ_PUSH_PENDING;
            StepPush(instance, state);
        } else if ((state->flags & PHYSOBJ_MONSTER_PUSH) && (state->flags & PHYSOBJ_ANIM_ENDED)) {
            // A monster's push ends in one go with its animation, without the extra push step that
            // a player's push goes through.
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
    if (state->flags & PHYSOBJ_FLYING)
        PhysObj_TurnToward(instance);
    if ((state->flags & PHYSOBJ_FOLLOWING) && state->holder) {
        const MathVector follow = PhysObj_SegmentPosition(state->holder, state->followSegment);
        // Only x and y follow the holder, with the stored rest values as offset; the height is
        // left to the ground check.
        instance->position.x = int16_t(follow.x + state->rest.x);
        instance->position.y = int16_t(follow.y + state->rest.y);
    }
    if (instance->flags & INSTANCE_DEAD)
        return;
    // A timed object starts its animation again each time it ends. The flag is cleared so that the
    // next end is noticed.
    if (def->type == PHYSOBJ_TIMED && (state->flags & PHYSOBJ_ANIM_ENDED)) {
        if (def->startAnimation != 255)
            PhysObj_PlayAnimation(instance, def->startAnimation, 2);
        state->flags &= ~PHYSOBJ_ANIM_ENDED;
    }
    // Tested at the segment that oscillates, not at the object's position, so a partly sunk object
    // carries on while that segment is above water.
    if (state->flags & PHYSOBJ_OSC_RUNNING)
        if (const PhysObjOscillation* table = PhysObj_GetOscillationData(instance);
            table && PhysObj_BelowWater(instance, PhysObj_SegmentPosition(instance, table->segment).z))
            PhysObj_StopOscillation(instance);
    if (def->type == PHYSOBJ_BREAKABLE && state->word4 == BREAKABLE_UNDER_WATER &&
        PhysObj_BelowWater(instance, instance->position.z)) {
        PhysObj_PlayHitAnimation(instance);
        if (instance->flags & INSTANCE_DEAD)
            return;
    }
    // A held object gets its height from its holder. The shift's drop comes second because it
    // replaces the fall that CheckGround may just have started.
    if (!(state->flags & (PHYSOBJ_ATTACHED | PHYSOBJ_PICKING_UP))) {
        CheckGround(instance, state, tracker);
        DropDuringShift(instance, state, tracker);
    }
    if (state->flags & PHYSOBJ_SETTLING) {
        --state->timer;
        // The fit runs before the counter is tested, so the tenth call still makes its correction.
        if (PhysObj_FitToTerrain(instance, -900) || state->timer <= 0) {
            state->flags = (state->flags & ~0xA00000u) | PHYSOBJ_AT_REST;
            PhysObj_DisableHitSpheres(instance, 7);
        }
    }
    const bool quiet = tracker->shiftProgress == SHIFT_PROGRESS_IDLE && tracker->plane == 0;
    // During a shift or outside plane 0 objects stand still, except pushable blocks, which need
    // the speed DropDuringShift gives them, and objects whose data has flag 0x80000.
    if ((instance->object->flags & 0x80000) || (properties & PHYSOBJ_PROP_PUSHABLE) || quiet)
        Physics_Integrate(instance, &instance->position, tracker->frameTimeMultiplier);
}

// Answers whether the way from the object's segment 2 to the holder's segment is free. Cases that
// cannot be tested, such as absent matrices, count as free, but a missing holder or an object that
// is not carriable does not.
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
    // Refuses only when the hit is of kind COLLIDE_MODEL_FACE or above and lies more than 20 from
    // the start. A nearer hit is tolerated, because the object may be touching the surface it lies
    // on.
    return !(probe.kind >= COLLIDE_MODEL_FACE &&
             Math_ApproxDistance3D(end.x - origin.x, end.y - origin.y, end.z - origin.z) > 20);
}

// Moves the object a step at a time into the holder's grip, then attaches or removes it. The goal
// is worked out anew on each call, so a moving holder is followed.
void PhysObj_UpdateHeld(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    Instance* holder = state ? state->holder.get() : nullptr;
    if (!holder)
        return;
    if (PhysObj_TracksRiders(instance))
        Collide_DisableSegmentPrims(instance, 1);
    // The first step records where the blend begins; later steps measure from there and not from
    // the last place.
    if (state->blendStep == 0) {
        state->rest = instance->position;
        state->savedRotation = instance->rotation;
    }
    // The divisor is at least 1. A blend length of 0 keeps k at 0, so the object is attached in
    // the first call without moving towards the grip.
    const int32_t n = std::max<int32_t>(state->blendLength, 1), k = std::min<int32_t>(state->blendStep, n);
    const MathMatrix* target = Collide_SegmentMatrix(holder, state->holderSegment);
    // These goals stand if the holder has no matrix for the segment: its own position, and the
    // object's unchanged angles.
    MathVector to = holder->position;
    MathVector angles = state->savedRotation;
    if (target) {
        // The object's segment 1 comes to the holder's segment.
        const MathVector segment1 = PhysObj_SegmentPosition(instance, 1);
        // If segment 1 lies 30 beyond the object's position in x and the grip is at 500, the
        // position must go to 470.
        to = {int16_t(target->t[0] - (segment1.x - instance->position.x)),
              int16_t(target->t[1] - (segment1.y - instance->position.y)),
              int16_t(target->t[2] - (segment1.z - instance->position.z))};
        EulerAngles euler{};
        Math_MatrixToEuler(target, 21, &euler);
        angles = {euler.x, euler.y, euler.z};
    }
    // From 100 to 200 at step 2 of 8 this gives 125.
    const auto blend = [&](int16_t a, int16_t b) { return int16_t(a + (b - a) * k / n); };
    const MathVector before = instance->position;
    instance->position = {blend(state->rest.x, to.x), blend(state->rest.y, to.y), blend(state->rest.z, to.z)};
    instance->rotation = {blend(state->savedRotation.x, angles.x), blend(state->savedRotation.y, angles.y),
                          blend(state->savedRotation.z, angles.z)};
    PhysObj_MoveMatrices(instance, {int16_t(instance->position.x - before.x), int16_t(instance->position.y - before.y),
                                    int16_t(instance->position.z - before.z)});
    // An object that will be removed shrinks on the way: step 2 of 8 leaves a scale of 3072, the
    // last step 0.
    if (state->flags & PHYSOBJ_REMOVE_AFTER_BLEND) {
        const int16_t scale = int16_t(4096 - 4096 * k / n);
        instance->scale = {scale, scale, scale};
    }
    // A length of 8 takes nine calls, with steps 0 to 8; the last one stands exactly on the goal
    // and falls through to the end.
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
    // From here on the parent link stands for the holder, and PhysObj_Release and
    // PhysObj_StartThrow read it from there.
    state->holder = nullptr;
    PhysObj_ClearMotion(instance);
}

void PhysObj_Release(Instance* instance, uint32_t flags)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state)
        return;
    // Read before the object is taken off its holder, because the landing search, the fit and the
    // thrower field below need it.
    Instance* parent = instance->parent;
    if (state->flags & PHYSOBJ_HELD)
        Instance_FollowParent(instance);
    else
        state->flags &= ~PHYSOBJ_HELD;
    PhysObj_FindLanding(instance, parent);
    // Flag 0x2 lets go without a fall: the object stays put and no thrower is recorded.
    if (flags & 0x2) {
        state->flags = (state->flags & ~0x90u) | PHYSOBJ_RESTING;
        instance->physics.acceleration.z = 0;
    } else {
        if (!(flags & 0x4))
            PhysObj_FitToTerrain(instance, parent ? -900 : 0);
        state->thrower = parent;
        // PHYSOBJ_RELEASED is what makes CheckGround answer the landing with settling instead of
        // immediate rest.
        state->flags = (state->flags & ~0x1090u) | PHYSOBJ_RELEASED | PHYSOBJ_FALLING;
        instance->physics.acceleration.z = PHYSOBJ_GRAVITY;
    }
    instance->physics.velocity = {};
    // The vertical acceleration is left out on purpose, since each branch above has just set it.
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
}

// Sets the starting speed only; PhysObj_StartThrow adds the acceleration. Kinds 1 and 2 aim at a
// target, the others use the record's speeds directly.
void PhysObj_ThrowTrajectory(Instance* object, Instance* holder, const LaunchRecord* launch)
{
    switch (launch->kind) {
    case 0: {
        // A holder that is itself attached to something throws along its parent's heading.
        const Instance* heading = holder->parent ? holder->parent.get() : holder;
        Physics_SetHeadingSpeed(object, heading->rotation.z, launch->speed);
        object->physics.velocity.z = launch->velocityZ;
        break;
    }
    case 1:
    case 2: {
        MathVector target = Launch_Point(launch);
        if (launch->kind == 1 && launch->target) {
            // Aims at the translation of the matrix the query returns, or at the target's position
            // if it returns none.
            const auto* place = HostPointerOf<const MathVector>(Instance_Query(launch->target, QUERY_HEAD_MATRIX));
            target = launch->target->position;
            if (place)
                target = {int16_t(reinterpret_cast<const MathMatrix*>(place)->t[0]),
                          int16_t(reinterpret_cast<const MathMatrix*>(place)->t[1]),
                          int16_t(reinterpret_cast<const MathMatrix*>(place)->t[2])};
        }
        const int32_t heading = Math_HeadingTo(&object->position, &target);
        Physics_SetHeadingSpeed(object, heading, launch->speed);
        // The larger component stands for the whole horizontal speed, and likewise for the
        // distance, so distance over speed gives the flight time without a square root.
        const int32_t v = std::max(std::abs(object->physics.velocity.x), std::abs(object->physics.velocity.y));
        const int32_t d = std::max(std::abs(target.x - object->position.x), std::abs(target.y - object->position.y));
        // With speed 100, distance 1000, height 200 and acceleration -20 the flight takes 10
        // steps. The first term gives 20 and the second adds 100, so the object starts upwards at
        // 120.
        const int32_t dz = target.z - object->position.z;
        // Both spans can be zero (a target straight above or no speed): the console's quotients then.
        object->physics.velocity.z = Div_Signed(dz * v, d) - Div_Signed(launch->accelerationZ * d, v) / 2;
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

void PhysObj_TurnToward(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state)
        return;
    // Bit 0 points the object along its flight, with the offset added to the heading. Otherwise it
    // tumbles by a fixed spin on each call.
    if (state->spinMode & 1) {
        const MathVector origin{};
        const MathVector velocity = {int16_t(instance->physics.velocity.x), int16_t(instance->physics.velocity.y),
                                     int16_t(instance->physics.velocity.z)};
        EulerAngles angles = {int16_t(Math_PitchTo(&origin, &velocity)), 0,
                              int16_t(Math_HeadingTo(&origin, &velocity) + state->spinOffset), 0};
        Math_ConvertEulerOrder(&angles);
        instance->rotation = {angles.x, angles.y, angles.z};
    } else {
        instance->rotation = {int16_t(instance->rotation.x + state->spin.x),
                              int16_t(instance->rotation.y + state->spin.y),
                              int16_t(instance->rotation.z + state->spin.z)};
    }
    // A flight that meets nothing is removed when the throw timer runs out.
    state->timer -= Game_GetTracker()->frameTimeMultiplier;
    if (state->timer < 0)
        instance->flags |= INSTANCE_DEAD;
}

// Tries a fixed reach in the direction of the signs of x and y and returns the slide's result
// bits. The size of x and y does not scale the reach.
int32_t PhysObj_ThrowImpulse(Instance* instance, int32_t x, int32_t y, FloorSlide* result)
{
    *result = {};
    result->move = {int16_t(PHYSOBJ_PUSH_REACH * PhysObj_SignOfDirection(x)),
                    int16_t(PHYSOBJ_PUSH_REACH * PhysObj_SignOfDirection(y)), 0};
    result->depth = 640;
    result->height = 640;
    result->offset = -150;
    return int32_t(Physics_SlideAlongFloor(instance, result, PHYSICS_STORE));
}

// Launches a held object from its parent: trajectory, spin and flags first, then a test for
// something in the way at once, and the first flight step only if that is clear. A null record
// uses the default launch.
void PhysObj_StartThrow(Instance* instance, const LaunchRecord* launch)
{
    static const LaunchRecord DEFAULT_LAUNCH = {0, 0, nullptr, 0, 0, {}, 0, 384, 64, -1024, 0};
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
    PhysObj_ThrowTrajectory(instance, holder, launch);
    // The same value went into the aimed trajectory, so both must come from one record for the
    // object to reach its target.
    instance->physics.acceleration.z = launch->accelerationZ;
    state->spinMode = launch->mode;
    // Fields the mode does not use are zeroed, so that nothing is left from an earlier throw.
    state->spin = launch->mode == 2 ? launch->spin : MathVector{};
    state->spinOffset = launch->mode == 1 ? launch->spin.z : 0;
    // A flight skips the ground check: it ends where its collision meets the terrain.
    const bool targeted = launch->kind == 1 || launch->kind == 2;
    state->flags = (state->flags & ~0x81u) | PHYSOBJ_FLYING | PHYSOBJ_RESTING;
    state->thrower = holder;
    if (const PhysObjVariant* row = PhysObj_GetVariant(instance)) {
        if (row->thrownAnimation != 255)
            PhysObj_PlayAnimation(instance, row->thrownAnimation, 2);
        // Turned at once, so that the object does not show its carried pose for a frame.
        PhysObj_TurnToward(instance);
    }
    const int32_t blocked = PhysObj_ProcessThrown(instance, holder);
    instance->flags2 |= INSTANCE2_PLATFORM_RIDDEN;
    if (blocked) {
        PhysObj_ClearMotion(instance);
        if ((PhysObj_Properties(instance) & PHYSOBJ_PROP_PROBES_AHEAD) && blocked == 1) {
            // Probes back towards the holder and moves the object to the height of what it meets;
            // x and y stay.
            MathVector start = instance->position, end = holder->position;
            CollideProbe probe;
            Physics_ProbeAll(instance, &start, &end, &probe);
            if (probe.kind != COLLIDE_NONE)
                PhysObj_MoveBy(instance, {0, 0, int16_t(end.z - instance->position.z)});
            state->flags = (state->flags & ~PHYSOBJ_FLYING) | PHYSOBJ_RESTING;
        } else if (targeted) {
            state->flags = (state->flags & ~PHYSOBJ_FLYING) | PHYSOBJ_RESTING;
        } else {
            // Keeps PHYSOBJ_FLYING but lets the ground check run again, so the object drops from
            // here on the next frame.
            state->flags &= ~PHYSOBJ_RESTING;
        }
        return;
    }
    // Tested again because the flag may have changed during PhysObj_ProcessThrown. The hit spheres
    // go on only after the first step away from the holder.
    if (state->flags & PHYSOBJ_FLYING) {
        Physics_Integrate(instance, &instance->position, Game_GetTracker()->frameTimeMultiplier);
        PhysObj_EnableHitSpheres(instance, 7);
    }
}
