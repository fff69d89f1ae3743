/*
 * Runs the life of instances whose object data carries the physical-object magic: birth and
 * freeing, queries, messages, saved state and the moving of pointers inside the object's block.
 * PhysObj_Def decides whether an instance belongs here, and PhysObj_State hands out the record
 * that PhysObj_Init allocates, so queries and messages return 0 until Init has run. The fields
 * word4 and word6 change meaning with the object's type and use: push direction, variant row,
 * switch bits or live properties. The definition is shared by the instances of an object, while
 * the state belongs to one instance. Messages do most of the changing of state, and a push message
 * leads into PhysObj_ProcessPush and reports its outcome through the request.
 */
#include "world/physical_objects.h"
#include "engine/core/engine_log.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/render_calls.h"
#include "engine/level/model.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/character_calls.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physical_objects_local.h"
#include "world/physics.h"

#include <cstring>

namespace {

// The same bit is tested in the live property word of attachables and in the definition's flags of
// the other types.
constexpr uint16_t DEF_RIDERS_TRACKED = 0x2;
constexpr uint16_t INTRO_TAG_NO_OSCILLATION = 21; // nonzero: the oscillation starts stopped
// One pushable block with one of these flags set makes PhysObj_AnyBlockBusy refuse new pushes for
// the whole instance list.
constexpr uint32_t BLOCK_BUSY =
    PHYSOBJ_PUSH_PENDING | PHYSOBJ_FALLING | PHYSOBJ_PLAYER_PUSH | PHYSOBJ_MONSTER_PUSH | PHYSOBJ_IGNORE_GRID;

// Segments of the type data and the flag that switches each.
struct SegmentSwitch {
    uint32_t flag;
    int32_t index;
};
// The bits run opposite to the indices: 4 selects segments[0] and 1 selects segments[2]. A mask of
// 5 switches those two, and 7 switches the three together.
constexpr SegmentSwitch TYPE_SEGMENTS[] = {{4, 0}, {2, 1}, {1, 2}};

// Adds the distance to a pointer word that is not null; gives whether the target lies in the object.
template <typename T> T* Move(const Object* object, ConsolePtr<T>& pointer, int32_t distance, uint32_t bytes)
{
    // Null means absent and must stay null; adding the distance would turn it into a pointer that
    // looks real.
    if (!pointer)
        return nullptr;
    // The distance may be negative; unsigned wraparound gives the right address. The pointer is
    // moved even when the test below then returns null.
    pointer.address += uint32_t(distance);
    return Object_Contains(object, pointer.get(), bytes) ? pointer.get() : nullptr;
}

// The oscillation (and its keys) and the shatter parameters of one block of type data.
void RelocateTypeData(const Object* object, PhysObjTypeData* data, int32_t distance)
{
    if (!data)
        return;
    // The oscillation pointer is moved first because the keys pointer lies inside the record it
    // leads to. If that record is outside the object, its keys are not touched.
    if (auto* oscillation = Move(object, data->oscillation, distance, sizeof(PhysObjOscillation)))
        Move(object, reinterpret_cast<PhysObjOscillation*>(oscillation)->keys, distance, 0);
    Move(object, data->shatter, distance, 0);
}

Instance* Player()
{
    return Game_GetTracker()->player;
}

// Gives the live property word, which for attachables can differ from def->properties.
uint32_t Copy(const Instance* instance)
{
    return PhysObj_Properties(instance);
}

// The fields from variant onward are the saved bytes: variant at 0, an unused word at 2, flags at
// 4, eight bytes in all. Restore reads the same offsets, so the two must change together.
struct QueryScratch {
    struct {
        int32_t size;
        ConsolePtr<uint32_t> words;
        int16_t variant;
        int16_t unused;
        uint32_t flags;
    } save;
};
// One buffer serves all instances, so the answer to a save query holds only until the next save
// query.
QueryScratch s_query;

// Saved data: the variant word and the flags as query 24 gave them.
void Restore(Instance* instance, const PhysObjDef* def, PhysObjState* state, const StateDataRef* ref)
{
    // Missing or short data leaves the state as PhysObj_Init made it.
    if (!ref || ref->size < 8 || !ref->pointer)
        return;
    const auto* saved = static_cast<const uint8_t*>(ref->pointer.get());
    int16_t variant = 0;
    uint32_t flags = 0;
    std::memcpy(&variant, saved, sizeof(variant));
    std::memcpy(&flags, saved + 4, sizeof(flags));
    state->word4 = variant;
    // Two flag bits are dropped on the way in and so do not survive a save.
    state->flags = flags & ~0x100800u;
    // The hidden mark is on the instance and not in the saved words, so it is set again from the
    // fading flag.
    if (state->flags & PHYSOBJ_FADING_OUT)
        instance->flags2 |= INSTANCE2_HIDDEN;
    // Birth may have started the oscillation already; a block saved with it stopped has to be
    // stopped again.
    if (!(state->flags & PHYSOBJ_OSC_RUNNING))
        PhysObj_StopOscillation(instance);
    if (def->type == PHYSOBJ_SWITCH && (state->word4 & 0x1))
        PhysObj_PlayAnimation(instance, PhysObj_DefByte(def, 12), 1);
    if (def->type == PHYSOBJ_ATTACHABLE && state->word6)
        PhysObj_PlayAnimation(instance, 0, 1);
}

} // namespace

