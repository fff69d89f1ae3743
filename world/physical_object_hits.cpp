// What physical objects do when they touch something: the collide hook, the hits a moving object
// deals, a breakable's reaction, the first step of a throw and shattering.

#include "engine/level/query_ids.h"
#include "world/character_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/render_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"
#include "world/physical_objects_local.h"
#include "world/physics.h"

#include <cstdlib>

namespace {

// A hit is dealt only when a sphere with id 9 on the object meets a sphere with id 8 on an
// instance.
constexpr uint8_t SPHERE_ID_HELD = 9;
constexpr uint8_t SPHERE_ID_TARGET = 8;
constexpr uint16_t TREE_FLAG_HELD_HIT = 0x800;
constexpr uint16_t TREE_FLAG_BROKEN_THROUGH = 1024;
constexpr int16_t BREAKABLE_UNDER_WATER = 8; // the variant that ignores what it meets under water
constexpr int16_t PUSH_KIND_HIT = 6;
// Any one of these flags keeps PhysObj_HitInstance from dealing a hit.
constexpr uint32_t HIT_SKIPPED = PHYSOBJ_AT_REST | PHYSOBJ_SETTLING | PHYSOBJ_RELEASED | PHYSOBJ_PRIMS_OFF;

bool Quiet(const GameTracker* tracker)
{
    return tracker->shiftProgress == SHIFT_PROGRESS_IDLE && tracker->plane == 0;
}

// The shape is read as a sphere only when its kind says so; null tells callers it is something
// else or absent.
const HitSphere* SphereOf(uint32_t kind, const ConsolePtr<void>& shape)
{
    return kind == HIT_KIND_SPHERE && shape ? static_cast<const HitSphere*>(shape.get()) : nullptr;
}

bool OscillationHits(const Instance* instance)
{
    const PhysObjState* state = PhysObj_State(instance);
    return (PhysObj_Properties(instance) & PHYSOBJ_PROP_OSCILLATES) && state && (state->flags & PHYSOBJ_OSC_RUNNING);
}

// PhysObj_Collide returns at once for such an object, so it neither deals hits nor breaks there.
bool UnderWater(const Instance* instance)
{
    const PhysObjState* state = PhysObj_State(instance);
    return PhysObj_IsType(instance, PHYSOBJ_BREAKABLE) && state && state->word4 == BREAKABLE_UNDER_WATER &&
           PhysObj_BelowWater(instance, instance->position.z);
}

// Trees with flag bit 0 count as special ground for thrown objects.
bool SpecialTree(const Level* level, int32_t treeIndex)
{
    const Terrain* terrain = level ? level->terrain.get() : nullptr;
    // The range test also turns away negative indices such as TREE_INDEX_SIGNALS before the array
    // is read.
    return terrain && treeIndex >= 0 && treeIndex < terrain->bspCount &&
           (terrain->bsps.get()[treeIndex].drawFlags & 0x1);
}

} // namespace

// Shatters only an object with the property that is not held, while no shift runs and the plane is
// 0. True means the instance is now marked dead, and callers then skip PhysObj_HitReact.
bool PhysObj_TryShatter(Instance* instance)
{
    const PhysObjState* state = PhysObj_State(instance);
    const PhysObjTypeData* data = PhysObj_GetTypeData(instance);
    if (!state || !(PhysObj_Properties(instance) & PHYSOBJ_PROP_SHATTERS) || (state->flags & PHYSOBJ_HELD) ||
        !Quiet(Game_GetTracker()))
        return false;
    Fx_ShatterInstance(instance, 0, nullptr, 0, data ? int32_t(data->shatter.address) : 0, nullptr, nullptr, nullptr,
                       0);
    instance->flags |= INSTANCE_DEAD;
    return true;
}

