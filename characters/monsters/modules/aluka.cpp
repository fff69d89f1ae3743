/*
 * Runs a monster that swims by steering its own yaw and pitch toward a goal, and that falls back
 * on the generic states on land. The override table leads each listed state to an entry and a
 * process, which build a Swimmer and pick the water handler or, after LeaveWater, the generic one.
 * Water handlers choose data.goal, a speed and turn limits; Swim then moves the body and drains
 * the message queue. Leaps between water and land run inside the pursue state, their phase kept in
 * flags2. The handlers need the AlukaState that Aluka_Init allocates.
 */
#include "characters/monsters/modules/aluka.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/held_states.h"
#include "characters/monsters/states/hurt_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/monsters/states/notice_states.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "world/animation_controllers.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// MISSILE_WAIT_MS is the length of one unit of the ALUKA_MISSILE_WAIT tuning, counted off in
// ChaseEntry; MISSILE_EARLY_MS, five such units, is how long before that wait ends a missile may
// already go.
constexpr int32_t MISSILE_WAIT_MS = 990, MISSILE_EARLY_MS = 4950;
// Stands for no usable ceiling: SurfaceHeight returns it without a level, and MonKind_AlukaCeiling
// goes no lower, so the height fits 16 bits.
constexpr int32_t CEILING_FLOOR = -0x7FFF;
constexpr uint32_t LEVEL_WATER_FOLLOWS_DAY = 0x2;
constexpr int32_t DAY_PHASE_DAY = 700;
// Angles run to 4096 a turn, so SURFACED is a quarter turn and BODY_PITCH_RANGE about 60 degrees.
// At a rate of 103 a splash covers the 1024 in about ten steps.
constexpr int32_t SURFACED = 1024, BODY_PITCH_RANGE = 682, SPLASH_SURFACING_RATE = 103;
constexpr int32_t PROBE_AHEAD = 400, NEAR_GOAL = 640, CHASE_PULL_BACK = 640, CHASE_STOP_SHORT = 320;
constexpr int32_t CHASE_TURN = 409, NEIGHBOUR_RANGE = 640, LAND_MAX_SPEED = 400;
constexpr int32_t CHANCE_163 = 163, HOVER_ROAM_CHANCE = 10922;
// Cosines scaled by 1024, hence the shift of 10: 724 / 1024 is about cos 45 and 1008 / 1024 about
// cos 10.
constexpr int32_t CONE_45 = 724, CONE_10 = 1008, CONE_SHIFT = 10;
constexpr int32_t POSE_LIFT = 450, POSE_LIFT_INDEX_0 = 400;
constexpr uint32_t INTO_WATER_ROOT_SQUARE = 0x50000;
constexpr int32_t LEAP_HEIGHT_BIAS = 640;
constexpr uint32_t PATH_FLAGS = 0x1E00001F;
constexpr uint32_t SOURCE_DOUBLES = 32; // the type word of a source whose blows count twice in water
constexpr uint32_t SENSE_UPDATE_FLAGS = 128;
constexpr int32_t HAZARD_SUN_DATA = 64;
constexpr int32_t BLADE_STRENGTH = 0x4000;
constexpr uint32_t GLOW_COLOUR = 18784;
constexpr int32_t FACING_QUERY = 16;
constexpr int32_t MARKER_KIND_WATER = 28;
constexpr int32_t PLAY_PAUSED = 0;

// Kind slots.
enum : int32_t {
    SLOT_HOVER = 0,
    SLOT_SWIM_SLOW = 1,
    SLOT_SWIM_FAST = 2,
    SLOT_BITE = 3,
    SLOT_LEAP_OUT = 4,
    SLOT_SPLASH = 5,
    SLOT_LEAP_IN = 6,
    SLOT_STUNNED = 7,
    SLOT_RECOVER = 8,
    SLOT_MISSILE = 9,
    SLOT_SLOWING = 10,
    SLOT_TURNED = 11,
    SLOT_FEED = 12,
    SLOT_DYING = 13,
    SLOT_DEATH = 14,
};

// The swim pose: rotation controllers banking the fins, and the lift of the body.
constexpr std::array<int32_t, 8> FIN_SEGMENTS = {1, 19, 26, 32, 5, 12, 4, 11};
// These and SIDE_FINS repeat segments of FIN_SEGMENTS, and must: Aluka_Init and SwimModeOn add and
// enable rotation controllers from that list, and SetFins writes to them.
constexpr int32_t TAIL_SEGMENT = 19, LEFT_FIN = 26, RIGHT_FIN = 32;
constexpr std::array<int32_t, 4> SIDE_FINS = {5, 12, 4, 11};

// Rates and limits as read from the tuning: a hostile record is bounded so that no product or
// step runs away.
constexpr int32_t TUNING_RATE_MAX = 4096;

// What a handler works on, put together afresh by InWaterOr, Always or an outside entry point for
// one call. It holds references into the instance's records, so it must not outlive that call or a
// free of the record.
struct Swimmer {
    Instance* instance;
    MonsterData& data;
    AlukaState& state;
    const uint8_t* tuning; // null: the module's record was too short
};

// Read in place of a missing tuning record, so that speeds, limits and distances come out as 0.
const std::array<uint8_t, ALUKA_TUNING_BYTES> NO_TUNING = {};

int32_t Tune(const Swimmer& s, uint32_t offset)
{
    return Module_TuningS16(s.tuning ? s.tuning : NO_TUNING.data(), offset);
}

// For tuning values used as a rate or limit: -5 becomes 0 and 9000 becomes 4096. The lower bound
// matters because a limit later serves as both ends of a std::clamp, which is undefined when the
// low end lies above the high one.
int32_t Rate(const Swimmer& s, uint32_t offset)
{
    return std::clamp(Tune(s, offset), 0, TUNING_RATE_MAX);
}

int32_t TuneU8(const Swimmer& s, uint32_t offset)
{
    return (s.tuning ? s.tuning : NO_TUNING.data())[offset];
}

// Null until Aluka_Init has made the record, or if the allocation failed; the callers then skip
// the module's work.
AlukaState* StateOf(const Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return data && data->kindData ? static_cast<AlukaState*>(data->kindData.get()) : nullptr;
}

bool InWater(const MonsterData& data)
{
    return data.flags & MON_IN_WATER;
}

// Brings an angle into -2048 to 2047 by sign-extending its low 12 bits: 4000 is shifted to 64000,
// read as -1536, and comes back as -96.
int32_t Wrap(int32_t angle)
{
    return int16_t((angle & 0xFFF) << 4) >> 4;
}

// Swim ceiling.
int32_t SurfaceHeight(const Swimmer& s)
{
    const Level* level = Stream_GetLevelOfUnit(s.instance->currentUnit);
    if (!level)
        return CEILING_FLOOR;
    return MonKind_AlukaCeiling(level->waterLevel, level->flags & LEVEL_WATER_FOLLOWS_DAY, Game_GetTracker()->timeOfDay,
                                Tune(s, ALUKA_NIGHT_DEPTH), Tune(s, ALUKA_DAY_DEPTH));
}

bool DayOnFollowingWater(const Instance* instance)
{
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    return level && (level->flags & LEVEL_WATER_FOLLOWS_DAY) && Game_GetDayPhase() == DAY_PHASE_DAY;
}

MathVector Forward(const Swimmer& s, int32_t length)
{
    // bodyPitch includes the surfacing angle, so the direction of travel is what is left without
    // it. A negative pitch leads up. Length 400 with pitch and yaw 0 gives (0, -400, 0).
    const int32_t pitch = s.state.bodyPitch - s.state.surfacing, yaw = s.instance->rotation.z;
    const int32_t along = int32_t(int64_t(length) * Hasm_Cos(pitch) / 4096);
    const int32_t up = int32_t(-int64_t(length) * Hasm_Sin(pitch) / 4096);
    return {Module_Clamp16(int32_t(int64_t(along) * Hasm_Sin(yaw) / 4096)),
            Module_Clamp16(int32_t(-int64_t(along) * Hasm_Cos(yaw) / 4096)), Module_Clamp16(up)};
}

// The terrain between two points of the unit: 1 with the hit point, else 0.
int32_t SegmentClear(MathVector* hit, Level* unit, const MathVector* from, const MathVector* to)
{
    // Despite the name, 1 means terrain lies in between, and ChaseGoal reads it as blocked. hit
    // doubles as the probe's end, which is why it starts as the far point.
    MathVector start = *from;
    *hit = *to;
    CollideProbe probe{};
    probe.start = &start;
    probe.end = hit;
    probe.flags = PROBE_TERRAIN;
    Collide_Probe(&probe, unit);
    return probe.kind == COLLIDE_TERRAIN_FACE;
}

bool SwimPoseOn(Instance* instance)
{
    return Anim_IsControllerActive(&instance->anim, MONSTER_BODY_SEGMENT, CONTROLLER_TRANSLATION_ADD);
}