// Attachables answer from word4, a copy each instance can change without touching the shared
// definition; before the state exists they fall back to the definition. The uint16_t cast stops
// sign extension: 0x8080 is held as a negative int16_t and would otherwise come back as
// 0xFFFF8080.
uint32_t PhysObj_Properties(const Instance* instance)
{
    const PhysObjDef* def = PhysObj_Def(instance);
    const PhysObjState* state = PhysObj_State(instance);
    if (!def)
        return 0;
    if (def->type == PHYSOBJ_ATTACHABLE && state)
        return uint16_t(state->word4);
    return def->properties;
}

bool PhysObj_TracksRiders(const Instance* instance)
{
    const PhysObjDef* def = PhysObj_Def(instance);
    if (!def)
        return false;
    return def->type == PHYSOBJ_ATTACHABLE ? (Copy(instance) & DEF_RIDERS_TRACKED) : (def->flags & DEF_RIDERS_TRACKED);
}

// Returns a row only for a breakable with an index inside the row count. The last containment test
// also covers a count too large for the object's block.
const PhysObjVariant* PhysObj_VariantRow(const Object* object, int32_t variant)
{
    if (!object || !object->data || !Object_Contains(object, object->data.get(), sizeof(PhysObjDef)))
        return nullptr;
    const auto* def = reinterpret_cast<const PhysObjDef*>(object->data.get());
    if (def->magic != PHYSOBJ_MAGIC || def->type != PHYSOBJ_BREAKABLE || !def->variants || variant < 0 ||
        variant >= PhysObj_DefLong(def, 8))
        return nullptr;
    const auto* row = reinterpret_cast<const PhysObjVariant*>(def->variants.get()) + variant;
    return Object_Contains(object, row, sizeof(*row)) ? row : nullptr;
}

// For breakables word4 is the row number. Other types get null, because PhysObj_VariantRow checks
// the type.
const PhysObjVariant* PhysObj_GetVariant(const Instance* instance)
{
    const PhysObjState* state = PhysObj_State(instance);
    return state ? PhysObj_VariantRow(instance->object, state->word4) : nullptr;
}

void PhysObj_SwitchModelPrims(Instance* instance, bool on)
{
    const Model* model = Collide_CurrentModel(instance);
    for (int32_t segment = 0; model && segment < model->segmentCount; ++segment) {
        if (on)
            Collide_EnableSegmentPrims(instance, segment);
        else
            Collide_DisableSegmentPrims(instance, segment);
    }
}

// Falls back to the instance's own position, current or previous, when the segment has no matrix,
// so callers get a usable point either way.
MathVector PhysObj_SegmentPosition(const Instance* instance, int32_t segment, bool previous)
{
    const MathMatrix* matrix = Collide_SegmentMatrix(instance, segment, previous);
    if (!matrix)
        return previous ? instance->oldPosition : instance->position;
    return {int16_t(matrix->t[0]), int16_t(matrix->t[1]), int16_t(matrix->t[2])};
}

void PhysObj_ClearMotion(Instance* instance)
{
    instance->physics.velocity = {};
    instance->physics.acceleration = {};
}

void PhysObj_MoveMatrices(Instance* instance, const MathVector& offset)
{
    if (offset.x || offset.y || offset.z)
        Collide_OffsetMatrices(instance, &offset);
}

// Position and matrices move by the same offset, so probes that start from a segment matrix agree
// with the position without waiting for a rebuild.
void PhysObj_MoveBy(Instance* instance, const MathVector& offset)
{
    instance->position = {int16_t(instance->position.x + offset.x), int16_t(instance->position.y + offset.y),
                          int16_t(instance->position.z + offset.z)};
    PhysObj_MoveMatrices(instance, offset);
}

// Does nothing without animation sections or without the keylist, so callers may ask for an
// animation the object lacks.
void PhysObj_PlayAnimation(Instance* instance, int32_t animation, int32_t mode, int32_t startFrame)
{
    if (instance->anim.sectionCount <= 0 || !Anim_GetObjectKeylist(instance, animation))
        return;
    State_AnimPlay(instance, 0, animation, startFrame, 0);
    State_AnimSetMode(instance, 0, mode);
}

bool PhysObj_BelowWater(const Instance* instance, int32_t z)
{
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    const int32_t water = level ? Stream_GetWaterLevel(level, instance) : WATER_NONE;
    // WATER_NONE, also used when the unit has no level, is ruled out before the comparison. A
    // point exactly at the surface is not below it.
    return water != WATER_NONE && z < water;
}

void PhysObj_PlayHitAnimation(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    const PhysObjVariant* row = PhysObj_GetVariant(instance);
    if (!state)
        return;
    // With no row, or 255 as its animation, there is nothing to play and the instance dies at
    // once.
    if (!row || row->hitAnimation == 255) {
        instance->flags |= INSTANCE_DEAD;
        return;
    }
    // Later hits while the flag is set return here, so they do not restart the animation.
    if (state->flags & PHYSOBJ_HIT_ANIMATION)
        return;
    if (row->model == 0)
        Fx_RemoveInstanceEffects(instance);
    PhysObj_PlayAnimation(instance, row->hitAnimation, 1);
    state->flags |= PHYSOBJ_HIT_ANIMATION | PHYSOBJ_RESTING | PHYSOBJ_AT_REST;
}

PhysObjDef* PhysObj_Def(const Instance* instance)
{
    const Object* object = instance ? instance->object.get() : nullptr;
    // The data must be able to hold a whole PhysObjDef before the magic is read from it.
    if (!object || !object->data || !Object_Contains(object, object->data.get(), sizeof(PhysObjDef)))
        return nullptr;
    auto* def = reinterpret_cast<PhysObjDef*>(object->data.get());
    return def->magic == PHYSOBJ_MAGIC ? def : nullptr;
}

