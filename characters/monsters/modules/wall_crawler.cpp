/*
 * Moves a monster that walks on the ground, leaps onto walls, crawls over them and jumps off to
 * attack. State entries and processes pass through WithState to handlers that share one private
 * record and the flag bits in MonsterData. Move is the hub: it drains the queue, sends airborne
 * frames to LeapTimeline or Flight, crawls through CrawlToward and Stick, or hands the frame back
 * to be walked. The flags steer that path: a leap sets airborne and leaping, a finished cling sets
 * on-wall, and JumpOff goes back to airborne. Without the record, most states fall back to their
 * generic versions.
 */
#include "characters/monsters/modules/wall_crawler.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/modules/module_support.h"
#include "characters/monsters/states/attack_states.h"
#include "characters/monsters/states/death_states.h"
#include "characters/monsters/states/held_states.h"
#include "characters/monsters/states/hurt_states.h"
#include "characters/monsters/states/movement_states.h"
#include "characters/monsters/states/notice_states.h"
#include "engine/core/engine_log.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/overlay_modules.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "world/animation_controllers.h"
#include "world/collision_probe.h"
#include "world/collision_terrain.h"
#include "world/physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Speeds here are per 30 Hz tick, and the TICKS values are divisors: a landing point 1300 units
// away gives 1300 / 13 = 100 units a tick.
constexpr int32_t LEAP_GRAVITY = -3, LEAP_RISE = 42, LEAP_TICKS = 13;
constexpr int32_t JUMP_TICKS = 15, JUMP_LIFT = 2236, JUMP_FORWARD = 20, JUMP_HEADING_RATE = 136;
constexpr int32_t LURK_SPRING = 15;
constexpr int32_t FLOOR_PROBE = 320, WALL_PROBE_HALF = 320, GOAL_REACHED = 300;
constexpr int32_t SURFACE_PROBE_NUMERATOR = 75; // x n / 1024: 300 units; / 2048: the 150-unit gap
constexpr int32_t BODY_REACH = 250;
// Compared with a fresh random number on each watch call that finds no twitch playing, so how
// often it twitches follows the frame rate and not elapsed time.
constexpr int32_t TWITCH_CHANCE = 108;
constexpr uint8_t BEHAVIOUR_LURKS = 16;
constexpr int16_t VISION_YAW_START = 2048, VISION_PITCH_START = 1024;
constexpr int32_t QUARTER_TURN = 1024, BACK_TO_FRONT = 3072;
constexpr uint32_t PATH_FILTER = 0x181A1F;
constexpr int32_t MARKER_KIND_PERCH = 20, MARKER_KIND_AMBUSH = 4;
constexpr int32_t MARKER_FAR = 32767;

// The leap onto a wall, in ms from its start.
constexpr int32_t LEAP_TURNS = 98, LEAP_MOVES = 164, LEAP_REACHES = 429, LEAP_STICKS = 461, LEAP_GIVES_UP = 593;
// Close to the 15 ticks of the jump at 30 Hz (500 ms), by which time the rates set in JumpOff have
// brought the angles nearly back to zero.
constexpr int32_t FLIGHT_STRAIGHTENS = 494;

// Kind slots.
enum : int32_t {
    SLOT_LEAP = 0,
    SLOT_REACH = 1,
    SLOT_CLING = 2,
    SLOT_JUMP = 3,
    SLOT_LAND = 5,
    SLOT_WALL_IDLE = 6,
    SLOT_TWITCH = 7,
    SLOT_CRAWL = 8,
    SLOT_AMBUSH_JUMP = 11,
};
// An index for Monster_PlaySlotIfNew, not for Module_PlaySlot as the slots above are. Both sets
// have a 3, so the two must not be swapped.
constexpr int32_t BEHAVIOUR_SLOT_RUN = 3;

// The wall pose: the body lifted off the surface, turned by the crawl heading and tilted.
constexpr int32_t LIFT_SEGMENT = 1, TURN_SEGMENT = 0, TILT_SEGMENT = 18;

// Holds references, so build it only once the data and the record are both known to exist. It is
// made anew for a call and owns nothing; the record belongs to kindData.
struct Crawler {
    Instance* instance;
    MonsterData& data;
    WallcrState& state;
};

// Null when the monster has no data or when the record could not be allocated in WallCrawler_Init.
WallcrState* StateOf(const Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return data && data->kindData ? static_cast<WallcrState*>(data->kindData.get()) : nullptr;
}

bool OnWall(const MonsterData& data)
{
    return data.flags2 & WALLCR_ON_WALL;
}

// Matrix entries are fixed point with 4096 as one, hence the shift by 12. The products are summed
// in 64 bits and then clamped, so a large offset saturates at the 16-bit limit and does not wrap.
MathVector Apply(const MathMatrix& m, const MathVector& v)
{
    const auto row = [&](int32_t r) {
        return Module_Clamp16((int64_t(m.m[r][0]) * v.x + int64_t(m.m[r][1]) * v.y + int64_t(m.m[r][2]) * v.z) >> 12);
    };
    return {row(0), row(1), row(2)};
}

// The transpose of a rotation is its inverse, so this turns a world offset into the body's own
// axes where Apply goes the other way.
MathVector ApplyTransposed(const MathMatrix& m, const MathVector& v)
{
    const auto column = [&](int32_t c) {
        return Module_Clamp16((int64_t(m.m[0][c]) * v.x + int64_t(m.m[1][c]) * v.y + int64_t(m.m[2][c]) * v.z) >> 12);
    };
    return {column(0), column(1), column(2)};
}

// A unit normal is 4096 long, so the divisor decides the distance: 4096 * 75 / 1024 = 300 units,
// and 4096 * 75 / 2048 = 150. A negative numerator steps against the normal, into the surface.
MathVector Offset(const MathVector& p, const MathVector& n, int32_t numerator, int32_t divisor)
{
    return {Module_Clamp16(p.x + n.x * numerator / divisor), Module_Clamp16(p.y + n.y * numerator / divisor),
            Module_Clamp16(p.z + n.z * numerator / divisor)};
}

// A terrain probe of the monster's unit.
struct SurfaceHit {
    const TerrainFace* face = nullptr;
    Level* level = nullptr;
    MathVector point{};
    MathVector normal{};
};

// The probe works on copies because its end point is read back afterwards as the point of contact.
// A hit on anything but a terrain face counts as a miss, and a miss leaves *out as it was.
bool ProbeSurface(const Instance* instance, const MathVector& from, const MathVector& to, SurfaceHit* out)
{
    MathVector start = from, end = to;
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = PROBE_TERRAIN;
    Collide_Probe(&probe, Stream_GetLevelOfUnit(instance->currentUnit));
    if (probe.kind != COLLIDE_TERRAIN_FACE)
        return false;
    *out = {static_cast<const TerrainFace*>(probe.what), static_cast<Level*>(probe.where), end, probe.normal};
    return true;
}

