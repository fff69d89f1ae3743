/*
 * Takes a monster from birth through its frames to its removal. Monster_Init checks the attribute
 * data, allocates the private record, hangs it on the instance and lets the kind's init function
 * finish, and MonKind_DefaultInit picks a first state. From then on Monster_Process runs the
 * frame: senses, animation, state function, a pending state entry, then head and fade.
 * Monster_Message applies some messages at once and queues the rest. What these functions share is
 * the MonsterData record, which is reached through Monster_Data and is null for an instance that
 * became a prop.
 */
#include "characters/monsters/core/monster_family.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_ground.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/body/monster_head.h"
#include "characters/monsters/body/monster_spheres.h"
#include "characters/monsters/core/monster_birth.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_revival.h"
#include "characters/monsters/core/monster_save.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/engine_log.h"
#include "characters/player/character_anim.h"
#include "characters/player/upper_calls.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/world_calls.h"
#include "world/collision_probe.h"

#include <cstring>

namespace {

constexpr uint32_t INIT_INSTANCE_FLAGS = INSTANCE_REINIT_ON_FREE | INSTANCE_MONSTER_PROBE_IGNORED;
// High byte of the mask applied to a primitive's tag. The low byte is kept whole, so the full mask
// is 0xA5FF: a tag of 0xFFFF becomes 0xA5FF, and bits 0x5A00 are lost.
constexpr uint16_t PRIM_MASKS_KEPT = 0xa5;

// What a monster without attribute data is: its object's animation 0 in every section.
void BecomeProp(Instance* instance)
{
    // With the address cleared, Monster_Attributes returns null for this instance, so
    // Monster_Process and Monster_AdditionalCollide leave it alone from here on.
    instance->objectData = nullptr;
    const Object* object = instance->object;
    if (!object || object->animationCount < 1)
        return;
    for (int32_t s = 0; s < instance->anim.sectionCount; ++s)
        State_AnimPlay(instance, s, 0, 0, 0);
}

// Sums are cut back to 16 bits and wrap rather than clamp: 32760 + 10 becomes -32766.
void ShiftPoint(MathVector* point, const MathVector* by)
{
    point->x = int16_t(point->x + by->x);
    point->y = int16_t(point->y + by->y);
    point->z = int16_t(point->z + by->z);
}

} // namespace

// The object's monster flag is tested before the cast because the family record only has this
// layout for monsters. Callers must be ready for null: a prop has no record, and neither has a
// monster after its tear-down.
MonsterData* Monster_Data(const Instance* instance)
{
    if (!instance || !instance->object || !(instance->object->flags2 & OBJECT2_MONSTER))
        return nullptr;
    return reinterpret_cast<MonsterData*>(instance->familyRecord.get());
}

// For code that runs once the record exists. There is no null test here, so the caller must know
// that Monster_Init has attached the record.
MonsterData& Monster_BornData(const Instance* instance)
{
    return *Monster_Data(instance);
}

MonsterCombat* Monster_CombatOf(const MonsterData* data)
{
    return data && data->behaviour ? data->behaviour->combat.get() : nullptr;
}

// The index is not checked: it must be 0 to 3, the size of turnRates. A monster with no behaviour
// record gets rate 0.
int32_t Monster_TurnRate(const MonsterData& data, int32_t index)
{
    return data.behaviour ? data.behaviour->turnRates[index] : 0;
}

MonsterAttributes* Monster_AttributesAt(const Object* object, uint32_t address)
{
    if (!object || address == 0)
        return nullptr;
    // A word the file's relocation never turned into an address names no memory to read.
    auto* a = HostPointerOf<MonsterAttributes>(address);
    // The order matters: the whole 80-byte record must lie inside the object and be aligned before
    // the magic word is read, or the read itself could touch foreign memory.
    if (!Object_Contains(object, a, sizeof(MonsterAttributes)) || address % alignof(MonsterAttributes) != 0)
        return nullptr;
    return a->magic == MONSTER_ATTRIBUTE_MAGIC ? a : nullptr;
}