// The family record is cast only after the definition is recognised, since an instance without the
// magic may keep something else there. Null also means Init has not run, its allocation failed, or
// the record was freed.
PhysObjState* PhysObj_State(const Instance* instance)
{
    return PhysObj_Def(instance) ? reinterpret_cast<PhysObjState*>(instance->familyRecord.get()) : nullptr;
}

int32_t PhysObj_IsPhysical(const Instance* instance)
{
    return PhysObj_Def(instance) != nullptr;
}

int32_t PhysObj_IsType(const Instance* instance, int32_t type)
{
    const PhysObjDef* def = PhysObj_Def(instance);
    return def && def->type == type;
}

// One matching bit of the mask is enough.
int32_t PhysObj_HasProperty(const Instance* instance, uint32_t mask)
{
    return PhysObj_Def(instance) && (Copy(instance) & mask);
}

// Both ends are excluded: with b 100 and c 10, 91 to 109 pass while 90 and 110 fail.
int32_t PhysObj_InRange(int32_t a, int32_t b, int32_t c)
{
    return b - c < a && a < b + c;
}

// The type data sits in one of three places: inside the definition for generic objects, behind
// typeData3 for attachables, and behind the current variant's row for breakables. A breakable's
// answer therefore follows word4. Whatever the source, the whole record must lie inside the
// object.
PhysObjTypeData* PhysObj_GetTypeData(const Instance* instance)
{
    PhysObjDef* def = PhysObj_Def(instance);
    if (!def)
        return nullptr;
    const Object* object = instance->object;
    PhysObjTypeData* data = nullptr;
    switch (def->type) {
    case PHYSOBJ_GENERIC:
        data = reinterpret_cast<PhysObjTypeData*>(def->typeData);
        break;
    case PHYSOBJ_ATTACHABLE:
        data = reinterpret_cast<PhysObjTypeData*>(def->typeData3.get());
        break;
    case PHYSOBJ_BREAKABLE: {
        const PhysObjVariant* row = PhysObj_GetVariant(instance);
        if (!row)
            return nullptr;
        data = reinterpret_cast<PhysObjTypeData*>(row->typeData.get());
        break;
    }
    default: // the other types have none of this
        return nullptr;
    }
    return data && Object_Contains(object, data, sizeof(PhysObjTypeData)) ? data : nullptr;
}

void PhysObj_DisableHitSpheres(Instance* instance, uint32_t flags)
{
    if (const PhysObjTypeData* data = PhysObj_GetTypeData(instance))
        for (const SegmentSwitch& segment : TYPE_SEGMENTS)
            if (flags & segment.flag)
                Collide_DisableSegmentPrims(instance, data->segments[segment.index]);
}

// Unlike the disabling call, this also drops PHYSOBJ_PRIMS_OFF, even when the mask is 0 or the
// object has no type data.
void PhysObj_EnableHitSpheres(Instance* instance, uint32_t flags)
{
    if (const PhysObjTypeData* data = PhysObj_GetTypeData(instance))
        for (const SegmentSwitch& segment : TYPE_SEGMENTS)
            if (flags & segment.flag)
                Collide_EnableSegmentPrims(instance, data->segments[segment.index]);
    if (PhysObjState* state = PhysObj_State(instance))
        state->flags &= ~PHYSOBJ_PRIMS_OFF;
}

int32_t PhysObj_AnyBlockBusy()
{
    const InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* other = list ? list->first.get() : nullptr; other; other = other->next) {
        const PhysObjState* state = PhysObj_State(other);
        // The state test comes first because the list holds instances of other families, for which
        // PhysObj_State gives null.
        if (state && !(other->flags & INSTANCE_DEAD) && PhysObj_HasProperty(other, PHYSOBJ_PROP_PUSHABLE) &&
            (state->flags & BLOCK_BUSY))
            return 1;
    }
    return 0;
}

Instance* PhysObj_FindLinked(const Instance* instance)
{
    // Whether riders count is the platform's own data; a rider may be anything.
    if (!PhysObj_TracksRiders(instance))
        return nullptr;
    const InstanceList* list = Game_GetTracker()->instanceList;
    // The link is kept by the rider, as its platform's id, so finding it takes a walk through the
    // instance list. Only the first living match is returned; the push code calls again on that
    // rider to go up the stack.
    for (Instance* other = list ? list->first.get() : nullptr; other; other = other->next)
        if (!(other->flags & INSTANCE_DEAD) && other->platformId == instance->id && other != instance)
            return other;
    return nullptr;
}

// Turns a component into a grid direction with a dead band of 1024 on either side: 1024 gives 0
// and 1025 gives 1. A direction of (4096, 300) becomes (1, 0), and (2896, 2896) becomes the
// diagonal (1, 1).
int32_t PhysObj_SignOfDirection(int32_t value)
{
    return value > 1024 ? 1 : value < -1024 ? -1 : 0;
}

// Scales to length 4096 with integer division: (300, 400, 0) has length 500 and becomes (2457,
// 3276, 0). The squares are summed in int, so their sum has to stay below 2^31.
void PhysObj_NormaliseVector(MathVector* v)
{
    int32_t length = Math_Isqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    // A length of 1 lets the zero vector through unchanged instead of dividing by zero.
    if (length == 0)
        length = 1;
    *v = {int16_t(v->x * 4096 / length), int16_t(v->y * 4096 / length), int16_t(v->z * 4096 / length)};
}

