#include "characters/monsters/modules/module_support.h"

#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_family.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "world/animation_controllers.h"
#include "world/collision_terrain.h"
#include "world/physics.h"

#include <algorithm>
#include <cmath>

namespace {

const int8_t* SlotList(const Instance* instance, int32_t slot)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes || !attributes->kindSlots || slot < 0 || !instance->object ||
        !Object_Contains(instance->object.get(), attributes->kindSlots.get(), uint64_t(slot) + 1))
        return nullptr;
    return attributes->kindSlots.get();
}

} // namespace

const uint8_t* Module_Tuning(const Instance* instance, uint32_t bytes)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes || !attributes->kindTuning || !instance->object ||
        !Object_Contains(instance->object.get(), attributes->kindTuning.get(), bytes))
        return nullptr;
    return attributes->kindTuning.get();
}

int32_t Module_TuningS16(const uint8_t* tuning, uint32_t offset)
{
    return int16_t(uint16_t(tuning[offset] | tuning[offset + 1] << 8));
}

int32_t Module_TuningS32(const uint8_t* tuning, uint32_t offset)
{
    return int32_t(uint32_t(tuning[offset]) | uint32_t(tuning[offset + 1]) << 8 | uint32_t(tuning[offset + 2]) << 16 |
                   uint32_t(tuning[offset + 3]) << 24);
}

int32_t Module_SlotEntry(const Instance* instance, int32_t slot)
{
    const int8_t* list = SlotList(instance, slot);
    return list ? list[slot] : -1;
}

void Module_PlaySlot(Instance* instance, int32_t slot, int32_t mode)
{
    const int8_t* list = SlotList(instance, slot);
    Monster_PlayFromList(instance, list, list ? slot : 0, mode);
}

void Module_PlaySlotIfNew(Instance* instance, int32_t slot, int32_t mode)
{
    if (const int8_t* list = SlotList(instance, slot))
        Monster_PlayFromListIfNew(instance, list, slot, mode);
    else
        Monster_PlayFromList(instance, nullptr, 0, mode);
}

bool Module_SlotIsCurrent(const Instance* instance, int32_t slot)
{
    const int8_t* list = SlotList(instance, slot);
    return list && Monster_ListEntryIsCurrent(instance, list, slot);
}

uint32_t Module_Now(const Instance* instance)
{
    return Monster_Clock(instance);
}

bool Module_Passed(const Instance* instance, uint32_t timer)
{
    return int32_t(Module_Now(instance) - timer) >= 0;
}

uint32_t Module_After(const Instance* instance, int32_t ms)
{
    return Module_Now(instance) + uint32_t(ms);
}

int32_t Module_Multiplier()
{
    return Game_GetTracker()->frameTimeMultiplier;
}

int32_t Module_PerFrame(int32_t rate)
{
    return int32_t(int64_t(rate) * Module_Multiplier() / 4096);
}

bool Module_AnimEnded(const Instance* instance)
{
    return instance->flags2 & INSTANCE2_ANIM_ENDED;
}

bool Module_AnimLooped(const Instance* instance)
{
    return instance->flags2 & (INSTANCE2_ANIM_ENDED | INSTANCE2_ANIM_EVENT);
}

Instance* Module_Player()
{
    return Game_GetTracker()->player;
}

Instance* Module_TargetOf(const MonsterData& data)
{
    return data.target ? data.target->instance.get() : nullptr;
}

int32_t Module_Distance3D(const MathVector& a, const MathVector& b)
{
    return Math_ApproxDistance3D(a.x - b.x, a.y - b.y, a.z - b.z);
}

int16_t Module_Clamp16(int64_t value)
{
    return int16_t(std::clamp<int64_t>(value, -32768, 32767));
}

int64_t Module_Isqrt64(int64_t n)
{
    if (n <= 0)
        return 0;
    int64_t root = int64_t(std::sqrt(double(n)));
    while (root * root > n)
        --root;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    return root;
}

void Module_SetController(Instance* instance, int32_t segment, int32_t type, int32_t x, int32_t y, int32_t z)
{
    const MathVector value = {Module_Clamp16(x), Module_Clamp16(y), Module_Clamp16(z)};
    Anim_SetControllerValue(&instance->anim, segment, type, &value);
}

void Module_Integrate(Instance* instance)
{
    Physics_Integrate(instance, &instance->position, Module_Multiplier());
}

void Module_SetGroundPlane(Instance* instance, const Terrain* terrain, const TerrainFace* face)
{
    MathVector n{};
    Collide_GetFaceNormal(face->normal, terrain->normals, &n);
    const int32_t vertex = face->vertices[0];
    MathVector v = vertex < terrain->vertexCount ? terrain->vertices.get()[vertex].position : instance->position;
    if (instance->floorTree >= 0 && instance->floorTree < terrain->bspCount && terrain->bsps) {
        const MathVector& offset = terrain->bsps.get()[instance->floorTree].offset;
        v = {int16_t(v.x + offset.x), int16_t(v.y + offset.y), int16_t(v.z + offset.z)};
    }
    instance->cutPlane.normal = n;
    instance->cutPlane.distance = -(v.x * n.x + v.y * n.y + v.z * n.z) / 4096;
    instance->cutPlane.flags = INSTANCE_CUT_ON;
}
