// Pushing a block one grid step: the probes that decide a step, a climb or a drop, the pose the
// push animation starts from, and the snap to the block's grid.

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"
#include "world/physical_objects_local.h"
#include "world/physics.h"
#include "world/segments.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t PUSH_BUSY = 0x14A;
// The limit also ends the walk when two riders name each other as platform, since
// PhysObj_FindLinked only rules out an instance riding itself.
constexpr int32_t PUSH_CHAIN_LIMIT = 8; // riders standing on riders
constexpr int16_t PUSH_DEPTH = 640;
constexpr int16_t PUSH_HEIGHT = 640;
constexpr int16_t PUSH_OFFSET = -160;
// The step's probes start from segment 1, as the probes of the block's riders do.
constexpr int16_t PUSH_SEGMENT = 1;
constexpr int16_t DROP_DEPTH = 2560;
constexpr int16_t DROP_FLAT = 3900;
constexpr int32_t MONSTER_REACH = 320;
constexpr int32_t MONSTER_CLEAR_REACH = 1344;
constexpr int32_t QUARTER_TURN = 1024;
constexpr int32_t ANGLE_SNAP = 301;

// Push kinds.
constexpr int16_t PUSH_KIND_CLIMB = 7;
constexpr int16_t PUSH_KIND_DROP = 14;
constexpr int16_t PUSH_KIND_NO_DROP_A = 2;
constexpr int16_t PUSH_KIND_NO_DROP_B = 3;
constexpr int16_t PUSH_KIND_HALF = 5;

// Push results: bit 0 a step started.
constexpr int32_t PUSH_NONE = 0;
// Nonzero but with bit 0 clear, so the pusher gets a distinct answer while the message handler
// still treats it as no step.
constexpr int32_t PUSH_REFUSED_DROP = 2;
constexpr int32_t PUSH_STEP = 7;
constexpr int32_t PUSH_CLIMB = 11;

bool Near(int32_t value, int32_t target)
{
    return std::abs(value - target) <= 4;
}

// Integer division truncates toward zero, so a negative distance is rounded by its size and then
// negated. With step 1024 and distance -600, -((600 + 512) / 1024) gives -1 cell, where (-600 +
// 512) / 1024 would give 0. An exact half goes away from the anchor, and step must be positive.
int32_t NearestStep(int32_t value, int32_t anchor, int32_t step)
{
    const int32_t d = value - anchor;
    const int32_t cells = d >= 0 ? (d + step / 2) / step : -((-d + step / 2) / step);
    return anchor + cells * step;
}

// An angle within 150 of a quarter turn becomes that quarter turn.
int16_t SnapAngle(int32_t angle)
{
    const int32_t q = NearestStep(angle, 0, QUARTER_TURN);
    const int32_t d = angle - q;
    // Farther out, multiples of 301 counted from the quarter turn win: 400 becomes 301 and 500
    // becomes 602.
    const int32_t multiple = NearestStep(d, 0, ANGLE_SNAP);
    return int16_t(std::abs(angle - q) <= std::abs(angle - (q + multiple)) ? q : q + multiple);
}

// A monster near the cell ahead that is not passing through and has not given way.
bool MonsterNear(const Instance* block, int32_t sx, int32_t sy)
{
    const MathVector cell = {int16_t(block->position.x + PHYSOBJ_GRID * sx),
                             int16_t(block->position.y + PHYSOBJ_GRID * sy), block->position.z};
    const InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* other = list ? list->first.get() : nullptr; other; other = other->next) {
        if ((other->flags & INSTANCE_DEAD) || !other->object || !(other->object->flags2 & OBJECT2_MONSTER) ||
            (other->flags & 0x8000000) || (Instance_Query(other, QUERY_STATUS) & STATUS_DEAD))
            continue;
        if (Math_ApproxDistance3D(other->position.x - cell.x, other->position.y - cell.y, other->position.z - cell.z) <
            MONSTER_REACH)
            return true;
    }
    return false;
}

// The angles the rotation controller of segment 2 holds (its set value, not a blend's).
bool RotationAngles(AnimRecord* record, MathVector* out)
{
    // A missing controller leaves out untouched, so callers test the result before writing angles
    // back.
    const AnimController* controller = Anim_FindController(record, 2, CONTROLLER_ROTATION_ADD);
    if (!controller)
        return false;
    *out = {controller->value[0], controller->value[1], controller->value[2]};
    return true;
}

} // namespace