// Serves both ends of an instance's life. With INSTANCE_REINIT_DONE set it undoes the birth and
// returns; otherwise it allocates the state and sets it up by properties and type. The state has
// to be attached early, because the helpers called further down find it through the instance.
void PhysObj_Init(Instance* instance, GameTracker*)
{
    PhysObjDef* def = PhysObj_Def(instance);
    if (!def)
        return;
    if (instance->flags & INSTANCE_REINIT_DONE) {
        // Counterpart of the message posted at birth, which carries 1 and the instance; this one
        // carries 0 and null.
        if (def->word28 == 2 && Player())
            Instance_Post(Player(), MSG_PHYSOBJ_PRESENT, State_MakeDataRef(0, nullptr));
        // Properties of an attachable are read from the state, so this test has to run before the
        // record is freed.
        if (Copy(instance) & PHYSOBJ_PROP_PUSHABLE) {
            Anim_RemoveController(&instance->anim, 0, CONTROLLER_MATRIX_PARENT);
            Anim_RemoveController(&instance->anim, 2, CONTROLLER_ROTATION_ADD);
        }
        if (instance->familyRecord)
            Mem_Free(instance->familyRecord.get());
        // With the pointer cleared, PhysObj_State returns null and later queries and messages fall
        // out early.
        instance->familyRecord = nullptr;
        return;
    }
    auto* state = static_cast<PhysObjState*>(Mem_Alloc(sizeof(PhysObjState), MEM_TYPE_PHYSOBJ));
    if (!state)
        return;
    *state = {};
    state->flags = PHYSOBJ_AT_REST;
    state->unused38 = -1;
    state->oscillationScale = 4096;
    state->words[0] = 0x10010000;
    state->words[1] = 0x10020000;
    instance->familyRecord = reinterpret_cast<uint32_t*>(state);
    instance->physics = {};
    instance->physics.maxSpeed = {PHYSOBJ_MAX_SPEED, PHYSOBJ_MAX_SPEED, PHYSOBJ_MAX_SPEED};
    instance->cachedFloorFace = instance->floorFace = instance->previousFloorFace = -1;
    const Object* object = instance->object;
    if (!(object->flags & 0x1))
        state->flags |= PHYSOBJ_RESTING;
    if (def->properties & PHYSOBJ_PROP_MECHANISM) {
        // This writes to the shared definition, and must come before the animated test below,
        // which reads the bit.
        def->properties |= PHYSOBJ_PROP_ANIMATED;
        instance->flags2 |= 0x4;
    }
    // Animation sections are made here only when the property is set and the object really has
    // animations; PhysObj_PlayAnimation does nothing without sections.
    const bool animated = (def->properties & PHYSOBJ_PROP_ANIMATED) && object->animationCount > 0;
    if (animated) {
        State_AnimCreateSections(instance, 1);
        State_AnimPlay(instance, 0, 0, 0, 0);
        State_AnimSetMode(instance, 0, 2);
    }
    if (def->properties & 0x8D00)
        state->flags |= PHYSOBJ_RESTING;
    const auto callback = [&] {
        Anim_SetCallbackAll(&instance->anim, PhysObj_AnimCallback, ConsoleAddressOf(instance));
    };
    if (def->type == PHYSOBJ_TIMED) {
        callback();
        if (def->startAnimation != 255) {
            State_AnimPlay(instance, 0, def->startAnimation, 0, 0);
            State_AnimSetMode(instance, 0, 2);
        }
        // The first two bytes of the type data are the timed object's kind. Kind 2 dies at birth
        // when the player has none of the tested ability bits.
        int16_t kind = 0;
        std::memcpy(&kind, def->typeData, sizeof(kind));
        if (kind == 2 && Player() && !(Instance_Query(Player(), QUERY_ABILITIES) & 0xFC0000))
            instance->flags |= INSTANCE_DEAD;
        if (kind != 3)
            instance->flags2 |= 0x20000;
    }
    if (def->type != PHYSOBJ_ATTACHABLE) {
        if (def->properties & PHYSOBJ_PROP_CARRIABLE)
            PhysObj_DisableHitSpheres(instance, 7);
        if (def->properties & PHYSOBJ_PROP_PUSHABLE) {
            // Fixes the grid that PhysObj_SnapToGrid will count from, so it has to be set before
            // the first push.
            state->rest = instance->position;
            instance->lightSegment = 2;
            // The platform mark goes on the object, so it applies to the other instances that
            // share it as well.
            instance->object->flags |= OBJECT_PLATFORM;
            callback();
            Anim_AddController(&instance->anim, 0, CONTROLLER_MATRIX_PARENT);
            // Added now but left without effect; PhysObj_ResetPose enables it when a push starts
            // and PhysObj_SnapToGrid turns it off again.
            Anim_DisableController(&instance->anim, 0, CONTROLLER_MATRIX_PARENT);
            if (Anim_AddController(&instance->anim, 2, CONTROLLER_ROTATION_ADD)) {
                Anim_EnableController(&instance->anim, 2, CONTROLLER_ROTATION_ADD);
                // The placed rotation moves into segment 2's controller, converted first to the
                // angle order used there. Pushes then correct that value while segment 0 turns to
                // face the push.
                EulerAngles angles = {instance->rotation.x, instance->rotation.y, instance->rotation.z, 0};
                Math_ConvertEulerOrder(&angles);
                const MathVector value = {angles.x, angles.y, angles.z};
                Anim_SetControllerValue(&instance->anim, 2, CONTROLLER_ROTATION_ADD, &value);
            }
            // The turn now lives in the controller, so the instance's own is cleared to keep it
            // from counting twice.
            instance->rotation = {};
        }
        if (def->properties & PHYSOBJ_PROP_MECHANISM) {
            instance->flags2 |= 0x4;
            state->word4 = int16_t(def->word24 & 0xFF);
            state->word6 = 0;
            auto* bytes = reinterpret_cast<uint8_t*>(def);
            // 255 is replaced by animation 0 in the shared definition itself, so instances born
            // later read 0 directly.
            if (bytes[25] == 255)
                bytes[25] = 0;
            callback();
            if (PhysObj_DefWord(def, 10) == 7) {
                // This kind is born a quarter turn on: the rotation query adds word6 to the
                // instance's z angle. The animation starts at frame 90 and is stepped once here,
                // not left for a later update.
                state->word6 = 1024;
                PhysObj_PlayAnimation(instance, bytes[25], 1, 90);
                State_AnimStepAll(instance);
            } else {
                PhysObj_PlayAnimation(instance, bytes[25], 1);
            }
        }
        if (def->type == PHYSOBJ_BREAKABLE) {
            callback();
            instance->flags2 |= 0x20000;
        }
    } else {
        // From here word4 is the live property word that PhysObj_Properties returns, with bit 0x80
        // added to the definition's value.
        state->word4 = int16_t(def->properties | 0x80);
        state->word6 = 0;
        if (def->word24 & 0x80)
            instance->flags2 |= 0x20000;
        else if (!(def->word24 & 0x1))
            instance->flags2 |= 0x4;
        const uint8_t modes = PhysObj_DefByte(def, 21);
        // The order matters: switching on the model's prims after the next call would bring the
        // hit spheres back.
        PhysObj_SwitchModelPrims(instance, !(modes & 0x8));
        PhysObj_DisableHitSpheres(instance, 7);
        // The low two bits of modes pick the play mode: 0 gives 2, 1 gives 1, 2 gives 0, and 3
        // means no animation at all. A start animation of 255 also means none.
        if (animated && def->startAnimation != 255 && (modes & 3) != 3)
            PhysObj_PlayAnimation(instance, def->startAnimation, (modes & 3) == 0 ? 2 : (modes & 3) == 1 ? 1 : 0);
        if (def->word28 == 2 && Player())
            Instance_Post(Player(), MSG_PHYSOBJ_PRESENT, State_MakeDataRef(1, instance));
    }
    if (def->properties & PHYSOBJ_PROP_OSCILLATES) {
        const uint8_t* stop = Instance_FindIntroData(instance, INTRO_TAG_NO_OSCILLATION, 2);
        // The tag's two bytes are joined with OR, so a nonzero 16-bit value is noticed in either
        // byte order. Missing oscillation data stops it as well.
        if (!PhysObj_GetOscillationData(instance) || (stop && (stop[0] | stop[1]))) {
            PhysObj_StopOscillation(instance);
        } else {
            state->oscillationScale = 0;
            PhysObj_RunEffects(instance);
            state->flags |= PHYSOBJ_OSC_RUNNING;
        }
    }
    // Pairs with the branch at the top that frees the state, and is set only on the path where the
    // state was allocated.
    instance->flags |= INSTANCE_REINIT_ON_FREE;
    if (def->type == PHYSOBJ_SHOWN_BY_PLAYER)
        instance->flags2 |= 0x20000;
    if (def->type == PHYSOBJ_GENERIC)
        instance->flags2 |= 0x100;
}

