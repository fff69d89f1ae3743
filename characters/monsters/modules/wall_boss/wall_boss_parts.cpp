// The wall boss's other pieces: the floor part that rises under the player in the spectral
// plane, and the projectiles the player can carry, light at a fire and throw back at the boss.
#include "characters/monsters/modules/wall_boss/wall_boss.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/modules/wall_boss/wall_boss_shared.h"
#include "characters/player/character_anim.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/collision_shapes.h"
#include "world/collision_terrain.h"
#include "world/physical_objects.h"

#include <cstring>

namespace {

constexpr int32_t ANIM_ONCE = 1, ANIM_LOOP = 2; // the instance animation modes
constexpr int32_t PART_SPHERE_SEGMENT = 1;
constexpr uint16_t FACE_ATTRIBUTE_PART_RISES = 0x100;
constexpr int32_t PART_EVENT_DOWN = 1;
constexpr int32_t PART_HIT_KIND = 256, PART_STRENGTH_SHIFT = 7;
constexpr uint32_t PART_DATA_STRENGTH = 8, PART_DATA_IMPACT_A = 16, PART_DATA_IMPACT_B = 18;

// Physical flags of a projectile.
constexpr uint32_t PROJECTILE_LIT = PHYSOBJ_OSC_RUNNING;
// Both bits are set together once a projectile has burst on the boss or been let go by the player,
// and PHYSOBJ_PICKING_UP is cleared in the same step.
constexpr uint32_t PROJECTILE_SPENT = PHYSOBJ_AT_REST | PHYSOBJ_RESTING;
constexpr uint32_t PROJECTILE_ALL_SPHERES = 0x7;
constexpr int32_t LIT_OSCILLATION = 1, FADE_OSCILLATION = 0;
// Animation indexes given to State_AnimPlayMode. Burst chooses between the last two by whether the
// projectile is alight.
enum ProjectileAnimation : int32_t {
    PROJECTILE_HELD = 0,
    PROJECTILE_FLYING = 1,
    PROJECTILE_WARNING = 2,
    PROJECTILE_BURST = 3,
    PROJECTILE_BURST_LIT = 4,
};
constexpr int32_t BURST_LIT_MS = 330, BURST_MS = 198, FADE_MS = 3960;
constexpr int32_t RELEASE_ANIMATION = 6, RELEASE_MODE = 2;

// True when the player is in the boss's unit and the floor face underfoot carries the rising
// attribute. A negative floorFace means no face. The index is also checked against faceCount,
// because it is used directly as an offset into the face array.
bool PlayerStandsOnRisingFace(const Instance* boss)
{
    const Instance* player = Game_GetTracker()->player;
    if (!player || player->currentUnit != boss->currentUnit || player->floorFace < 0)
        return false;
    // The face index belongs to the terrain of floorUnit, so the level is looked up from that and
    // not from the boss's unit.
    const Level* level = Stream_GetLevelOfUnit(player->floorUnit);
    const Terrain* terrain = level ? level->terrain.get() : nullptr;
    if (!terrain || !terrain->faces || player->floorFace >= terrain->faceCount)
        return false;
    const TerrainFace* face = terrain->faces.get() + player->floorFace;
    return Collide_FaceAttributeFlags(terrain, face) & FACE_ATTRIBUTE_PART_RISES;
}

bool PartHidden(const Instance* part)
{
    return part->flags & INSTANCE_MONSTER_HIDDEN;
}

// The face the part took over from the player, when it still lies in its unit's terrain.
const TerrainFace* PartGround(const Instance* part, const Terrain** terrain)
{
    // floorFace and floorUnit were copied from the player in WallBoss_FloorPart. The unit's level
    // is looked up again on each call because it may no longer be there by the time the part
    // rises.
    const Level* level = part->floorFace >= 0 ? Stream_GetLevelOfUnit(part->floorUnit) : nullptr;
    *terrain = level ? level->terrain.get() : nullptr;
    if (!*terrain || !(*terrain)->faces || part->floorFace >= (*terrain)->faceCount)
        return nullptr;
    return (*terrain)->faces.get() + part->floorFace;
}

// Brings the hidden part up at the saved position, not at the player's present one, so a player
// who moves during the delay is no longer standing on it.
void RisePart(Instance* boss, WalbossState& state)
{
    Instance* part = state.part.get();
    part->position = state.playerPosition;
    // It rises out of that floor: drawn cut at the face's plane.
    const Terrain* terrain = nullptr;
    if (const TerrainFace* ground = PartGround(part, &terrain))
        Module_SetGroundPlane(part, terrain, ground);
    // The position must be set before this line, since the heading to the boss is measured from
    // it.
    part->rotation = {0, 0, int16_t(Math_HeadingTo(&part->position, &boss->position))};
    part->flags &= ~INSTANCE_MONSTER_HIDDEN;
    part->flags2 &= ~INSTANCE2_HIDDEN;
    // WallBoss_PartCollide and WallBoss_PartAnimEvent both switch this sphere off, so each rise
    // has to switch it on again.
    Collide_EnableSegmentPrims(part, PART_SPHERE_SEGMENT);
    // Played once: the animation's own event hides the part again, and that is what lets
    // WallBoss_FloorPart leave PART_UP.
    State_AnimPlayMode(part, 0, 0, 0, 0, ANIM_ONCE);
    state.partPhase = PART_UP;
}

// Reads a signed value from the part's object data: one byte when bytes is 1, otherwise two. A
// missing object or an offset outside its data gives 0, so the caller can't tell that from a
// stored 0.
int32_t PartDataWord(const Instance* part, uint32_t offset, uint32_t bytes)
{
    const Object* object = part->object.get();
    const uint8_t* data = object ? reinterpret_cast<const uint8_t*>(object->data.get()) : nullptr;
    if (!data || !Object_Contains(object, data + offset, bytes))
        return 0;
    if (bytes == 1)
        return int8_t(data[offset]);
    int16_t value;
    // Copied bytewise because the offset need not be aligned for a 16-bit read.
    std::memcpy(&value, data + offset, sizeof(value));
    return value;
}

// Dereferences without a null test, so it may be used only where the projectile is known to have a
// physical state. Holder and HeldByPlayer do accept one without.
PhysObjState& Physical(Instance* projectile)
{
    return *PhysObj_State(projectile);
}

Instance* Holder(Instance* projectile)
{
    const PhysObjState* state = PhysObj_State(projectile);
    return state ? state->holder.get() : nullptr;
}

bool HeldByPlayer(Instance* projectile)
{
    Instance* holder = Holder(projectile);
    return holder && holder == Game_GetTracker()->player;
}

bool AfterTimer(Instance* projectile, int32_t ms)
{
    // The subtraction is done unsigned and then read as signed, so it still works when the clock
    // wraps. With timer 1000 and ms 330 the result turns true at clock 1330.
    return int32_t(Module_Now(projectile) - (uint32_t(Physical(projectile).timer) + uint32_t(ms))) >= 0;
}

// This frame passed the moment timer + ms: clock - frame < moment <= clock.
bool PassedThisFrame(Instance* projectile, int32_t ms)
{
    // With the moment at 1000 and a frame of 33, clock 1010 gives 10 and passes, while the next
    // frame at 1043 gives 43 and does not. This is how an event fires in one frame without a flag
    // to remember it.
    const int32_t since = int32_t(Module_Now(projectile) - (uint32_t(Physical(projectile).timer) + uint32_t(ms)));
    const int32_t frame = Module_PerFrame(GAME_FRAME_MS);
    return since >= 0 && since < frame;
}

void Remove(Instance* projectile)
{
    // The holder is dealt with first, while the projectile still exists and the link to it can be
    // followed.
    if (Holder(projectile))
        PhysObj_UpdateHeld(projectile);
    Instance_Kill(projectile);
}

// Starts the burst animation and hands later frames to the matching burst hook. The caller must
// read the lit state beforehand and pass it in.
void Burst(Instance* projectile, bool lit)
{
    PhysObjState& physical = Physical(projectile);
    State_AnimPlayMode(projectile, 0, lit ? PROJECTILE_BURST_LIT : PROJECTILE_BURST, 0, 0, ANIM_LOOP);
    projectile->processHook =
        FunctionWordOf(lit ? WallBoss_ProjectileBurstLit : WallBoss_ProjectileBurst);
    // The timer counted the fuse until now. From here it marks the start of the burst, which
    // BurstEnd and, for a projectile not in hand, WallBoss_ProjectileFade measure from.
    physical.timer = int32_t(Module_Now(projectile));
}

// A fire near an unlit projectile lights it.
void LightNearFire(Instance* projectile, const WallTuning& tuning)
{
    const int32_t radius = tuning.S16(BOSS_TUNING_FIRE_RADIUS);
    for (Instance* other = Game_GetTracker()->instanceList->first; other; other = other->next) {
        // The projectile itself is in the list too and must not count as its own neighbour.
        if (other == projectile || !(Instance_Query(other, QUERY_TYPE) & TYPE_PHYSICAL))
            continue;
        const int32_t distance = Math_ApproxDistance3D(other->position.x - projectile->position.x,
                                                       other->position.y - projectile->position.y,
                                                       other->position.z - projectile->position.z);
        if (distance > radius)
            continue;
        // A burning projectile counts as a fire as well, so the flame can pass from one projectile
        // to another.
        if ((Instance_Query(other, QUERY_OBJECT_FLAGS) & PROJECTILE_LIT) || WallBoss_ObjectNamed(other, "walfire_")) {
            // Lighting goes through a message, and the search stops at the first fire so that only
            // one is posted per call. The distance test includes the radius itself.
            Instance_Post(projectile, MSG_PHYSOBJ_OSCILLATION, LIT_OSCILLATION);
            return;
        }
    }
}

// The burst's end: in the player's hands it stuns the player and is let go, else it fades.
void BurstEnd(Instance* projectile, GameTracker* tracker, int32_t waitMs, bool lit)
{
    Instance* boss = WallBoss_Find();
    // The wait and the stun need the boss and its tuning. When either the object or the instance
    // is gone, the projectile is removed at once, even out of the player's hands.
    if (!Tracker_FindObjectByName(WALL_BOSS_OBJECT) || !boss) {
        Remove(projectile);
        return;
    }
    // A lit projectile that bursts in the player's hands still gets the armed collision hook, the
    // same switch WallBoss_ProjectileTick makes.
    if (lit && HeldByPlayer(projectile) && projectile->collideHook == FunctionWordOf(WallBoss_ProjectileCollide))
        projectile->collideHook = FunctionWordOf(WallBoss_ProjectileArmedCollide);
    if (AfterTimer(projectile, waitMs)) {
        if (HeldByPlayer(projectile)) {
            const WallTuning tuning(boss);
            // The tuning value is a number of frames, and the message takes milliseconds.
            Instance_Post(tracker->player, MSG_STUN,
                          uint32_t(tuning.S16(BOSS_TUNING_HELD_BURST) * GAME_FRAME_MS));
            PhysObj_UpdateHeld(projectile);
            PhysObjState& physical = Physical(projectile);
            physical.flags = (physical.flags & ~PHYSOBJ_PICKING_UP) | PROJECTILE_SPENT;
            // The release runs as the next process hook, one frame later, and moves on to the fade
            // itself.
            projectile->processHook = FunctionWordOf(WallBoss_ProjectileRelease);
        } else {
            // The timer is not restarted on this path, so the fade's time includes the burst. A
            // lit projectile comes here 330 ms after bursting and has about 3630 of the 3960 ms
            // left.
            projectile->processHook = FunctionWordOf(WallBoss_ProjectileFade);
        }
        if (lit)
            Instance_Post(projectile, MSG_PHYSOBJ_OSCILLATION, FADE_OSCILLATION);
    }
    // Runs even when the hook was changed above, so the physical object misses no frame of
    // processing.
    PhysObj_Process(projectile, tracker);
}

} // namespace