// Returns the kind of hit, not a yes: COLLIDE_NONE means a free way, and callers that test it as a
// bool take nonzero as an obstacle. The line starts at segment 1, or at the instance's position
// when that segment has no matrix.
int32_t PhysObj_ProbeClear(Instance* instance, int32_t dx, int32_t dy, int32_t dz)
{
    MathVector start = PhysObj_SegmentPosition(instance, 1);
    MathVector end = {int16_t(start.x + dx), int16_t(start.y + dy), int16_t(start.z + dz)};
    CollideProbe probe;
    Physics_ProbeAll(instance, &start, &end, &probe);
    return probe.kind;
}

// Expects word4 and word6 to hold -1, 0 or 1 and the player flag to be set already, as the push
// message does. Riders are probed first, then the floor one step ahead, and only when that finds
// neither a block nor ground is a deeper sweep made for a drop.
int32_t PhysObj_ProcessPush(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state)
        return PUSH_NONE;
    const int32_t sx = state->word4, sy = state->word6;
    const int32_t ax = PHYSOBJ_PUSH_REACH * sx, ay = PHYSOBJ_PUSH_REACH * sy;
    const bool player = state->flags & PHYSOBJ_PLAYER_PUSH;
    static GroundCheck s_floor;
    // A static is initialised only once, so the record is refilled here on each call.
    s_floor = {160, 640, {}, PHYSOBJ_SLOPE_LIMIT};
    Physics_UpdateFloorFace(instance, &s_floor);
    int32_t chain = 0;
    // Climbs the stack one rider per level and probes the same step for each; one obstructed rider
    // holds the whole stack back.
    for (Instance* rider = PhysObj_FindLinked(instance); rider && chain < PUSH_CHAIN_LIMIT;
         rider = PhysObj_FindLinked(rider), ++chain)
        if (PhysObj_ProbeClear(rider, ax, ay, 0) != COLLIDE_NONE) {
            state->flags &= ~PUSH_BUSY;
            return PUSH_NONE;
        }
    static FloorSlide s_slide;
    const auto slideWith = [&](int16_t depth) {
        // The record is cleared before each sweep because the slide also answers through it. The
        // offset goes in as -160 and is read back as the rise.
        s_slide = {};
        s_slide.move = {int16_t(ax), int16_t(ay), 0};
        s_slide.segment = PUSH_SEGMENT;
        s_slide.depth = depth;
        s_slide.height = PUSH_HEIGHT;
        s_slide.offset = PUSH_OFFSET;
        return Physics_SlideAlongFloor(instance, &s_slide, PHYSICS_STORE);
    };
    const uint32_t slide = slideWith(PUSH_DEPTH);
    int32_t result = PUSH_NONE;
    if (slide & SLIDE_BLOCKED) {
        const int32_t nz = s_slide.normal.z;
        const int32_t rise = s_slide.offset;
        // A climb needs a player, a face that is neither the ramp's (3663) nor flat (4096), a free
        // way at the raised height, and a rise of 160 give or take 9. The offset sent in is -160,
        // so the climb depends on the slide having written a new one.
        if (player && !(nz >= 3660 && nz <= 3666) && !(nz >= 4093 && nz <= 4099) && !(slide & SLIDE_ABOVE_BLOCKED) &&
            PhysObj_ProbeClear(instance, ax, ay, PUSH_HEIGHT) == COLLIDE_NONE && rise >= 151 && rise <= 169) {
            PhysObj_ResetPose(instance, PHYSOBJ_PUSH_PENDING, PUSH_KIND_CLIMB, 1);
            result = PUSH_CLIMB;
        }
    } else if (slide & SLIDE_GROUND) {
        const int32_t nz = s_slide.normal.z;
        // The refusals come before the flat-floor test, so a floor normal that matches no case
        // leaves the result at PUSH_NONE and the block stays put.
        if (player && ((slide & SLIDE_SOMETHING_ABOVE) || PhysObj_ProbeClear(instance, ax, ay, PUSH_HEIGHT)))
            result = PUSH_NONE;
        else if (Near(s_slide.dot, -314) || Near(s_slide.dot, 314) || (state->flags & PHYSOBJ_IGNORE_GRID))
            result = PUSH_NONE;
        else if (Near(nz, 3663))
            result = PUSH_NONE; // a ramp ahead: the player's code decides what to make of it
        else if (MonsterNear(instance, sx, sy) &&
                 PhysObj_ProbeClear(instance, MONSTER_CLEAR_REACH * sx, MONSTER_CLEAR_REACH * sy, 0))
            result = PUSH_NONE;
        else if (Near(nz, 4096)) {
            // Snap is 0 here, unlike for a climb or a drop: a level step starts from where the
            // block stands.
            PhysObj_ResetPose(instance, PHYSOBJ_PUSH_PENDING, state->pushKind, 0);
            result = PUSH_STEP;
        }
    } else {
        const uint32_t deep = slideWith(DROP_DEPTH);
        // The deeper sweep refills s_slide, but slide still holds the first sweep's flags for the
        // overhead test. No ground at all or flat ground permits the drop; a found floor with
        // normal 3663 is below 3900 and refuses it.
        if (!(deep & SLIDE_GROUND) || s_slide.normal.z > DROP_FLAT)
            result = player && (slide & SLIDE_SOMETHING_ABOVE) ? PUSH_NONE : PUSH_STEP;
        if (result == PUSH_NONE || state->pushKind == PUSH_KIND_NO_DROP_A || state->pushKind == PUSH_KIND_NO_DROP_B)
            result = PUSH_NONE;
        else if (state->pushKind == PUSH_KIND_HALF)
            result = PUSH_REFUSED_DROP;
        else
            PhysObj_ResetPose(instance, PHYSOBJ_PUSH_PENDING, player ? PUSH_KIND_DROP : state->pushKind, 1);
    }
    // PUSH_REFUSED_DROP is 2, so it clears the busy bits too; left set, they would make the
    // handler refuse later monster pushes.
    if (!(result & 1))
        state->flags &= ~PUSH_BUSY;
    return result;
}