int32_t PoseLift(const MonsterData& data)
{
    return data.behaviourIndex ? POSE_LIFT : POSE_LIFT_INDEX_0;
}

// Raises the origin by the lift and shifts the body segment down by as much, so with 450 the drawn
// body stays where it was. The test for the pose keeps a second call from raising it twice.
void SwimModeOn(const Swimmer& s)
{
    Instance* instance = s.instance;
    if (SwimPoseOn(instance))
        return;
    for (const int32_t segment : FIN_SEGMENTS)
        Anim_EnableController(&instance->anim, segment, CONTROLLER_ROTATION_ADD);
    Anim_EnableController(&instance->anim, MONSTER_BODY_SEGMENT, CONTROLLER_TRANSLATION_ADD);
    Module_SetController(instance, MONSTER_BODY_SEGMENT, CONTROLLER_TRANSLATION_ADD, 0, 0, -PoseLift(s.data));
    instance->position.z = Module_Clamp16(instance->position.z + PoseLift(s.data));
}

void SwimModeOff(const Swimmer& s)
{
    Instance* instance = s.instance;
    if (!SwimPoseOn(instance))
        return;
    for (const int32_t segment : FIN_SEGMENTS)
        Anim_DisableController(&instance->anim, segment, CONTROLLER_ROTATION_ADD);
    Anim_DisableController(&instance->anim, MONSTER_BODY_SEGMENT, CONTROLLER_TRANSLATION_ADD);
    instance->position.z = Module_Clamp16(instance->position.z - PoseLift(s.data));
}

// Called each frame on land by InWaterOr and ChaseOnLand, and does its work once: when the pose is
// already off it returns, leaving the generic states' animation and speed limits alone.
void LeaveWater(const Swimmer& s)
{
    if (!SwimPoseOn(s.instance))
        return;
    s.data.flags2 &= ~MON2_NO_OBSTACLE_PROBE;
    SwimModeOff(s);
    Monster_PlayStand(s.instance, MONSTER_PLAY_LOOP);
    s.data.flags &= ~MON_OFF_GROUND_OK;
    s.instance->physics.velocity.z = 0;
    s.instance->physics.maxSpeed = {LAND_MAX_SPEED, LAND_MAX_SPEED, LAND_MAX_SPEED};
}

void SetFins(const Swimmer& s, int32_t bank, int32_t pitch)
{
    Instance* instance = s.instance;
    for (const int32_t segment : SIDE_FINS)
        Module_SetController(instance, segment, CONTROLLER_ROTATION_ADD, 0, -bank, 0);
    Module_SetController(instance, TAIL_SEGMENT, CONTROLLER_ROTATION_ADD, pitch, bank, 0);
    // The fin on one side swings twice as far as the other: bank 100 gives left -100 and right
    // -200, bank -100 gives left 200 and right 100.
    const int32_t wide = -2 * bank, narrow = -bank;
    Module_SetController(instance, LEFT_FIN, CONTROLLER_ROTATION_ADD, -pitch, bank < 0 ? wide : narrow, 0);
    Module_SetController(instance, RIGHT_FIN, CONTROLLER_ROTATION_ADD, -pitch, bank < 0 ? narrow : wide, 0);
}

// Sets what Swim works toward, not what it has: speed follows by steps, so a target of 0 lets the
// monster glide to a stop, which the leap out and the feeding wait for.
void SetMode(const Swimmer& s, int32_t speed, int32_t yawLimit, int32_t pitchLimit)
{
    s.state.targetSpeed = int16_t(speed);
    s.state.yawLimit = int16_t(yawLimit);
    s.state.pitchLimit = int16_t(pitchLimit);
}

void CruiseMode(const Swimmer& s)
{
    SetMode(s, Rate(s, ALUKA_CRUISE_SPEED), Rate(s, ALUKA_YAW_LIMITS), Rate(s, ALUKA_PITCH_LIMITS));
}

// The limit tables hold 16-bit entries, so offsets go up by 2: +0 for cruising and feeding, +2 for
// chasing and leaping out, +4 for the bite, +6 for the missile.
void ChaseMode(const Swimmer& s)
{
    SetMode(s, Rate(s, ALUKA_CHASE_SPEED), Rate(s, ALUKA_YAW_LIMITS + 2), Rate(s, ALUKA_PITCH_LIMITS + 2));
}

void TurnStep(const Swimmer& s)
{
    AlukaState& a = s.state;
    Instance* instance = s.instance;
    instance->rotation.z = int16_t((instance->rotation.z + Module_PerFrame(a.yawRate)) & 0xFFF);
    // The range limits the swimming pitch, so surfacing is taken out before the clamp and added
    // back after: a pitch of 700 with surfacing 1024 ends as 682 + 1024 = 1706.
    const int32_t pitch = Wrap(a.bodyPitch + Module_PerFrame(a.pitchRate) - a.surfacing);
    a.bodyPitch = int16_t(Wrap(a.surfacing + std::clamp(pitch, -BODY_PITCH_RANGE, BODY_PITCH_RANGE)));
    a.surfacing = int16_t(std::clamp(a.surfacing + Module_PerFrame(a.surfacingRate), 0, SURFACED));
    if (SwimPoseOn(instance))
        Module_SetController(instance, MONSTER_BODY_SEGMENT, CONTROLLER_ROTATION_ADD, a.bodyPitch, 0, 0);
}

// Moves a turn rate one step in the direction of the error and holds it within the clamp: rate 10,
// error -50 and a step of 4 give 6. An error of 0 counts as positive. clamp must not be negative.
int32_t Toward(int32_t rate, int32_t error, int32_t accel, int32_t clamp)
{
    const int32_t step = Module_PerFrame(error >= 0 ? accel : -accel);
    return std::clamp(rate + step, -clamp, clamp);
}

// The swim step toward the goal.
void Swim(const Swimmer& s)
{
    AlukaState& a = s.state;
    Instance* instance = s.instance;
    const MathVector& goal = s.data.goal;
    // Errors are taken from the position before the move; they set the new rates at the end, while
    // TurnStep turns by the rates of the frame before.
    const int32_t yawError = Math_AngleDiff(instance->rotation.z, Math_HeadingTo(&instance->position, &goal));
    const int32_t pitchError =
        Math_AngleDiff(Wrap(a.bodyPitch - a.surfacing), Math_PitchTo(&instance->position, &goal));
    const int32_t d = std::abs(yawError), e = std::abs(pitchError);
    // The allowed rate shrinks with the error, so the turn eases out near the goal: 80 off allows
    // 10, 800 off allows 100 if the limit is that high.
    a.yawClamp = int16_t(std::min(d / 8, int32_t(a.yawLimit)));
    a.pitchClamp = int16_t(std::min(e / 8, int32_t(a.pitchLimit)));
    a.yawAccel = int16_t(std::min(d >= 4 ? std::max(1, d / 2) : 1, Rate(s, ALUKA_YAW_ACCEL)));
    a.pitchAccel = int16_t(std::min(e >= 4 ? std::max(1, e / 2) : 1, Rate(s, ALUKA_PITCH_ACCEL)));
    const MathVector ahead = Forward(s, PROBE_AHEAD);
    const MathVector probeEnd = {Module_Clamp16(instance->position.x + ahead.x),
                                 Module_Clamp16(instance->position.y + ahead.y),
                                 Module_Clamp16(instance->position.z + ahead.z)};
    // When the way 400 ahead is not clear, yaw may turn twice as fast, so the monster comes round
    // toward its goal sooner.
    if (!Physics_IsSegmentClear(instance, &instance->position, &probeEnd)) {
        a.yawClamp = Module_Clamp16(a.yawClamp * 2);
        a.yawAccel = Module_Clamp16(a.yawAccel * 2);
    }
    const int32_t accel = Module_PerFrame(Rate(s, ALUKA_SPEED_ACCEL));
    int32_t speed = s.data.speed;
    if (speed > a.targetSpeed)
        speed = std::max({speed - accel, int32_t(a.targetSpeed), 0});
    else
        speed = std::min(speed + accel, int32_t(a.targetSpeed));
    s.data.speed = int16_t(speed);
    // The step is laid straight onto the position, not through the physics velocity; SplashProcess
    // clears its vertical velocity before handing over to swimming.
    const MathVector move = Forward(s, Module_PerFrame(speed));
    const int32_t ceiling = SurfaceHeight(s);
    instance->position.x = Module_Clamp16(instance->position.x + move.x);
    instance->position.y = Module_Clamp16(instance->position.y + move.y);
    // The height is capped at the ceiling in every swim step, so a ceiling that sinks takes the
    // monster down with it.
    instance->position.z = Module_Clamp16(std::min(instance->position.z + move.z, ceiling));
    TurnStep(s);
    // Close under the ceiling the body may not point above it.
    if (instance->position.z >= ceiling - PROBE_AHEAD && Wrap(a.bodyPitch - a.surfacing) < 0)
        a.bodyPitch = a.surfacing;
    const int32_t swing = Tune(s, ALUKA_FIN_SWING);
    SetFins(s, swing * a.yawRate / 4096, swing * a.pitchRate / 4096);
    a.yawRate = int16_t(Toward(a.yawRate, yawError, a.yawAccel, a.yawClamp));
    a.pitchRate = int16_t(Toward(a.pitchRate, pitchError, a.pitchAccel, a.pitchClamp));
    // The queue is drained here for the states that end in Swim. FeedProcess while feeding, and
    // HitProcess and SplashProcess, which do not call Swim, have to drain it themselves.
    Monster_DrainQueue(instance);
}