// Steps the part through waiting, rising and up. Nothing advances while the boss is scripted, a
// plane shift is under way or the plane is not 1. The phase is then kept, but the clock runs on,
// so a timer may already have passed when this resumes.
void WallBoss_FloorPart(Instance* instance)
{
    WalbossState* state = WallBoss_State(instance);
    const MonsterData* data = Monster_Data(instance);
    Instance* part = state ? state->part.get() : nullptr;
    if (!part || (data->flags & MON_SCRIPTED) || !WallBoss_ShiftSettled() || Game_GetTracker()->plane != 1)
        return;
    const WallTuning tuning(instance);
    const uint32_t clock = Module_Now(instance);
    const uint32_t rearm = uint32_t(tuning.S16(BOSS_TUNING_PART_REARM) * GAME_FRAME_MS);
    switch (state->partPhase) {
    case PART_WAITING:
        if (!PlayerStandsOnRisingFace(instance)) {
            // Pushed forward on every frame the player is off the face, so the player has to stay
            // on it for the whole rearm time without a break before the part is triggered.
            state->partTimer = clock + rearm;
        } else if (Module_Passed(instance, state->partTimer)) {
            const Instance* player = Game_GetTracker()->player;
            // The part takes over the player's ground now, because RisePart needs that face later,
            // when the player may be elsewhere.
            part->standing = player->standing;
            part->floorFace = player->floorFace;
            part->floorUnit = player->floorUnit;
            part->floorTree = player->floorTree;
            part->currentUnit = player->currentUnit;
            part->position = player->position;
            state->playerPosition = player->position;
            state->partPhase = PART_RISING;
            state->partTimer = clock + uint32_t(tuning.S16(BOSS_TUNING_PART_DELAY) * GAME_FRAME_MS);
        }
        break;
    case PART_RISING:
        if (Module_Passed(instance, state->partTimer))
            RisePart(instance, *state);
        break;
    case PART_UP:
        // WallBoss_PartAnimEvent sets the hidden flag at the end of the rise. Without that event
        // the phase would stay here.
        if (PartHidden(part)) {
            state->partPhase = PART_WAITING;
            state->partTimer = clock + rearm;
        }
        break;
    default:
        // An unknown phase value falls back to waiting and is handled as such from the next call.
        state->partPhase = PART_WAITING;
        break;
    }
}