// The lift controller stands for all three. WallPoseOn and WallPoseOff switch them together, and a
// change to one must keep the others in step or this test gives the wrong answer.
bool WallPoseIsOn(Instance* instance)
{
    return Anim_IsControllerActive(&instance->anim, LIFT_SEGMENT, CONTROLLER_TRANSLATION_ADD);
}

// Does nothing when the pose is on, as a second pass would raise the position twice.
void WallPoseOn(Instance* instance)
{
    if (WallPoseIsOn(instance))
        return;
    Anim_EnableController(&instance->anim, LIFT_SEGMENT, CONTROLLER_TRANSLATION_ADD);
    // The controller lowers the body by the same amount that the position is raised on the next
    // line, so an upright monster is not seen to jump when the pose starts.
    Module_SetController(instance, LIFT_SEGMENT, CONTROLLER_TRANSLATION_ADD, 0, 0, -WALLCR_POSE_LIFT);
    instance->position.z = Module_Clamp16(instance->position.z + WALLCR_POSE_LIFT);
    Anim_EnableController(&instance->anim, TURN_SEGMENT, CONTROLLER_ROTATION_ADD);
    Anim_EnableController(&instance->anim, TILT_SEGMENT, CONTROLLER_ROTATION_ADD);
}

void WallPoseOff(Instance* instance)
{
    // Flight calls this on each late frame, so the test is what keeps the position from sinking by
    // the lift again and again.
    if (!WallPoseIsOn(instance))
        return;
    Anim_DisableController(&instance->anim, LIFT_SEGMENT, CONTROLLER_TRANSLATION_ADD);
    instance->position.z = Module_Clamp16(instance->position.z - WALLCR_POSE_LIFT);
    Anim_DisableController(&instance->anim, TURN_SEGMENT, CONTROLLER_ROTATION_ADD);
    Anim_DisableController(&instance->anim, TILT_SEGMENT, CONTROLLER_ROTATION_ADD);
}

void DriveCrawlHeading(const Crawler& c)
{
    Module_SetController(c.instance, TURN_SEGMENT, CONTROLLER_ROTATION_ADD, 0, c.state.crawlHeading, 0);
}

// Time 4096 is one tick and a full turn is 4096 units. At rate 136 a whole tick adds 136 and half
// a tick 68; angle 4090 plus 136 is 4226, which wraps to 130. Negative sums wrap into 0 to 4095
// too.
int16_t AddAngle(int32_t angle, int32_t rate, int32_t t)
{
    return int16_t((angle + int32_t(int64_t(rate) * t / 4096)) & 0xFFF);
}

void RotationStep(const Crawler& c, int32_t t)
{
    MathVector& r = c.instance->rotation;
    r.x = AddAngle(r.x, c.state.pitchRate, t);
    r.y = AddAngle(r.y, c.state.rollRate, t);
    c.state.crawlHeading = AddAngle(c.state.crawlHeading, c.state.crawlRate, t);
    // The turn controller is enabled only along with the wall pose, so the heading is still
    // counted without it but not sent.
    if (WallPoseIsOn(c.instance))
        DriveCrawlHeading(c);
    r.z = AddAngle(r.z, c.state.headingRate, t);
}

// The roll rate is left alone: Flight clears it itself, and LeapOntoWall has set it to 0 before
// LeapTimeline gets here.
void StopTurning(const Crawler& c)
{
    c.state.headingRate = c.state.pitchRate = c.state.crawlRate = 0;
    c.state.crawlHeading = 0;
}

// Seats the body on the terrain around it. Short probes gather up to two different faces, their
// normals are blended by distance, and one last probe along the blend finds the point to hold on
// to. The body is then set 150 units off that point and turned to the normal. Gives 0, with the
// position, rotation and out parameters unchanged, when no face is found.
int32_t Stick(Instance* instance, const TerrainFace** stuckFace, const Level** stuckLevel)
{
    MonsterData* data = Monster_Data(instance);
    WallcrState* state = StateOf(instance);
    if (!data || !state)
        return 0;
    const Crawler c{instance, *data, *state};
    MathMatrix m{};
    // The crawl heading goes in first, so it turns the body about its own y axis before the
    // rotation that lays it on the surface.
    Math_SetIdentity(&m);
    Hasm_RotateMatrixY(state->crawlHeading, &m);
    Hasm_RotateMatrixZ(instance->rotation.z, &m);
    Hasm_RotateMatrixY(instance->rotation.y, &m);
    Hasm_RotateMatrixX(instance->rotation.x, &m);
    const MathVector& p = instance->position;
    const auto body = [&](int32_t y, int32_t z) {
        const MathVector v = Apply(m, {0, int16_t(y), int16_t(z)});
        return MathVector{Module_Clamp16(p.x + v.x), Module_Clamp16(p.y + v.y), Module_Clamp16(p.z + v.z)};
    };
    // Body -y points away from the surface, as JumpOff pushes that way, so both outer points lie
    // 250 units into it, one ahead and one behind along the crawl direction.
    const std::array<MathVector, 3> points = {p, body(BODY_REACH, BODY_REACH), body(BODY_REACH, -BODY_REACH)};
    // Pairs of indices into points: from the body to each outer point, then between those two in
    // both directions, which can find a face that the first two probes miss, as where the surface
    // ends at an edge.
    constexpr std::array<std::array<int32_t, 2>, 4> PROBES = {{{0, 1}, {0, 2}, {1, 2}, {2, 1}}};
    std::array<SurfaceHit, 2> kept;
    int32_t count = 0;
    for (const auto& pair : PROBES) {
        SurfaceHit hit;
        // A second hit on the face already kept adds nothing, so the search goes on for a
        // different one. Two kept faces mean an edge or a corner.
        if (!ProbeSurface(instance, points[size_t(pair[0])], points[size_t(pair[1])], &hit) ||
            (count == 1 && hit.face == kept[0].face))
            continue;
        kept[size_t(count++)] = hit;
        if (count == 2)
            break;
    }
    if (count == 0)
        return 0;
    MathVector n = kept[0].normal;
    int32_t tilt = 0;
    if (count == 2) {
        // The height of the body above the face's plane: the offset from the contact point
        // measured along the normal. With normal {0, -4096, 0} and the body at -150 in y from the
        // point, it is 150.
        const auto distance = [&](const SurfaceHit& hit) {
            return (hit.normal.x * (p.x - hit.point.x) >> 12) + (hit.normal.y * (p.y - hit.point.y) >> 12) +
                   (hit.normal.z * (p.z - hit.point.z) >> 12);
        };
        n = MonKind_WallcrBlendNormals(kept[0].normal, distance(kept[0]), kept[1].normal, distance(kept[1]), &tilt);
    }
    // Nothing of the instance has been written up to here, so a miss can still return 0 cleanly.
    // The probe is 300 units long and the body is set 150 off the hit, which leaves the next call
    // 150 units to spare.
    SurfaceHit surface;
    if (!ProbeSurface(instance, p, Offset(p, n, -SURFACE_PROBE_NUMERATOR, 1024), &surface))
        return 0;
    instance->position = Offset(surface.point, n, SURFACE_PROBE_NUMERATOR, 2048);
    const MathVector origin{};
    MathVector angles{};
    Math_AnglesToPoint(&origin, &n, &angles);
    // Has to read the rotation before it is replaced further down. The same attitude can be
    // written with y and z both at 3072, and then the pitch test is the other way round.
    const bool upsideDown = (instance->rotation.y & 0xFFF) == BACK_TO_FRONT && (instance->rotation.z & 0xFFF) == BACK_TO_FRONT;
    if (upsideDown ? angles.x < QUARTER_TURN : angles.x >= QUARTER_TURN) {
        // On this side of the quarter turn the facing about z no longer matches the body's old
        // one, so the difference goes into the crawl heading. With crawl heading 100, old heading
        // 2048 and new angle 1024, it becomes 1124. Without this the monster would appear to spin
        // when it crosses over.
        const MathVector forward = Apply(m, {0, -4096, 0});
        const int32_t heading = Math_HeadingTo(&origin, &forward);
        state->crawlHeading = int16_t((state->crawlHeading + heading - angles.z) & 0xFFF);
        DriveCrawlHeading(c);
    }
    // With a single face the tilt is 0, which also clears what an earlier edge left in the
    // controller.
    Module_SetController(instance, TILT_SEGMENT, CONTROLLER_ROTATION_ADD, tilt, 0, 0);
    EulerAngles euler = {angles.x, angles.y, angles.z, 0};
    Math_ConvertEulerOrder(&euler);
    instance->rotation = {euler.x, euler.y, euler.z};
    // Saved before the new face is stored. The face is kept as an index into its own level's
    // array, so the unit and the index have to be written together.
    instance->previousFloorFace = instance->floorFace;
    if (surface.level && surface.level->terrain) {
        instance->floorUnit = surface.level->unitId;
        instance->floorFace = int32_t(surface.face - surface.level->terrain->faces.get());
    }
    if (stuckFace)
        *stuckFace = surface.face;
    if (stuckLevel)
        *stuckLevel = surface.level;
    return 1;
}

