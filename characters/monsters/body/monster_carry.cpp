#include "characters/monsters/body/monster_carry.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/monsters/states/hurt_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/realm_shift.h"
#include "world/character_calls.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"

#include <array>

namespace {

// The carried missile's index (missile byte 9) -> its registry row.
constexpr std::array<int32_t, 4> CARRIED_MISSILES = {REGISTRY_XBOW, REGISTRY_FORCE, REGISTRY_KNIFE, REGISTRY_FORCE};
// A carried missile spins end over end in flight; a spawned one turns with its velocity.
constexpr int32_t SPIN_AT_RATES = 2, SPIN_WITH_VELOCITY = 1;
constexpr int16_t CARRIED_SPIN_RATE = 273;
constexpr int32_t RELEASE_STAYS = 2, RELEASE_FALLS = 1;
constexpr int32_t RELEASE_STAYS_SEGMENT = 3;
constexpr int32_t SOUL_SEGMENT = 1;
// Missile row bytes.
constexpr int32_t MISSILE_SEGMENT = 6, MISSILE_KIND = 8, MISSILE_INDEX = 9;
// While a monster waits for its carried object: hidden, its animations held.
constexpr uint32_t WAITING_FLAGS = INSTANCE_MONSTER_HIDDEN;
constexpr uint32_t WAITING_FLAGS2 = INSTANCE2_HIDDEN | INSTANCE2_WATCHED;

Object* RegistryObject(int32_t row)
{
    return row >= 0 && row < OBJECT_NAMED_COUNT ? Object_NamedRows()[size_t(row)].object : nullptr;
}

bool PointOfSegment(const Instance* instance, int32_t segment, MathVector* out)
{
    const MathMatrix* matrix = Collide_SegmentMatrix(instance, segment);
    if (!matrix)
        return false;
    *out = {int16_t(matrix->t[0]), int16_t(matrix->t[1]), int16_t(matrix->t[2])};
    return true;
}

// The first child held at the segment that is an instance of the object.
Instance* ChildAt(Instance* monster, int32_t segment, const Object* object)
{
    for (Instance* child = monster->firstChild; child; child = child->nextSibling)
        if (child->parentSegment == segment && child->object.get() == object)
            return child;
    return nullptr;
}

int16_t RowShort(const MonsterMissile* row, int32_t offset)
{
    return int16_t(row->bytes[offset] | row->bytes[offset + 1] << 8);
}

} // namespace

Instance* Monster_CarryObject(Instance* monster, int32_t registryRow, int32_t segment)
{
    Object* object = RegistryObject(registryRow);
    Instance* carried = object ? Instance_BirthChild(monster, object, 0) : nullptr;
    if (!carried) {
        monster->flags |= WAITING_FLAGS;
        monster->flags2 |= WAITING_FLAGS2;
        monster->processHook = FunctionWordOf(Monster_WaitObjectProcess);
        return nullptr;
    }
    // Taken at once (no blend): the object holds itself at the segment from now on.
    Instance_Post(carried, MSG_PHYSOBJ_PICK_UP, State_MakeShortsPtr(0, 0, 0, monster, segment));
    // The holder's kind makes it again: it is never saved with the unit.
    carried->flags2 |= INSTANCE2_SAVED;
    return carried;
}

void Monster_WaitObjectProcess(Instance* monster, GameTracker*)
{
    MonsterData* data = Monster_Data(monster);
    if (!data)
        return;
    MonKind_InitFn(monster)(monster);
    if (!monster->firstChild)
        return;
    monster->flags &= ~WAITING_FLAGS;
    monster->flags2 &= ~WAITING_FLAGS2;
    monster->processHook = FunctionWordOf(Monster_Process);
    // As at birth: the first state's entry before its first process.
    if (data->flags & MON_ENTERING) {
        Monster_RunEntry(monster);
        data->flags &= ~MON_ENTERING;
    }
}

