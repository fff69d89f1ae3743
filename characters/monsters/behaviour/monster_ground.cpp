// The ground under a monster: the ground check after movement, the probe ahead of a moving
// monster, the hazards of the faces it stands on or touches, and the ground test of a point the
// pursuit asks about.
#include "characters/monsters/behaviour/monster_ground.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "render/effects/water_contact.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <algorithm>

namespace {

constexpr int32_t GROUND_REACH = 100, GROUND_REACH_AIRBORNE = 400;
constexpr int16_t GROUND_SLOPE_LIMIT = 3200;
constexpr int32_t AHEAD_SHORT = 100, AHEAD_PER_FRAME = 8, AHEAD_SLOW = 13;
constexpr int32_t DEEP_PROBE_DEPTH = 320;
constexpr uint32_t MON_DEEP_PROBE = 0x10000;
constexpr int32_t API_MODE_AIRBORNE = 0x100000;
constexpr uint32_t LEVEL_HOSTILE_GROUND = 0x2;
constexpr uint8_t FACE_WATER = 0x8, FACE_SUN = 0x50, FACE_BURNS = 0x80, FACE_SPIKES = 0x20;
constexpr int32_t GROUND_HAZARD_MARK = 1; // a hit's hazard bits plus this, so that a bare floor counts
constexpr int16_t WATER_WADING = 256, WATER_STEP = 160, WATER_START = 64;
constexpr int32_t SPEED_IN_WATER = 20;
constexpr int32_t SPLASH_SOUND = 1, SPLASH_PITCH = -200, SPLASH_VOLUME = 120, SPLASH_DISTANCE = 10000;

const TerrainFace* FaceOf(const CollideProbe& probe)
{
    // A hit on anything but terrain yields null, so callers can have ground without a face and
    // must test both.
    return probe.kind == COLLIDE_TERRAIN_FACE ? static_cast<const TerrainFace*>(probe.what) : nullptr;
}

// A vertical probe from the point down by depth; the hit kind, the face in *face.
int32_t ProbeDown(Instance* instance, const MathVector& from, int32_t depth, const TerrainFace** face,
                  MathVector* floor = nullptr)
{
    MathVector start = from;
    MathVector end = {from.x, from.y, int16_t(from.z - depth)};
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = PHYSICS_PROBE_ALL;
    Physics_Probe(instance, &probe);
    *face = FaceOf(probe);
    if (floor)
        *floor = end;
    return probe.kind;
}

// MON_DEEP_PROBE overrides the behaviour's own depth, and a monster without a behaviour gets the
// deep one as well.
int32_t ProbeDepth(const MonsterData* data)
{
    if (data->flags & MON_DEEP_PROBE)
        return DEEP_PROBE_DEPTH;
    return data->behaviour ? data->behaviour->probeDepth : DEEP_PROBE_DEPTH;
}

// The result is made of DAMAGE_ values, so that it can be compared with avoidMask directly and
// each bit posted as a hazard.
uint32_t HazardBits(const Instance* instance, const MonsterData* data, const TerrainFace* face)
{
    uint32_t bits = 0;
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    if (!(face->flags & FACE_WATER) && ((level && (level->flags & LEVEL_HOSTILE_GROUND)) || (face->flags & FACE_SUN)))
        bits |= uint32_t(DAMAGE_WATER);
    if ((face->flags & FACE_BURNS) || (data->flags & MON_WALL_CONTACT))
        bits |= uint32_t(DAMAGE_BURN);
    if (face->flags & FACE_SPIKES)
        bits |= uint32_t(DAMAGE_SUN);
    return bits;
}

// The distance a monster covers per frame at its current entry; no entry played yet: none.
int32_t DistancePerFrame(const MonsterData* data)
{
    const MonsterAnimEntry* entry = data->anim.get();
    return entry ? entry->framesDistance : 0;
}

// Looks for ground a few frames' travel ahead, so that the state hears of a drop before the
// monster walks over it. The message carries no data, and a hazard the monster avoids is reported
// just like a missing floor.
void ProbeAhead(Instance* instance, MonsterData* data)
{
    const int32_t perFrame = DistancePerFrame(data);
    // Eight frames of travel, but at least 100 units: 20 per frame looks 160 ahead, 13 looks 104,
    // and 12 or less looks 100.
    const int32_t d = perFrame < AHEAD_SLOW ? AHEAD_SHORT : AHEAD_PER_FRAME * perFrame;
    const int32_t heading = instance->rotation.z;
    // A full turn is 4096 and heading 0 points along negative y. The start is raised by half the
    // distance, so that rising ground ahead is met from above.
    const MathVector ahead = {int16_t(instance->position.x + Hasm_Sin(heading) * d / 4096),
                              int16_t(instance->position.y - Hasm_Cos(heading) * d / 4096),
                              int16_t(instance->position.z + d / 2)};
    const TerrainFace* face = nullptr;
    const int32_t depth = (data->flags & MON_DEEP_PROBE) ? d : ProbeDepth(data);
    const int32_t kind = ProbeDown(instance, ahead, depth, &face);
    // A hit without a terrain face counts as ground, since it has no hazards to weigh.
    if (kind == COLLIDE_NONE || (face && (HazardBits(instance, data, face) & data->avoidMask)))
        Instance_Post(instance, MSG_DROP_AHEAD, 0);
}

void SetMaxSpeed(Instance* instance, int32_t speed)
{
    instance->physics.maxSpeed = {speed, speed, speed};
}

void WaterContact(Instance* instance, uint32_t type)
{
    if (type != TYPE_NO_WATER_CONTACT && !(type & TYPE_CLINGS))
        Fx_WaterContact(instance);
}

// The water check: 1 while the monster is in water (its body under the surface), which ends the
// terrain step.
bool StepInWater(Instance* instance, MonsterData* data, uint32_t type)
{
    WaterCheck check{};
    check.wadingDepth = WATER_WADING;
    check.step = WATER_STEP;
    check.startHeight = WATER_START;
    const uint32_t result = Physics_CheckWater(instance, &check, 0);
    // WATER_ABOVE clear means the monster is in the water.
    if (!(result & WATER_ABOVE)) {
        // Runs once on entry: the sideways speed is cut and the cap lowered. Clearing MON_KILLED
        // lets a later Monster_Kill start its glow and hit effect again.
        if (!(data->flags & MON_IN_WATER)) {
            data->flags = (data->flags | MON_IN_WATER) & ~MON_KILLED;
            SetMaxSpeed(instance, SPEED_IN_WATER);
            instance->physics.velocity.x = instance->physics.velocity.y = 0;
            Sound_PlayAt(instance, SPLASH_SOUND, SPLASH_VOLUME, SPLASH_PITCH, SPLASH_DISTANCE);
            instance->flags2 &= ~INSTANCE2_MONSTER_CARRIED;
        }
        // Posted on every step spent in the water, not just on entry, but only to a monster whose
        // avoidMask holds this bit.
        if (data->avoidMask & uint16_t(DAMAGE_BURN))
            Instance_Post(instance, MSG_HAZARD, uint32_t(DAMAGE_BURN));
        WaterContact(instance, type);
        return true;
    }
    // Undoes the entry on the way out: the normal speed cap returns, and the carried flag only for
    // objects that pass through.
    if (data->flags & MON_IN_WATER) {
        data->flags &= ~MON_IN_WATER;
        SetMaxSpeed(instance, MONSTER_MAX_SPEED);
        if (instance->object && (instance->object->flags & OBJECT_PASSES_THROUGH))
            instance->flags2 |= INSTANCE2_MONSTER_CARRIED;
    }
    return false;
}

} // namespace