// Turns the crawl heading toward the point by at most the run turn rate, then seats the body again
// with the new heading. It adds no forward step of its own.
bool CrawlToward(const Crawler& c, const MathVector& point)
{
    Instance* instance = c.instance;
    MathMatrix body{};
    Hasm_RotationMatrixFromAnglesAlt(&instance->rotation, &body);
    const MathVector relative = {Module_Clamp16(point.x - instance->position.x), Module_Clamp16(point.y - instance->position.y),
                                 Module_Clamp16(point.z - instance->position.z)};
    // In body axes the height over the surface is y, so x and z alone give the direction along it.
    // Taking off a quarter turn makes heading 0 point along body z.
    const MathVector local = ApplyTransposed(body, relative);
    Math_TurnToward(&c.state.crawlHeading, Gte_Atan2(local.z, -local.x) - QUARTER_TURN, Monster_TurnRate(c.data, MONSTER_TURN_RUN));
    DriveCrawlHeading(c);
    if (!MonKind_WallcrStick(instance)) {
        // The surface was lost. Clearing the flag makes the next successful step start the crawl
        // loop again; while it is set the loop is left running and not restarted each frame.
        Module_PlaySlot(instance, SLOT_WALL_IDLE, MONSTER_PLAY_LOOP);
        c.data.flags2 &= ~WALLCR_CRAWLING;
        return false;
    }
    if (!(c.data.flags2 & WALLCR_CRAWLING)) {
        Module_PlaySlot(instance, SLOT_CRAWL, MONSTER_PLAY_LOOP);
        c.data.flags2 |= WALLCR_CRAWLING;
    }
    return true;
}

// The rate per tick that takes an angle back to zero. The division drops the rest: 310 over 15
// ticks gives 20 a tick and leaves 10, which Flight clears when it straightens the body.
int16_t BackOver(int32_t angle, int32_t ticks)
{
    return int16_t(Math_AngleDiff(angle, 0) / ticks);
}

// Leaves the wall, aimed at a point or, with null, by a plain push outward and up. LeapTimeline
// also uses the plain push when a leap has found no hold. From the next frame Flight carries the
// motion.
void JumpOff(const Crawler& c, const MathVector* point)
{
    Instance* instance = c.instance;
    PhysicsState& physics = instance->physics;
    if (point) {
        // The distance on each axis is spread over 15 ticks, with extra height against gravity. A
        // point 1500 away in x and 300 below gives 1500 / 15 = 100 and (-300 + 2236) / 15 = 129.
        physics.velocity = {(point->x - instance->position.x) / JUMP_TICKS, (point->y - instance->position.y) / JUMP_TICKS,
                            (point->z - instance->position.z + JUMP_LIFT) / JUMP_TICKS};
    } else {
        MathMatrix rotation{};
        Hasm_RotationMatrixFromAnglesAlt(&instance->rotation, &rotation);
        const MathVector off = Apply(rotation, {0, -JUMP_FORWARD, 0});
        physics.velocity = {off.x, off.y, off.z + LEAP_RISE};
    }
    physics.acceleration.z = MONSTER_GRAVITY;
    c.state.headingRate = JUMP_HEADING_RATE;
    c.state.pitchRate = BackOver(instance->rotation.x, JUMP_TICKS);
    c.state.crawlRate = BackOver(c.state.crawlHeading, JUMP_TICKS);
    c.state.rollRate = BackOver(instance->rotation.y, JUMP_TICKS);
    c.state.leapStart = Module_Now(instance);
    // Callers that want the ambush clip must set WALLCR_JUMP_MADE before the call, as StartAmbush
    // and AmbushProcess do.
    const bool ambush = c.data.flags2 & WALLCR_JUMP_MADE;
    // Airborne without the leaping bit is what makes Move choose Flight over LeapTimeline.
    c.data.flags2 = (c.data.flags2 & ~(WALLCR_LEAPING_ONTO_WALL | WALLCR_ON_WALL)) | WALLCR_AIRBORNE;
    Module_PlaySlot(instance, ambush ? SLOT_AMBUSH_JUMP : SLOT_JUMP, MONSTER_PLAY_ONCE);
}