void PlayCode(const Swimmer& s, int32_t slot, int32_t mode, int16_t code)
{
    Module_PlaySlot(s.instance, slot, mode);
    s.state.anim = code;
}

// Bite and missile animations run on untouched; their states reset anim to ALUKA_ANIM_NONE when
// they are over. The stored code also keeps a looping slot from being started again each frame.
void SwimAnim(const Swimmer& s)
{
    AlukaState& a = s.state;
    if (a.anim == ALUKA_ANIM_BITE || a.anim == ALUKA_ANIM_MISSILE)
        return;
    const bool fast = s.data.speed >= Tune(s, ALUKA_CHASE_SPEED);
    const int16_t code = fast ? ALUKA_ANIM_SWIM_FAST : ALUKA_ANIM_SWIM_SLOW;
    if (a.anim != code)
        PlayCode(s, fast ? SLOT_SWIM_FAST : SLOT_SWIM_SLOW, MONSTER_PLAY_LOOP, code);
    a.surfacingRate = a.surfacing >= SURFACED ? 0 : int16_t(Rate(s, ALUKA_SURFACING_RATE));
}

void SlowAnim(const Swimmer& s)
{
    AlukaState& a = s.state;
    // Below cruise speed the surfacing angle goes back to 0, and MissileProcess waits for that
    // before it fires.
    if (s.data.speed >= Tune(s, ALUKA_CRUISE_SPEED)) {
        SwimAnim(s);
        return;
    }
    if (a.anim != ALUKA_ANIM_SLOWING && a.anim != ALUKA_ANIM_BITE && a.anim != ALUKA_ANIM_MISSILE)
        PlayCode(s, SLOT_SLOWING, MONSTER_PLAY_LOOP, ALUKA_ANIM_SLOWING);
    a.surfacingRate = a.surfacing <= 0 ? 0 : int16_t(-Rate(s, ALUKA_SURFACING_RATE));
}

// Another of its kind closing in within reach.
bool NeighbourClosing(const Instance* instance)
{
    const InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* other = list ? list->first.get() : nullptr; other; other = other->next.get()) {
        if (other == instance || (Instance_Query(other, QUERY_TYPE) & TYPE_SWIMMER_WORD) != TYPE_SWIMMER_WORD)
            continue;
        // Closing means nearer than the old positions were, as well as within 640: 600 after 650
        // counts, 600 after 600 does not.
        const int32_t now = Module_Distance3D(other->position, instance->position);
        if (now < NEIGHBOUR_RANGE && now < Module_Distance3D(other->oldPosition, instance->oldPosition))
            return true;
    }
    return false;
}

// The point a given length from one point toward the other; it may go beyond the second. A
// negative length counts as 0 and yields from, as do two equal points.
MathVector Along(const MathVector& from, const MathVector& to, int32_t length)
{
    const int32_t total = Module_Distance3D(from, to);
    if (total <= 0)
        return from;
    const int32_t kept = std::max(0, length);
    return {Module_Clamp16(from.x + int32_t(int64_t(to.x - from.x) * kept / total)),
            Module_Clamp16(from.y + int32_t(int64_t(to.y - from.y) * kept / total)),
            Module_Clamp16(from.z + int32_t(int64_t(to.z - from.z) * kept / total))};
}

void ChaseGoal(const Swimmer& s, const MathVector& point)
{
    Instance* instance = s.instance;
    if (Random_Next() < CHANCE_163 || NeighbourClosing(instance))
        s.data.flags2 ^= ALUKA_CHASE_LEFT;
    // 409 is about 36 degrees: the goal sits ALUKA_CHASE_SIDE away from the target, that much
    // round from the line to the monster, so the approach curves instead of heading straight in.
    const int32_t turn = (s.data.flags2 & ALUKA_CHASE_LEFT) ? CHASE_TURN : -CHASE_TURN;
    // A heading h points along (sin h, -cos h): the goal lies on the monster's side of the point.
    const int32_t heading = Math_HeadingTo(&point, &instance->position) + turn;
    const int32_t side = Tune(s, ALUKA_CHASE_SIDE);
    MathVector goal = {Module_Clamp16(point.x + side * Hasm_Sin(heading) / 4096),
                       Module_Clamp16(point.y - side * Hasm_Cos(heading) / 4096),
                       Module_Clamp16(point.z + Tune(s, ALUKA_TARGET_HEIGHT))};
    Level* unit = Stream_GetLevelOfUnit(instance->currentUnit);
    MathVector hit;
    // Terrain between target and goal: the goal is drawn back to 640 short of it, so a hit 1000
    // out leaves 360, and one nearer than 640 leaves the target's own point.
    if (SegmentClear(&hit, unit, &point, &goal))
        goal = Along(point, goal, Module_Distance3D(point, hit) - CHASE_PULL_BACK);
    // The same for the way from the monster to the goal, stopping 320 short; tested after the
    // first correction because that may have moved the goal.
    if (SegmentClear(&hit, unit, &instance->position, &goal))
        goal = Along(instance->position, goal, Module_Distance3D(instance->position, hit) - CHASE_STOP_SHORT);
    goal.z = Module_Clamp16(std::min(int32_t(goal.z), SurfaceHeight(s)));
    s.data.goal = goal;
}

void WanderGoal(const Swimmer& s, int32_t radius)
{
    Instance* instance = s.instance;
    Level* unit = Stream_GetLevelOfUnit(instance->currentUnit);
    // A radius of none keeps the goal: there is no point to pick.
    if (!unit || radius <= 0)
        return;
    const MathVector centre = instance->intro ? instance->intro->position : instance->position;
    MathVector marker;
    if (Plan_FindMarker(unit, &centre, &marker, radius / 2, radius, MARKER_KIND_WATER, 1)) {
        s.data.goal = marker;
        return;
    }
    // A point around the intro within the radius, mirrored below the surface when it lies above.
    const int32_t reach = Random_Next() % radius, heading = Random_Next() & 0xFFF;
    const int32_t flat = int32_t(int64_t(reach) * Hasm_Cos(heading) / 4096), direction = Random_Next() & 0xFFF;
    s.data.goal.x = Module_Clamp16(centre.x + flat * Hasm_Sin(direction) / 4096);
    s.data.goal.y = Module_Clamp16(centre.y - flat * Hasm_Cos(direction) / 4096);
    const int32_t z = centre.z - int32_t(int64_t(reach) * Hasm_Sin(heading) / 4096);
    const int32_t water = unit->waterLevel;
    // Mirrors the height in the surface: water 100 and z 300 gives 300 - 400 = -100, as far below
    // as it was above.
    s.data.goal.z = Module_Clamp16(z > water ? z - 2 * (z - water) : z);
}

// 0 none, 1 bite, 2 missile.
int32_t AttackTest(const Swimmer& s, Instance* target)
{
    Instance* instance = s.instance;
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    // Index 0 with the target above the water answers here with a missile or nothing and does not
    // reach the bite tests. The missile needs the timer to be over or Monster_MissileTest to give
    // 2.
    if (s.data.behaviourIndex == 0 && level && target->position.z > level->waterLevel &&
        !DayOnFollowingWater(instance)) {
        const bool passed = Module_Passed(instance, s.state.timer);
        return passed || Monster_MissileTest(instance, s.data.target.get()) == 2 ? 2 : 0;
    }
    if (!(s.data.target->flags & SENSE_SEEN) || target->position.z + Tune(s, ALUKA_TARGET_HEIGHT) >= SurfaceHeight(s))
        return 0;
    const MathVector forward = Forward(s, 4096);
    const MathVector toTarget = {Module_Clamp16(target->position.x - instance->position.x),
                                 Module_Clamp16(target->position.y - instance->position.y),
                                 Module_Clamp16(target->position.z - instance->position.z)};
    // The cone test is true outside the cone, so a target more than 45 degrees off the swimming
    // direction is not bitten, nor is one that is not the player.
    if (MonKind_AlukaWithinCone(&forward, &toTarget, CONE_45, CONE_SHIFT) ||
        !(Instance_Query(target, QUERY_TYPE) & TYPE_PLAYER))
        return 0;
    if (Module_Passed(instance, s.state.timer))
        return 1;
    const auto* facing = HostPointerOf<const MathVector>(Instance_Query(target, FACING_QUERY));
    const MathVector toMonster = {Module_Clamp16(-toTarget.x), Module_Clamp16(-toTarget.y),
                                  Module_Clamp16(-toTarget.z)};
    // Before the timer is over it bites when the target is not looking its way: true here means
    // the monster lies outside the target's 45 degree cone. Without a facing vector there is no
    // bite.
    return facing && MonKind_AlukaWithinCone(facing, &toMonster, CONE_45, CONE_SHIFT) ? 1 : 0;
}