// Answers are 32-bit words: a number, a set of flags or a console address. Zero stands both for no
// answer and for an instance without state, so callers cannot tell these apart.
uint32_t PhysObj_Query(Instance* instance, uint32_t code)
{
    const PhysObjDef* def = PhysObj_Def(instance);
    PhysObjState* state = PhysObj_State(instance);
    if (!def || !state)
        return 0;
    switch (code) {
    case QUERY_TYPE:
        if (def->type == PHYSOBJ_SHOWN_BY_PLAYER && (def->typeData[0] & 1))
            return (instance->flags & 0x800) ? 0 : TYPE_PHYSICAL;
        return TYPE_PHYSICAL;
    case QUERY_PROPERTIES:
        return Copy(instance);
    case QUERY_OBJECT_FLAGS:
        return state->flags;
    case QUERY_CLASS:
        // The word means something else for each type. Signed values pass through int32_t first,
        // so -1 arrives as 0xFFFFFFFF and can be cast back.
        switch (def->type) {
        case PHYSOBJ_GENERIC:
            return uint32_t(int32_t(def->attachSegment));
        case PHYSOBJ_SWITCH: {
            int16_t turn = 0;
            std::memcpy(&turn, def->typeData + 2, sizeof(turn));
            return uint32_t(int32_t(turn));
        }
        case PHYSOBJ_ATTACHABLE:
            return uint32_t(int32_t(state->word6));
        case PHYSOBJ_BREAKABLE:
            return 8;
        default: // the other types have none of this
            return 0;
        }
    case QUERY_SWITCH_WORD:
        return (Copy(instance) & PHYSOBJ_PROP_MECHANISM) ? uint32_t(int32_t(state->word4)) : 0;
    case QUERY_POSITION:
        return State_MakePosition(instance->position.x, instance->position.y, instance->position.z);
    case QUERY_ROTATION:
        if (Copy(instance) & PHYSOBJ_PROP_MECHANISM)
            return State_MakePosition(0, 0, state->word6 + instance->rotation.z);
        if (def->type == PHYSOBJ_GLYPH) {
            EulerAngles angles{};
            // A glyph's answer comes from segment 2's matrix and not the instance's rotation;
            // without that matrix the angles stay 0.
            if (const MathMatrix* matrix = Collide_SegmentMatrix(instance, 2))
                Math_MatrixToEuler(matrix, 0, &angles);
            return State_MakePosition(angles.x, angles.y, angles.z);
        }
        return State_MakePosition(instance->rotation.x, instance->rotation.y, instance->rotation.z);
    case QUERY_PLANE:
        return 3;
    case QUERY_HEAD_MATRIX:
    case QUERY_SENSOR_MATRIX:
        return instance->matrices.address;
    case QUERY_SENSED_POINT: {
        const MathMatrix* matrix =
            def->type == PHYSOBJ_TIMED ? Collide_SegmentMatrix(instance, PhysObj_DefWord(def, 18)) : nullptr;
        return matrix ? ConsoleAddressOf(matrix) : 0;
    }
    case QUERY_ANIMATION:
        return uint32_t(instance->anim.sections[0].animationId);
    case QUERY_USE_RECORD:
        return def->type == PHYSOBJ_ATTACHABLE ? ConsoleAddressOf(def) : 0;
    case QUERY_DEVICE_RECORD:
    case QUERY_MECHANISM:
        return (Copy(instance) & PHYSOBJ_PROP_MECHANISM) ? ConsoleAddressOf(def) : 0;
    case QUERY_SAVE_DATA: {
        // Works on a copy: the saved flags are altered for a held object while the live ones stay
        // as they are. Held by the player, it gets its own set of bits; held otherwise, outside
        // parent segment 3, it is saved as fading out, which Restore turns into hidden.
        uint32_t flags = state->flags;
        if (state->flags & PHYSOBJ_HELD) {
            if (instance->parent && instance->parent.get() == Player())
                flags = (flags & ~0x1090u) | 0x400004;
            else if (instance->parentSegment != 3)
                flags |= PHYSOBJ_FADING_OUT;
        }
        s_query.save = {8, nullptr, state->word4, 0, flags};
        // Set after the line above because it points into the very structure being filled.
        s_query.save.words = reinterpret_cast<uint32_t*>(&s_query.save.variant);
        return ConsoleAddressOf(&s_query.save);
    }
    case QUERY_SWITCHED_ON:
    case QUERY_SWITCHED_OFF: {
        // The two queries share one test and give opposite answers: a switch with bit 0x2 set
        // returns 1 to QUERY_SWITCHED_ON and 0 to QUERY_SWITCHED_OFF.
        const bool answer = code == QUERY_SWITCHED_ON;
        bool kept;
        if (def->type == PHYSOBJ_SWITCH)
            kept = state->word4 & 0x2;
        else
            kept = PhysObj_DefWord(def, 10) != 0 || !(state->flags & PHYSOBJ_SWITCHED_OFF);
        return kept ? answer : !answer;
    }
    case QUERY_PICKUP_RECORD:
        // A timed object's type data is its pick-up record: the kind at 8 (the one its birth
        // reads), the amount at 10 and the radius at 12; the block's head would give its flags
        // and type as the kind and the amount.
        return def->type == PHYSOBJ_TIMED ? ConsoleAddressOf(def->typeData) : 0;
    case QUERY_ACTIVE:
        return (state->flags & 0x94E) != 0;
    default: // a query the object does not answer gives 0
        return 0;
    }
}