// Works in two stages: contacts of an object held by the player are marked and reported first,
// then a sphere 9 on sphere 8 contact deals the actual hit. Gives 1 only when the second stage
// ran.
int32_t PhysObj_HitInstance(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    const auto* info = static_cast<const CollisionInfo*>(instance->collision.get());
    if (!state || !info || (state->flags & HIT_SKIPPED))
        return 0;
    // The low byte is the kind of this object's shape, the rest the kind of what it touched.
    const uint32_t ownKind = info->code & 0xFF, otherKind = info->code >> 8;
    const HitSphere* own = SphereOf(ownKind, info->receiverShape);
    const HitSphere* other = SphereOf(otherKind, info->hitterShape);
    const bool terrain = info->code == PAIR_SPHERE_BY_TERRAIN;
    // In a terrain pair hitter is not taken as an instance, so victim stays null and the second
    // stage is not reached.
    auto* victim = terrain ? nullptr : static_cast<Instance*>(info->hitter.get());
    Instance* player = Game_GetTracker()->player;
    if ((state->flags & PHYSOBJ_HELD) && player && instance->parent.get() == player && own &&
        own->id == SPHERE_ID_HELD) {
        if (terrain)
            Collide_SetTreeFlags(info, TREE_FLAG_HELD_HIT);
        else if (victim)
            victim->flags |= 0x4;
        // Contact with anything but a sphere ends the swing: the segment stops colliding and the
        // player is told. Sphere contacts go on to the test below.
        if (otherKind != HIT_KIND_SPHERE) {
            Collide_DisableSegmentPrims(instance, info->segment);
            Instance_Post(player, MSG_HIT_OVER, 0);
        }
    }
    const PhysObjTypeData* data = PhysObj_GetTypeData(instance);
    if (!own || !other || own->id != SPHERE_ID_HELD || other->id != SPHERE_ID_TARGET || !data || !victim)
        return 0;
    PhysObj_DisableHitSpheres(instance, 7);
    const bool oscillating = OscillationHits(instance);
    const int32_t strength = data->strength;
    // An attached object reports the strike to its parent, and the victim gets no impact message
    // from this branch. The MSG_HIT at the end reaches the victim either way.
    if ((state->flags & PHYSOBJ_ATTACHED) && instance->parent) {
        // An oscillating object takes its strength from the third 16-bit word of the type data, so
        // this depends on the layout of PhysObjTypeData.
        const int16_t* words = reinterpret_cast<const int16_t*>(data);
        Instance_Post(
            instance->parent, MSG_STRUCK,
            State_MakeImpact(instance, victim, oscillating ? words[2] : strength, data->impactA, data->impactB));
    } else {
        const auto impact = [&] {
            Instance_Post(victim, MSG_IMPACT,
                          State_MakeImpact(instance, victim, strength, data->impactA, data->impactB));
        };
        // A victim that is not idle gets the plain impact whatever the object is. An idle one is
        // caught, put in hazard or struck, and hitKind 1 wins over oscillation.
        if (!(Instance_Query(victim, QUERY_STATUS) & STATUS_IDLE)) {
            impact();
        } else if (data->hitKind == 1) {
            Instance_Post(victim, MSG_CAUGHT, ConsoleAddressOf(instance));
            state->flags &= ~PHYSOBJ_FLYING;
        } else if (oscillating) {
            Instance_Post(victim, MSG_HAZARD, 32);
            Instance_Post(instance, MSG_PHYSOBJ_OSCILLATION, 0);
        } else {
            impact();
        }
        // Without a recorded thrower, the creator counts as the source of the hit.
        const Instance* source = state->thrower ? state->thrower.get() : instance->creator.get();
        if (Game_GetTracker()->plane == 0 && PhysObj_IsType(instance, PHYSOBJ_BREAKABLE) && source && source == player)
            Instance_Post(victim, MSG_GLYPH_PUSH, 0);
    }
    // The division drops the remainder: a strength of 300 is sent as 2, and one below 128 as 0.
    Instance_Post(victim, MSG_HIT,
                  State_MakeHitRecord(instance, info->segment, strength / 128, oscillating ? 32 : 256));
    return 1;
}