void LeapOntoWall(const Crawler& c, const MathVector& wall, const MathVector& normal)
{
    Instance* instance = c.instance;
    const MathVector origin{};
    MathVector target{};
    Math_AnglesToPoint(&origin, &normal, &target);
    // Tested before the pose, flags or speeds are touched, so a refused leap changes nothing. The
    // rise is a fixed speed and is not aimed at the wall point's height.
    if (instance->position.z >= wall.z) {
        EngineLog_Trace("oh shit, too high\n");
        return;
    }
    WallPoseOn(instance);
    c.state.headingRate = int16_t(Math_AngleDiff(instance->rotation.z, target.z) / LEAP_TICKS);
    c.state.pitchRate = int16_t(Math_AngleDiff(instance->rotation.x, target.x) / LEAP_TICKS);
    c.state.crawlRate = 0;
    c.state.rollRate = 0;
    c.state.leapStart = Module_Now(instance);
    // Aims 150 units short of the wall, the same gap that Stick keeps, so the body arrives where
    // it will be held.
    const MathVector landing = Offset(wall, normal, SURFACE_PROBE_NUMERATOR, 2048);
    instance->physics.velocity = {(landing.x - instance->position.x) / LEAP_TICKS,
                                  (landing.y - instance->position.y) / LEAP_TICKS, LEAP_RISE};
    instance->physics.acceleration.z = LEAP_GRAVITY;
    c.data.flags |= MON_OFF_GROUND_OK;
    c.data.flags2 |= WALLCR_AIRBORNE | WALLCR_LEAPING_ONTO_WALL;
    Module_PlaySlot(instance, SLOT_LEAP, MONSTER_PLAY_ONCE);
}

// One frame of a jump: move, turn back upright, then look for ground. Touching down starts the
// landing clip, and the airborne bit stays set until that clip ends, so callers keep coming here
// and do not start to walk early.
void Flight(const Crawler& c)
{
    Instance* instance = c.instance;
    MonsterData& data = c.data;
    if (Module_SlotIsCurrent(instance, SLOT_LAND)) {
        if (Module_AnimEnded(instance))
            data.flags2 &= ~WALLCR_AIRBORNE;
        return;
    }
    Module_Integrate(instance);
    RotationStep(c, Module_Multiplier());
    // Whatever the truncated rates left over is cut off here. This runs on each later frame too,
    // which the calls allow.
    if (int32_t(Module_Now(instance) - c.state.leapStart) > FLIGHT_STRAIGHTENS) {
        WallPoseOff(instance);
        StopTurning(c);
        c.state.rollRate = 0;
        instance->rotation.x = instance->rotation.y = 0;
    }
    // The permission to be off the ground is withdrawn for the ground check and given back below
    // if there is still no ground.
    data.flags &= ~MON_OFF_GROUND_OK;
    if (Monster_GroundCheck(instance))
        data.flags |= MON_ON_GROUND;
    else
        data.flags &= ~MON_ON_GROUND;
    if (data.flags & MON_ON_GROUND) {
        // Ground can be met before the 494 ms are up, so the pose and the angles are put right
        // here as well.
        WallPoseOff(instance);
        instance->rotation.x = instance->rotation.y = 0;
        c.state.crawlHeading = 0;
        instance->physics.velocity = {};
        instance->physics.acceleration.z = 0;
        Module_PlaySlot(instance, SLOT_LAND, MONSTER_PLAY_ONCE);
    } else {
        data.flags |= MON_OFF_GROUND_OK;
    }
}

// Plays the leap by elapsed time: turning after 98 ms, moving after 164, reaching at 429, trying
// to hold after 461. The reach test compares both ends of the frame: at t = 440 with a 33 ms
// frame, 407 is before 429 and 440 is not, so it plays; at 473 both are past and it does not.
void LeapTimeline(const Crawler& c)
{
    Instance* instance = c.instance;
    MonsterData& data = c.data;
    if (Module_SlotIsCurrent(instance, SLOT_CLING)) {
        // The monster counts as on the wall only when the cling clip has ended. The leaping bit
        // stays set, which does no harm as Move reads it only together with the airborne bit and
        // JumpOff clears it.
        if (Module_AnimEnded(instance))
            data.flags2 = (data.flags2 & ~(WALLCR_AIRBORNE | WALLCR_CRAWLING)) | WALLCR_ON_WALL;
        return;
    }
    const int32_t t = int32_t(Module_Now(instance) - c.state.leapStart);
    if (t > LEAP_TURNS)
        RotationStep(c, Module_Multiplier());
    if (t > LEAP_MOVES)
        Module_Integrate(instance);
    // Once, in the frame that passes the reach however long the frame is.
    if (t - Game_GetTracker()->frameMilliseconds < LEAP_REACHES && LEAP_REACHES <= t)
        Module_PlaySlot(instance, SLOT_REACH, MONSTER_PLAY_ONCE);
    // Tried on each frame after 461 ms until a surface is found. Once the clip plays, the early
    // return at the top keeps later frames away from the give-up below.
    if (t > LEAP_STICKS && MonKind_WallcrStick(instance)) {
        Module_PlaySlot(instance, SLOT_CLING, MONSTER_PLAY_ONCE);
        instance->physics.velocity = {};
        instance->physics.acceleration.z = 0;
        StopTurning(c);
    }
    if (t > LEAP_GIVES_UP)
        JumpOff(c, nullptr);
}

// The four horizontal probes through a wall waypoint: the wall's point and normal.
bool WallAtWaypoint(const Instance* instance, const MathVector& waypoint, SurfaceHit* hit)
{
    // Each probe runs 640 units with the waypoint in the middle: for x = 1000 the first goes from
    // 680 to 1320. Both directions of both axes are tried in this order, and the first hit is
    // taken.
    constexpr std::array<std::array<int32_t, 2>, 4> AXES = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    for (const auto& axis : AXES) {
        const MathVector from = {Module_Clamp16(waypoint.x - axis[0] * WALL_PROBE_HALF),
                                 Module_Clamp16(waypoint.y - axis[1] * WALL_PROBE_HALF), waypoint.z};
        const MathVector to = {Module_Clamp16(waypoint.x + axis[0] * WALL_PROBE_HALF),
                               Module_Clamp16(waypoint.y + axis[1] * WALL_PROBE_HALF), waypoint.z};
        if (ProbeSurface(instance, from, to, hit))
            return true;
    }
    return false;
}