// On the down event this puts the part away, undoing what RisePart switched on. Other events go to
// the default handler.
int32_t WallBoss_PartAnimEvent(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b, uint32_t data)
{
    if (event != PART_EVENT_DOWN)
        return Instance_AnimEventDefault(record, section, event, a, b, data);
    // The record is the anim member inside an Instance, so stepping back by its offset gives the
    // owner. This holds only for a record embedded that way.
    auto* part = reinterpret_cast<Instance*>(reinterpret_cast<uint8_t*>(record) - offsetof(Instance, anim));
    Collide_DisableSegmentPrims(part, PART_SPHERE_SEGMENT);
    part->flags |= INSTANCE_MONSTER_HIDDEN;
    part->flags2 |= INSTANCE2_HIDDEN;
    // The cut at the floor plane belongs to one rise; the next one sets its plane anew.
    part->cutPlane.flags &= ~INSTANCE_CUT_ON;
    return 0;
}

void WallBoss_PartCollide(Instance* part, GameTracker*)
{
    const auto* info = static_cast<const CollisionInfo*>(part->collision.get());
    // The high byte of the code tells what kind of shape the hitter is. Only then may hitterShape
    // be read as a HitSphere below.
    if (!info || (info->code >> 8) != COLLIDE_SPHERE)
        return;
    const auto* shape = static_cast<const HitSphere*>(info->hitterShape.get());
    auto* other = static_cast<Instance*>(info->hitter.get());
    if (!shape || shape->id != WALL_BOSS_BODY_SPHERE || !other)
        return;
    // Switched off at the first hit, so one rise strikes once even if the spheres overlap for
    // several frames.
    Collide_DisableSegmentPrims(part, PART_SPHERE_SEGMENT);
    const int32_t strength = PartDataWord(part, PART_DATA_STRENGTH, 2);
    // The hit record takes the strength scaled down by 128, so 4096 becomes 32, while the impact
    // message below carries the full value.
    Instance_Post(other, MSG_HIT, State_MakeHitRecord(part, info->segment, strength >> PART_STRENGTH_SHIFT, PART_HIT_KIND));
    Instance_Post(other, MSG_IMPACT,
                  State_MakeImpact(part, other, strength, PartDataWord(part, PART_DATA_IMPACT_A, 2),
                                   PartDataWord(part, PART_DATA_IMPACT_B, 1)));
}