// Depending on the id, data is a plain number, a mask or the address of a record. Requests such as
// a push or a pick-up are answered through fields of that record, while the return value stays 0.
uint32_t PhysObj_Message(Instance* instance, uint32_t id, uint32_t data)
{
    PhysObjDef* def = PhysObj_Def(instance);
    PhysObjState* state = PhysObj_State(instance);
    if (!def || !state)
        return 0;
    switch (id) {
    case MSG_DEATH:
        return Object_GenericDeath(instance, int32_t(data));
    case MSG_CUTSCENE:
        if (def->type == PHYSOBJ_BREAKABLE && instance->parent && (Instance_Query(instance->parent, QUERY_TYPE) & (TYPE_GRABBABLE | TYPE_HEAVY)))
            instance->flags |= INSTANCE_DEAD;
        return 0;
    case MSG_GLYPH_OBJECTS:
        return Object_GenericDeath(instance, 5);
    case MSG_RESTORE_DATA:
        Restore(instance, def, state, HostPointerOf<const StateDataRef>(data));
        return 0;
    case MSG_WORLD_SHIFT: {
        // The rest point anchors the block's grid, so it has to move with the world; otherwise the
        // next snap would round to cells of the old place.
        const auto* offset = HostPointerOf<const MathVector>(data);
        state->rest = {int16_t(state->rest.x + offset->x), int16_t(state->rest.y + offset->y),
                       int16_t(state->rest.z + offset->z)};
        return 0;
    }
    case MSG_HIT_SPHERES_ON:
        PhysObj_EnableHitSpheres(instance, data);
        return 0;
    case MSG_HIT_SPHERES_OFF:
        PhysObj_DisableHitSpheres(instance, data);
        return 0;
    case MSG_PRIMS_HOLD_OFF:
        state->flags |= PHYSOBJ_PRIMS_OFF;
        return 0;
    case MSG_PRIMS_HOLD_RELEASE:
        state->flags &= ~PHYSOBJ_PRIMS_OFF;
        return 0;
    case MSG_PHYSOBJ_MONSTER_PUSH:
    case MSG_PHYSOBJ_PUSH: {
        auto* request = HostPointerOf<PhysObjPushRequest>(data);
        const bool player = id == MSG_PHYSOBJ_PUSH;
        // Written first, so each early return below already reports that nothing started.
        request->result = 0;
        // The two pushers are held to different rules: the player needs the push-request property,
        // a block with no rider and one not switched off, while a monster needs the pushable
        // property and none of the listed state bits. Riders do not rule out a monster's push
        // here; PhysObj_ProcessPush probes them.
        if (player ? (!(Copy(instance) & PHYSOBJ_PROP_PUSH_REQUESTS) || PhysObj_FindLinked(instance) ||
                      (state->flags & PHYSOBJ_SWITCHED_OFF))
                   : (!(Copy(instance) & PHYSOBJ_PROP_PUSHABLE) || (state->flags & 0x214A)))
            return 0;
        if (PhysObj_AnyBlockBusy())
            return 0;
        // Only the signs are kept, because PhysObj_ProcessPush multiplies them by the reach. A
        // weak direction such as (900, 500) gives 0 on both axes.
        state->word4 = int16_t(PhysObj_SignOfDirection(request->x));
        state->word6 = int16_t(PhysObj_SignOfDirection(request->y));
        state->holder = request->pusher;
        instance->physics.velocity = {};
        instance->physics.acceleration = {};
        if (player) {
            state->flags |= PHYSOBJ_PLAYER_PUSH;
            state->pushKind = 1;
            // Snapped before the probes run, so that a player's push is tested from a grid cell. A
            // monster's push is tested from where the block stands.
            PhysObj_SnapToGrid(instance);
        } else {
            state->flags &= ~PHYSOBJ_PLAYER_PUSH;
            state->pushKind = request->kind;
        }
        const int32_t outcome = PhysObj_ProcessPush(instance);
        // Bit 0 marks a started step. A refused drop returns 2, so it reaches the pusher through
        // the result but changes nothing here.
        if (outcome & 1) {
            state->flags |= PHYSOBJ_RESTING;
            instance->flags2 |= 0x8;
            // The rest point follows the block unless a monster pushes one that ignores the grid;
            // that block keeps its old anchor.
            if (player || !(state->flags & PHYSOBJ_IGNORE_GRID))
                state->rest = instance->position;
        }
        request->result = outcome;
        return 0;
    }
    case MSG_PHYSOBJ_PICK_UP: {
        auto* request = HostPointerOf<PhysObjPickUp>(data);
        // A result of 1 means refused and 0 accepted. An object already attached, fading out or
        // with a parent is turned away before its hit spheres are touched.
        if ((state->flags & (PHYSOBJ_ATTACHED | PHYSOBJ_FADING_OUT)) || instance->parent) {
            request->result = 1;
            return 0;
        }
        // Switched off before PhysObj_CanHoldAt tests the place.
        PhysObj_DisableHitSpheres(instance, 7);
        if (!PhysObj_CanHoldAt(instance, request->holder, request->segment)) {
            request->result = 1;
            return 0;
        }
        state->blendLength = request->blendLength;
        state->blendStep = 0;
        state->holder = request->holder;
        state->holderSegment = request->segment;
        state->flags = (state->flags & ~0x600000u) | PHYSOBJ_PICKING_UP;
        if ((Copy(instance) & PHYSOBJ_PROP_OSCILLATES) && (state->flags & PHYSOBJ_OSC_RUNNING))
            PhysObj_StartOscillationQuiet(instance);
        request->result = 0;
        // With no blend to run, the object is brought to its holder at once instead of waiting for
        // an update.
        if (request->blendLength == 0)
            PhysObj_UpdateHeld(instance);
        return 0;
    }
    case MSG_PHYSOBJ_PUT_DOWN:
        state->blendLength = 0;
        state->blendStep = 0;
        state->followSegment = 1;
        PhysObj_SnapToGrid(instance);
        // An assignment, not an OR: putting the object down drops the other flags, held and
        // picking up included.
        state->flags = PHYSOBJ_AT_REST;
        return 0;
    case MSG_PHYSOBJ_RELEASE:
        PhysObj_Release(instance, data);
        if (data & 1)
            state->flags |= PHYSOBJ_FADING_OUT;
        return 0;
    case MSG_LAUNCH:
        PhysObj_StartThrow(instance, HostPointerOf<const LaunchRecord>(data));
        return 0;
    case MSG_PHYSOBJ_OPERATE:
        PhysObj_ToggleSwitch(instance);
        return 0;
    case MSG_PHYSOBJ_ENABLE:
    case MSG_PHYSOBJ_DISABLE: {
        const bool enable = id == MSG_PHYSOBJ_ENABLE;
        // A switch keeps its on state in word4 bit 0x2, and other types in a flag. With a nonzero
        // word 10 the other types ignore both messages.
        if (def->type == PHYSOBJ_SWITCH)
            state->word4 = int16_t(enable ? state->word4 | 0x2 : state->word4 & ~0x2);
        else if (PhysObj_DefWord(def, 10) == 0)
            state->flags = enable ? state->flags & ~PHYSOBJ_SWITCHED_OFF : state->flags | PHYSOBJ_SWITCHED_OFF;
        return 0;
    }
    case MSG_PHYSOBJ_ATTACH: {
        // Event scripts post this id with no record (their disable code's neighbour): nothing to attach.
        const auto* request = HostPointerOf<const PhysObjAttach>(data);
        if (request == nullptr)
            return 0;
        PhysObj_AttachType3(instance, request->holder, request->segment, request->kind);
        return 0;
    }
    case MSG_PHYSOBJ_OSCILLATION:
        // 0 lets the oscillation fade and stop at its end, 1 starts it, 2 stops it at once; other
        // values do nothing.
        if (data == 0) {
            state->flags |= PHYSOBJ_OSC_FADING | PHYSOBJ_OSC_STOP_AT_END;
            state->oscillationScale = -4096;
        } else if (data == 1) {
            PhysObj_StartOscillation(instance);
        } else if (data == 2) {
            PhysObj_StopOscillation(instance);
        }
        return 0;
    case MSG_PHYSOBJ_SWITCH_WORD:
        if (def->type == PHYSOBJ_SWITCH)
            state->word4 = int16_t(data);
        return 0;
    case MSG_PHYSOBJ_OPERATED:
        if (def->type == PHYSOBJ_SWITCH) {
            state->flags |= PHYSOBJ_SWITCH_OPERATED;
            // The animation runs only for a switch that is on, and here 0 means none, whereas the
            // birth code uses 255 for that.
            if ((state->word4 & 0x2) && def->startAnimation != 0)
                PhysObj_PlayAnimation(instance, def->startAnimation, 1);
        }
        return 0;
    case MSG_PHYSOBJ_HOLD_CHECK: {
        auto* request = HostPointerOf<PhysObjHoldCheck>(data);
        // The field is only ever cleared, so the sender has to set it beforehand to be able to
        // read a refusal.
        if (PhysObj_CanHoldAt(instance, request->holder, request->segment))
            request->blocked = 0;
        return 0;
    }
    case MSG_PHYSOBJ_RESTING:
        // The sense is reversed: 0 sets the resting flag and other values clear it.
        if (data == 0)
            state->flags |= PHYSOBJ_RESTING;
        else
            state->flags &= ~PHYSOBJ_RESTING;
        return 0;
    case MSG_PHYSOBJ_UNHELD:
        state->flags &= ~PHYSOBJ_HELD;
        return 0;
    case MSG_PHYSOBJ_HELD:
        state->flags |= PHYSOBJ_HELD;
        return 0;
    case MSG_PHYSOBJ_COLLECT:
        switch (def->type) {
        case PHYSOBJ_GLYPH:
            Glyph_StartPickup(instance);
            break;
        case PHYSOBJ_SWITCH:
        case PHYSOBJ_TIMED:
            Glyph_ShowCounter();
            instance->flags |= INSTANCE_DEAD;
            break;
        case PHYSOBJ_SHOWN_BY_PLAYER:
        case PHYSOBJ_BREAKABLE:
            if (def->type == PHYSOBJ_BREAKABLE)
                Glyph_ShowCounter();
            // The animation already being played is not restarted by a second collect message.
            if (def->collectAnimation != 255 && instance->anim.sectionCount > 0 &&
                instance->anim.sections[0].animationId != def->collectAnimation) {
                PhysObj_PlayAnimation(instance, def->collectAnimation, 1);
                EngineLog_Trace("Collect %.8s\n", Object_BoundedName(instance->object));
            }
            break;
        default: // the other types are collected by dying
            instance->flags |= INSTANCE_DEAD;
            break;
        }
        return 0;
    case MSG_PLAY_ANIMATION: {
        const auto* play = HostPointerOf<const Msg8000008Record>(data);
        State_AnimPlay(instance, 0, play->words[0], play->words[1], play->words[2]);
        State_AnimSetMode(instance, 0, play->words[3]);
        return 0;
    }
    default: // other ids are ignored
        return 0;
    }
}