// Objects that are not breakable are left untouched and give PHYSOBJ_NOT_BREAKABLE. A breakable
// one gives 0 and either plays its hit animation at rest or is marked dead. A null face means an
// instance was hit.
uint32_t PhysObj_HitReact(Instance* instance, Instance* hitter, const void* face, const CollisionInfo* collision,
                          const MathVector* point, int32_t axisFlag)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state || !PhysObj_IsType(instance, PHYSOBJ_BREAKABLE))
        return PHYSOBJ_NOT_BREAKABLE;
    Collide_DisableSegmentPrims(instance, 0);
    const PhysObjVariant* row = PhysObj_GetVariant(instance);
    // 255 stands for no animation. An object without a variant row is treated the same way and
    // dies at once.
    const bool animated = row && row->hitAnimation != 255;
    if (animated) {
        // AT_REST is one of the HIT_SKIPPED flags, so the object deals no further hits while it
        // stays set.
        state->flags = (state->flags & ~(PHYSOBJ_RELEASED | PHYSOBJ_FALLING)) | PHYSOBJ_RESTING | PHYSOBJ_AT_REST;
        PhysObj_ClearMotion(instance);
        PhysObj_PlayHitAnimation(instance);
    }
    const Instance* source = state->thrower ? state->thrower.get() : instance->creator.get();
    GameTracker* tracker = Game_GetTracker();
    if (source && (Instance_Query(const_cast<Instance*>(source), QUERY_TYPE) & TYPE_PLAYER)) {
        // An instance hit always takes this branch, since it has no face. On other planes a
        // terrain hit marks the tree instead.
        if (tracker->plane == 0 || !face) {
            const Instance* player = tracker->player;
            // The platform the player is standing on is not pushed.
            const bool platform = player && hitter && player->platformId == hitter->id;
            if (hitter && PhysObj_IsPhysical(hitter) && !platform && !axisFlag && point) {
                // The push runs from the contact point towards the hitter's position, flattened to
                // the ground: a hitter at (300, 100) touched at (200, 100) gives (100, 0, 0)
                // before normalising.
                MathVector direction = {int16_t(hitter->position.x - point->x), int16_t(hitter->position.y - point->y),
                                        0};
                PhysObj_NormaliseVector(&direction);
                Instance_Post(hitter, MSG_PHYSOBJ_MONSTER_PUSH,
                              State_MakeShortsPtr(direction.x, direction.y, PUSH_KIND_HIT, instance, 0));
            }
            if (hitter) {
                if (state->word4 == 1)
                    hitter->flags2 |= 0x10000;
                else
                    hitter->flags |= 0x80000000u;
            }
        } else if (collision) {
            Collide_SetTreeFlags(collision, TREE_FLAG_BROKEN_THROUGH);
        }
    }
    if (!animated)
        instance->flags |= INSTANCE_DEAD;
    return 0;
}