// Sets the three hooks together, since they depend on each other: the message hook starts the fuse
// only while the tick hook is in place, and the tick replaces the collision hook.
void WallBoss_ArmProjectile(Instance* projectile)
{
    projectile->processHook = FunctionWordOf(WallBoss_ProjectileTick);
    projectile->collideHook = FunctionWordOf(WallBoss_ProjectileCollide);
    projectile->messageHook = FunctionWordOf(WallBoss_ProjectileMessage);
}

uint32_t WallBoss_ProjectileMessage(Instance* projectile, uint32_t id, uint32_t data)
{
    // The fuse starts at pick-up, and only while the tick hook runs. A pick-up message during a
    // burst or fade must not restart the timer those stages measure from.
    if (id == MSG_PHYSOBJ_PICK_UP && projectile->processHook == FunctionWordOf(WallBoss_ProjectileTick) &&
        PhysObj_State(projectile)) {
        Physical(projectile).timer = int32_t(Module_Now(projectile));
        State_AnimPlayMode(projectile, 0, PROJECTILE_FLYING, 0, 0, ANIM_LOOP);
    }
    return PhysObj_Message(projectile, id, data);
}

void WallBoss_ProjectileTick(Instance* projectile, GameTracker* tracker)
{
    if (!PhysObj_State(projectile))
        return;
    // Once the player has held it, the projectile can strike the boss. The hook stays armed after
    // the throw, as this never sets it back.
    if (projectile->collideHook == FunctionWordOf(WallBoss_ProjectileCollide) && HeldByPlayer(projectile))
        projectile->collideHook = FunctionWordOf(WallBoss_ProjectileArmedCollide);
    Instance* boss = WallBoss_Find();
    if (!Tracker_FindObjectByName(WALL_BOSS_OBJECT) || !boss) {
        Remove(projectile);
        return;
    }
    const WallTuning tuning(boss);
    const int32_t warning = tuning.S16(BOSS_TUNING_FUSE_WARNING) * GAME_FRAME_MS;
    // Both moments count from pick-up, so the burst time adds to the warning. Tunings of 60 and 30
    // frames warn at frame 60 and burst at frame 90.
    const int32_t burst = warning + tuning.S16(BOSS_TUNING_FUSE_BURST) * GAME_FRAME_MS;
    const bool lit = Instance_Query(projectile, QUERY_OBJECT_FLAGS) & PROJECTILE_LIT;
    // Only one branch runs per frame and each moment is seen in a single frame, so the two must
    // lie at least a frame apart.
    if (PassedThisFrame(projectile, warning)) {
        State_AnimPlayMode(projectile, 0, PROJECTILE_WARNING, 0, 0, ANIM_LOOP);
    } else if (PassedThisFrame(projectile, burst)) {
        Burst(projectile, lit);
    }
    if (!lit)
        LightNearFire(projectile, tuning);
    PhysObj_Process(projectile, tracker);
}