// 1 when the module moved the monster this frame; 0 when the caller walks it.
int32_t Move(const Crawler& c, MathVector* out)
{
    Instance* instance = c.instance;
    MonsterData& data = c.data;
    // Messages can change the state and the flags, so they are handled before either is read.
    Monster_DrainQueue(instance);
    if ((data.flags2 & WALLCR_AIRBORNE) && (data.flags2 & WALLCR_LEAPING_ONTO_WALL)) {
        LeapTimeline(c);
        return 1;
    }
    if (data.flags2 & WALLCR_AIRBORNE) {
        Flight(c);
        return 1;
    }
    // Path_Step gets the goal to reach and gives back in step the next point to head for. A failed
    // path takes a new slot at once, so the next frame plans afresh.
    MathVector step = data.goal;
    const int32_t result = Path_Step(instance, &step, data.pathSlot, &data.goal, int32_t(PATH_FILTER));
    if (result == PATH_RESULT_FAILED)
        Monster_NewPathSlot(&data);
    const bool moving = result == PATH_RESULT_FOLLOWING || result == PATH_RESULT_STRAIGHT;
    const int32_t flag = data.pathSlot != MONSTER_NO_PATH_SLOT ? Path_WaypointFlag(data.pathSlot) : PATH_NO_FLAG;
    MathVector waypoint{};
    const bool hasWaypoint = data.pathSlot != MONSTER_NO_PATH_SLOT && Path_Waypoint(data.pathSlot, &waypoint);
    // On a wall the answer is 1 in each case, even when nothing moved, so that the caller does not
    // run a ground walk there.
    if (OnWall(data)) {
        if (result == PATH_RESULT_FAILED && data.state == MONSTER_STATE_SPECIAL_ATTACK)
            Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
        if (moving) {
            // A waypoint that has a flag but no class bits is the sign to leave the wall. It jumps
            // at the waypoint if there is one, else just outward.
            if (flag == PATH_NO_FLAG || (flag & PLAN_CLASS_BITS))
                CrawlToward(c, step);
            else
                JumpOff(c, hasWaypoint ? &waypoint : nullptr);
        }
        return 1;
    }
    // Reached only on the ground, so a caller that gets 1 must not count on the point having been
    // written.
    if (out)
        *out = step;
    if (result == PATH_RESULT_WAITING)
        return 0;
    if (result == PATH_RESULT_FAILED) {
        if (data.state != MONSTER_STATE_SPECIAL_ATTACK)
            return 0;
        Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
        return 1;
    }
    // The turn is last in the condition on purpose: the monster is turned only for a wall waypoint
    // that exists, and the leap waits until the turn reports that it is done.
    if (flag != PATH_NO_FLAG && (flag & PLAN_CLASS_BITS) == PLAN_WALL_CLASS && hasWaypoint &&
        Monster_TurnToward(instance, &waypoint, Monster_TurnRate(data, MONSTER_TURN_RUN))) {
        SurfaceHit wall;
        if (WallAtWaypoint(instance, waypoint, &wall)) {
            LeapOntoWall(c, wall.point, wall.normal);
            return 1;
        }
    }
    return 0;
}

// Puts the body back under ordinary gravity, upright and free of the wall, with its heading about
// z kept. The entries made by the macro below call it whether or not the monster was on a wall.
void LetGo(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    WallPoseOff(instance);
    data->flags &= ~MON_OFF_GROUND_OK;
    data->flags2 &= ~WALLCR_ON_WALL;
    instance->physics.acceleration.z = MONSTER_GRAVITY;
    instance->rotation.x = instance->rotation.y = 0;
}

// The flags go first: WALLCR_JUMP_MADE selects the clip in JumpOff, and WALLCR_AMBUSH makes the
// special attack state run AmbushProcess, which then only has to wait for the landing.
void StartAmbush(const Crawler& c, Instance* player)
{
    c.data.flags2 |= WALLCR_JUMP_MADE | WALLCR_AMBUSH;
    JumpOff(c, &player->position);
    Monster_SwitchState(c.instance, MONSTER_STATE_SPECIAL_ATTACK);
}

// The watch state's ambush of the player, from a marked perch or from where it clings.
bool AmbushTest(const Crawler& c)
{
    Instance* instance = c.instance;
    const MonsterData& data = c.data;
    Instance* player = Module_Player();
    if (!player)
        return false;
    // With a marker and untouched vision angles, the player's distance is measured from the marker
    // and not from the monster. This branch decides alone: a player close to the monster but far
    // from the marker starts nothing.
    if (data.markerId && data.visionYaw == VISION_YAW_START && data.visionPitch == VISION_PITCH_START) {
        MathVector marker;
        Level* birth = Stream_GetLevelOfUnit(instance->birthUnit);
        if (birth && Plan_ExactMarker(birth, &marker, data.markerId, MARKER_KIND_AMBUSH) &&
            Module_Distance3D(player->position, marker) < data.attackReach) {
            StartAmbush(c, player);
            return true;
        }
        return false;
    }
    if (data.state != MONSTER_STATE_LURK && Module_Distance3D(player->position, instance->position) < data.attackReach) {
        StartAmbush(c, player);
        return true;
    }
    return false;
}

// The pursuit's ambush chance, tried once a whole 30 Hz tick: true when the ambush began.
bool AmbushChance(const Crawler& c)
{
    Instance* instance = c.instance;
    const uint8_t* tuning = Module_Tuning(instance, WALLCR_TUNING_BYTES);
    // Time is gathered until it makes whole ticks, so the odds do not depend on the frame rate.
    // With 1000 left over and a multiplier of 8000 the sum is 9000: two tries now and 808 kept. A
    // negative multiplier counts as 0.
    const int32_t remainder = c.state.tickRemainder + std::max(0, Module_Multiplier());
    const int32_t ticks = remainder / 4096;
    c.state.tickRemainder = int16_t(remainder % 4096);
    if (!tuning)
        return false;
    const int32_t chance = MonKind_WallcrAmbushChance(Module_TuningS32(tuning, 0));
    Level* unit = Stream_GetLevelOfUnit(instance->currentUnit);
    for (int32_t tick = 0; tick < ticks; ++tick) {
        Instance* target = Module_TargetOf(c.data);
        // A random number is drawn before the target is looked at, so each tick uses one up even
        // without a target.
        if (Random_Next() >= chance || !target)
            continue;
        MathVector perch;
        if (!unit || !Plan_FindMarker(unit, &target->position, &perch, 0, MARKER_FAR, MARKER_KIND_PERCH, 0))
            return false;
        c.data.goal = perch;
        // With the jump bit cleared, AmbushProcess first travels to the perch and jumps from
        // there.
        c.data.flags2 = (c.data.flags2 & ~WALLCR_JUMP_MADE) | WALLCR_AMBUSH;
        Monster_SwitchState(instance, MONSTER_STATE_SPECIAL_ATTACK);
        Monster_DrainQueue(instance);
        return true;
    }
    return false;
}

// The walk the generic states would do toward the step's point.
void WalkToward(const Crawler& c, const MathVector& point)
{
    Monster_PlaySlotIfNew(c.instance, BEHAVIOUR_SLOT_RUN, MONSTER_PLAY_LOOP);
    Monster_TurnAndMove(c.instance, &point, Monster_TurnRate(c.data, MONSTER_TURN_RUN));
    c.data.flags |= MON_WALK_STARTED;
}

using CrawlerFn = void(const Crawler&);

// The handlers that need the private record do nothing without it.
void WithState(Instance* instance, CrawlerFn* handler)
{
    MonsterData* data = Monster_Data(instance);
    WallcrState* state = StateOf(instance);
    if (data && state)
        handler(Crawler{instance, *data, *state});
}