// Arms a leap; Leap carries it out from the pursue process. ALUKA_IN_AIR is cleared so it starts
// with the turning phase, and a leap out also forgets ALUKA_LEFT_WATER from the one before. The
// mode with speed 0 makes it stop first.
void StartLeap(const Swimmer& s, const MathVector& point, bool intoWater)
{
    MonsterData& data = s.data;
    data.flags2 |= ALUKA_LEAPING;
    if (intoWater) {
        data.flags2 |= ALUKA_LEAP_INTO_WATER;
        Module_PlaySlot(s.instance, SLOT_LEAP_IN, PLAY_PAUSED);
    } else {
        data.flags2 &= ~(ALUKA_LEAP_INTO_WATER | ALUKA_LEFT_WATER);
        SetMode(s, 0, Rate(s, ALUKA_YAW_LIMITS + 2), Rate(s, ALUKA_PITCH_LIMITS + 2));
    }
    s.state.leapPoint = point;
    data.flags2 &= ~ALUKA_IN_AIR;
    data.flags |= MON_OFF_GROUND_OK;
    s.instance->physics.acceleration = {0, 0, MONSTER_GRAVITY};
    // Without lifting the limits the land maximum of 400 could cut the leap's velocity short of
    // the point; Land puts it back.
    s.instance->physics.maxSpeed = {0xFFFF, 0xFFFF, 0xFFFF};
    data.apiMode = MONSTER_MODE_AIRBORNE;
}

void LeapVelocity(const Swimmer& s)
{
    Instance* instance = s.instance;
    const bool intoWater = s.data.flags2 & ALUKA_LEAP_INTO_WATER;
    AlukaLeapFlight flight;
    if (!MonKind_AlukaLeapFlight(intoWater, s.state.leapPoint.z - instance->position.z, &flight)) {
        // No real flight reaches the point: the leap is given up.
        s.data.flags2 &= ~(ALUKA_LEAPING | ALUKA_IN_AIR);
        instance->physics.acceleration = {};
        return;
    }
    // The horizontal distance is spread evenly over the flight: 900 in 20 frames is 45 a frame.
    // frames is at least 1, so the division holds.
    instance->physics.velocity = {(s.state.leapPoint.x - instance->position.x) / flight.frames,
                                  (s.state.leapPoint.y - instance->position.y) / flight.frames, flight.vertical};
    s.data.flags2 |= ALUKA_IN_AIR;
}

// MONSTER_STATE_LAND has no row in this module's table, so the landing is not handled here.
// ALUKA_LEAPING must be cleared first, or the next pursue would run Leap again.
void Land(const Swimmer& s)
{
    s.data.flags2 &= ~ALUKA_LEAPING;
    s.data.flags &= ~MON_OFF_GROUND_OK;
    s.instance->physics.velocity.z = 0;
    s.instance->physics.maxSpeed = {LAND_MAX_SPEED, LAND_MAX_SPEED, LAND_MAX_SPEED};
    Monster_SwitchState(s.instance, MONSTER_STATE_LAND);
}

// Rising is ruled out before the ground check, so the ground it has just left does not end the
// leap.
bool GroundBelowWhileFalling(const Swimmer& s)
{
    return !InWater(s.data) && s.instance->physics.velocity.z < 0 && Monster_GroundCheck(s.instance);
}

// Runs in two phases parted by ALUKA_IN_AIR: getting into line with the leap point, then the
// flight. LeapVelocity ends the first, Land or the splash state the second, and a leap with no
// possible flight falls back to chasing.
void Leap(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    const bool intoWater = data.flags2 & ALUKA_LEAP_INTO_WATER;
    if (!(data.flags2 & ALUKA_IN_AIR)) {
        const int32_t rate = Monster_TurnRate(data, MONSTER_TURN_RUN);
        if (intoWater) {
            if (Monster_TurnToward(instance, &s.state.leapPoint, rate)) {
                // The leap's animation starts now but the body is held until this wind-up is over:
                // the integration further down waits for the timer.
                s.state.timer = Module_After(instance, TuneU8(s, ALUKA_LEAP_WINDUP) * GAME_FRAME_MS);
                SetFins(s, 0, 0);
                Module_PlaySlot(instance, SLOT_LEAP_IN, MONSTER_PLAY_ONCE);
                LeapVelocity(s);
            }
        } else if (data.speed > 0) {
            SlowAnim(s);
            Swim(s);
        } else {
            SetFins(s, 0, 0);
            // Both turns are made before the test, so the pitch goes on levelling while the yaw is
            // still off.
            const bool facing = Monster_TurnToward(instance, &s.state.leapPoint, rate);
            int16_t pitch = s.state.bodyPitch;
            const bool level = Math_TurnToward(&pitch, 0, Rate(s, ALUKA_PITCH_LIMITS)) == 0;
            s.state.bodyPitch = pitch;
            if (facing && level) {
                // The pose goes before the velocity is worked out, because it lowers the origin by
                // the lift and LeapVelocity measures the height from there.
                SwimModeOff(s);
                Module_PlaySlot(instance, SLOT_LEAP_OUT, MONSTER_PLAY_ONCE);
                LeapVelocity(s);
            }
        }
        return;
    }
    if (intoWater) {
        if (GroundBelowWhileFalling(s)) {
            Land(s);
        } else if (InWater(data)) {
            Monster_SwitchState(instance, MONSTER_STATE_SPLASH);
        } else if (Module_Passed(instance, s.state.timer)) {
            Module_Integrate(instance);
        }
        return;
    }
    if (!InWater(data)) {
        // Ground counts from the second frame out of the water on; in the first, ALUKA_LEFT_WATER
        // is not yet set.
        if (data.flags2 & ALUKA_LEFT_WATER) {
            if (GroundBelowWhileFalling(s)) {
                Land(s);
                return;
            }
        }
        data.flags2 |= ALUKA_LEFT_WATER;
        Module_Integrate(instance);
    } else if ((data.flags2 & ALUKA_LEFT_WATER) && instance->physics.velocity.z < 0) {
        Monster_SwitchState(instance, MONSTER_STATE_SPLASH);
    } else {
        Module_Integrate(instance);
    }
}

void AttackSpheresOff(Instance* instance)
{
    Monster_AttackSpheresOff(instance);
}

// The last entry of the combat's attack list serves as the bite. Null comes back for a missing
// record, an empty list or an index outside the attack table, and BiteProcess then takes 0 for the
// frames.
MonsterAttack* LastAttack(const Instance* instance, const MonsterData& data)
{
    const MonsterCombat* combat = Monster_CombatOf(&data);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!combat || !attributes || !attributes->attacks || combat->attackCount == 0)
        return nullptr;
    const int32_t index = combat->attackIndexes[combat->attackCount - 1];
    return index >= 0 && index < attributes->attackCount ? attributes->attacks.get() + index : nullptr;
}

// The target's position and the height it is bitten at, when that lies under the ceiling.
bool TargetUnderCeiling(const Swimmer& s, Instance* target)
{
    if (!target)
        return false;
    // The goal is written even when the answer is no; MissileProcess calls this for the goal alone
    // and ignores the result.
    s.data.goal = target->position;
    s.data.goal.z = Module_Clamp16(target->position.z + Tune(s, ALUKA_TARGET_HEIGHT));
    return s.data.goal.z < SurfaceHeight(s);
}

// States, in water.

void BiteEntry(const Swimmer& s)
{
    s.data.attack = LastAttack(s.instance, s.data);
    s.data.attackStep = 0;
    SetMode(s, Rate(s, ALUKA_BITE_SPEED), Rate(s, ALUKA_YAW_LIMITS + 4), Rate(s, ALUKA_PITCH_LIMITS + 4));
}

// The same bite begun from a standstill: the monster is put in the swim pose at full surfacing
// with its speed cleared, and BiteProcess takes it from there.
void AmbushBiteEntry(const Swimmer& s)
{
    s.instance->physics.velocity = {};
    s.instance->physics.acceleration = {};
    s.data.speed = 0;
    s.state.yawRate = 0;
    s.state.surfacingRate = 0;
    s.state.surfacing = SURFACED;
    SwimModeOn(s);
    s.data.flags |= MON_OFF_GROUND_OK;
    BiteEntry(s);
}