MonsterAttributes* Monster_Attributes(const Instance* instance)
{
    return instance ? Monster_AttributesAt(instance->object.get(), instance->objectData.address) : nullptr;
}

uint32_t Monster_ClockOfKind(MonsterClockKind kind)
{
    const GameTracker* tracker = Game_GetTracker();
    switch (kind) {
    case MONSTER_CLOCK_GLOBAL:
        // Play time in either plane: the one clock that runs wherever the player is.
        return tracker->materialTime + tracker->spectralTime;
    case MONSTER_CLOCK_SPECTRAL:
        return tracker->spectralTime;
    default:
        return tracker->materialTime;
    }
}

// The object's global-clock flag wins over the instance's plane. Stamps and expiries can only be
// compared with times taken from the same clock, since the two planes' times advance separately.
uint32_t Monster_Clock(const Instance* instance)
{
    if (instance->object && (instance->object->flags & OBJECT_GLOBAL_CLOCK))
        return Monster_ClockOfKind(MONSTER_CLOCK_GLOBAL);
    return Monster_ClockOfKind((instance->flags2 & INSTANCE2_SPECTRAL) ? MONSTER_CLOCK_SPECTRAL
                                                                       : MONSTER_CLOCK_MATERIAL);
}

void Monster_Init(Instance* instance, GameTracker*)
{
    // A second call with this flag set is the tear-down. The kind's cleanup and Sense_Remove run
    // while the record is still attached; only then is it freed, and the pointer is cleared so
    // that Monster_Data returns null. A prop has no record and passes through untouched.
    if (instance->flags & INSTANCE_REINIT_DONE) {
        if (MonsterData* data = Monster_Data(instance)) {
            MonKind_CleanupFn(instance)(instance);
            Sense_Remove(instance);
            Mem_Free(data);
            instance->familyRecord = nullptr;
        }
        return;
    }
    // Bound by its family key alone, an object without the monster flag never had a kind
    // installed: it is refused rather than run on none.
    if (instance->object && !(instance->object->flags2 & OBJECT2_MONSTER)) {
        EngineLog_Print(LOG_OBJECTS, "monster %.8s: its object has no monster flag and no kind: instance %d is a prop",
                        Object_BoundedName(instance->object.get()), instance->id);
        BecomeProp(instance);
        return;
    }
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes) {
        BecomeProp(instance);
        return;
    }
    auto* data = static_cast<MonsterData*>(Mem_Alloc(sizeof(MonsterData), MEM_TYPE_MONSTER));
    // An instance whose serial is 0 at this point gets its block handed back and is left as it is,
    // not even made a prop. This differs from a failed allocation, which does make a prop.
    if (data && instance->serial == 0) {
        Mem_Free(data);
        return;
    }
    if (!data) {
        BecomeProp(instance);
        return;
    }
    *data = MonsterData{};
    State_QueueClear(&data->queue);
    // Must come before the installs, the tag reading and the kind's init: they are given only the
    // instance and can reach the record only through this pointer.
    instance->familyRecord = reinterpret_cast<uint32_t*>(data);
    // The record was just zeroed, and 0 is a valid state number, so "no state yet" has to be
    // written as -1. The path slot needs its 255 for the same reason.
    data->state = MONSTER_STATE_NONE;
    data->prevState = MONSTER_STATE_NONE;
    data->pathSlot = MONSTER_NO_PATH_SLOT;
    data->home = instance->position;
    data->corpseIntro = -1;
    data->apiMode = 0;
    instance->flags |= INIT_INSTANCE_FLAGS;
    if (!(attributes->type & TYPE_KEEPS_TYPE))
        instance->flags |= INSTANCE_MONSTER_UNTYPED;
    instance->physics.maxSpeed = {MONSTER_MAX_SPEED, MONSTER_MAX_SPEED, MONSTER_MAX_SPEED};
    instance->physics.velocity = {};
    MonKind_InstallQuery(instance);
    MonKind_InstallMessage(instance);
    Monster_ReadIntroTags(instance);
    // Taken after the intro tags are read, because a tag can set the health; copied earlier, the
    // maximum would miss it.
    data->maxHealth = data->health;
    Monster_AttackSpheresOn(instance);
    Monster_AttackSpheresOff(instance);
    Sense_Add(instance);
    Monster_SetupAnimation(instance);
    MonKind_InitFn(instance)(instance);
    // If the kind's init asked for a state, its entry runs now instead of in the first frame.
    // Clearing the flag keeps Monster_Process from running the same entry again.
    if (data->flags & MON_ENTERING) {
        Monster_RunEntry(instance);
        data->flags &= ~MON_ENTERING;
    }
}