// Callers ask this first so they can run the generic state instead, because WithState skips its
// handler silently.
bool WithoutState(Instance* instance)
{
    return !Monster_Data(instance) || !StateOf(instance);
}

void PursueEntry(const Crawler& c)
{
    MonsterData& data = c.data;
    Monster_NewPathSlot(&data);
    const Instance* target = Module_TargetOf(data);
    // Without a target the goal is the monster's own position, which gives the path nowhere to go.
    data.goal = target ? target->position : c.instance->position;
    data.flags &= ~MON_WALK_STARTED;
    data.apiMode = MONSTER_MODE_WALKING;
}

void PursueProcess(const Crawler& c)
{
    Instance* instance = c.instance;
    MonsterData& data = c.data;
    if (data.flags & MON_SCRIPTED) {
        if (OnWall(data)) {
            // A scripted monster does not pursue along a wall. The watch state brings it down
            // first.
            Monster_SwitchState(instance, MONSTER_STATE_WATCH);
            Monster_DrainQueue(instance);
        } else {
            MonState_PursueProcess(instance);
        }
        return;
    }
    // Cleared before the chance is tried, since AmbushChance sets it again when it starts a new
    // ambush.
    data.flags2 &= ~WALLCR_AMBUSH;
    if (AmbushChance(c))
        return;
    if (Move(c, nullptr)) {
        if (const Instance* target = Module_TargetOf(data))
            data.goal = target->position;
    } else if (data.state == MONSTER_STATE_PURSUE) {
        // Move has drained the queue and may have changed the state, so the generic pursuit runs
        // only if this is still a pursuit.
        MonState_PursueProcess(instance);
    }
}

// On a wall it waits for a target or a chance to ambush, and twitches now and then. Under script
// it first comes down: JumpOff clears the on-wall bit, so the jump is made once, and Flight then
// runs on each call until the landing ends.
void WatchProcess(const Crawler& c)
{
    Instance* instance = c.instance;
    MonsterData& data = c.data;
    if (data.flags & MON_SCRIPTED) {
        if (OnWall(data))
            JumpOff(c, nullptr);
        if (data.flags2 & WALLCR_AIRBORNE) {
            Monster_DrainQueue(instance);
            Flight(c);
            if (data.flags2 & WALLCR_AIRBORNE)
                return;
            // The entry on a wall skipped the generic one, so it is made up for here before the
            // generic process runs.
            MonState_WatchEntry(instance);
        }
        MonState_WatchProcess(instance);
        return;
    }
    if (!OnWall(data)) {
        MonState_WatchProcess(instance);
        return;
    }
    Monster_DrainQueue(instance);
    if (data.target) {
        Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
    } else if (!AmbushTest(c)) {
        if (Module_SlotIsCurrent(instance, SLOT_TWITCH)) {
            if (Module_AnimEnded(instance))
                Module_PlaySlot(instance, SLOT_WALL_IDLE, MONSTER_PLAY_LOOP);
        } else if (Random_Next() <= TWITCH_CHANCE) {
            Module_PlaySlot(instance, SLOT_TWITCH, MONSTER_PLAY_ONCE);
        }
    }
}

// The scripted walk of the wander and ambush states: the module's move, else a walk.
void MoveOrWalk(const Crawler& c)
{
    MathVector point = c.data.goal;
    if (!Move(c, &point))
        WalkToward(c, point);
}

void WanderProcess(const Crawler& c)
{
    Instance* instance = c.instance;
    MonsterData& data = c.data;
    if (data.flags & MON_SCRIPTED) {
        MoveOrWalk(c);
        // Move may have changed the state to a fall, which the switch to watching must not
        // override.
        if (data.state != MONSTER_STATE_FALL && Module_Distance3D(instance->position, data.goal) < GOAL_REACHED)
            Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    } else if (data.flags2 & WALLCR_AIRBORNE) {
        // The wander entry jumps off a wall, so that flight has to finish before the generic
        // wander may walk.
        Monster_DrainQueue(instance);
        Flight(c);
    } else {
        MonState_WanderProcess(instance);
    }
}

// Has two stages, told apart by WALLCR_JUMP_MADE. While it is clear the monster goes to the perch
// in data.goal and jumps from within 300 units of it; once set, it waits out the flight and
// returns to pursuit. StartAmbush enters directly at the second stage. Without WALLCR_AMBUSH this
// is the ordinary attack.
void AmbushProcess(const Crawler& c)
{
    Instance* instance = c.instance;
    MonsterData& data = c.data;
    if (data.flags & MON_SCRIPTED) {
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
        Monster_DrainQueue(instance);
        return;
    }
    if (!(data.flags2 & WALLCR_AMBUSH)) {
        MonState_AttackProcess(instance);
        return;
    }
    MoveOrWalk(c);
    if (data.state == MONSTER_STATE_FALL)
        return;
    if (data.flags2 & WALLCR_JUMP_MADE) {
        if (data.flags2 & WALLCR_AIRBORNE)
            return;
        // The jump is over only when the landing clip has cleared the airborne bit. The attack
        // sphere switched on at the jump goes off here, and the player is forced into the senses
        // before the pursuit begins.
        Monster_AttackSpheresOff(instance);
        data.flags2 &= ~WALLCR_JUMP_MADE;
        if (Instance* player = Module_Player())
            Sense_Force(instance, player);
        Monster_SwitchState(instance, MONSTER_STATE_PURSUE);
    } else if (Module_Distance3D(instance->position, data.goal) < GOAL_REACHED) {
        data.flags2 |= WALLCR_JUMP_MADE;
        Instance* target = Module_TargetOf(data);
        // The jump is aimed only if there is a target and the goal lies below the monster;
        // otherwise it is the plain push off the surface.
        JumpOff(c, target && data.goal.z < instance->position.z ? &target->position : nullptr);
        Monster_FirstAttackSphereOn(instance);
    }
}

// A monster thrown against a face marked as sticky catches hold and is not hurt as in the generic
// state. Stick has already seated the body by the time the face's attribute is read, so the
// generic entry also starts from that position if a face was found.
void SlammedEntry(const Crawler& c)
{
    Instance* instance = c.instance;
    const TerrainFace* face = nullptr;
    const Level* level = nullptr;
    if (Stick(instance, &face, &level) && level && level->terrain &&
        (Collide_FaceAttributeFlags(level->terrain.get(), face) & WALLCR_STICKY_FACE)) {
        Module_PlaySlot(instance, SLOT_CLING, MONSTER_PLAY_ONCE);
        instance->physics.velocity = {};
        instance->physics.acceleration.z = 0;
        StopTurning(c);
        instance->proximityMask &= ~TYPE_PHYSICAL;
        c.data.flags2 &= ~WALLCR_CRAWLING;
        c.data.flags = (c.data.flags & ~MON_ON_GROUND) | MON_OFF_GROUND_OK;
        return;
    }
    MonState_SlammedEntry(instance);
}