// Deals the hit first, then settles the object's own motion by its state flags, tells a parent,
// and last shatters or reacts. Later steps read flags that earlier ones change, so the order
// matters.
void PhysObj_Collide(Instance* instance, GameTracker* tracker)
{
    PhysObjState* state = PhysObj_State(instance);
    const auto* info = static_cast<const CollisionInfo*>(instance->collision.get());
    if (!state || !info || UnderWater(instance))
        return;
    const bool terrain = info->code == PAIR_SPHERE_BY_TERRAIN;
    auto* hitter = terrain ? nullptr : static_cast<Instance*>(info->hitter.get());
    const bool fromThrower = hitter && state->thrower && hitter == state->thrower.get();
    // A thrown object may still overlap whoever threw it, so contact with the thrower is ignored
    // while it is in the air or settling.
    if (fromThrower && (state->flags & (PHYSOBJ_FLYING | PHYSOBJ_FALLING | PHYSOBJ_SETTLING)))
        return;
    // This can clear PHYSOBJ_FLYING when the victim catches the object, and the flight branch
    // below is then skipped.
    PhysObj_HitInstance(instance);
    MathVector normal{};
    const bool hasNormal = Collide_GetHitNormal(info, &normal);
    const void* face = terrain ? info->hitterShape.get() : nullptr;
    const bool steepWall = terrain && info->level && face &&
                           (Collide_FaceAttributeFlags(info->level->terrain, static_cast<const TerrainFace*>(face)) &
                            FACE_ATTRIBUTE_STEEP_WALL);
    // A pick-up is broken off by a steep wall or by an instance that is neither the holder nor
    // physical, unless spheres met. The object goes back to its old position, and the FLYING flag
    // set here leads into the flight branch in this same call.
    if (state->flags & PHYSOBJ_PICKING_UP) {
        const bool byInstance = hitter && hitter != state->holder.get() && info->code != PAIR_SPHERE_SPHERE &&
                                !(hitter->object && (hitter->object->flags2 & OBJECT2_PHYSICAL));
        if (byInstance || steepWall) {
            state->timer = PHYSOBJ_THROW_TIME;
            state->flags = (state->flags & ~PHYSOBJ_PICKING_UP) | PHYSOBJ_FLYING;
            PhysObj_MoveBy(instance, {int16_t(instance->oldPosition.x - instance->position.x),
                                      int16_t(instance->oldPosition.y - instance->position.y),
                                      int16_t(instance->oldPosition.z - instance->position.z)});
        }
    }
    int32_t axisFlag = 0;
    // A falling object that meets a steep wall is left to the push-out branch instead.
    if ((state->flags & PHYSOBJ_FLYING) && !(steepWall && (state->flags & PHYSOBJ_FALLING))) {
        // Saved before the motion is cleared, because the look ahead, the step back and the
        // restored fall speed need the speed of arrival.
        const MathLongVector kept = instance->physics.velocity;
        MathVector axis{};
        axisFlag = PhysObj_DominantAxis(instance, &axis);
        if (!(state->flags & PHYSOBJ_RELEASED))
            PhysObj_ClearMotion(instance);
        PhysObj_MoveBy(instance, info->push);
        if (Math_ApproxDistance3D(kept.x, kept.y, kept.z) > 100)
            instance->flags2 |= 0x2000;
        bool ahead = false;
        if (PhysObj_Properties(instance) & PHYSOBJ_PROP_PROBES_AHEAD) {
            MathVector start = instance->position;
            // Looks four steps ahead at the speed of arrival: a velocity of (30, 0, -10) probes
            // 120 forward and 40 down.
            MathVector end = {int16_t(start.x + 4 * kept.x), int16_t(start.y + 4 * kept.y),
                              int16_t(start.z + 4 * kept.z)};
            CollideProbe probe;
            Physics_ProbeAll(instance, &start, &end, &probe);
            ahead = probe.kind != COLLIDE_NONE;
        }
        const bool special = terrain && SpecialTree(info->level, info->treeIndex);
        // The object comes to rest only when ordinary terrain steeper than the slope limit was hit
        // and something still lies ahead. In other cases it is released to fall.
        if (ahead && terrain && !special && hasNormal && normal.z < PHYSOBJ_SLOPE_LIMIT) {
            state->flags = (state->flags & ~PHYSOBJ_FLYING) | PHYSOBJ_RESTING;
            instance->flags2 &= ~INSTANCE2_PLATFORM_RIDDEN;
            PhysObj_DisableHitSpheres(instance, 4);
        } else {
            const bool falling = state->flags & PHYSOBJ_FALLING;
            state->flags = (state->flags & ~PHYSOBJ_RESTING) | PHYSOBJ_RELEASED;
            // Takes one horizontal step back the way it came, but not while a shift is running.
            if ((kept.x || kept.y) && tracker->shiftProgress == SHIFT_PROGRESS_IDLE)
                PhysObj_MoveBy(instance, {int16_t(-kept.x), int16_t(-kept.y), 0});
            const MathVector& push = info->push;
            // 181 / 256 is about 0.707, the cosine of 45 degrees, so this holds when the push
            // leans more than that from straight up. A purely sideways push passes; a push of (0,
            // 0, 10) compares 2560 with about 1810 and does not.
            const bool steepPush = falling && push.z * 256 < 181 * Math_ApproxDistance3D(push.x, push.y, push.z);
            PhysObj_Release(instance, 0);
            // Put back after PhysObj_Release, so a falling object pushed sideways keeps its
            // vertical speed.
            if (steepPush)
                instance->physics.velocity.z = kept.z;
        }
    } else if (state->flags & (PHYSOBJ_FALLING | PHYSOBJ_SETTLING)) {
        const bool thrownSphere = fromThrower && info->code == PAIR_SPHERE_SPHERE;
        // A contact without a normal still pushes the object out; a known slope steeper than the
        // limit does not.
        if (!thrownSphere && !(hasNormal && normal.z < PHYSOBJ_SLOPE_LIMIT)) {
            MathVector push = info->push;
            // A settling object is moved sideways only and keeps its height.
            if (state->flags & PHYSOBJ_SETTLING)
                push.z = 0;
            PhysObj_MoveBy(instance, push);
        }
    }
    if ((state->flags & PHYSOBJ_ATTACHED) && instance->parent) {
        // The parent gets a scratch copy rather than this object's own record. If no scratch space
        // is left, the message is dropped.
        auto* copy = static_cast<CollisionInfo*>(State_ScratchAlloc(int32_t(sizeof(CollisionInfo))));
        if (copy) {
            *copy = *info;
            Instance_Post(instance->parent, MSG_PARENT_COLLISION, ConsoleAddressOf(copy));
        }
    }
    if (PhysObj_TryShatter(instance))
        return;
    // The axis flag is 0 unless the flight branch ran, and a nonzero flag suppresses the push on
    // the hitter.
    PhysObj_HitReact(instance, hitter, face, info, &info->point, axisFlag);
}