namespace {

constexpr int16_t FADE_HIDDEN = 4096;
constexpr int32_t NEAR_FADE_STEPS = 20;

// A monster born closer to the camera than its unit's near fog would pop into view: it fades in.
void FadeInNearTheCamera(Instance* instance)
{
    GameTracker* tracker = Game_GetTracker();
    const Level* cameraUnit = Stream_GetLevelOfUnit(tracker->currentUnitId);
    if (!cameraUnit || (instance->object && (instance->object->flags & OBJECT_GLOBAL_CLOCK)))
        return;
    // Distances at or beyond the near fog need no fade. Below it the monster starts at 4096, fully
    // hidden, and is faded towards 0 over 20 steps.
    if (Math_Distance(&instance->position, &Camera_GetView()->position) >= cameraUnit->fogNear)
        return;
    instance->fade = FADE_HIDDEN;
    Monster_StartFade(instance, 0, NEAR_FADE_STEPS);
}

} // namespace

void MonKind_DefaultInit(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    if (data->flags & MON_REVIVES)
        Monster_RevivalDrop(instance);
    // Done before the first state is chosen, since the default case below reads MON_ON_GROUND.
    if (Monster_GroundCheck(instance))
        data->flags |= MON_ON_GROUND;
    else
        data->flags &= ~MON_ON_GROUND;
    // Only the sensing segment's primitives meet terrain, boxes and faces.
    int32_t count = 0;
    HitPrim* prims = Collide_CurrentPrims(instance, &count);
    for (int32_t i = 0; prims && i < count; ++i)
        if (prims[i].segment != MONSTER_BODY_SEGMENT)
            prims[i].tag = uint16_t(prims[i].tag & (0xFF | PRIM_MASKS_KEPT << 8));
    Monster_AddHeadControllers(instance);
    FadeInNearTheCamera(instance);
    int32_t first = MONSTER_STATE_BORN;
    // An instance not bound to an intro keeps MONSTER_STATE_BORN whatever its behaviour type. For
    // the others the type decides: type 3 (patrols) has no case of its own, so it starts in WATCH
    // on the ground and in FALL off it.
    if (!(instance->flags & INSTANCE_NOT_INTRO_BOUND)) {
        switch (data->behaviourType) {
        case TYPE_WAITS:
            first = MONSTER_STATE_WAIT;
            break;
        case TYPE_LURKS:
            first = MONSTER_STATE_LURK;
            break;
        case TYPE_CORPSE:
            first = MONSTER_STATE_DEAD;
            data->damageKind = 0;
            break;
        default:
            first = (data->flags & MON_ON_GROUND) ? MONSTER_STATE_WATCH : MONSTER_STATE_FALL;
        }
    }
    // Comes last, so that the ground flag, primitives, head controllers and fade are settled
    // before the state's entry function runs.
    Monster_SwitchState(instance, first);
}