// attackStep leads through the bite: 0 closes in, 1 starts the animation, 2 turns the sphere on, 3
// turns it off, 4 waits for the animation's end. Each call takes one step at most, and the monster
// keeps swimming toward the target meanwhile.
void BiteProcess(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    if (data.flags & MON_SCRIPTED) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    } else if (Instance* target = Module_TargetOf(data); TargetUnderCeiling(s, target)) {
        const MonsterAttack* attack = data.attack.get();
        switch (data.attackStep) {
        case 0:
            if (Module_Distance3D(instance->position, data.goal) < Tune(s, ALUKA_BITE_DISTANCE))
                data.attackStep = 1;
            break;
        case 1:
            PlayCode(s, SLOT_BITE, MONSTER_PLAY_ONCE, ALUKA_ANIM_BITE);
            s.state.timer = Module_After(instance, (attack ? attack->onFrame : 0) * GAME_FRAME_MS);
            data.attackStep = 2;
            break;
        case 2:
            if (Module_Passed(instance, s.state.timer)) {
                Monster_FirstAttackSphereOn(instance);
                // offFrame counts from the moment the sphere goes on: onFrame 5 and offFrame 3 put
                // the end 8 frames after the start at the earliest.
                s.state.timer = Module_After(instance, (attack ? attack->offFrame : 0) * GAME_FRAME_MS);
                data.attackStep = 3;
            }
            break;
        case 3:
            if (Module_Passed(instance, s.state.timer)) {
                AttackSpheresOff(instance);
                data.attackStep = 4;
            }
            break;
        default:
            if (Module_AnimEnded(instance)) {
                s.state.anim = ALUKA_ANIM_NONE;
                data.attackStep = 0;
                const bool feeds =
                    (data.flags & MON_FEEDS) && data.target && (data.target->flags & SENSE_STRUCK_FEEDING);
                Monster_SwitchState(instance, feeds ? MONSTER_STATE_FEED : MONSTER_STATE_PURSUE);
            }
        }
    } else {
        // A target lost or gone above the ceiling may end the bite halfway, so the spheres are
        // turned off here.
        AttackSpheresOff(instance);
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    }
    SwimAnim(s);
    Swim(s);
}

void ChaseEntry(const Swimmer& s)
{
    if (!SwimPoseOn(s.instance)) {
        s.data.speed = 0;
        s.state.yawRate = s.state.pitchRate = s.state.surfacingRate = 0;
        s.state.surfacing = SURFACED;
        s.state.anim = ALUKA_ANIM_NONE;
        SwimModeOn(s);
    }
    Monster_NewPathSlot(&s.data);
    s.state.pathResult = 0;
    // A tuning of 8 waits 7920 ms. A negative one counts as 0.
    s.state.timer = Module_After(s.instance, std::max(0, Tune(s, ALUKA_MISSILE_WAIT)) * MISSILE_WAIT_MS);
    s.data.apiMode = MONSTER_MODE_WALKING;
}

// False sends ChaseProcess into a leap at the waypoint: that is a flag with neither the wall nor
// the ceiling bit. No flag at all allows the attack.
bool WaypointAllowsAttack(int32_t flag)
{
    return flag == PATH_NO_FLAG || (flag & (PLAN_WALL_CLASS | PLAN_CEILING_CLASS));
}

// The chase under water: follow a path while the target is out of range or above the surface,
// otherwise attack or circle. A waypoint may instead call for a leap out. Speed and goal are
// chosen first, and Swim at the end uses them even in a frame that switched state.
void ChaseProcess(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    if (!s.tuning)
        return;
    if (data.flags & MON_SCRIPTED) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    } else if (Instance* target = Module_TargetOf(data)) {
        data.goal = target->position;
        const MonsterCombat* combat = Monster_CombatOf(&data);
        const bool beyond = data.target->distance > (combat ? combat->range : 0);
        const bool above =
            data.behaviourIndex != 0 && target->position.z > SurfaceHeight(s) && !DayOnFollowingWater(instance);
        int32_t result = -1;
        if (beyond || above) {
            MathVector step = data.goal;
            result = Path_Step(instance, &step, data.pathSlot, &target->position, int32_t(PATH_FLAGS));
            const int16_t before = s.state.pathResult;
            // pathResult keeps 0 for no path wanted, 2 for waiting, 3 for failure and 1 for the
            // other answers. Attacks and circling below need 0.
            s.state.pathResult = result == PATH_RESULT_WAITING ? 2 : result == PATH_RESULT_FAILED ? 3 : 1;
            if (result == PATH_RESULT_FAILED)
                Monster_NewPathSlot(&data);
            if (result == PATH_RESULT_FOLLOWING || result == PATH_RESULT_STRAIGHT || beyond) {
                if (before == 0)
                    Monster_NewPathSlot(&data);
                ChaseMode(s);
            } else {
                CruiseMode(s);
            }
            if (result == PATH_RESULT_FOLLOWING || result == PATH_RESULT_STRAIGHT)
                data.goal = step;
        } else {
            CruiseMode(s);
            s.state.pathResult = 0;
        }
        const int32_t flag = data.pathSlot != MONSTER_NO_PATH_SLOT ? Path_WaypointFlag(data.pathSlot) : PATH_NO_FLAG;
        MathVector waypoint;
        if (data.behaviourIndex == 0 || DayOnFollowingWater(instance) || WaypointAllowsAttack(flag)) {
            if (s.state.pathResult == 0) {
                switch (AttackTest(s, target)) {
                case 1:
                    data.goal.z = Module_Clamp16(target->position.z + Tune(s, ALUKA_TARGET_HEIGHT));
                    Monster_SwitchState(instance, MONSTER_STATE_ATTACK);
                    break;
                case 2:
                    // A missile may go from 4950 ms before the wait is over: with 7920 ms that is
                    // 2970 ms after the chase began. Subtracting and reading the result as signed
                    // copes with a clock that wraps.
                    if (int32_t(Module_Now(instance) - (s.state.timer - MISSILE_EARLY_MS)) > 0)
                        Monster_SwitchState(instance, MONSTER_STATE_MISSILE);
                    break;
                default:
                    ChaseGoal(s, target->position);
                }
            }
        } else if (data.pathSlot != MONSTER_NO_PATH_SLOT && Path_Waypoint(data.pathSlot, &waypoint)) {
            StartLeap(s, waypoint, false);
        }
    } else {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    }
    SwimAnim(s);
    Swim(s);
}

// Chases on foot through the generic process, but watches the path for a way into the water.
// Path_Step is called for the slot's sake, whose waypoint is read next; the step it writes is not
// used here.
void ChaseOnLand(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    LeaveWater(s);
    Instance* target = Module_TargetOf(data);
    if ((data.flags & MON_SCRIPTED) || !target) {
        MonState_PursueProcess(instance);
        return;
    }
    MathVector step = target->position;
    Path_Step(instance, &step, data.pathSlot, &target->position, int32_t(PATH_FLAGS));
    const int32_t flag = data.pathSlot != MONSTER_NO_PATH_SLOT ? Path_WaypointFlag(data.pathSlot) : PATH_NO_FLAG;
    MathVector waypoint;
    if (flag != PATH_NO_FLAG && (flag & PLAN_WALL_CLASS) && (flag & PLAN_CEILING_CLASS) &&
        Path_Waypoint(data.pathSlot, &waypoint)) {
        StartLeap(s, waypoint, true);
        data.lookAt = nullptr;
    } else {
        MonState_PursueProcess(instance);
    }
}

void HoverEntry(const Swimmer& s)
{
    SetMode(s, 0, s.state.yawLimit, 0);
    PlayCode(s, SLOT_HOVER, MONSTER_PLAY_LOOP, ALUKA_ANIM_HOVER);
    s.data.apiMode = MONSTER_MODE_IDLE;
}

void HoverProcess(const Swimmer& s)
{
    if (!(s.data.flags & MON_SCRIPTED)) {
        if (s.data.target)
            Monster_SwitchState(s.instance, MONSTER_STATE_PURSUE);
        else if (Module_AnimLooped(s.instance) && Random_Next() < HOVER_ROAM_CHANCE)
            Monster_SwitchState(s.instance, MONSTER_STATE_WANDER);
    }
    Swim(s);
}

int32_t RoamRadius(const Swimmer& s)
{
    return s.data.wanderRadius ? s.data.wanderRadius : Tune(s, ALUKA_ROAM_RADIUS);
}

void RoamEntry(const Swimmer& s)
{
    WanderGoal(s, RoamRadius(s));
    CruiseMode(s);
}

void RoamProcess(const Swimmer& s)
{
    if (!s.tuning)
        return;
    if (s.data.flags & MON_SCRIPTED)
        Monster_SwitchState(s.instance, MONSTER_STATE_WATCH);
    else if (s.data.target)
        Monster_SwitchState(s.instance, MONSTER_STATE_PURSUE);
    else if (Random_Next() < CHANCE_163)
        Monster_SwitchState(s.instance, MONSTER_STATE_WATCH);
    else if (Module_Distance3D(s.instance->position, s.data.goal) < NEAR_GOAL)
        WanderGoal(s, RoamRadius(s));
    SwimAnim(s);
    Swim(s);
}