const TerrainFace* Monster_FloorFace(const Instance* instance, const Terrain** terrainOut)
{
    if (instance->floorFace < 0)
        return nullptr;
    const Level* level = Stream_GetLevelOfUnit(instance->floorUnit);
    const Terrain* terrain = level ? level->terrain.get() : nullptr;
    // The index is only meaningful for the terrain of floorUnit, so it is checked against that
    // terrain's face count before use. The terrain is handed out only on success.
    if (!terrain || instance->floorFace >= terrain->faceCount)
        return nullptr;
    if (terrainOut)
        *terrainOut = terrain;
    return &terrain->faces.get()[instance->floorFace];
}

void Monster_FaceHazards(Instance* instance, const TerrainFace* face)
{
    const MonsterData* data = Monster_Data(instance);
    if (!data || !face)
        return;
    const uint32_t bits = HazardBits(instance, data, face);
    for (int16_t hazard : {DAMAGE_BURN, DAMAGE_SUN, DAMAGE_WATER})
        if (bits & uint32_t(hazard))
            Instance_Post(instance, MSG_HAZARD, uint32_t(hazard));
}

// The reach grows with the last step, so that a fast monster does not pass through the floor. In
// the air, a fall of 250 searches 400 below and one of 500 searches 500; the jump data, if there
// is any, is added on top.
int32_t Monster_GroundCheck(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return 0;
    const int32_t drop = instance->oldPosition.z - instance->position.z;
    const int32_t moved = Math_ApproxDistance2D(instance->position.x - instance->oldPosition.x,
                                                instance->position.y - instance->oldPosition.y);
    const int32_t least = (data->flags & MON_ON_GROUND) ? GROUND_REACH : GROUND_REACH_AIRBORNE;
    const int16_t* jump = data->behaviour ? data->behaviour->jump : nullptr;
    GroundCheck check{};
    check.above = int16_t(std::max(moved, GROUND_REACH) + (jump ? jump[7] : 0));
    check.below = int16_t(std::max(drop, least) + (jump ? jump[6] : 0));
    check.slopeLimit = GROUND_SLOPE_LIMIT;
    // A monster allowed off the ground is only tested, without PHYSICS_MOVE.
    return int32_t(Physics_CheckGround(instance, &check, (data->flags & MON_OFF_GROUND_OK) ? 0 : PHYSICS_MOVE));
}