// Pointers inside the data are absolute addresses, so they must be shifted when the object's block
// moves. object->data itself has to be valid for the new place already, since the definition is
// read through it. Running this twice for one move would shift the pointers twice.
void PhysObj_RelocateData(Object* object, int32_t distance)
{
    if (!object->data || !Object_Contains(object, object->data.get(), sizeof(PhysObjDef)))
        return;
    auto* def = reinterpret_cast<PhysObjDef*>(object->data.get());
    if (def->magic != PHYSOBJ_MAGIC)
        return;
    switch (def->type) {
    case PHYSOBJ_GENERIC:
        // Generic type data lies inside the definition, so only the pointers within it need
        // moving.
        RelocateTypeData(object, reinterpret_cast<PhysObjTypeData*>(def->typeData), distance);
        break;
    case PHYSOBJ_ATTACHABLE:
        // Here the pointer to the type data has to move before the data behind it can be reached;
        // if it lands outside the object, null is passed and nothing more is done.
        RelocateTypeData(object,
                         Move(object, def->typeData3, distance, sizeof(PhysObjTypeData))
                             ? reinterpret_cast<PhysObjTypeData*>(def->typeData3.get())
                             : nullptr,
                         distance);
        break;
    case PHYSOBJ_BREAKABLE: {
        uint32_t count = 0;
        std::memcpy(&count, def->typeData, sizeof(count));
        auto* rows = reinterpret_cast<PhysObjVariant*>(
            Move(object, def->variants, distance, uint32_t(uint64_t(count) * sizeof(PhysObjVariant))));
        // The byte size given to Move is cut to 32 bits, so a huge count could wrap to a small
        // size and pass there. Comparing the count with the block's size catches that before the
        // loop walks the rows.
        if (!rows || count > Mem_BlockSize(object) / sizeof(PhysObjVariant))
            break;
        for (uint32_t i = 0; i < count; ++i)
            // The shatter parameters move with the rest: a stale one would point into the old block.
            RelocateTypeData(
                object,
                reinterpret_cast<PhysObjTypeData*>(Move(object, rows[i].typeData, distance, sizeof(PhysObjTypeData))),
                distance);
        break;
    }
    default: // the other types have none of this
        break;
    }
}