void SplashEntry(const Swimmer& s)
{
    Instance* instance = s.instance;
    s.data.speed = 0;
    s.state.yawRate = 0;
    s.state.surfacing = 0;
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
    // Caps the upward speed by the height over the ceiling: 200 above allows 21, and 300 below
    // gives -29, so it goes on sinking.
    const int32_t most = (instance->position.z - SurfaceHeight(s)) / 10 + 1;
    instance->physics.velocity.z = std::min(instance->physics.velocity.z, most);
    s.state.pitchRate = int16_t(Wrap(s.state.bodyPitch) / 10);
    SwimModeOn(s);
    PlayCode(s, SLOT_SPLASH, MONSTER_PLAY_ONCE, ALUKA_ANIM_NONE);
    // Must go, or the pursue that follows would run Leap again.
    s.data.flags2 &= ~ALUKA_LEAPING;
    s.data.flags |= MON_OFF_GROUND_OK;
}

void SplashProcess(const Swimmer& s)
{
    Instance* instance = s.instance;
    s.state.surfacingRate = SPLASH_SURFACING_RATE;
    Module_Integrate(instance);
    TurnStep(s);
    if (instance->position.z <= SurfaceHeight(s) && s.state.surfacing >= SURFACED) {
        instance->physics.velocity.z = 0;
        instance->physics.acceleration.z = 0;
        // ChaseEntry finds the swim pose on and resets none of these, so the rates are cleared
        // here.
        s.state.yawRate = s.state.pitchRate = s.state.surfacingRate = 0;
        s.state.anim = ALUKA_ANIM_NONE;
        Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
    }
    Monster_DrainQueue(instance);
}

void KeepDistanceEntry(const Swimmer& s)
{
    CruiseMode(s);
}

void KeepDistanceProcess(const Swimmer& s)
{
    Swim(s);
    Monster_SwitchState(s.instance, MONSTER_STATE_WATCH);
}

void HitEntry(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    if (data.target) {
        data.target->otherState |= OTHER_HIT_US;
        // Being hit takes back the struck mark, which both the bite and FeedProcess need before
        // they feed.
        data.target->flags &= uint16_t(~SENSE_STRUCK_FEEDING);
    }
    data.flags |= MON_ATTACK_STANCE;
    if (Monster_KnockBack(instance, Module_TargetOf(data), data.impact.get()))
        Module_PlaySlot(instance, SLOT_TURNED, MONSTER_PLAY_ONCE);
    s.state.anim = ALUKA_ANIM_NONE;
    data.apiMode = MONSTER_MODE_STUNNED;
}

void HitProcess(const Swimmer& s)
{
    Instance* instance = s.instance;
    if (Module_Passed(instance, s.data.stateTimer)) {
        Monster_SwitchState(instance, (s.data.flags & MON_STUNNED) ? MONSTER_STATE_STUNNED : MONSTER_STATE_PURSUE);
        instance->physics.velocity = {};
    }
    Monster_DrainQueue(instance);
    Physics_StopAtSpeed(instance, 0, 0, 0);
    Module_Integrate(instance);
}

void MissileEntry(const Swimmer& s)
{
    s.data.attackStep = 0;
    SetMode(s, 0, Rate(s, ALUKA_YAW_LIMITS + 6), Rate(s, ALUKA_PITCH_LIMITS + 6));
}

const MonsterMissile* CombatMissile(const Instance* instance, const MonsterData& data)
{
    const MonsterCombat* combat = Monster_CombatOf(&data);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!combat || !attributes || !attributes->missiles || combat->missile < 0)
        return nullptr;
    return attributes->missiles.get() + combat->missile;
}

void MissileProcess(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    if (!s.tuning)
        return;
    Instance* target = Module_TargetOf(data);
    if (data.flags & MON_SCRIPTED) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    } else if (!target) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    } else {
        TargetUnderCeiling(s, target);
        switch (data.attackStep) {
        case 0: {
            const MathVector ahead = Forward(s, 4096);
            const MathVector flatAhead = {ahead.x, ahead.y, 0};
            const MathVector toTarget = {Module_Clamp16(target->position.x - instance->position.x),
                                         Module_Clamp16(target->position.y - instance->position.y), 0};
            // Fires when surfacing is back at 0 and the target lies within 10 degrees in the level
            // plane; false from the cone test means inside.
            if (s.state.surfacing < 1 && !MonKind_AlukaWithinCone(&flatAhead, &toTarget, CONE_10, CONE_SHIFT)) {
                PlayCode(s, SLOT_MISSILE, MONSTER_PLAY_ONCE, ALUKA_ANIM_MISSILE);
                data.attackStep = 1;
                s.state.timer = Module_After(instance, TuneU8(s, ALUKA_MISSILE_DELAY) * GAME_FRAME_MS);
            }
            break;
        }
        case 1:
            if (Module_Passed(instance, s.state.timer)) {
                if (const MonsterMissile* missile = CombatMissile(instance, data))
                    Monster_LaunchAtTarget(instance, missile, target);
                data.attackStep = 2;
            }
            break;
        default:
            if (Module_AnimEnded(instance)) {
                s.state.anim = ALUKA_ANIM_NONE;
                Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
            }
        }
    }
    SlowAnim(s);
    Swim(s);
}

void StunnedEntry(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    // Water damage sets a code that StunnedProcess does not wait on, so that case goes back to
    // pursuit on its first frame; the others hold until timerB is over.
    const bool water = data.damageKind == DAMAGE_WATER;
    PlayCode(s, water ? SLOT_DYING : SLOT_STUNNED, MONSTER_PLAY_LOOP, water ? ALUKA_ANIM_DYING : ALUKA_ANIM_STUNNED);
    data.flags |= MON_STUNNED;
    const MonsterCombat* combat = Monster_CombatOf(&data);
    data.timerA = Module_After(instance, combat ? combat->stunEffectTime : 0);
    data.timerB = Module_After(instance, combat ? combat->stunTime : 0);
    data.apiMode = MONSTER_MODE_STUNNED;
    SetMode(s, 0, s.state.yawLimit, 0);
}

void StunnedProcess(const Swimmer& s)
{
    Instance* instance = s.instance;
    const bool over = Module_Passed(instance, s.data.timerB);
    if (s.state.anim == ALUKA_ANIM_STUNNED) {
        if (over)
            PlayCode(s, SLOT_RECOVER, MONSTER_PLAY_ONCE, ALUKA_ANIM_RECOVER);
    } else if (s.state.anim != ALUKA_ANIM_RECOVER || (Module_AnimEnded(instance) && over)) {
        Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
    }
    Swim(s);
}

void FeedEntry(const Swimmer& s)
{
    SetMode(s, 0, Rate(s, ALUKA_YAW_LIMITS), Rate(s, ALUKA_PITCH_LIMITS));
}

// Glides to a stop, starts the feeding animation, and from then on drains the target for as long
// as it is in range and marked as struck. Losing either returns to the chase.
void FeedProcess(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    if (data.flags & MON_SCRIPTED) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        return;
    }
    if (s.state.anim == ALUKA_ANIM_FEED) {
        const MonsterCombat* combat = Monster_CombatOf(&data);
        Instance* target = Module_TargetOf(data);
        if (target && combat && data.target->distance < combat->feedRange &&
            (data.target->flags & SENSE_STRUCK_FEEDING)) {
            Monster_DrainBeam(instance, target);
            Instance_Post(target, MSG_HEALTH_DRAIN, uint32_t(combat->feedStrength * 256));
            Monster_TurnToward(instance, &target->position, data.behaviour ? data.behaviour->turnRates[0] : 0);
        } else {
            Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
        }
        // Swim, which would drain the queue, is not called while it feeds.
        Monster_DrainQueue(instance);
    } else if (data.speed == 0) {
        PlayCode(s, SLOT_FEED, MONSTER_PLAY_LOOP, ALUKA_ANIM_FEED);
    } else {
        SwimAnim(s);
        Swim(s);
    }
}

// Chooses how it dies from the last damage kind and leaves the outcome in deathMode for
// FatalProcess: 1 sun, 2 water, 4 stun, 6 shatter, 7 the rest.
void FatalEntry(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    if (instance->parent)
        Monster_DropFromHolder(instance);
    instance->physics.acceleration.x = instance->physics.acceleration.y = 0;
    data.flags = (data.flags & ~MON_STUN_EFFECT) | MON_DYING | MON_FRAGILE;
    switch (data.damageKind) {
    case DAMAGE_SUN:
    case DAMAGE_WATER:
        data.deathMode = data.damageKind == DAMAGE_SUN ? 1 : 2;
        Module_PlaySlot(instance, SLOT_DYING, MONSTER_PLAY_LOOP);
        data.flags |= MON_KILLED;
        data.stateTimer = Module_After(instance, 3000);
        data.glowEnd = Module_After(instance, 10000);
        Monster_GlyphColourEffect(instance, GLOW_COLOUR, -1, 0, 0);
        break;
    case DAMAGE_STUN:
        Module_PlaySlot(instance, SLOT_DYING, MONSTER_PLAY_LOOP);
        data.deathMode = 4;
        data.stateTimer = Module_After(instance, 1000);
        break;
    case DAMAGE_SHATTER:
        data.deathMode = 6;
        // No animation is started: FatalProcess takes mode 6 as dead on its first call.
        data.stateTimer = 0;
        break;
    default:
        data.deathMode = 7;
        Module_PlaySlot(instance, SLOT_DEATH, MONSTER_PLAY_ONCE);
    }
    Monster_AllSpheresOff(instance);
    Monster_ReleaseChildren(instance);
}