void PhysObj_ResetPose(Instance* instance, uint32_t flags, int32_t animation, int32_t snap)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state)
        return;
    state->pushKind = int16_t(animation);
    state->flags = (state->flags & ~PHYSOBJ_AT_REST) | flags;
    // Snapping has to come before the controllers and the animation below, because it disables
    // segment 0's controller and plays animation 0.
    if (snap)
        PhysObj_SnapToGrid(instance);
    AnimRecord* record = &instance->anim;
    Anim_EnableController(record, 0, CONTROLLER_MATRIX_PARENT);
    Anim_EnableController(record, 2, CONTROLLER_ROTATION_ADD);
    // Cleared before the new animation starts, so an end mark left by the last one is not taken
    // for its own.
    state->flags &= ~PHYSOBJ_ANIM_ENDED;
    // The y direction wins over x: +y gives 2048, -y gives 0, and only with y at 0 does x choose
    // -1024 or 1024.
    const int16_t turn = int16_t(state->word6 > 0 ? 2048 : state->word6 < 0 ? 0 : state->word4 < 0 ? -1024 : 1024);
    const MathVector facing = {0, 0, turn};
    Anim_SetControllerValue(record, 0, CONTROLLER_MATRIX_PARENT, &facing);
    // Segment 2 keeps its pose in the world: its angles lose the turn given to segment 0.
    MathVector angles{};
    if (RotationAngles(record, &angles)) {
        angles.z = int16_t(angles.z - turn);
        Anim_SetControllerValue(record, 2, CONTROLLER_ROTATION_ADD, &angles);
    }
    Anim_PlayAll(record, Anim_GetObjectKeylist(instance, animation), animation);
}

void PhysObj_SnapToGrid(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state)
        return;
    AnimRecord* record = &instance->anim;
    Anim_DisableController(record, 0, CONTROLLER_MATRIX_PARENT);
    // Cells are counted from the rest position, not the world origin, so each block keeps the grid
    // it was born on. Height has its own step.
    instance->position = {int16_t(NearestStep(instance->position.x, state->rest.x, PHYSOBJ_GRID)),
                          int16_t(NearestStep(instance->position.y, state->rest.y, PHYSOBJ_GRID)),
                          int16_t(NearestStep(instance->position.z, state->rest.z, PHYSOBJ_GRID_HEIGHT))};
    state->rest = instance->position;
    MathVector angles{};
    if (RotationAngles(record, &angles)) {
        angles = {SnapAngle(angles.x), SnapAngle(angles.y), SnapAngle(angles.z)};
        Anim_SetControllerValue(record, 2, CONTROLLER_ROTATION_ADD, &angles);
    }
    // Probes start from segment matrices, so these must follow the snapped position before a push
    // is tested.
    if (instance->matrices)
        Segment_BuildRigid(instance);
    Anim_PlayAll(record, Anim_GetObjectKeylist(instance, 0), 0);
}

// Gives the larger velocity component as a unit axis, x on a tie, and returns 1 when the other is
// at least half as large. Velocity (100, 60) gives +x and 1; (100, 40) gives +x and 0.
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