void SlammedProcess(const Crawler& c)
{
    Instance* instance = c.instance;
    // No flag records how the entry decided; the cling clip being current is the sign that it
    // caught the wall.
    if (!Module_SlotIsCurrent(instance, SLOT_CLING)) {
        MonState_SlammedProcess(instance);
        return;
    }
    if (Module_AnimEnded(instance)) {
        c.data.flags2 = (c.data.flags2 & ~WALLCR_AIRBORNE) | WALLCR_ON_WALL;
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    }
    Monster_DrainQueue(instance);
}

// The notices of a newly sensed enemy mean nothing while thrown through the air.
bool NoticeInFlight(uint32_t id)
{
    return id == MSG_ENEMY_NEAR || id == MSG_ENEMY_SENSED;
}

} // namespace

// The number a random draw has to be below, so a larger rarity means fewer ambushes: 0 gives
// 32767, 99 gives 327, and 32767 or more gives 0, which turns them off. The sign is ignored, and
// the 64-bit absolute value also holds for the lowest 32-bit number.
int32_t MonKind_WallcrAmbushChance(int32_t rarity)
{
    return int32_t(32767 / (std::abs(int64_t(rarity)) + 1));
}

// Nearer faces weigh more: 100 below a distance of 100, then 101 at 100, 51 at 150 and 1 from 200
// on. The weight is never 0, so the division by the sum of two weights is sound.
int32_t MonKind_WallcrFaceWeight(int32_t distance)
{
    if (distance < 100)
        return 100;
    return distance <= 200 ? 201 - distance : 1;
}

// Weighted mean of the two normals, brought back to length 4096, with the angle from the heavier
// one as the tilt. For {0, -4096, 0} and {0, 0, 4096}, both at distance 150, the weights are 51
// and 51, the mean is {0, -2048, 2048} and the result {0, -2896, 2896}, about an eighth of a turn
// from the first.
MathVector MonKind_WallcrBlendNormals(const MathVector& n0, int32_t d0, const MathVector& n1, int32_t d1,
                                      int32_t* tilt)
{
    const int32_t w0 = MonKind_WallcrFaceWeight(d0), w1 = MonKind_WallcrFaceWeight(d1);
    const MathVector& heavier = w1 > w0 ? n1 : n0;
    const int64_t x = (int64_t(w0) * n0.x + int64_t(w1) * n1.x) / (w0 + w1);
    const int64_t y = (int64_t(w0) * n0.y + int64_t(w1) * n1.y) / (w0 + w1);
    const int64_t z = (int64_t(w0) * n0.z + int64_t(w1) * n1.z) / (w0 + w1);
    const int64_t length = Module_Isqrt64(x * x + y * y + z * z);
    // Opposite faces of equal weight cancel: the heavier (the first on a tie) holds.
    const MathVector n = length == 0 ? heavier
                                     : MathVector{Module_Clamp16(x * 4096 / length), Module_Clamp16(y * 4096 / length),
                                                  Module_Clamp16(z * 4096 / length)};
    *tilt = Math_AngleBetween(&n, &heavier);
    return n;
}

int32_t MonKind_WallcrStick(Instance* instance)
{
    return Stick(instance, nullptr, nullptr);
}

void MonKind_WallcrLeapOntoWall(Instance* instance, const MathVector* wall, const MathVector* normal)
{
    MonsterData* data = Monster_Data(instance);
    WallcrState* state = StateOf(instance);
    if (data && state && wall && normal)
        LeapOntoWall(Crawler{instance, *data, *state}, *wall, *normal);
}

void WallCrawler_Init(Instance* instance)
{
    MonKind_DefaultInit(instance);
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // Adds the three pose controllers and leaves them disabled, before anything below can turn the
    // wall pose on. One that could not be added is not touched further.
    for (const auto& [segment, type] : {std::array<int32_t, 2>{LIFT_SEGMENT, CONTROLLER_TRANSLATION_ADD},
                                        std::array<int32_t, 2>{TURN_SEGMENT, CONTROLLER_ROTATION_ADD},
                                        std::array<int32_t, 2>{TILT_SEGMENT, CONTROLLER_ROTATION_ADD}})
        if (Anim_AddController(&instance->anim, segment, type))
            Anim_DisableController(&instance->anim, segment, type);
    data->flags2 &= ~WALLCR_AMBUSH;
    // Pool memory that is set to defaults below and freed in WallCrawler_CleanUp. If there is
    // none, the monster lives on with the generic states.
    auto* state = static_cast<WallcrState*>(Mem_Alloc(sizeof(WallcrState), MEM_TYPE_WALL_CRAWLER));
    data->kindData = state;
    if (!state)
        return;
    *state = WallcrState{};
    if (data->baseBehaviour == BEHAVIOUR_LURKS)
        return;
    SurfaceHit floor;
    const MathVector below = {instance->position.x, instance->position.y, Module_Clamp16(instance->position.z - FLOOR_PROBE)};
    // Floor within 320 units below means it was placed on the ground and starts there. Only
    // without such floor does it look for a wall, and if Stick finds none it stays as it is.
    if (ProbeSurface(instance, instance->position, below, &floor))
        return;
    if (MonKind_WallcrStick(instance)) {
        WallPoseOn(instance);
        data->flags2 |= WALLCR_ON_WALL;
        data->flags |= MON_OFF_GROUND_OK;
        Monster_SwitchState(instance, MONSTER_STATE_WATCH);
    }
}

void WallCrawler_CleanUp(Instance* instance)
{
    Anim_RemoveController(&instance->anim, LIFT_SEGMENT, CONTROLLER_TRANSLATION_ADD);
    Anim_RemoveController(&instance->anim, TURN_SEGMENT, CONTROLLER_ROTATION_ADD);
    Anim_RemoveController(&instance->anim, TILT_SEGMENT, CONTROLLER_ROTATION_ADD);
    // The record is freed before the default cleanup, while the monster's data is still at hand,
    // and the pointer is cleared so StateOf gives null from then on.
    if (MonsterData* data = Monster_Data(instance); data && data->kindData) {
        Mem_Free(data->kindData.get());
        data->kindData = nullptr;
    }
    MonKind_DefaultCleanup(instance);
}

uint32_t WallCrawler_Query(Instance* instance, uint32_t code)
{
    if (code == QUERY_SENSOR_MATRIX)
        return instance->matrices.address;
    return Monster_Query(instance, code);
}

uint32_t WallCrawler_Message(Instance* instance, uint32_t id, uint32_t data)
{
    return Monster_Message(instance, id, data);
}

void MonKind_WallcrEntry1(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    // WithoutState comes first because it also catches null data, which the tests after it would
    // dereference.
    if (WithoutState(instance) || !OnWall(*data) || (data->flags & MON_SCRIPTED))
        MonState_PursueEntry(instance);
    else
        WithState(instance, PursueEntry);
}