void FatalProcess(const Swimmer& s)
{
    Instance* instance = s.instance;
    MonsterData& data = s.data;
    // A death by sun or water plays its last animation after the timer; the others end then.
    const bool lastAnimation = data.deathMode == 1 || data.deathMode == 2;
    const bool playingLast = Module_SlotIsCurrent(instance, SLOT_DEATH);
    // For sun and water an ended animation counts only if it is the last one. The dying slot
    // loops, so its way out is the branch below: at a loop past the timer it starts the death
    // slot, or for a stun death ends there.
    bool dead = data.deathMode == 6 || (Module_AnimEnded(instance) && (!lastAnimation || playingLast));
    if (!dead && Module_AnimLooped(instance) && Module_Passed(instance, data.stateTimer)) {
        if (lastAnimation && !playingLast)
            Module_PlaySlot(instance, SLOT_DEATH, MONSTER_PLAY_ONCE);
        else
            dead = true;
    }
    if (dead) {
        data.flags &= ~MON_STUN_EFFECT;
        for (AnimSection& section : instance->anim.sections)
            section.flags &= uint8_t(~SECTION_LOOP);
        Monster_SwitchState(instance, MONSTER_STATE_DEAD);
    }
    State_QueueClear(&data.queue);
}

void RefusedEntry(const Swimmer& s)
{
    Monster_SwitchState(s.instance, MONSTER_STATE_PURSUE);
}

void RefusedProcess(const Swimmer& s)
{
    Monster_SwitchState(s.instance, MONSTER_STATE_PURSUE);
}

void Nothing(const Swimmer&)
{
}

using SwimmerFn = void(const Swimmer&);

// In water the module's handler; out of it the swim pose goes and the generic handler runs.
// Without the private record nothing runs at all.
void InWaterOr(Instance* instance, SwimmerFn* water, MonsterStateFn* generic, bool process)
{
    MonsterData* data = Monster_Data(instance);
    AlukaState* state = StateOf(instance);
    if (!data || !state)
        return;
    const Swimmer s{instance, *data, *state, Module_Tuning(instance, ALUKA_TUNING_BYTES)};
    if (InWater(*data)) {
        if (process)
            data->flags2 |= MON2_NO_OBSTACLE_PROBE;
        water(s);
        return;
    }
    // The origin, the stand animation and the land speed limits are put back before the generic
    // state runs on them.
    LeaveWater(s);
    generic(instance);
}

// For handlers that span both sides of the surface or look after leaving the water themselves.
// Like InWaterOr, it does nothing without the private record.
void Always(Instance* instance, SwimmerFn* handler)
{
    MonsterData* data = Monster_Data(instance);
    AlukaState* state = StateOf(instance);
    if (data && state)
        handler(Swimmer{instance, *data, *state, Module_Tuning(instance, ALUKA_TUNING_BYTES)});
}

} // namespace