// Water comes first and ends the step, so the on-ground flag keeps its last value while the
// monster is in it. Outside water the ground check sets that flag, and the lost-ground message and
// the hazards at the end depend on it.
void Monster_TerrainStep(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || data->state == MONSTER_STATE_IMPALED)
        return;
    // The ground check names the face stood on anew; a held monster, which skips it, stands on none.
    instance->floorFace = -1;
    instance->previousFloorFace = -1;
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    const uint32_t type = attributes ? attributes->type : 0;
    if (!(type & TYPE_CLINGS) && StepInWater(instance, data, type))
        return;
    if (!data->held) {
        if (Monster_GroundCheck(instance)) {
            data->flags |= MON_ON_GROUND;
            if (data->flags & MON_MOVING)
                ProbeAhead(instance, data);
        } else if (data->flags & MON_ON_GROUND) {
            // Happens only on the step that loses the ground, as the flag is cleared here. The
            // floor below is probed once, and its hazards are posted only if the monster avoids
            // one of them.
            data->flags &= ~MON_ON_GROUND;
            const TerrainFace* face = nullptr;
            if (!(data->flags & MON_OFF_GROUND_OK) &&
                ProbeDown(instance, instance->position, ProbeDepth(data), &face) != COLLIDE_NONE && face &&
                (HazardBits(instance, data, face) & data->avoidMask))
                Monster_FaceHazards(instance, face);
        }
    }
    // Repeats on each step without ground, until the monster lands, is allowed off the ground or
    // enters the airborne mode.
    if (!(data->flags & (MON_ON_GROUND | MON_OFF_GROUND_OK)) && data->apiMode != API_MODE_AIRBORNE)
        Instance_Post(instance, MSG_LOST_GROUND, 0);
    // The face is null when the ground is not terrain or the monster is held, which
    // Monster_FaceHazards accepts.
    if (data->flags & MON_ON_GROUND)
        Monster_FaceHazards(instance, Monster_FloorFace(instance));
    WaterContact(instance, type);
}

int32_t Monster_GroundAt(Instance* instance, MathVector* point)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !point)
        return 0;
    const TerrainFace* face = nullptr;
    MathVector floor;
    const int32_t kind = ProbeDown(instance, *point, ProbeDepth(data), &face, &floor);
    // Over a void only a monster allowed off the ground may go, and the point keeps its height.
    if (kind == COLLIDE_NONE)
        return (data->flags & MON_OFF_GROUND_OK) ? 1 : 0;
    // The height is set even when the hazards then refuse the point.
    point->z = floor.z;
    const uint32_t bits = (face ? HazardBits(instance, data, face) : 0) + GROUND_HAZARD_MARK;
    // The mark is 1 and the hazards 16, 32 and 64, so the sum never carries: a burning face gives
    // 17. A mask with bit 1 refuses every floor.
    return (bits & data->avoidMask) ? 0 : 1;
}