Instance* Monster_LaunchObject(Instance* monster, const MonsterMissile* row, const void* target, int32_t mode)
{
    if (!monster || !row)
        return nullptr;
    const int32_t segment = row->bytes[MISSILE_SEGMENT];
    const int32_t index = row->bytes[MISSILE_INDEX];
    const bool carriedKind = row->bytes[MISSILE_KIND] == MISSILE_KIND_CARRIED;
    Instance* projectile = nullptr;
    // An index past the table names no carried object: such a row spawns its projectile.
    if (carriedKind && size_t(index) < CARRIED_MISSILES.size())
        projectile = ChildAt(monster, segment, RegistryObject(CARRIED_MISSILES[size_t(index)]));
    const bool carried = projectile != nullptr;
    if (carried) {
        projectile->collideHook = FunctionWordOf(Missile_Collide);
    } else {
        projectile = PhysObj_SpawnForce(monster, segment, index);
        if (!projectile)
            return nullptr;
        PointOfSegment(monster, segment, &projectile->position);
    }
    projectile->processHook = FunctionWordOf(Missile_Process);
    // The mode says how the target is read; the spin follows the kind of missile.
    static const int16_t CARRIED_SPIN[4] = {CARRIED_SPIN_RATE, 0, 0, 0};
    static const int16_t NO_SPIN[4] = {};
    const uint32_t word =
        State_MakeMsg800010(target, carriedKind ? CARRIED_SPIN : NO_SPIN, mode,
                            carriedKind ? SPIN_AT_RATES : SPIN_WITH_VELOCITY, RowShort(row, 0), 0, 0, 0);
    // A flight that turns with its velocity reads its offset from the rates the builder left unset.
    if (auto* launch = HostPointerOf<LaunchRecord>(word); launch->mode == SPIN_WITH_VELOCITY)
        launch->spin = {};
    Instance_Post(projectile, MSG_LAUNCH, word);
    if (PhysObjState* state = PhysObj_State(projectile))
        state->expiry = Monster_Clock(projectile) + MISSILE_LIFE_MS;
    return projectile;
}

Instance* Monster_LaunchAtTarget(Instance* monster, const MonsterMissile* row, Instance* target)
{
    return Monster_LaunchObject(monster, row, target, LAUNCH_AT_INSTANCE);
}

void Missile_Process(Instance* projectile, GameTracker* tracker)
{
    PhysObj_Process(projectile, tracker);
    const PhysObjState* state = PhysObj_State(projectile);
    if (!projectile->parent && state && int32_t(Monster_Clock(projectile) - state->expiry) >= 0)
        Instance_KillIfAlive(projectile);
}

void Missile_Collide(Instance* projectile, GameTracker* tracker)
{
    PhysObj_Collide(projectile, tracker);
    if (!projectile->parent)
        Instance_KillIfAlive(projectile);
}

void Monster_SpawnLinked(Instance* monster, int32_t keep)
{
    MonsterData* data = Monster_Data(monster);
    if (!data || data->spawnValue == 0)
        return;
    const int32_t linkedId = data->linkedId;
    if (linkedId > 0 && linkedId < INSTANCE_FIRST_DYNAMIC_ID) {
        Instance* linked = Instance_FindById(linkedId);
        const bool lives = linked && !(linked->flags & INSTANCE_DEAD);
        Monster_HoldAnimations(monster, !lives);
        if (MonsterData* other = lives ? Monster_Data(linked) : nullptr)
            other->linkedId = monster->id;
        return;
    }
    Instance* soul = Instance_BirthChild(monster, RegistryObject(REGISTRY_SOUL), 0);
    if (!soul)
        return;
    if (linkedId >= INSTANCE_FIRST_DYNAMIC_ID) {
        soul->flags2 |= INSTANCE2_SPECTRAL;
        Morph_UpdateInstancePlane(soul);
    }
    if (keep)
        data->linkedId = soul->id;
    else
        soul->creator = nullptr;
    PointOfSegment(monster, SOUL_SEGMENT, &soul->position);
    // A soul object without monster data is a prop: nothing to hand on.
    if (MonsterData* own = Monster_Data(soul))
        own->spawnValue = data->spawnValue;
}

void Monster_ReleaseChildren(Instance* monster)
{
    // Letting go detaches the child: the next one is taken first.
    for (Instance* child = monster->firstChild; child;) {
        Instance* next = child->nextSibling;
        Instance_Post(child, MSG_PHYSOBJ_RELEASE,
                      child->parentSegment == RELEASE_STAYS_SEGMENT ? RELEASE_STAYS : RELEASE_FALLS);
        child = next;
    }
}