// One row makes an entry and a process whose names end in the id: 6 gives MonKind_AlukaEntry6,
// which runs BiteEntry in water and MonState_AttackEntry on land. The table further down must name
// the same ids.
#define ALUKA_WATER_ROW(id, InWaterEntry, InWaterProcess, Generic)                                                     \
    void MonKind_AlukaEntry##id(Instance* instance)                                                                    \
    {                                                                                                                  \
        InWaterOr(instance, InWaterEntry, MonState_##Generic##Entry, false);                                           \
    }                                                                                                                  \
    void MonKind_AlukaProcess##id(Instance* instance)                                                                  \
    {                                                                                                                  \
        InWaterOr(instance, InWaterProcess, MonState_##Generic##Process, true);                                        \
    }

ALUKA_WATER_ROW(6, BiteEntry, BiteProcess, Attack)
ALUKA_WATER_ROW(2, HoverEntry, HoverProcess, Watch)
ALUKA_WATER_ROW(5, RoamEntry, RoamProcess, Wander)
ALUKA_WATER_ROW(19, KeepDistanceEntry, KeepDistanceProcess, KeepAway)
ALUKA_WATER_ROW(8, HitEntry, HitProcess, Hit)
ALUKA_WATER_ROW(28, MissileEntry, MissileProcess, Missile)
ALUKA_WATER_ROW(9, StunnedEntry, StunnedProcess, Stunned)
ALUKA_WATER_ROW(27, FeedEntry, FeedProcess, Feed)
ALUKA_WATER_ROW(25, RefusedEntry, RefusedProcess, Call)
ALUKA_WATER_ROW(24, RefusedEntry, Nothing, NoticeClose)
ALUKA_WATER_ROW(16, FatalEntry, FatalProcess, FatalHit)
#undef ALUKA_WATER_ROW

void MonKind_AlukaEntry1(Instance* instance)
{
    InWaterOr(instance, ChaseEntry, MonState_PursueEntry, false);
}

// The leap runs in and out of the water; out of it the chase may leap back in.
void MonKind_AlukaProcess1(Instance* instance)
{
    // A leap is tested first, since it crosses the surface and either of the other branches would
    // take over the body in mid-flight.
    MonsterData* data = Monster_Data(instance);
    if (data && (data->flags2 & ALUKA_LEAPING))
        Always(instance, Leap);
    else if (data && InWater(*data))
        InWaterOr(instance, ChaseProcess, MonState_PursueProcess, true);
    else
        Always(instance, ChaseOnLand);
}

void MonKind_AlukaEntry18(Instance* instance)
{
    Always(instance, SplashEntry);
}

void MonKind_AlukaProcess18(Instance* instance)
{
    Always(instance, SplashProcess);
}

void MonKind_AlukaEntry21(Instance* instance)
{
    InWaterOr(instance, AmbushBiteEntry, MonState_SpecialAttackEntry, false);
}

void MonKind_AlukaProcess21(Instance* instance)
{
    InWaterOr(instance, BiteProcess, MonState_AttackProcess, true);
}

void MonKind_AlukaChaseGoal(Instance* instance, const MathVector* point)
{
    MonsterData* data = Monster_Data(instance);
    AlukaState* state = StateOf(instance);
    const uint8_t* tuning = Module_Tuning(instance, ALUKA_TUNING_BYTES);
    if (data && state && tuning)
        ChaseGoal(Swimmer{instance, *data, *state, tuning}, *point);
}

const MonsterStateOverride Aluka_StateOverrides[] = {
    {MONSTER_STATE_ATTACK, FunctionWordOf(MonKind_AlukaEntry6), FunctionWordOf(MonKind_AlukaProcess6)},
    {MONSTER_STATE_PURSUE, FunctionWordOf(MonKind_AlukaEntry1), FunctionWordOf(MonKind_AlukaProcess1)},
    {MONSTER_STATE_WATCH, FunctionWordOf(MonKind_AlukaEntry2), FunctionWordOf(MonKind_AlukaProcess2)},
    {MONSTER_STATE_WANDER, FunctionWordOf(MonKind_AlukaEntry5), FunctionWordOf(MonKind_AlukaProcess5)},
    {MONSTER_STATE_SPLASH, FunctionWordOf(MonKind_AlukaEntry18), FunctionWordOf(MonKind_AlukaProcess18)},
    {MONSTER_STATE_KEEP_AWAY, FunctionWordOf(MonKind_AlukaEntry19), FunctionWordOf(MonKind_AlukaProcess19)},
    {MONSTER_STATE_HIT, FunctionWordOf(MonKind_AlukaEntry8), FunctionWordOf(MonKind_AlukaProcess8)},
    {MONSTER_STATE_MISSILE, FunctionWordOf(MonKind_AlukaEntry28), FunctionWordOf(MonKind_AlukaProcess28)},
    {MONSTER_STATE_STUNNED, FunctionWordOf(MonKind_AlukaEntry9), FunctionWordOf(MonKind_AlukaProcess9)},
    {MONSTER_STATE_SPECIAL_ATTACK, FunctionWordOf(MonKind_AlukaEntry21), FunctionWordOf(MonKind_AlukaProcess21)},
    {MONSTER_STATE_FEED, FunctionWordOf(MonKind_AlukaEntry27), FunctionWordOf(MonKind_AlukaProcess27)},
    {MONSTER_STATE_CALL, FunctionWordOf(MonKind_AlukaEntry25), FunctionWordOf(MonKind_AlukaProcess25)},
    {MONSTER_STATE_NOTICE_CLOSE, FunctionWordOf(MonKind_AlukaEntry24), FunctionWordOf(MonKind_AlukaProcess24)},
    {MONSTER_STATE_FATAL_HIT, FunctionWordOf(MonKind_AlukaEntry16), FunctionWordOf(MonKind_AlukaProcess16)},
    {MONSTER_STATE_NONE, 0, 0},
};

int32_t MonKind_AlukaCeiling(int32_t waterHeight, bool followsDay, int32_t hhmm, int32_t nightDepth, int32_t dayDepth)
{
    int32_t depth = nightDepth;
    if (followsDay) {
        // hhmm is a clock reading: 630 loses 6 * 40 and becomes 390 minutes. Between 360 and 420
        // the depth runs from night to day, so with 200 and 800 it is 200 + 600 * 30 / 60 = 500;
        // between 1080 and 1140 it runs back.
        const int32_t minutes = hhmm - hhmm / 100 * 40;
        if (minutes >= 360 && minutes < 420)
            depth = nightDepth + (dayDepth - nightDepth) * (minutes - 360) / 60;
        else if (minutes >= 420 && minutes < 1080)
            depth = dayDepth;
        else if (minutes >= 1080 && minutes < 1140)
            depth = dayDepth + (nightDepth - dayDepth) * (minutes - 1080) / 60;
    }
    return std::max(waterHeight - depth, CEILING_FLOOR);
}

// True when b lies outside the cone around a, or on its edge, contrary to the name. For a and b
// both (100, 0, 0) and cosine 724 with shift 10, 10000 * 724 >> 10 is 7070, less than the dot of
// 10000, so false; at a right angle the dot is 0 and the answer true. A zero vector also gives
// true.
bool MonKind_AlukaWithinCone(const MathVector* a, const MathVector* b, int32_t cosine, int32_t shift)
{
    // The product of two lengths and a cosine needs 64 bits.
    const int64_t lengths = int64_t(Math_ApproxDistance3D(a->x, a->y, a->z)) * Math_ApproxDistance3D(b->x, b->y, b->z);
    const int64_t dot = int64_t(a->x) * b->x + int64_t(a->y) * b->y + int64_t(a->z) * b->z;
    return (lengths * cosine) >> std::clamp(shift, 0, 62) >= dot;
}

// Gives the upward speed and frame count of a leap. Into the water both are fixed, 143 and 9,
// whatever the height. Out of it they grow with the rise: a point 360 higher makes a rise of 1000,
// speed 178 and 20 frames.
bool MonKind_AlukaLeapFlight(bool intoWater, int32_t heightDifference, AlukaLeapFlight* out)
{
    const int64_t base = int64_t(INTO_WATER_ROOT_SQUARE) << 12; // the 4.12 root of 0x50000
    const int64_t baseRoot = int64_t(Module_Isqrt64(base));
    int64_t root = baseRoot, vertical = baseRoot / 256;
    if (!intoWater) {
        const int64_t rise = int64_t(heightDifference) + LEAP_HEIGHT_BIAS;
        // More than 640 below there is no real root; out is left as it was and LeapVelocity gives
        // the leap up.
        if (rise < 0)
            return false;
        root = Module_Isqrt64((rise << 17) << 12);
        vertical = root / 4096;
    }
    out->vertical = int32_t(std::min<int64_t>(vertical, INT32_MAX));
    // LeapVelocity divides by this, so it is at least 1.
    out->frames = int32_t(std::clamp<int64_t>((baseRoot + root / 16) / 4096, 1, INT32_MAX));
    return true;
}

void Aluka_Init(Instance* instance)
{
    MonKind_DefaultInit(instance);
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    auto* state = static_cast<AlukaState*>(Mem_Alloc(sizeof(AlukaState), MEM_TYPE_SWIMMER));
    data->kindData = state;
    // kindData then stays null, which StateOf reports and the handlers take as nothing to do.
    if (!state)
        return;
    *state = AlukaState{};
    state->anim = ALUKA_ANIM_NONE;
    instance->rotation.x = 0;
    // Controllers are added once and left off, so SwimPoseOn is false until the first SwimModeOn.
    for (const int32_t segment : FIN_SEGMENTS)
        if (Anim_AddController(&instance->anim, segment, CONTROLLER_ROTATION_ADD))
            Anim_DisableController(&instance->anim, segment, CONTROLLER_ROTATION_ADD);
    if (Anim_AddController(&instance->anim, MONSTER_BODY_SEGMENT, CONTROLLER_TRANSLATION_ADD))
        Anim_DisableController(&instance->anim, MONSTER_BODY_SEGMENT, CONTROLLER_TRANSLATION_ADD);
}

void Aluka_CleanUp(Instance* instance)
{
    for (const int32_t segment : FIN_SEGMENTS)
        Anim_RemoveController(&instance->anim, segment, CONTROLLER_ROTATION_ADD);
    Anim_RemoveController(&instance->anim, MONSTER_BODY_SEGMENT, CONTROLLER_TRANSLATION_ADD);
    if (MonsterData* data = Monster_Data(instance); data && data->kindData) {
        // Freed and cleared before the default cleanup, so that no pointer to released memory is
        // left in the data it works on.
        Mem_Free(data->kindData.get());
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

// Steps in front of the generic handler for a few ids, and passes the rest on unchanged. Without
// the record or the tuning the generic handler answers alone.
uint32_t Aluka_Message(Instance* instance, uint32_t id, uint32_t data)
{
    MonsterData* monster = Monster_Data(instance);
    const AlukaState* state = StateOf(instance);
    const uint8_t* tuning = Module_Tuning(instance, ALUKA_TUNING_BYTES);
    if (!monster || !state || !tuning)
        return Monster_Message(instance, id, data);
    const bool water = InWater(*monster);
    switch (id) {
    case MSG_GLYPH_PUSH:
        if (water)
            return 0;
        break;
    case MSG_RESTORE_DATA: {
        const uint32_t result = Monster_Message(instance, id, data);
        monster->flags &= ~MON_OFF_GROUND_OK;
        return result;
    }
    case MSG_PROXIMITY: {
        const auto* report = HostPointerOf<const ProximityRecord>(data);
        Instance* other = report ? report->other.get() : nullptr;
        // In water, with senseTurn at 0, a close and non-physical other goes to
        // Sense_UpdateRecord; the rest goes through the ordinary report.
        if (other && !(Instance_Query(other, QUERY_TYPE) & TYPE_PHYSICAL) && water && monster->senseTurn == 0 &&
            report->distance < Module_TuningS16(tuning, ALUKA_SENSE_CLOSE))
            Sense_UpdateRecord(instance, data, SENSE_UPDATE_FLAGS);
        else
            Sense_Report(instance, data);
        return 0;
    }
    case MSG_IMPACT:
        // The record is doubled in place, in 64 bits and clamped, before the generic handler reads
        // it.
        if (auto* impact = HostPointerOf<ImpactRecord>(data);
            water && impact && impact->source && Instance_Query(impact->source.get(), QUERY_TYPE) == SOURCE_DOUBLES)
            impact->strength = int32_t(std::clamp<int64_t>(int64_t(impact->strength) * 2, INT32_MIN, INT32_MAX));
        break;
    case MSG_HAZARD:
        if (data == uint32_t(HAZARD_SUN_DATA)) {
            const Swimmer s{instance, *monster, *StateOf(instance), tuning};
            // The sun reaches it on land only once the shift has settled in the material plane.
            const GameTracker* tracker = Game_GetTracker();
            const bool settled = tracker->shiftProgress == SHIFT_PROGRESS_IDLE && tracker->plane == 0;
            // In daytime above the ceiling the sun reaches it even in the water or while a shift
            // is under way; in the water and under the ceiling the hazard is dropped.
            const bool exposed = Game_GetDayPhase() == DAY_PHASE_DAY && instance->position.z > SurfaceHeight(s);
            if (!((!water && settled) || exposed))
                return 0;
        }
        break;
    case MSG_THROWN_IMPACT:
        // In water a thrown impact counts as an ordinary one of fixed strength. It goes straight
        // to the generic handler, so the doubling above does not apply.
        if (const auto* impact = HostPointerOf<const ImpactRecord>(data);
            water && impact && monster->damageKind != DAMAGE_SUN)
            return Monster_Message(
                instance, MSG_IMPACT,
                State_MakeImpact(impact->source.get(), impact->other.get(), BLADE_STRENGTH, impact->a, impact->b));
        break;
    default:
        break;
    }
    return Monster_Message(instance, id, data);
}

void MonKind_AlukaStartLeap(Instance* instance, const MathVector* point, bool intoWater)
{
    MonsterData* data = Monster_Data(instance);
    AlukaState* state = StateOf(instance);
    if (data && state && point)
        StartLeap(Swimmer{instance, *data, *state, Module_Tuning(instance, ALUKA_TUNING_BYTES)}, *point, intoWater);
}