void Monster_Process(Instance* instance, GameTracker*)
{
    MonsterData* data = Monster_Data(instance);
    // A script hold skips the whole frame: senses, animation, state, head and fade all stand still
    // until MSG_HIDDEN arrives with 0.
    if (!data || !Monster_Attributes(instance) || (data->flags & MON_SCRIPT_HELD))
        return;
    instance->standing = nullptr;
    instance->link = 0;
    // The wall contact counts for the frame it was made in: the collide hook sets it after this,
    // the terrain step reads it after that.
    data->flags &= ~MON_WALL_CONTACT;
    Sense_Update(instance);
    Monster_Upkeep(instance);
    // Last frame's events are wiped before Monster_RaisePendingEnd and the animation step raise
    // new ones. With the wipe any later, the state function would miss an animation's end and
    // could wait for it forever.
    instance->flags2 &= ~(INSTANCE2_ANIM_EVENT | INSTANCE2_ANIM_ENDED);
    Monster_RaisePendingEnd(instance);
    // Held animations stop only the stepping; the state function below still runs.
    if (!(data->flags & MON_ANIMS_HELD))
        State_AnimStepAll(instance);
    Monster_RunProcess(instance);
    // A state change made by the process function gets its entry in the same frame, so the new
    // state's first process call, next frame, finds it already entered.
    if (data->flags & MON_ENTERING)
        Monster_RunEntry(instance);
    // MSG_HIT_OVER sets the hit flag between frames. It is cleared only here, after the state
    // functions had their chance to read it, and so it survives frames skipped by a script hold.
    data->flags &= ~(MON_ENTERING | MON_HIT_THIS_FRAME);
    if (instance->flags & INSTANCE_MONSTER_EFFECTS)
        MonKind_EffectFn(instance)(instance, nullptr);
    Monster_HeadUpdate(instance);
    Monster_FadeUpdate(instance);
}

void Monster_AdditionalCollide(Instance* instance, GameTracker*)
{
    if (Monster_Attributes(instance))
        Monster_TerrainStep(instance);
}

uint32_t Monster_Message(Instance* instance, uint32_t id, uint32_t data)
{
    MonsterData* monster = Monster_Data(instance);
    if (!monster)
        return 0;
    // These three ids are acted on even when the flag test below ends the call. Otherwise they
    // have no case in the switch and go on to Monster_QueuePut as well.
    if (id == MSG_QUEUE_RESET)
        State_QueueClear(&monster->queue);
    else if (id == MSG_RESTORE_DATA)
        Monster_RestoreSaved(instance, data);
    else if (id == MSG_REALM_SHIFT_START && monster->target)
        monster->target->flags &= uint16_t(~0x1000u);
    if (instance->flags2 & INSTANCE2_NO_POST_COLLIDE)
        return 0;
    switch (id) {
    // The message carries the address of the offset. Home, goal and path points are stored as
    // world positions, so they must move with the world or the monster would walk back to where
    // they used to be.
    case MSG_WORLD_SHIFT: {
        const auto* by = HostPointerOf<const MathVector>(data);
        ShiftPoint(&monster->home, by);
        ShiftPoint(&monster->goal, by);
        if (monster->pathSlot != MONSTER_NO_PATH_SLOT)
            Path_ShiftSlot(monster->pathSlot, by);
        return 0;
    }
    case MSG_MOVE_TO_POINT:
        Instance_MoveToPoint(instance, HostPointerOf<const MathVector>(data));
        return 0;
    case MSG_SET_ROTATION: {
        // The message word is the address of three 16-bit angles in x, y, z order.
        const auto* angles = HostPointerOf<const int16_t>(data);
        instance->rotation = {angles[0], angles[1], angles[2]};
        return 0;
    }
    case MSG_CUTSCENE:
        if (data)
            monster->flags |= MON_SCRIPTED;
        else
            monster->flags &= ~MON_SCRIPTED;
        // Runs both when a cutscene starts and when it ends: a monster in one of these four states
        // drops to WATCH at once, while the other states carry on.
        if (monster->state == MONSTER_STATE_PURSUE || monster->state == MONSTER_STATE_WANDER ||
            monster->state == MONSTER_STATE_KEEP_AWAY || monster->state == MONSTER_STATE_MISSILE)
            Monster_SwitchStateNow(instance, MONSTER_STATE_WATCH);
        return 0;
    // Only Monster_Process honours the hold. Messages are still taken and queued meanwhile, to be
    // found when the hold ends.
    case MSG_HIDDEN:
        if (data)
            monster->flags |= MON_SCRIPT_HELD;
        else
            monster->flags &= ~MON_SCRIPT_HELD;
        return 0;
    // Opens a sensing pass; the MSG_PROXIMITY reports that follow belong to it.
    case MSG_PROXIMITY_START:
        Sense_BeginPass(instance);
        return 0;
    case MSG_PROXIMITY:
        Sense_Report(instance, data);
        return 0;
    case MSG_HIT_OVER:
        monster->flags |= MON_HIT_THIS_FRAME;
        return 0;
    // Everything else waits in the queue for the state functions, and the sender gets
    // Monster_QueuePut's result.
    default:
        return Monster_QueuePut(instance, id, data);
    }
}