void MonKind_WallcrProcess1(Instance* instance)
{
    if (WithoutState(instance))
        MonState_PursueProcess(instance);
    else
        WithState(instance, PursueProcess);
}

void MonKind_WallcrEntry2(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    // A clinging monster gets just the wall idle; the generic entry is left out until it has come
    // down.
    if (data && OnWall(*data)) {
        Module_PlaySlot(instance, SLOT_WALL_IDLE, MONSTER_PLAY_LOOP);
        return;
    }
    Monster_PlayIdle(instance, MONSTER_PLAY_LOOP);
    MonState_WatchEntry(instance);
}

void MonKind_WallcrProcess2(Instance* instance)
{
    if (WithoutState(instance))
        MonState_WatchProcess(instance);
    else
        WithState(instance, WatchProcess);
}

void MonKind_WallcrEntry5(Instance* instance)
{
    // A scripted walk only needs a new path slot, since WanderProcess can move it from a wall as
    // well. Unscripted, a monster on a wall jumps off in place of the generic entry.
    MonsterData* data = Monster_Data(instance);
    if (data && (data->flags & MON_SCRIPTED))
        Monster_NewPathSlot(data);
    else if (data && OnWall(*data) && !WithoutState(instance))
        WithState(instance, [](const Crawler& c) { JumpOff(c, nullptr); });
    else
        MonState_WanderEntry(instance);
}

void MonKind_WallcrProcess5(Instance* instance)
{
    if (WithoutState(instance))
        MonState_WanderProcess(instance);
    else
        WithState(instance, WanderProcess);
}

void MonKind_WallcrEntry12(Instance* instance)
{
    // Unlike most of the states, this one has no generic fallback: without the record nothing
    // happens.
    WithState(instance, SlammedEntry);
}

void MonKind_WallcrProcess12(Instance* instance)
{
    WithState(instance, SlammedProcess);
}

void MonKind_WallcrEntry21(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    // An ambush plans a path to its goal from a new slot; a special attack of any other kind takes
    // the generic entry.
    if (data && (data->flags2 & WALLCR_AMBUSH))
        Monster_NewPathSlot(data);
    else
        MonState_SpecialAttackEntry(instance);
}

void MonKind_WallcrProcess21(Instance* instance)
{
    if (WithoutState(instance))
        MonState_AttackProcess(instance);
    else
        WithState(instance, AmbushProcess);
}

void MonKind_WallcrProcess26(Instance* instance)
{
    MonState_LurkProcess(instance);
    // The state is read after the generic process has run, so the forward push comes on the frame
    // in which the monster leaves its lurking.
    if (const MonsterData* data = Monster_Data(instance); data && data->state != MONSTER_STATE_LURK)
        Physics_SetForwardSpeed(instance, LURK_SPRING);
}

void MonKind_WallcrProcess11(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    // In the air the queue is emptied and refilled without the two enemy notices, so the generic
    // process does not see them. The other messages go back in their old order, and the array has
    // as many places as the queue has slots.
    if (data && !(data->flags & MON_ON_GROUND)) {
        std::array<Message, MESSAGE_QUEUE_SLOTS> kept{};
        size_t count = 0;
        while (const Message* message = State_QueueTake(&data->queue))
            if (!NoticeInFlight(message->id) && count < kept.size())
                kept[count++] = *message;
        for (size_t i = 0; i < count; ++i)
            State_QueuePutPair(&data->queue, &kept[i]);
    }
    MonState_ThrownProcess(instance);
}

// Makes an entry that lets go of the wall and then runs the generic one. LetGo has to be first, so
// the generic entry starts from an upright body and may still change the gravity set there.
#define WALLCR_LET_GO_ENTRY(id, Generic)                                                                               \
    void MonKind_WallcrEntry##id(Instance* instance)                                                                   \
    {                                                                                                                  \
        LetGo(instance);                                                                                               \
        MonState_##Generic##Entry(instance);                                                                           \
    }
// Of these states only 11 also has its own process; the table below pairs the others with the
// generic ones.
WALLCR_LET_GO_ENTRY(3, Lifted)
WALLCR_LET_GO_ENTRY(8, Hit)
WALLCR_LET_GO_ENTRY(9, Stunned)
WALLCR_LET_GO_ENTRY(11, Thrown)
WALLCR_LET_GO_ENTRY(16, FatalHit)
WALLCR_LET_GO_ENTRY(24, NoticeClose)
WALLCR_LET_GO_ENTRY(25, Call)
#undef WALLCR_LET_GO_ENTRY

const MonsterStateOverride WallCrawler_StateOverrides[] = {
    {MONSTER_STATE_PURSUE, FunctionWordOf(MonKind_WallcrEntry1), FunctionWordOf(MonKind_WallcrProcess1)},
    {MONSTER_STATE_WATCH, FunctionWordOf(MonKind_WallcrEntry2), FunctionWordOf(MonKind_WallcrProcess2)},
    {MONSTER_STATE_WANDER, FunctionWordOf(MonKind_WallcrEntry5), FunctionWordOf(MonKind_WallcrProcess5)},
    {MONSTER_STATE_SPECIAL_ATTACK, FunctionWordOf(MonKind_WallcrEntry21), FunctionWordOf(MonKind_WallcrProcess21)},
    {MONSTER_STATE_SLAMMED, FunctionWordOf(MonKind_WallcrEntry12), FunctionWordOf(MonKind_WallcrProcess12)},
    {MONSTER_STATE_FATAL_HIT, FunctionWordOf(MonKind_WallcrEntry16), FunctionWordOf(MonState_FatalHitProcess)},
    {MONSTER_STATE_HIT, FunctionWordOf(MonKind_WallcrEntry8), FunctionWordOf(MonState_HitProcess)},
    {MONSTER_STATE_LIFTED, FunctionWordOf(MonKind_WallcrEntry3), FunctionWordOf(MonState_LiftedProcess)},
    {MONSTER_STATE_CALL, FunctionWordOf(MonKind_WallcrEntry25), FunctionWordOf(MonState_CallProcess)},
    {MONSTER_STATE_NOTICE_CLOSE, FunctionWordOf(MonKind_WallcrEntry24), FunctionWordOf(MonState_NoticeCloseProcess)},
    {MONSTER_STATE_STUNNED, FunctionWordOf(MonKind_WallcrEntry9), FunctionWordOf(MonState_StunnedProcess)},
    {MONSTER_STATE_THROWN, FunctionWordOf(MonKind_WallcrEntry11), FunctionWordOf(MonKind_WallcrProcess11)},
    {MONSTER_STATE_LURK, FunctionWordOf(MonState_LurkEntry), FunctionWordOf(MonKind_WallcrProcess26)},
    {MONSTER_STATE_NONE, 0, 0},
};