void WallBoss_ProjectileCollide(Instance* projectile, GameTracker* tracker)
{
    const auto* info = static_cast<const CollisionInfo*>(projectile->collision.get());
    const auto* other = info ? static_cast<const Instance*>(info->hitter.get()) : nullptr;
    // Any contact other than with a sphere of the boss object disables the hit spheres and arms
    // the hook. Touching the boss leaves both as they were.
    if (info && ((info->code >> 8) != COLLIDE_SPHERE || !other || !WallBoss_ObjectNamed(other, WALL_BOSS_OBJECT))) {
        PhysObj_DisableHitSpheres(projectile, PROJECTILE_ALL_SPHERES);
        projectile->collideHook = FunctionWordOf(WallBoss_ProjectileArmedCollide);
    }
    PhysObj_Collide(projectile, tracker);
}

void WallBoss_ProjectileArmedCollide(Instance* projectile, GameTracker* tracker)
{
    const auto* info = static_cast<const CollisionInfo*>(projectile->collision.get());
    auto* other = info ? static_cast<Instance*>(info->hitter.get()) : nullptr;
    const auto* shape = info ? static_cast<const HitSphere*>(info->hitterShape.get()) : nullptr;
    // Only the boss's body sphere counts as a strike. The shape's id is read after the code has
    // shown that it is a sphere.
    const bool strikesBoss = info && (info->code >> 8) == COLLIDE_SPHERE && shape &&
                             shape->id == WALL_BOSS_BODY_SPHERE && other &&
                             Instance_Query(other, QUERY_TYPE) == WALL_BOSS_TYPE;
    if (!strikesBoss) {
        PhysObj_Collide(projectile, tracker);
        // Thrown back, it keeps flying at the boss instead of settling into a bounce.
        if (PhysObjState* physical = PhysObj_State(projectile)) {
            physical->bounceFlags &= ~uint16_t(1);
            physical->bounceCounts = {};
        }
        return;
    }
    // A projectile still in someone's hands does not burst on the boss; it only loses its hit
    // spheres below.
    if (!Holder(projectile) && PhysObj_State(projectile)) {
        const bool lit = Instance_Query(projectile, QUERY_OBJECT_FLAGS) & PROJECTILE_LIT;
        // An unlit projectile bursts on the boss too, but only a lit one hurts it.
        if (lit)
            Instance_Post(other, MSG_BOSS_ORDER, BOSS_ORDER_HURT);
        Burst(projectile, lit);
        PhysObjState& physical = Physical(projectile);
        physical.flags = (physical.flags & ~PHYSOBJ_PICKING_UP) | PROJECTILE_SPENT;
        // Stops it where it struck, so the burst plays at the boss and does not travel on.
        projectile->physics.velocity = {};
    }
    PhysObj_DisableHitSpheres(projectile, PROJECTILE_ALL_SPHERES);
}