// Call it after the object's block has moved and instance->object points at the new place: the old
// start is worked out as the new address minus the distance. The three pointers moved first lead
// into the object's tuning, and null ones stay null.
void Monster_RelocateInstance(Instance* instance, int32_t distance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    auto move = [distance](auto& pointer) { Monster_MovePointer(pointer, distance); };
    move(data->behaviour);
    move(data->attack);
    move(data->anim);
    const Object* object = instance->object;
    if (!(object->flags & OBJECT_HAS_MODULE))
        return;
    // The hooks a module's head gave that lay in the block before it moved.
    const uint32_t newStart = ConsoleAddressOf(object);
    const uint32_t oldStart = newStart - uint32_t(distance);
    const uint32_t size = Mem_BlockSize(const_cast<Object*>(object));
    // One unsigned comparison tests both ends. With an old start of 0x1000 and size 0x200, word
    // 0x11FF gives 0x1FF and is inside, while 0x0FFF wraps to 0xFFFFFFFF and is outside.
    auto inOld = [&](uint32_t word) { return word - oldStart < size; };
    if (inOld(instance->queryHook))
        instance->queryHook += uint32_t(distance);
    if (inOld(instance->messageHook))
        instance->messageHook += uint32_t(distance);
    // Monster_Collide is the program's own function and does not move with the block, so it is
    // ruled out before the range test.
    if (instance->collideHook != FunctionWordOf(Monster_Collide) && inOld(instance->collideHook))
        instance->collideHook += uint32_t(distance);
}

int32_t Monster_ApiTestState(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    return data && data->state == MONSTER_STATE_WATCH;
}

void Monster_ApiLookOff(Instance* instance)
{
    if (MonsterData* data = Monster_Data(instance)) {
        Monster_HeadTrackOff(instance);
        data->apiMode = 1;
    }
}

void Monster_ApiLookOn(Instance* instance)
{
    if (MonsterData* data = Monster_Data(instance)) {
        Monster_HeadTrackOn(instance);
        data->apiMode = 0x80000;
    }
}

// Limits the angles in the caller's own variables, so the caller sees the clamped values: pitch
// -768 to 512, yaw -1024 to 1024. For an instance without a record they are left unchanged.
void Monster_ApiTurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker*)
{
    if (!Monster_Data(instance))
        return;
    *pitch = int16_t(*pitch < -768 ? -768 : *pitch > 512 ? 512 : *pitch);
    *yaw = int16_t(*yaw < -1024 ? -1024 : *yaw > 1024 ? 1024 : *yaw);
    // The head takes pitch with the opposite sign: a request of 600 is clamped to 512 and passed
    // on as -512.
    Monster_SetHeadAngles(instance, -*pitch, *yaw);
}

// Packs two angles into one word: the heading to the other instance (0 to 4095) in the high half,
// the signed turn from the monster's rotation in the low half. Heading 1024 with a difference of
// -256 gives 0x0400FF00.
int32_t Monster_AngleToPoint(Instance* monster, Instance* other)
{
    const int32_t heading = Math_HeadingTo(&monster->position, &other->position) & 0xFFF;
    const int32_t difference = Math_AngleDiff(monster->rotation.z, heading);
    // The cast to 16 bits stops a negative difference from spreading its sign over the heading. To
    // read it back, the low half must be taken as int16_t.
    return int32_t(uint32_t(heading) << 16 | uint16_t(difference));
}