// Probes the first stretch of a throw and moves the object onto what it meets. Gives 0 for nothing
// met, 1 for terrain, 2 for an instance and 3 for terrain in a special tree; a shattered object
// gives 1 even there.
int32_t PhysObj_ProcessThrown(Instance* object, Instance* holder)
{
    const PhysObjTypeData* data = PhysObj_GetTypeData(object);
    if (!object->oldMatrices || !data)
        return 0;
    const int32_t tip = data->segments[0];
    MathVector start = PhysObj_SegmentPosition(object, 2, true);
    const MathVector current = PhysObj_SegmentPosition(object, tip);
    if (holder) {
        MathVector forward{};
        Physics_ForwardOf(holder, &forward);
        // The sign tells whether the start lies behind the holder. If so, the probe begins at the
        // holder's x and y, so that it does not meet things at the holder's back.
        const int32_t along = (start.x - holder->position.x) * forward.x + (start.y - holder->position.y) * forward.y;
        if (along < 0) {
            start.x = holder->position.x;
            start.y = holder->position.y;
        }
    }
    const MathVector motion = {int16_t(current.x - start.x), int16_t(current.y - start.y),
                               int16_t(current.z - start.z)};
    // Reaches two more steps past the current place: from 0 with the tip at 10, the probe ends at
    // 30.
    MathVector end = {int16_t(current.x + 2 * motion.x), int16_t(current.y + 2 * motion.y),
                      int16_t(current.z + 2 * motion.z)};
    // Adding the motion brings x and y of the start to the current place, so these objects are not
    // tested over the ground already covered.
    if (!(PhysObj_Properties(object) & PHYSOBJ_PROP_PROBES_AHEAD) && !PhysObj_IsType(object, PHYSOBJ_BREAKABLE)) {
        start.x = int16_t(start.x + motion.x);
        start.y = int16_t(start.y + motion.y);
    }
    CollideProbe probe;
    Physics_ProbeAll(object, &start, &end, &probe);
    // A steep wall counts as nothing met, and the object is not moved.
    if (probe.kind == COLLIDE_NONE || (Physics_HitAttribute(&probe) & FACE_ATTRIBUTE_STEEP_WALL))
        return 0;
    // The probe was given end by address, and it is read here as the point of contact, so the tip
    // is moved onto it.
    PhysObj_MoveBy(object, {int16_t(end.x - current.x), int16_t(end.y - current.y), int16_t(end.z - current.z)});
    if (PhysObj_TryShatter(object))
        return probe.kind == COLLIDE_TERRAIN_FACE ? 1 : 2;
    const bool terrain = probe.kind == COLLIDE_TERRAIN_FACE;
    // Only level and treeIndex are filled in and the rest stays zero, so PhysObj_HitReact must not
    // rely on other fields of this record.
    CollisionInfo info{};
    if (terrain) {
        info.level = static_cast<Level*>(probe.where);
        info.treeIndex = probe.index;
    }
    // What where points to depends on the probe's kind: a level for a terrain face, otherwise an
    // instance.
    Instance* hit = terrain ? nullptr : static_cast<Instance*>(probe.where);
    MathVector axis{};
    PhysObj_HitReact(object, hit, terrain ? probe.what : nullptr, terrain ? &info : nullptr, &end,
                     PhysObj_DominantAxis(object, &axis));
    if (!terrain)
        return 2;
    return SpecialTree(info.level, info.treeIndex) ? 3 : 1;
}