void WallBoss_ProjectileBurstLit(Instance* projectile, GameTracker* tracker)
{
    BurstEnd(projectile, tracker, BURST_LIT_MS, true);
}

void WallBoss_ProjectileBurst(Instance* projectile, GameTracker* tracker)
{
    BurstEnd(projectile, tracker, BURST_MS, false);
}

void WallBoss_ProjectileRelease(Instance* projectile, GameTracker* tracker)
{
    Instance* player = tracker->player;
    if (player)
        Instance_Post(player, MSG_PLAY_SOURCE_ANIMATION,
                      State_MakeMsg40003(player, projectile, RELEASE_ANIMATION, 0, 0, RELEASE_MODE));
    // The fade is timed from the moment of letting go, so it gets the full 3960 ms here.
    Physical(projectile).timer = int32_t(Module_Now(projectile));
    projectile->processHook = FunctionWordOf(WallBoss_ProjectileFade);
    PhysObj_Process(projectile, tracker);
}

// Last stage of a projectile: it is processed as usual until FADE_MS after the timer, then
// removed.
void WallBoss_ProjectileFade(Instance* projectile, GameTracker* tracker)
{
    if (AfterTimer(projectile, FADE_MS)) {
        Remove(projectile);
        return;
    }
    PhysObj_Process(projectile, tracker);
}
