/*
 * Runs the life of the objects placed in the world: instances are taken from a fixed pool into a
 * live list, set up from an object, processed, put to sleep by distance from the camera, compared
 * by proximity, killed and returned to the pool. Births start from an intro, a saved record or a
 * creator, but share one order: take a slot, initialise, insert in a category, install hooks, call
 * init. Killing only marks an instance; Instance_FreeDead unlinks it later, so loops over the list
 * survive a death. Instance_Post and Instance_Query carry messages and questions to the objects'
 * hooks.
 */
#include "engine/level/instances.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "engine/core/font.h"
#include "engine/level/game_sound.h"
#include "engine/core/game_tracker.h"
#include "engine/level/intro_data.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/core/not_built.h"
#include "engine/level/message_ids.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/realm_shift.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "engine/level/model.h"
#include "engine/level/character_calls.h"
#include "engine/level/event_calls.h"
#include "engine/core/extras_calls.h"
#include "engine/level/render_calls.h"
#include "engine/level/world_calls.h"

#include <cstring>
#include <strings.h>

namespace {

// 1.0 in the 4.12 fixed-point scales, so 2048 is half size.
constexpr int16_t FULL_SCALE = 4096;

// The cursor is a position in the list rather than a pointer, so it stays usable when instances
// are freed between two activation passes.
struct InstanceState {
    int32_t activationCursor = 0; // where the next activation pass starts in the live list
    uint32_t liveListChanges = 0; // counts every link into and out of the live list
};
InstanceState s_instances;

// Hooks are kept in the instance as 32-bit words; this turns one back into a function pointer of
// the given type. The callers test the word for 0 first.
template <typename F> F* Hook(uint32_t word)
{
    return FunctionFromWord<F>(word);
}

InstanceList* List()
{
    return Game_GetTracker()->instanceList;
}

// Gives 0 for an instance without an object, so that flag tests on it simply fail.
uint32_t ObjectFlags(const Instance* instance)
{
    return instance->object ? instance->object->flags : 0;
}

uint32_t ObjectFlags2(const Instance* instance)
{
    return instance->object ? instance->object->flags2 : 0;
}

// The one condition under which an instance has animation buffers of its own. Birth, sleep, waking
// and freeing all ask it, so that buffers are set up and released for the same instances.
bool AnimatesItself(const Object* object)
{
    return object->animationCount > 0 && !(object->flags2 & OBJECT2_NO_SELF_ANIMATION);
}

// Stops at limit, at the end of the name or at the first '_', so "crate_2" gives "crate". The
// memset and the i + 1 bound keep the result ended by a zero even when the source fills all its
// bytes.
void CopyName(Instance* instance, const char* name, size_t limit)
{
    std::memset(instance->name, 0, sizeof(instance->name));
    for (size_t i = 0; i < limit && i + 1 < sizeof(instance->name) && name[i] && name[i] != '_'; ++i)
        instance->name[i] = name[i];
}

// The shapes of a hit list, as long as the list and its records lie in the object's block.
struct HitListRange {
    uint8_t* records;
    int32_t count;
    uint32_t recordSize;
    uint16_t tag;
    uint8_t kind;
};

// Fills out, which must have room for three ranges, and gives how many were kept. A list that is
// empty, null or reaches outside the object is left out and the next one moves up: without faces,
// the spheres are at out[0].
int32_t SegmentHitRanges(const Object* object, const Model* model, const ModelSegment& segment, HitListRange* out)
{
    const SegmentHitList* list = segment.hitList;
    if (!list || !Object_ModelHolds(object, model, list, sizeof(*list)))
        return 0;
    const HitListRange ranges[3] = {
        {list->faces, list->faceCount, HIT_FACE_SIZE, HIT_TAG_FACE, HIT_KIND_FACE},
        {list->spheres, list->sphereCount, HIT_SPHERE_SIZE, HIT_TAG_SPHERE, HIT_KIND_SPHERE},
        {list->boxes, list->boxCount, HIT_BOX_SIZE, HIT_TAG_BOX, HIT_KIND_BOX},
    };
    int32_t kept = 0;
    // The size is multiplied in 64 bits, so that a huge count cannot wrap round to a small size
    // and pass the test.
    for (const HitListRange& range : ranges)
        if (range.count > 0 && range.records &&
            Object_ModelHolds(object, model, range.records, uint64_t(range.count) * range.recordSize))
            out[kept++] = range;
    return kept;
}

// Calls body(segment index, range) for every hit list of a model that lies in the object.
template <typename Body> void ForEachHitList(const Object* object, const Model* model, Body body)
{
    // The order of these tests matters: the model's header must lie in the object before its
    // segment count is read, and the segment array before any segment is.
    if (!model || !Object_ModelHolds(object, model, model, sizeof(*model)) || model->segmentCount <= 0 ||
        !Object_ModelHolds(object, model, model->segments, uint64_t(model->segmentCount) * sizeof(ModelSegment)))
        return;
    for (int32_t s = 0; s < model->segmentCount; ++s) {
        HitListRange ranges[3];
        const int32_t count = SegmentHitRanges(object, model, model->segments.get()[s], ranges);
        for (int32_t r = 0; r < count; ++r)
            body(s, ranges[r]);
    }
}

// Null for an index out of range or when the table entry lies outside the object. The model that
// the entry points to is checked by ForEachHitList.
const Model* ModelOf(const Object* object, int32_t index)
{
    if (index < 0 || index >= object->modelCount || !object->models ||
        !Object_Contains(object, object->models.get() + index, sizeof(ConsolePtr<Model>)))
        return nullptr;
    return object->models.get()[index];
}

// Builds the instance's hit table in a single allocation: one HitTableModel for each model, then
// the HitPrims of all models in a row. The hit lists are walked twice, to count and then to fill;
// both walks use the same filter, so the counts agree.
void BuildHitTable(Instance* instance, const Object* object)
{
    int32_t entries = 0;
    for (int32_t m = 0; m < object->modelCount; ++m)
        ForEachHitList(object, ModelOf(object, m), [&](int32_t, const HitListRange& range) { entries += range.count; });
    if (entries == 0) {
        // The flag tells an object without shapes from a failed allocation, which also leaves
        // hitTable null but does not set the flag.
        instance->flags2 |= INSTANCE2_NO_HIT_TABLE;
        instance->hitTable = nullptr;
        return;
    }
    // Each model's header is reserved as one HitPrim, so 2 models with 10 shapes ask for 12 units.
    // A HitTableModel must therefore not be larger than a HitPrim, or the last shapes would run
    // past the allocation.
    auto* table = static_cast<HitTableModel*>(
        Mem_Alloc(uint32_t(entries + object->modelCount) * sizeof(HitPrim), MEM_TYPE_HIT_TABLE));
    instance->hitTable = table;
    if (!table)
        return;
    HitPrim* prim = reinterpret_cast<HitPrim*>(table + object->modelCount);
    for (int32_t m = 0; m < object->modelCount; ++m) {
        // prim runs on from model to model, so the shapes of model 1 begin where those of model 0
        // ended. A model without shapes keeps a count of 0.
        table[m].prims = prim;
        table[m].count = 0;
        ForEachHitList(object, ModelOf(object, m), [&](int32_t segment, const HitListRange& range) {
            for (int32_t i = 0; i < range.count; ++i, ++prim) {
                prim->tag = range.tag;
                prim->kind = range.kind;
                prim->segment = uint8_t(segment);
                // The shape is not copied: the entry points at the record in the object, whose
                // memory has to stay in place as long as the table is used.
                prim->shape = range.records + i * range.recordSize;
            }
            table[m].count += range.count;
        });
    }
}

// Takes the instance out of the live list, with a case of its own for the head. The change count
// must move with every unlink, or the proximity pass would go on using a copy that still names
// this instance.
void UnlinkLive(InstanceList* list, Instance* instance)
{
    if (instance->previous)
        instance->previous->next = instance->next;
    else
        list->first = instance->next;
    if (instance->next)
        instance->next->previous = instance->previous;
    --list->liveCount;
    ++s_instances.liveListChanges;
}

// The free list works as a stack: the slot freed last is the first that Instance_TakeFree hands
// out again. An old pointer can therefore soon name a different instance, which only its serial
// shows.
void PushFree(InstancePool* pool, Instance* instance)
{
    instance->previous = nullptr;
    instance->next = pool->freeHead;
    if (pool->freeHead)
        pool->freeHead->previous = instance;
    pool->freeHead = instance;
    ++pool->freeCount;
}

// The kill's two runs of the block with the stopping flag: they start what sounds at a death.
void RunBlockForKill(Instance* instance)
{
    if (!(ObjectFlags2(instance) & OBJECT2_SOUND_BLOCK))
        return;
    // Set before the runs, because Sound_RunObjectBlock hands flags2 to the sound engine.
    instance->flags2 |= INSTANCE2_SOUNDS_STOPPING;
    Sound_RunObjectBlock(instance, 0);
    Sound_RunObjectBlock(instance, 0);
}

// Null without matrices or for a negative segment. The upper end is not tested, so the segment
// must be one that the model has.
const MathMatrix* SegmentMatrix(const Instance* instance, int32_t segment)
{
    if (!instance->matrices || segment < 0)
        return nullptr;
    return static_cast<const MathMatrix*>(instance->matrices.get()) + segment;
}

// Turns the rotation of the parent's segment into the child's own angles, so that the child keeps
// facing the same way once it is let go. The mask wraps each angle into 0 to 4095: -1024 becomes
// 3072. Without a matrix the child's rotation stays as it was.
void RotationFromSegment(Instance* child, const Instance* parent)
{
    const MathMatrix* matrix = SegmentMatrix(parent, child->parentSegment);
    if (!matrix)
        return;
    EulerAngles angles{};
    Math_MatrixToEuler(matrix, 0, &angles);
    child->rotation = {int16_t(angles.x & 0xFFF), int16_t(angles.y & 0xFFF), int16_t(angles.z & 0xFFF)};
}

// Makes a scale that was relative to the parent absolute again, the reverse of RelativeScale: 2048
// under a parent of 8192 gives 4096. The divisions drop fractions, so a child that is attached and
// detached may end a unit smaller.
void ScaleByParent(Instance* child, const Instance* parent)
{
    child->scale.x = int16_t(child->scale.x * parent->scale.x / FULL_SCALE);
    child->scale.y = int16_t(child->scale.y * parent->scale.y / FULL_SCALE);
    child->scale.z = int16_t(child->scale.z * parent->scale.z / FULL_SCALE);
}

// A parent's scale of 0 would divide by zero: the child keeps its own scale on that axis.
int16_t RelativeScale(int16_t child, int16_t parent)
{
    // A child of 4096 under a parent of 8192 becomes 2048.
    return parent ? int16_t(child * FULL_SCALE / parent) : child;
}

// Ends the tie between a child and its parent: scale and rotation become the child's own, the
// links are cleared and the parent is told. The position is left alone; Instance_FollowParent sets
// it beforehand. Without a parent nothing happens, so a second call does no harm.
void DetachFromParent(Instance* child)
{
    Instance* parent = child->parent;
    if (!parent)
        return;
    // Both conversions read the parent's scale and matrices, so they come before the links are
    // cleared.
    ScaleByParent(child, parent);
    RotationFromSegment(child, parent);
    // The loop walks the links themselves rather than the children, so removing the first child
    // needs no case of its own.
    for (ConsolePtr<Instance>* link = &parent->firstChild; *link; link = &(*link)->nextSibling)
        if (link->get() == child) {
            *link = child->nextSibling;
            break;
        }
    child->parent = nullptr;
    child->nextSibling = nullptr;
    child->flags2 &= ~INSTANCE2_ATTACHED;
    // Sent last: a hook that looks through the parent's children no longer finds this one.
    Instance_Post(parent, MSG_CHILD_PLACED, ConsoleAddressOf(child));
}

// What the free pass does for one dead instance.
void FreeOne(InstanceList* list, Instance* instance, uint32_t introMask, bool tellParentOfEachChild)
{
    GameTracker* tracker = Game_GetTracker();
    // Scripts and the player drop their references first, while the instance's links, intro and
    // children are still in place.
    Event_UnlinkInstance(instance);
    Player_ForgetInstance(instance);
    if (instance->flags & INSTANCE_SAVE_KILL)
        Save_SetKilled(instance);
    // An instance from Instance_BirthChild shares its creator's intro and carries
    // INSTANCE_NOT_INTRO_BOUND. Without this test, freeing it would cut the intro off from a
    // creator that still lives. introMask names the intro flags to clear; with 0, as
    // Instance_RemoveTree passes, they all stay.
    if (!(instance->flags & INSTANCE_NOT_INTRO_BOUND) && instance->intro) {
        instance->intro->flags &= ~introMask;
        instance->intro->instance = nullptr;
    }
    UnlinkLive(list, instance);
    List_Remove(&instance->category);
    // From here on, next and previous belong to the free list, so a loop over the live list must
    // have read next before this call, as Instance_FreeDead does. The other fields keep their
    // values, and the steps below still read them.
    PushFree(list->pool, instance);
    Fx_RemoveInstanceEffects(instance);
    if (instance->flags & INSTANCE_REINIT_ON_FREE) {
        // Set before the call, so that the object's init function can tell this last call from the
        // one at birth.
        instance->flags |= INSTANCE_REINIT_DONE;
        Object_CallInit(instance);
    }
    if (instance->object && AnimatesItself(instance->object))
        Anim_FreeInstanceBuffers(&instance->anim);
    Draw_ForgetInstance(instance);
    if (ObjectFlags2(instance) & OBJECT2_SOUND_BLOCK)
        Sound_StopInstanceSounds(instance);
    DetachFromParent(instance);
    while (Instance* child = instance->firstChild) {
        // The child is taken off the list before any message goes out, but its parent field still
        // names this instance while the hooks run. Unlike in DetachFromParent, the child itself is
        // told, and its scale and rotation stay as they are.
        instance->firstChild = child->nextSibling;
        if (tellParentOfEachChild)
            Instance_Post(instance, MSG_CHILD_PLACED, ConsoleAddressOf(child));
        Instance_Post(child, MSG_CHILD_PLACED, ConsoleAddressOf(child));
        child->parent = nullptr;
        child->nextSibling = nullptr;
        child->flags2 &= ~INSTANCE2_ATTACHED;
    }
    // The hit table and the second data are owned by the instance. The pointers are cleared
    // because the slot itself lives on in the pool.
    if (instance->hitTable) {
        Mem_Free(instance->hitTable);
        instance->hitTable = nullptr;
    }
    if (instance->secondData) {
        Mem_Free(instance->secondData);
        instance->secondData = nullptr;
    }
    // The tracker must not go on naming a slot that the next birth may reuse.
    if (tracker->physicsInstance == instance)
        tracker->physicsInstance = nullptr;
}

// The time step an instance is run with. An object not bound to a plane gets the plain step; a
// bound one gets the time scale of its plane, so one plane can run slower than the other in the
// same frame.
int32_t PlaneMultiplier(const Instance* instance, int32_t plain)
{
    const GameTracker* tracker = Game_GetTracker();
    if (!(ObjectFlags2(instance) & OBJECT2_PLANE_BOUND))
        return plain;
    return (instance->flags2 & INSTANCE2_SPECTRAL) ? tracker->spectralTimeScale : tracker->materialTimeScale;
}

// An instance with a query hook is judged by its answers alone: without bit 0x20 in its properties
// the answer is no, and its family record is not looked at. Only a monster without a query hook is
// judged by the first word of that record.
bool InWater(Instance* instance)
{
    if (instance->queryHook) {
        if (Instance_Query(instance, QUERY_PROPERTIES) & 0x20)
            return (Instance_Query(instance, QUERY_OBJECT_FLAGS) & 0x10000) != 0;
        return false;
    }
    if ((ObjectFlags2(instance) & OBJECT2_MONSTER) && instance->familyRecord)
        return (instance->familyRecord.get()[0] & 0x400000) != 0;
    return false;
}

// Whether frame target was passed by the step from key previous to key now (count keys a turn).
bool PlayToPassed(int32_t previous, int32_t now, int32_t target, int32_t count, bool backward)
{
    if (!backward) {
        // With the clamp, a target of key 0 still meets target + count >= previous after the
        // spline has looped.
        if (previous > count)
            previous = count;
        // Without a loop, a step from 10 to 14 passes 12. A key below the previous one means that
        // the spline started again: a step from 28 to 2 with 30 keys passes 1, as 1 <= 2 and 1 +
        // 30 >= 28.
        if (previous <= now)
            return previous <= target && target <= now;
        return target <= now && target + count >= previous;
    }
    // The same mirrored: 14 down to 10 passes 12, and a step from 1 round to 28 with 30 keys
    // passes 29, as 29 >= 28 and 29 <= 1 + 30.
    if (previous >= now)
        return now <= target && target <= previous;
    return target >= now && target <= previous + count;
}

// True when the step reached or crossed the edge of the clip it was heading for, or when the new
// frame lies on the wrong side of the other edge. Forward in a clip from 5 to 20, a step from 18
// to 21 leaves it, and so does landing on 3. Backward, a step from 6 to 4 leaves it, and so does
// landing on 22.
bool ClipLeft(int32_t previous, int32_t now, int32_t start, int32_t end, bool backward)
{
    if (!backward)
        return (previous <= end && end <= now) || now < start;
    return (now <= start && start <= previous) || now > end;
}

// One spline step of the process pass; false when the instance was killed by its spline's end
// and the rest of its pass is skipped.
bool PlaySpline(Instance* instance)
{
    const Object* object = instance->object;
    // While such an object's spline runs, its death is put off: Instance_FreeDead takes the dead
    // mark off an instance with this flag. The intro notes whether the far end was reached, and
    // Instance_BirthFromIntro can then place a new instance on the last frame.
    if (object->flags & 0x10000000) {
        instance->flags |= INSTANCE_DEATH_DEFERRED;
        if (Spline_MultiAtEnd(instance) && instance->intro) {
            if (instance->flags & INSTANCE_SPLINE_BACKWARDS)
                instance->intro->flags &= ~INTRO_SPLINE_END;
            else
                instance->intro->flags |= INTRO_SPLINE_END;
        }
    }
    const bool backward = (instance->flags & INSTANCE_SPLINE_BACKWARDS) != 0;
    // The frame is read before and after the step, because the tests below need the stretch that
    // was covered: a fast step can jump over the target without landing on it.
    const int32_t previous = Spline_GetInstanceFrame(instance);
    int32_t result = Spline_StepInstanceDefault(instance, nullptr, nullptr, nullptr, backward ? -1 : 1);
    const int32_t now = Spline_GetInstanceFrame(instance);
    const int32_t count = Spline_GetInstanceFrameCount(instance);
    bool ended = result > 0;
    const bool trace = (Game_GetTracker()->debugFlags2 & DEBUG2_SPLINE_TRACE) != 0;
    if (trace && (instance->splineControl & SPLINE_CONTROL_PLAY_TO))
        EngineLog_Trace("Spline %s%ld playto %d preveFram=%ld frame=%ld endOfSpline=%ld, maxFrames=%ld\n",
                        instance->name, long(instance->id), instance->splineTarget, long(previous), long(now),
                        long(result), long(count));
    // Passing the target stops the spline and sets it to the exact frame. result and ended are
    // cleared as well, so the actions for the end of the spline do not run when the same step
    // reached both.
    if ((instance->splineControl & SPLINE_CONTROL_PLAY_TO) &&
        PlayToPassed(previous, now, instance->splineTarget, count, backward)) {
        instance->flags &= ~INSTANCE_SPLINE_PLAYING;
        Spline_SetInstanceFrame(instance, instance->splineTarget);
        result = 0;
        ended = false;
        instance->splineControl &= ~SPLINE_CONTROL_PLAY_TO;
    }
    if (trace && (instance->splineControl & SPLINE_CONTROL_CLIP))
        Font_Print("Spline %s%d : clip(%d,%d) prevFrame=%d, frame=%d\n", instance->name, int(instance->id),
                   instance->splineClipStart, instance->splineClipEnd, int(previous), int(now));
    else if (trace)
        Font_Print("Spline %s%d prevFrame=%d, frame=%d\n", instance->name, int(instance->id), int(previous), int(now));
    if ((instance->splineControl & SPLINE_CONTROL_CLIP) &&
        ClipLeft(previous, now, instance->splineClipStart, instance->splineClipEnd, backward)) {
        // A looping clip goes back to the edge it started from and counts as ended only if the
        // spline itself ended. A clip that does not loop stops at the edge it was heading for and
        // counts as ended, so the end actions below run for it.
        if (Spline_IsLooping(instance)) {
            Spline_SetInstanceFrame(instance, backward ? instance->splineClipEnd : instance->splineClipStart);
            ended = result > 0;
        } else {
            Spline_SetInstanceFrame(instance, backward ? instance->splineClipStart : instance->splineClipEnd);
            ended = true;
        }
    }
    if (!ended)
        return true;
    if (object->flags & 0x10000000) {
        instance->flags &= ~(INSTANCE_SPLINE_PLAYING | INSTANCE_DEATH_DEFERRED);
        instance->flags |= INSTANCE_NO_SPLINE;
    }
    // Killed by its spline's end: the false result makes Instance_ProcessAll leave out the process
    // hook, the height test and the activity query for this instance.
    if (object->flags & 0x2000) {
        instance->flags |= INSTANCE_NO_SPLINE;
        Instance_KillIfAlive(instance);
        return false;
    }
    // 0x1000 and 0x1000000 both stop the spline at its end; only the first, together with
    // 0x800000, sets it up anew.
    if (object->flags & 0x1000) {
        instance->flags &= ~INSTANCE_SPLINE_PLAYING;
        if (object->flags & 0x800000)
            Spline_InitInstance(instance);
    } else if (object->flags & 0x1000000) {
        instance->flags &= ~INSTANCE_SPLINE_PLAYING;
    }
    // The bit is flipped rather than set, so a spline that turns at its ends runs forward and
    // backward by turns. Objects with 0x800000 keep their direction.
    if (!(object->flags & 0x800000) && Spline_TurnsAtEnd(instance))
        instance->flags ^= INSTANCE_SPLINE_BACKWARDS;
    if (object->flags & 0x200000)
        Signal_RunList(instance, instance->introData);
    return true;
}

// The instance another one watches is woken and stays awake while that one lives.
void KeepAwake(Instance* watched)
{
    // Waking comes first: the flag alone would leave a sleeping instance asleep until the
    // activation pass came round to it.
    Instance_ApplyPlaneFlags(watched);
    watched->flags2 |= INSTANCE2_WATCHED;
}

// Message 0x100007 with the instance's saved custom bytes, when it has a record of them.
void RestoreSavedState(Instance* instance)
{
    const uint8_t* state = Save_FindInstanceState(instance);
    // state[1] is the record's length in 4-byte words, with a header of one word: a length of 3
    // gives 3 * 4 - 4 = 8 bytes of data. A length of 1 still sends the message, with 0 bytes.
    if (state && state[1] >= 1)
        Instance_Post(instance, MSG_RESTORE_DATA, State_MakeDataRef(state[1] * 4 - 4, state + 4));
}

// The fields both kinds of saved instance records give.
struct SavedBirth {
    // The raw record is kept beside the fields read from it, because the custom data is taken from
    // it and a birth that has to wait puts it on the pending list.
    const uint8_t* record;
    char name[16];
    int32_t id;
    int32_t unit; // where it is born: its area's directory and its position's origin
    int32_t currentUnit;
    int32_t birthUnit;
    uint8_t plane, oldPlane;
    MathVector rotation;
    MathVector position;
    uint32_t flags, flags2;
    int32_t watchedId; // the record's link word: the instance it keeps awake, 0 none
    Intro* intro;
    uint32_t headerBytes; // the custom data follows
};

// The fields that both saved records hold under the same names.
template <typename Record> SavedBirth SavedBirthOf(const Record& state, const uint8_t* record, int32_t unitId)
{
    // The name, the current unit and the intro stay empty here: the two kinds of record differ in
    // them, so the callers fill them in.
    SavedBirth saved{};
    saved.record = record;
    saved.id = state.id;
    saved.unit = unitId;
    saved.birthUnit = state.birthUnit;
    saved.plane = state.plane;
    saved.oldPlane = state.oldPlane;
    saved.rotation = state.rotation;
    saved.position = state.position;
    saved.flags = state.flags;
    saved.flags2 = state.flags2;
    // The narrowing keeps the sign: 0xFFFF becomes -1.
    saved.watchedId = int16_t(state.link); // 16-bit like the record's own id
    saved.headerBytes = sizeof(state);
    return saved;
}

// Gives birth to a saved instance. Null means that its id is already live, that the pool is empty,
// or that its object, the instance it watches or a dependency is not there yet; in that last group
// the record goes on the pending list. All of this is tested before a slot is taken, so no
// half-made instance has to be undone.
Instance* BirthFromSaved(const SavedBirth& saved, int32_t* usedUp)
{
    GameTracker* tracker = Game_GetTracker();
    if (usedUp)
        *usedUp = 0;
    // Ids are what instances are found by, so a record whose instance already lives must not
    // produce a second one.
    if (Instance_FindById(saved.id))
        return nullptr;
    // The directory applies to this one lookup and is set back to 0 at once, before the early
    // returns, so that it cannot affect later file requests.
    Bigfile_SetPendingDirectory(Stream_UnitDirectoryId(saved.unit));
    TrackedObject* row = Tracker_GetObject(saved.name);
    Bigfile_SetPendingDirectory(0);
    if (!row || row->state != TRACKED_LOADED || !row->object) {
        Save_AddPending(saved.record);
        return nullptr;
    }
    Object* object = row->object;
    // The instance it watches may be born later (from a later record, or a unit still loading),
    // and the object it borrows from may still load: the record waits for them.
    Instance* watched = saved.watchedId ? Instance_FindById(saved.watchedId) : nullptr;
    if (saved.watchedId && !watched) {
        Save_AddPending(saved.record);
        return nullptr;
    }
    if (object->flags2 & OBJECT2_UNRESOLVED) {
        Object_ResolveDependencies(row);
        if (object->flags2 & OBJECT2_UNRESOLVED) {
            Save_AddPending(saved.record);
            return nullptr;
        }
    }
    Instance* instance = Instance_TakeFree(tracker->instanceList);
    if (!instance)
        return nullptr;
    Instance_InitFromObject(instance, object, 0);
    CopyName(instance, saved.name, sizeof(saved.name));
    instance->watchedId = saved.watchedId;
    instance->id = saved.id;
    instance->currentUnit = saved.currentUnit;
    instance->birthUnit = saved.birthUnit;
    instance->intro = saved.intro;
    instance->introData = saved.intro ? saved.intro->data : nullptr;
    const MathVector origin = Stream_UnitOrigin(saved.unit);
    // Saved positions are relative to their unit's origin, so they hold wherever the unit lies
    // now: a saved x of 50 with an origin of 1000 gives 1050.
    instance->position = {int16_t(saved.position.x + origin.x), int16_t(saved.position.y + origin.y),
                          int16_t(saved.position.z + origin.z)};
    instance->oldPosition = instance->position;
    instance->savedZ[0] = instance->savedZ[1] = instance->position.z;
    instance->basePosition = instance->position;
    instance->rotation = saved.rotation;
    instance->scale = {FULL_SCALE, FULL_SCALE, FULL_SCALE};
    instance->plane = saved.plane;
    instance->oldPlane = saved.oldPlane;
    Instance_InsertInCategory(tracker->instanceList, instance);
    Object_InstallHooks(instance);
    Object_CallInit(instance);
    // The saved words replace both flag words below, so the two bits that init may have set are
    // put aside first. Without this, an instance that its init function killed would come back to
    // life.
    const uint32_t deadByInit = instance->flags & INSTANCE_DEAD;
    const uint32_t savedByInit = instance->flags2 & INSTANCE2_SAVED;
    // The instance is born awake. The hidden bit is not taken from the saved word, because a
    // sleeping instance is hidden merely for sleeping; the mark that Instance_Sleep left says
    // whether it was hidden before.
    instance->flags2 = (saved.flags2 & ~INSTANCE2_ASLEEP & ~INSTANCE2_HIDDEN) |
                       ((saved.flags & INSTANCE_HIDDEN_BEFORE_SLEEP) ? INSTANCE2_HIDDEN : 0) | savedByInit;
    // Playing is cleared and the spline switched off, so the instance stays at its saved position
    // instead of being moved along a path.
    instance->flags =
        (saved.flags & ~(INSTANCE_SPLINE_PLAYING | INSTANCE_HIDDEN_BEFORE_SLEEP)) | INSTANCE_NO_SPLINE | deadByInit;
    if (watched)
        KeepAwake(watched);
    Morph_UpdateInstancePlane(instance);
    Instance_GetIntroSpline(instance);
    // Byte 1 of the record is its whole length in 4-byte words. With a length of 30 and a header
    // of, say, 100 bytes, 120 - 100 = 20 bytes of custom data follow. Without any, no message is
    // sent.
    const uint32_t recordBytes = uint32_t(saved.record[1]) * 4;
    if (recordBytes > saved.headerBytes)
        Instance_Post(instance, MSG_RESTORE_DATA,
                      State_MakeDataRef(int32_t(recordBytes - saved.headerBytes), saved.record + saved.headerBytes));
    Event_LinkInstance(instance);
    Instance_RunObjectEffects(instance);
    // Init marked the instance as saved. Its record is deleted only now because the restore
    // message above still refers to the record's bytes; usedUp tells the caller.
    if (savedByInit) {
        Save_DeleteInstance(instance);
        if (usedUp)
            *usedUp = 1;
    }
    return instance;
}

} // namespace

// Clears both records and chains all slots in array order, so slot 0 is taken first. Pointers to
// earlier instances mean nothing after this. Serials start at 1.
void Instance_InitPool(InstanceList* list, InstancePool* pool)
{
    std::memset(static_cast<void*>(list), 0, sizeof(*list));
    std::memset(static_cast<void*>(pool), 0, sizeof(*pool));
    list->pool = pool;
    pool->serial = 1;
    pool->freeCount = INSTANCE_POOL_SIZE;
    for (int32_t i = 0; i < INSTANCE_POOL_SIZE; ++i) {
        Instance& instance = pool->instances[i];
        instance.next = i + 1 < INSTANCE_POOL_SIZE ? &pool->instances[i + 1] : nullptr;
        instance.previous = i > 0 ? &pool->instances[i - 1] : nullptr;
    }
    pool->freeHead = &pool->instances[0];
    s_instances.activationCursor = 0;
    // The whole list is new, so the count moves on here too; it is not reset, because an old copy
    // could then pass for a current one.
    ++s_instances.liveListChanges;
}

// Moves a slot from the free list to the front of the live list; null when the pool is empty. A
// loop already under way does not meet the new instance, since it was put in front. Apart from its
// links and serial, the slot still holds its last owner's values until Instance_InitFromObject
// runs.
Instance* Instance_TakeFree(InstanceList* list)
{
    InstancePool* pool = list->pool;
    if (pool->freeCount == 0 || !pool->freeHead)
        return nullptr;
    Instance* instance = pool->freeHead;
    pool->freeHead = instance->next;
    if (pool->freeHead)
        pool->freeHead->previous = nullptr;
    --pool->freeCount;
    instance->previous = nullptr;
    instance->next = list->first;
    if (list->first)
        list->first->previous = instance;
    list->first = instance;
    // Each use of a slot gets a serial of its own; by it TypeOf notices that a slot has changed
    // hands during a pass.
    instance->serial = pool->serial++;
    ++list->liveCount;
    ++s_instances.liveListChanges;
    return instance;
}

void Instance_InitFromObject(Instance* instance, Object* object, int32_t modelIndex)
{
    // Clears from flags to the end of the record only. Fields that must survive, such as the live
    // list's links and the serial that Instance_TakeFree has just set, have to be declared before
    // flags.
    std::memset(reinterpret_cast<uint8_t*>(instance) + offsetof(Instance, flags), 0,
                sizeof(Instance) - offsetof(Instance, flags));
    instance->object = object;
    instance->objectData = object->data;
    instance->modelIndex = int16_t(modelIndex);
    instance->lastPositionMarker = -1;
    instance->probeFace = -1;
    Light_DefaultColour(instance->ambient, instance);
    if (AnimatesItself(object)) {
        Anim_InitRecord(&instance->anim, const_cast<Model*>(ModelOf(object, modelIndex)));
        Anim_PlayAll(&instance->anim, Anim_GetObjectKeylist(instance, 0), 0);
        // The callback goes into every section of the record, not just those in use. Its data word
        // is the instance's address, from which Instance_AnimEventDefault gets the instance back.
        for (AnimSection& section : instance->anim.sections) {
            section.callback = FunctionWordOf(Instance_AnimEventDefault);
            section.callbackData = ConsoleAddressOf(instance);
        }
    }
    const uint32_t flags = object->flags;
    if (flags & 0x4000000)
        instance->flags2 |= 0x4;
    if (flags & 0x200)
        instance->flags2 |= 0x40;
    if (flags & OBJECT_SPECTRAL)
        instance->flags2 |= INSTANCE2_SPECTRAL;
    if (flags & 0x20000000)
        instance->flags2 |= 0x20;
    // The mask holds two bits, 0x1000000 and 0x800; either one keeps the spline from playing at
    // birth.
    if (!(flags & 0x1000800))
        instance->flags |= INSTANCE_SPLINE_PLAYING;
    BuildHitTable(instance, object);
    instance->proximityRadius = INSTANCE_DEFAULT_PROXIMITY;
}

// Chooses one of 32 lists by adding a weight for each kind of contact: 1, 2, 4, 8 and 16. An
// object that collides (8) and meets the player (16) goes to list 24. Four of the weights can be
// vetoed by a flag of the instance. The flags are read only here, so a later change of them does
// not move the instance to another list.
void Instance_InsertInCategory(InstanceList* list, Instance* instance)
{
    const uint32_t objectFlags = ObjectFlags(instance);
    const uint32_t flags = instance->flags;
    int32_t category = 0;
    if ((objectFlags & OBJECT_TERRAIN_SPHERES) && !(flags & 0x8000))
        category += 1;
    if ((objectFlags & 0x20) && !(flags & 0x2000))
        category += 2;
    if ((objectFlags & OBJECT_MEETS_BLADE) && !(flags & 0x4000))
        category += 4;
    if ((objectFlags & OBJECT_MEETS_PLAYER) && !(flags & 0x1000))
        category += 16;
    // An object that does not collide loses weights 1 and 2 again, unless it is named "talvor__":
    // 1 + 2 + 4 becomes 4.
    if (objectFlags & OBJECT_COLLIDES)
        category += 8;
    else if (!Object_NameIs(instance->object, "talvor__"))
        category &= ~3;
    List_PushFront(&list->categories[category], &instance->category);
}

namespace {

// An intro whose id a live instance of another object holds (the player's id, say) is never born;
// that is a fault of the unit, said once as the intro is marked born.
void ReportIdTaken(const Intro* intro, const Instance* live)
{
    // The intro's name goes through the same cut as an instance's name, so that like is compared
    // with like: an intro "crate_2" and a live "crate" match, and nothing is printed.
    Instance probe{};
    CopyName(&probe, intro->name, sizeof(intro->name));
    if (live->intro.get() == intro || strncasecmp(probe.name, live->name, sizeof(probe.name)) == 0)
        return;
    EngineLog_Print(LOG_OBJECTS, "intro %d (%.16s): its id is that of instance '%.15s': not born", intro->id,
                    intro->name, live->name);
}

} // namespace

// Gives 1 when the intro must not give birth: its id is live, or the save data holds it as killed
// or as saved. The intro is marked born in the same step, which is also why the report about a
// taken id comes only once for it.
int32_t Instance_TestIntroBirth(Intro* intro, int32_t)
{
    const Instance* live = Instance_FindById(intro->id);
    if (live || Save_IsIntroKilled(intro) || Save_IsIntroSaved(intro)) {
        if (live && !(intro->flags & INTRO_BORN))
            ReportIdTaken(intro, live);
        intro->flags |= INTRO_BORN;
        return 1;
    }
    return 0;
}

// Gives birth to the instance that an intro places. When the object is not loaded, the watched
// instance does not live yet, a dependency is unresolved or the pool is empty, the result is null
// and the intro is not marked born, so the call can be made again later. INTRO_BORN is set only
// once a slot has been taken.
Instance* Instance_BirthFromIntro(Intro* intro, int32_t unitId)
{
    GameTracker* tracker = Game_GetTracker();
    Qol_OnChargerLoad(intro, unitId);
    if (Instance_TestIntroBirth(intro, unitId))
        return nullptr;
    int32_t watchedId = 0;
    TrackedObject* row = Tracker_GetObject(intro->name);
    if (!row || row->state != TRACKED_LOADED || !row->object)
        return nullptr;
    Object* object = row->object;
    Instance* watched = nullptr;
    // The intro's data is read before the instance exists; look it up through a stand-in.
    Instance probe{};
    probe.introData = intro->data;
    if (const uint8_t* data = Instance_FindIntroData(&probe, INTRO_TAG_WATCH, sizeof(watchedId))) {
        std::memcpy(&watchedId, data, sizeof(watchedId));
        watched = Instance_FindById(watchedId);
        // Waits until the watched instance lives, since it is woken and flagged further down.
        if (!watched)
            return nullptr;
    }
    if (object->flags2 & OBJECT2_UNRESOLVED) {
        Object_ResolveDependencies(row);
        if (object->flags2 & OBJECT2_UNRESOLVED)
            return nullptr;
    }
    Instance* instance = Instance_TakeFree(tracker->instanceList);
    if (!instance)
        return nullptr;

    intro->flags |= INTRO_BORN;
    ++row->useCount;
    Instance_InitFromObject(instance, object, 0);
    CopyName(instance, intro->name, sizeof(intro->name));
    instance->id = intro->id;
    instance->introWord = intro->introWord;
    instance->birthUnit = unitId;
    instance->currentUnit = unitId;
    intro->instance = instance;
    instance->intro = intro;
    instance->introData = intro->data;
    instance->position = intro->position;
    const MathVector& offset = intro->spectralOffset;
    // The offset goes into the instance's position only; the intro keeps its own, so a later birth
    // in the material plane is not displaced.
    if (tracker->plane == 1 && (offset.x || offset.y || offset.z)) {
        instance->position.x = int16_t(instance->position.x + offset.x);
        instance->position.y = int16_t(instance->position.y + offset.y);
        instance->position.z = int16_t(instance->position.z + offset.z);
    }
    instance->oldPosition = instance->position;
    instance->savedZ[0] = instance->savedZ[1] = instance->position.z;
    instance->basePosition = instance->position;
    instance->watchedId = watchedId;
    instance->rotation = intro->rotation;
    instance->scale = {FULL_SCALE, FULL_SCALE, FULL_SCALE};

    if (intro->flags & INTRO_DEATH_DEFERRED)
        instance->flags |= INSTANCE_DEATH_DEFERRED;
    if (intro->flags & INTRO_SAVED)
        instance->flags2 |= INSTANCE2_SAVED;
    if (watched)
        KeepAwake(watched);
    if (object->flags2 & 0x80)
        instance->flags |= INSTANCE_BOTH_PLANES;
    // An earlier instance of this intro had reached the end of its spline: the new one starts on
    // the last frame, turned backwards, with the spline switched off until something starts it.
    if ((intro->flags & INTRO_SPLINE_END) && object->family < 0) {
        Spline_SetInstanceFrame(instance, Spline_GetInstanceFrameCount(instance));
        instance->flags ^= INSTANCE_SPLINE_BACKWARDS;
        instance->flags |= INSTANCE_NO_SPLINE;
    }
    instance->plane = intro->plane;
    instance->planeExtra = intro->planeExtra;

    Instance_InsertInCategory(tracker->instanceList, instance);
    Object_InstallHooks(instance);
    if (!(intro->flags & INTRO_NO_INIT))
        Object_CallInit(instance);
    Morph_UpdateInstancePlane(instance);
    // Done after init and the plane update, so the intro's wish to be hidden is added to whatever
    // they set.
    if (intro->flags & INTRO_HIDDEN) {
        instance->flags |= INSTANCE_BOTH_PLANES;
        instance->flags2 |= (object->flags & 0x80000) ? (INSTANCE2_HIDDEN | INSTANCE2_NOT_PROCESSED) : INSTANCE2_HIDDEN;
    }
    if (!intro->multiSpline) {
        instance->flags |= INSTANCE_NO_SPLINE;
        instance->flags &= ~INSTANCE_SPLINE_PLAYING;
    } else if (const auto* path = reinterpret_cast<const SavePathState*>(Save_FindInstanceRecord(instance))) {
        Spline_SetInstanceFrame(instance, path->frame);
        // Taken again once the saved frame is set, so that a move from the intro's position onto
        // the path does not count as motion.
        instance->oldPosition = instance->position;
        instance->splineControl = path->control;
        instance->splineTarget = path->frame;
        instance->splineClipStart = path->clipStart;
        instance->splineClipEnd = path->clipEnd;
        // The saved control word also carries the play state: 0x80 is backwards, 0x100 playing and
        // 0x70 the loop mode. 0x10 gives mode 1, 0x20 mode 2 and 0x40 alone mode 4; the lowest bit
        // wins, so 0x30 gives 1.
        if (path->control & 0x80)
            instance->flags |= INSTANCE_SPLINE_BACKWARDS;
        if (path->control & 0x100)
            instance->flags |= INSTANCE_SPLINE_PLAYING;
        if (path->control & 0x70)
            Spline_SetLoopMode(instance, (path->control & 0x10) ? 1 : (path->control & 0x20) ? 2 : 4);
    }
    Event_LinkInstance(instance);
    Instance_GetIntroSpline(instance);
    Instance_RunObjectEffects(instance);
    // Sent after init has run, so that the defaults set there cannot overwrite the saved bytes.
    RestoreSavedState(instance);
    return instance;
}

// The record is raw bytes, so it is copied into a proper struct before its fields are read. This
// kind holds its own name and current unit.
Instance* Instance_BirthFromSave(const uint8_t* record, int32_t unitId, int32_t* usedUp)
{
    SaveInstanceState state;
    std::memcpy(&state, record, sizeof(state));
    SavedBirth saved = SavedBirthOf(state, record, unitId);
    std::memcpy(saved.name, state.name, sizeof(state.name));
    saved.currentUnit = state.currentUnit;
    saved.intro = Stream_FindIntroInUnit(unitId, state.id);
    return BirthFromSaved(saved, usedUp);
}

// This kind of record names its intro by index and takes the name from there, so without the intro
// there is no birth. The current unit is the unit it is born in.
Instance* Instance_BirthFromIntroSave(const uint8_t* record, int32_t unitId, int32_t* usedUp)
{
    SaveIntroInstance state;
    std::memcpy(&state, record, sizeof(state));
    Intro* intro = Stream_IntroAt(unitId, state.introIndex);
    if (!intro)
        return nullptr;
    SavedBirth saved = SavedBirthOf(state, record, unitId);
    // One byte less than the array is copied; the cleared record supplies the ending zero.
    std::memcpy(saved.name, intro->name, sizeof(saved.name) - 1);
    saved.currentUnit = unitId;
    saved.intro = intro;
    return BirthFromSaved(saved, usedUp);
}

// Gives birth to an instance that another one makes during play. It takes over the creator's
// place, rotation, scale, planes, units and intro, and gets a new dynamic id. It is not attached:
// its parent stays null until Instance_AttachToParent is called. Null without an object or a free
// slot.
Instance* Instance_BirthChild(Instance* creator, Object* object, int32_t modelIndex)
{
    GameTracker* tracker = Game_GetTracker();
    if (!object)
        return nullptr;
    Instance* instance = Instance_TakeFree(tracker->instanceList);
    if (!instance)
        return nullptr;
    Instance_InitFromObject(instance, object, modelIndex);
    instance->position = creator->position;
    instance->oldPosition = creator->oldPosition;
    instance->basePosition = creator->position;
    instance->rotation = creator->rotation;
    instance->scale = creator->scale;
    std::memcpy(instance->savedZ, creator->savedZ, sizeof(instance->savedZ));
    instance->plane = creator->plane;
    instance->planeExtra = creator->planeExtra;
    instance->oldPlane = creator->oldPlane;
    instance->birthUnit = creator->birthUnit;
    instance->currentUnit = creator->currentUnit;
    instance->id = Save_TakeDynamicId();
    CopyName(instance, object->name, OBJECT_NAME_SIZE);
    instance->creator = creator;
    instance->intro = creator->intro;
    instance->introData = creator->introData;
    if (instance->intro && instance->intro->multiSpline)
        instance->flags &= ~INSTANCE_NO_SPLINE;
    else
        instance->flags |= INSTANCE_NO_SPLINE;
    // Instance_InitFromObject set the plane bit from the object; the creator's bit replaces it, so
    // the new instance appears in the plane its creator is in.
    instance->flags2 = (instance->flags2 & ~INSTANCE2_SPECTRAL) | (creator->flags2 & INSTANCE2_SPECTRAL);
    Instance_InsertInCategory(tracker->instanceList, instance);
    Object_InstallHooks(instance);
    instance->flags |= INSTANCE_NOT_INTRO_BOUND;
    Object_CallInit(instance);
    Event_LinkInstance(instance);
    Instance_RunObjectEffects(instance);
    return instance;
}

// Runs the object's effect commands, which are entries of 4 bytes. The whole list must lie inside
// the object, otherwise none of it runs.
void Instance_RunObjectEffects(Instance* instance)
{
    const Object* object = instance->object;
    if ((object->flags2 & OBJECT2_NO_EFFECTS) || object->effectCount <= 0 || !object->effects ||
        !Object_Contains(object, object->effects, uint64_t(object->effectCount) * 4))
        return;
    for (int32_t i = 0; i < object->effectCount; ++i)
        Fx_RunEffectCommand(instance, object->effects.get() + i * 4, 1);
}

// Does what belongs to the moment of death and marks the instance; it stays in the live list until
// Instance_FreeDead. The deferral is cleared first, since Instance_FreeDead would otherwise take
// the dead mark off again.
void Instance_Kill(Instance* instance)
{
    instance->flags &= ~INSTANCE_DEATH_DEFERRED;
    RunBlockForKill(instance);
    // Lets the watched instance sleep again. An id of 0 means that none is watched; the extra test
    // covers a live instance whose own id is 0.
    if (Instance* watched = Instance_FindById(instance->watchedId); watched && instance->watchedId)
        watched->flags2 &= ~INSTANCE2_WATCHED;
    Save_MarkInstanceKilled(instance);
    instance->flags |= INSTANCE_DEAD;
}

// Keeps the death sounds and the save mark from being made twice.
void Instance_KillIfAlive(Instance* instance)
{
    if (!(instance->flags & INSTANCE_DEAD))
        Instance_Kill(instance);
}

void Instance_FreeDead(InstanceList* list, uint32_t introMask)
{
    // The first loop takes the dead mark off instances whose death is deferred, so they live on;
    // the second frees those still marked.
    for (Instance* instance = list->first; instance; instance = instance->next)
        if ((instance->flags & INSTANCE_DEAD) && (instance->flags & INSTANCE_DEATH_DEFERRED))
            instance->flags &= ~INSTANCE_DEAD;
    for (Instance* instance = list->first; instance;) {
        Instance* next = instance->next;
        if (instance->flags & INSTANCE_DEAD)
            FreeOne(list, instance, introMask, false);
        instance = next;
    }
}

// Frees an instance at once, whether it is marked dead or not. Unlike in the dead pass, its own
// message hook is also told of each child it loses.
void Instance_Remove(InstanceList* list, Instance* instance, uint32_t introMask)
{
    FreeOne(list, instance, introMask, true);
}

// Removes all descendants, but not the instance itself. Each child's own children go first, so it
// has none left when it is freed. The loop ends because freeing a child detaches it, which makes
// the next sibling the first child.
void Instance_RemoveTree(Instance* instance)
{
    InstanceList* list = List();
    while (Instance* child = instance->firstChild) {
        Instance_RemoveTree(child);
        Instance_Remove(list, child, 0);
    }
}

// One step of every live instance: its sound block, then its spline, process hook, height test and
// activity query. The hooks read the time step from the tracker, so it is set for each instance in
// turn and put back after the loop.
void Instance_ProcessAll(InstanceList* list)
{
    GameTracker* tracker = Game_GetTracker();
    const bool paused = tracker->gameMode == GAME_MODE_PAUSE;
    const bool frozen = (tracker->flags4 & FLAGS4_FREEZE_WORLD) != 0;
    // The flag is gathered anew each frame from the instances' answers. In a pause or freeze,
    // skipped instances are not asked, so the last value is kept.
    if (!paused && !frozen)
        tracker->flags4 &= ~FLAGS4_QUERY47;
    const int32_t plain = tracker->frameTimeMultiplier;
    if (!(tracker->debugFlags & (DEBUG_NO_PROCESS | DEBUG_NO_PROCESS_ONCE))) {
        for (Instance* instance = list->first; instance;) {
            // Read before any hook runs, so that the loop does not depend on this instance's links
            // afterwards.
            Instance* next = instance->next;
            const Object* object = instance->object;
            tracker->frameTimeMultiplier = PlaneMultiplier(instance, plain);
            // This comes before the skip test, so sound blocks go on running for instances that
            // are paused, frozen or not processed.
            if (object->flags2 & OBJECT2_SOUND_BLOCK)
                Sound_RunObjectBlock(instance, InWater(instance));
            const bool skip = (instance->intro && (instance->intro->flags & INTRO_NOT_PROCESSED)) ||
                              (paused && !(object->flags & OBJECT_RUN_PAUSED)) ||
                              (frozen && !(object->flags & OBJECT_RUN_FROZEN)) ||
                              (instance->flags2 & INSTANCE2_NOT_PROCESSED);
            if (!skip) {
                instance->oldPosition = instance->position;
                instance->oldRotation = instance->rotation;
                bool goOn = true;
                if (!(instance->flags & INSTANCE_NO_SPLINE) && (instance->flags & INSTANCE_SPLINE_PLAYING) &&
                    Spline_FindInstanceSpline(instance))
                    goOn = PlaySpline(instance);
                if (goOn) {
                    // Sleep holds back only the process hook: a sleeping instance is still moved
                    // along its spline and still asked whether it is active.
                    if (instance->processHook && !(instance->flags2 & INSTANCE2_ASLEEP))
                        Hook<ObjectProcessHook>(instance->processHook)(instance, tracker);
                    // Measured from the position noted at the start of this step, so the moves by
                    // the spline and by the hook count together. A greater change of height than
                    // the limit, up or down, kills the instance.
                    const int32_t jump = instance->position.z - instance->oldPosition.z;
                    if (jump > INSTANCE_Z_JUMP_LIMIT || jump < -INSTANCE_Z_JUMP_LIMIT)
                        Instance_KillIfAlive(instance);
                    if (Instance_Query(instance, QUERY_ACTIVE))
                        tracker->flags4 |= FLAGS4_QUERY47;
                }
            }
            instance = next;
        }
    }
    tracker->frameTimeMultiplier = plain;
    // A running shift counts as activity even in a pause: a progress of 999 sets the flag, 1000
    // does not.
    if (tracker->shiftProgress < SHIFT_PROGRESS_IDLE)
        tracker->flags4 |= FLAGS4_QUERY47;
}

// Runs the post-collide hooks with the same pause, freeze and time step rules as
// Instance_ProcessAll. Hidden instances are left out, and with them the sleeping ones. next is
// read after the hook, so a hook may kill its instance but must not free it.
void Instance_PostCollideAll(InstanceList* list)
{
    GameTracker* tracker = Game_GetTracker();
    const bool paused = tracker->gameMode == GAME_MODE_PAUSE;
    const bool frozen = (tracker->flags4 & FLAGS4_FREEZE_WORLD) != 0;
    const int32_t plain = tracker->frameTimeMultiplier;
    for (Instance* instance = list->first; instance; instance = instance->next) {
        const uint32_t objectFlags = ObjectFlags(instance);
        if (!instance->postCollideHook || (instance->flags2 & (INSTANCE2_NO_POST_COLLIDE | INSTANCE2_HIDDEN)) ||
            (paused && !(objectFlags & OBJECT_RUN_PAUSED)) || (frozen && !(objectFlags & OBJECT_RUN_FROZEN)))
            continue;
        tracker->frameTimeMultiplier = PlaneMultiplier(instance, plain);
        Hook<ObjectCollideHook>(instance->postCollideHook)(instance, tracker);
    }
    tracker->frameTimeMultiplier = plain;
}

// Wakes and puts to sleep by distance from the camera, spread over several frames: with 40 live
// instances, 40 / 8 + 1 = 6 are tested in each call, so a full round takes 7 calls.
void Instance_Activate(GameTracker* tracker)
{
    InstanceList* list = tracker->instanceList;
    const int32_t count = list->liveCount;
    const int32_t perFrame = count / 8 + 1;
    int32_t& cursor = s_instances.activationCursor;
    // The list may have become shorter since the last call.
    if (cursor >= count)
        cursor = 0;
    Instance* instance = list->first;
    for (int32_t i = 0; i < cursor && instance; ++i)
        instance = instance->next;
    // Where the camera stood at its last step: it moves after this pass in the frame.
    const MathVector camera = Camera_GetView()->position;
    for (int32_t i = 0; i < perFrame && instance; ++i, instance = instance->next) {
        const Object* object = instance->object;
        const bool asleep = (instance->flags2 & INSTANCE2_ASLEEP) != 0;
        // Each of these keeps an instance awake at any distance, being carried by a parent or
        // having no matrices included. The plain flag tests come first, so that the query hooks
        // are called only when they are needed.
        if ((instance->flags2 & INSTANCE2_WATCHED) || (object->flags & OBJECT_ALWAYS_AWAKE) ||
            Instance_Query(instance, QUERY_KEEP_AWAKE) || Instance_Query(instance, QUERY_ACTIVE) || instance->parent ||
            !instance->matrices) {
            if (asleep)
                Instance_ApplyPlaneFlags(instance);
            continue;
        }
        // The wide radius wins when both flags are set; the tracker's radius is the same for all
        // objects that use it.
        int64_t radius = object->activationRadius[0];
        if (instance->flags & INSTANCE_WIDE_RADIUS)
            radius = object->activationRadius[1];
        else if (instance->flags2 & INSTANCE2_TRACKER_RADIUS)
            radius = tracker->activationRadius;
        const int64_t dx = instance->position.x - camera.x;
        const int64_t dy = instance->position.y - camera.y;
        const int64_t dz = instance->position.z - camera.z;
        // Comparing squares saves a root, and 64 bits are needed for them: a difference of 60000
        // squares to 3600000000. An instance exactly at the radius counts as outside.
        const bool within = dx * dx + dy * dy + dz * dz < radius * radius;
        if (within && asleep)
            Instance_ApplyPlaneFlags(instance);
        else if (!within && !asleep)
            Instance_Sleep(instance);
    }
    cursor += perFrame;
    if (cursor >= count)
        cursor = 0;
}

// Wakes the instance, the reverse of Instance_Sleep: the hidden bit goes back to what it was
// before, and the animation is decoded again because sleep released its buffers. On an instance
// that is awake it would clear the hidden bit all the same; Instance_WakeIfAsleep tests for that
// first.
void Instance_ApplyPlaneFlags(Instance* instance)
{
    instance->flags2 &= ~INSTANCE2_ASLEEP;
    if (instance->flags & INSTANCE_HIDDEN_BEFORE_SLEEP) {
        instance->flags2 |= INSTANCE2_HIDDEN;
        instance->flags &= ~INSTANCE_HIDDEN_BEFORE_SLEEP;
    } else {
        instance->flags2 &= ~INSTANCE2_HIDDEN;
    }
    if (instance->object && AnimatesItself(instance->object))
        Anim_RedecodeSections(&instance->anim);
}

void Instance_WakeIfAsleep(Instance* instance)
{
    if (instance->flags2 & INSTANCE2_ASLEEP)
        Instance_ApplyPlaneFlags(instance);
}

// Hides the instance while it sleeps and notes in INSTANCE_HIDDEN_BEFORE_SLEEP whether it was
// hidden already, so that waking can restore it. Call it only on an instance that is awake: a
// second call would take the sleeper's hidden bit for its own, and it would stay hidden after
// waking.
void Instance_Sleep(Instance* instance)
{
    if (Game_GetTracker()->flags4 & FLAGS4_NO_SLEEP)
        return;
    instance->flags2 |= INSTANCE2_ASLEEP;
    if (instance->flags2 & INSTANCE2_HIDDEN) {
        instance->flags |= INSTANCE_HIDDEN_BEFORE_SLEEP;
    } else {
        instance->flags2 |= INSTANCE2_HIDDEN;
        instance->flags &= ~INSTANCE_HIDDEN_BEFORE_SLEEP;
    }
    if (instance->object && AnimatesItself(instance->object))
        Anim_FreeInstanceBuffers(&instance->anim);
    // Cleared so that motion from the last decoded step is not still there when the instance
    // wakes.
    std::memset(instance->anim.rootMotion, 0, sizeof(instance->anim.rootMotion));
}

namespace {

// What the proximity pass asks of each instance it compares with a sensor: its type bits and the
// point it is sensed at. The pass's own messages only fill the sensors' sense records, so each
// answer is asked where the pass first needs it and kept for the rest of the pass; the dead and
// not-processed bits, which a sensor's message can change (a collected pickup dies), are read at
// each comparison, and an instance born during the pass is asked afresh.
struct ProximityAnswers {
    uint32_t pass = 0;                  // the pass the type was asked in; 0 never
    uint32_t serial = 0;                // the instance's allocation serial then
    uint32_t type = 0;                  // query 1
    bool pointAsked = false;            // the point below was asked in that pass
    const MathVector* sensed = nullptr; // query 14's point, else
    const MathMatrix* first = nullptr;  // the first segment matrix's translation; neither: not sensed
};

// The live list copied in its order, with each instance's answers: every sensor walks the copy
// rather than the links, which lie far apart, while no instance has been linked into or out of
// the list since it was made.
struct LiveCopy {
    uint32_t madeAt = 0; // the live list's change count then
    int32_t count = -1;  // -1: none, or the list was longer than the pool
    std::array<Instance*, INSTANCE_POOL_SIZE> instances{};
    std::array<ProximityAnswers*, INSTANCE_POOL_SIZE> answers{};
};

// Kept between passes. Advancing pass makes all the answers out of date at once, without clearing
// the array.
struct ProximityPass {
    uint32_t pass = 0; // counts the passes
    std::array<ProximityAnswers, INSTANCE_POOL_SIZE> answers;
    LiveCopy live;
};
ProximityPass s_proximity;

// The instance's slot of answers, or null for an instance outside the pool (none in play), which
// is asked at each comparison.
ProximityAnswers* SlotOf(const InstanceList* list, const Instance* instance)
{
    const Instance* pool = list->pool ? list->pool->instances.data() : nullptr;
    if (!pool || instance < pool || instance >= pool + INSTANCE_POOL_SIZE)
        return nullptr;
    // Answers are found by position in the pool: those of the sixth instance slot are answers[5].
    return &s_proximity.answers[size_t(instance - pool)];
}

// The instance's type in this pass: asked now when it was not yet.
uint32_t TypeOf(Instance* instance, ProximityAnswers* answers)
{
    if (!answers)
        return Instance_Query(instance, QUERY_TYPE);
    // Both tests are needed: the pass number drops the answers of earlier frames, and the serial
    // catches a slot that was freed and taken again within one pass. The point goes with the type,
    // since it too belonged to the former instance.
    if (answers->pass != s_proximity.pass || answers->serial != instance->serial) {
        answers->pass = s_proximity.pass;
        answers->serial = instance->serial;
        answers->type = Instance_Query(instance, QUERY_TYPE);
        answers->pointAsked = false;
    }
    return answers->type;
}

// Where a sensor senses the instance: query 14's point, else its first segment matrix's
// translation; false when it has neither.
bool SensedPoint(Instance* instance, ProximityAnswers* answers, MathVector* point)
{
    // Without a slot, the answers go into a local record that is empty each time. With a slot,
    // TypeOf must have run first in this pass, because it is what resets pointAsked; Compare calls
    // them in that order.
    ProximityAnswers asked;
    ProximityAnswers& a = answers ? *answers : asked;
    if (!a.pointAsked) {
        // The address of the point is kept, not its coordinates, so a point that moves during the
        // pass is read where it is now.
        a.sensed = HostPointerOf<const MathVector>(Instance_Query(instance, QUERY_SENSED_POINT));
        a.first = a.sensed ? nullptr : SegmentMatrix(instance, 0);
        a.pointAsked = answers != nullptr;
    }
    if (a.sensed)
        *point = *a.sensed;
    else if (a.first)
        *point = {int16_t(a.first->t[0]), int16_t(a.first->t[1]), int16_t(a.first->t[2])};
    else
        return false;
    return true;
}

// The test of Instance_ProximityCheck, here where the pass can take it inline.
inline int32_t WithinRange(const Instance* instance, int32_t radius, const MathVector* point, ProximityRecord* out,
                           const MathMatrix* matrix)
{
    // A radius of 0 or less means the instance's own proximity radius.
    const int64_t limit = radius > 0 ? radius : int64_t(instance->proximityRadius);
    const int64_t dx = point->x - instance->position.x;
    const int64_t dy = point->y - instance->position.y;
    const int64_t dz = point->z - instance->position.z;
    const int64_t squared = dx * dx + dy * dy + dz * dz;
    // A point exactly at the limit is still in range.
    if (squared > limit * limit)
        return 0;
    // Into the sensor's space: the transposed rotation applied to the offset from its origin.
    const int32_t offset[3] = {point->x - matrix->t[0], point->y - matrix->t[1], point->z - matrix->t[2]};
    int32_t local[3];
    // The shift takes off the 4.12 scale of the matrix: with 4096 on the diagonal, an offset of
    // (100, 0, 0) gives 4096 * 100 >> 12 = 100 for x.
    for (int row = 0; row < 3; ++row)
        local[row] =
            (matrix->m[0][row] * offset[0] + matrix->m[1][row] * offset[1] + matrix->m[2][row] * offset[2]) >> 12;
    // The root takes 32 bits, so larger squares are capped and any distance beyond about 46340 is
    // reported as that.
    out->distance = Math_Isqrt(int32_t(squared > INT32_MAX ? INT32_MAX : squared));
    out->local = {int16_t(local[0]), int16_t(local[1]), int16_t(local[2])};
    out->unused = 0;
    out->groundDistance = Math_ApproxLength2D(int32_t(dx), int32_t(dy));
    // Signed: positive when the point's z is greater than the instance's.
    out->height = int32_t(dz);
    return 1;
}

// One comparison of the pass: the sensor is told of the other when its point lies in range.
void Compare(Instance* sensor, Instance* other, ProximityAnswers* answers, const MathMatrix* matrix,
             ProximityRecord* record)
{
    // These tests need no hook, so they come first; the type is asked next and the point only when
    // the type matches the sensor's mask. Sleeping instances are not left out and can be sensed.
    if (other == sensor || (other->flags & INSTANCE_DEAD) || (other->flags2 & INSTANCE2_NOT_PROCESSED))
        return;
    MathVector point;
    if (!(TypeOf(other, answers) & sensor->proximityMask) || !SensedPoint(other, answers, &point))
        return;
    if (!WithinRange(sensor, 0, &point, record, matrix))
        return;
    record->other = other;
    Instance_Post(sensor, MSG_PROXIMITY, ConsoleAddressOf(record));
}

void CompareAlongLinks(InstanceList* list, Instance* sensor, Instance* from, const MathMatrix* matrix,
                       ProximityRecord* record)
{
    for (Instance* other = from; other; other = other->next)
        Compare(sensor, other, SlotOf(list, other), matrix, record);
}

void CopyLiveList(InstanceList* list)
{
    LiveCopy& live = s_proximity.live;
    // Noted before the walk and kept when the list proves too long, so that a count of -1 also
    // stays good until the list changes and the copy is not tried again for each sensor.
    live.madeAt = s_instances.liveListChanges;
    live.count = 0;
    for (Instance* instance = list->first; instance; instance = instance->next) {
        if (live.count == INSTANCE_POOL_SIZE) {
            live.count = -1;
            return;
        }
        live.instances[size_t(live.count)] = instance;
        live.answers[size_t(live.count)] = SlotOf(list, instance);
        ++live.count;
    }
}

// The sensor compared with every other live instance in the list's order, as the links stand at
// each step.
void CompareWithAll(InstanceList* list, Instance* sensor, const MathMatrix* matrix, ProximityRecord* record)
{
    LiveCopy& live = s_proximity.live;
    // Messages of an earlier sensor may have changed the list since the copy was made.
    if (live.madeAt != s_instances.liveListChanges)
        CopyLiveList(list);
    if (live.count < 0) {
        CompareAlongLinks(list, sensor, list->first, matrix, record);
        return;
    }
    for (int32_t i = 0; i < live.count; ++i) {
        Instance* other = live.instances[size_t(i)];
        Compare(sensor, other, live.answers[size_t(i)], matrix, record);
        // The sensor's message linked or unlinked an instance: the rest follows the links.
        if (live.madeAt != s_instances.liveListChanges) {
            // Goes on behind the instance just compared, so that it is not compared twice.
            // Instances born in the meantime stand at the front of the list, and this sensor does
            // not meet them.
            CompareAlongLinks(list, sensor, other->next, matrix, record);
            return;
        }
    }
}

} // namespace

// For each sensor that is awake and processed: a start message, a question for its matrix, then a
// comparison with all the other live instances and one message for each that is in range.
void Instance_ProximityAll(InstanceList* list)
{
    // Handed to the sensor's message hook, which reads it before the next one.
    static ProximityRecord record;
    // 0 means "never asked" in the answers, so the counter skips it when it wraps round.
    if (++s_proximity.pass == 0)
        ++s_proximity.pass;
    CopyLiveList(list);
    for (Instance* sensor = list->first; sensor; sensor = sensor->next) {
        if (!(sensor->flags2 & INSTANCE2_PROXIMITY_SENSOR) ||
            (sensor->flags2 & (INSTANCE2_ASLEEP | INSTANCE2_NOT_PROCESSED)))
            continue;
        // Sent before the matrix is asked for, so a sensor hears that a pass begins even when it
        // has no matrix or nothing is in range.
        Instance_Post(sensor, MSG_PROXIMITY_START, 0);
        const auto* matrix = HostPointerOf<const MathMatrix>(Instance_Query(sensor, QUERY_SENSOR_MATRIX));
        if (matrix)
            CompareWithAll(list, sensor, matrix, &record);
    }
}

int32_t Instance_ProximityCheck(Instance* instance, int32_t radius, const MathVector* point, ProximityRecord* out,
                                const MathMatrix* matrix)
{
    return WithinRange(instance, radius, point, out, matrix);
}

// Gives a message to the instance's hook and returns its answer, 0 without a hook. A sleeping
// receiver is woken first, even when it has no hook, so that the hook finds its animation decoded
// again.
uint32_t Instance_Post(Instance* instance, uint32_t id, uint32_t data)
{
    if (instance->flags2 & INSTANCE2_ASLEEP)
        Instance_ApplyPlaneFlags(instance);
    if (!instance->messageHook)
        return 0;
    return Hook<ObjectMessageHook>(instance->messageHook)(instance, id, data);
}

// Unlike a message, a question leaves a sleeping instance asleep. An instance without a hook
// answers 0, which the caller cannot tell from a real 0.
uint32_t Instance_Query(Instance* instance, uint32_t code)
{
    if (!instance->queryHook)
        return 0;
    return Hook<ObjectQueryHook>(instance->queryHook)(instance, code);
}

// Posts to each live instance except the sender whose type matches the mask and which is present
// in the current plane; instances not bound to a plane are always present. The plane is read once,
// so a shift caused by a message does not change who is reached.
void Instance_Broadcast(Instance* sender, uint32_t typeMask, uint32_t id, uint32_t data)
{
    const int32_t plane = Game_GetTracker()->plane;
    for (Instance* instance = List()->first; instance;) {
        Instance* next = instance->next;
        if (instance != sender && (Instance_Query(instance, QUERY_TYPE) & typeMask) &&
            Instance_IsInCurrentPlane(instance, plane))
            Instance_Post(instance, id, data);
        instance = next;
    }
}

// Searches from the newest instance to the oldest. One that is dead but not yet freed is found
// too.
Instance* Instance_FindById(int32_t id)
{
    for (Instance* instance = List()->first; instance; instance = instance->next)
        if (instance->id == id)
            return instance;
    return nullptr;
}

// Compares names without regard to case; a unit id of 0 accepts any birth unit. Passing the last
// result as startAfter finds the next match, while null starts at the head of the list.
Instance* Instance_FindByNameAndIntro(int32_t unitId, const char* name, Instance* startAfter)
{
    for (Instance* instance = startAfter ? startAfter->next.get() : List()->first.get(); instance;
         instance = instance->next)
        if (strncasecmp(instance->name, name, sizeof(instance->name)) == 0 &&
            (unitId == 0 || instance->birthUnit == unitId))
            return instance;
    return nullptr;
}

// Children are put in front when attached, so of several on one segment the last attached is
// found.
Instance* Instance_FindChild(Instance* parent, int32_t segment)
{
    for (Instance* child = parent->firstChild; child; child = child->nextSibling)
        if (child->parentSegment == segment)
            return child;
    return nullptr;
}

const uint8_t* Instance_IntroDataEnd(const Instance* instance)
{
    const uint8_t* entry = instance->introData;
    // The list lies inside a loaded unit's level block (or a block of its own); the walk and the
    // entry it gives stay inside that block even when no tag 0 comes first.
    if (!entry)
        return nullptr;
    if (const StreamUnit* row = Stream_FindRowOfAddress(instance->introData.address))
        return reinterpret_cast<const uint8_t*>(row->level.get()) + Mem_BlockSize(row->level.get());
    // The block's size is added to the entry itself, so the data must begin exactly at the start
    // of its own block.
    if (Mem_IsValidBlock(entry))
        return entry + Mem_BlockSize(entry);
    return nullptr;
}

const uint8_t* Instance_FindIntroData(const Instance* instance, uint16_t tag, uint32_t bytes)
{
    const uint8_t* entry = instance->introData;
    if (!entry)
        return nullptr;
    return IntroData_Find(entry, Instance_IntroDataEnd(instance), tag, bytes);
}

// Climbs from both to the topmost parent. An instance without a parent is its own root, so a
// carried instance and its carrier match.
int32_t Instance_SameRoot(const Instance* a, const Instance* b)
{
    while (a->parent)
        a = a->parent;
    while (b->parent)
        b = b->parent;
    return a == b;
}

int32_t Instance_IsInCurrentPlane(const Instance* instance, int32_t plane)
{
    if (!(ObjectFlags2(instance) & OBJECT2_PLANE_BOUND))
        return 1;
    return ((instance->flags2 & INSTANCE2_SPECTRAL) ? 1 : 0) == plane;
}

int32_t Instance_GetPlaneFade(const Instance* instance)
{
    const GameTracker* tracker = Game_GetTracker();
    const Instance* bound = instance->parent ? instance->parent.get() : instance;
    if (tracker->shiftProgress >= SHIFT_PROGRESS_IDLE ||
        !((ObjectFlags2(instance) | ObjectFlags2(bound)) & OBJECT2_PLANE_BOUND))
        return instance->fade;
    // Full weight leaves the instance's own fade, and a weight of 0 gives 4096. With a fade of 0
    // and a weight of 1024, the result is 4096 - 4096 * 1024 / 4096 = 3072.
    const int32_t weight = tracker->blendWeights[(instance->flags2 & INSTANCE2_SPECTRAL) ? 1 : 0];
    return 4096 - (4096 - instance->fade) * weight / 4096;
}

// Puts the child at the front of the parent's list and makes its scale relative to the parent's;
// DetachFromParent turns it back. The child must not have a parent already, since its old place
// among its siblings would be overwritten and the former parent's list broken.
void Instance_AttachToParent(Instance* child, Instance* parent, int32_t segment)
{
    child->nextSibling = parent->firstChild;
    parent->firstChild = child;
    child->parent = parent;
    child->parentSegment = segment;
    child->scale.x = RelativeScale(child->scale.x, parent->scale.x);
    child->scale.y = RelativeScale(child->scale.y, parent->scale.y);
    child->scale.z = RelativeScale(child->scale.z, parent->scale.z);
    Instance_UpdateChildren(parent);
    Instance_Post(parent, MSG_CHILD_ATTACHED, ConsoleAddressOf(child));
    // Set after the message, so the parent's hook sees the child linked but not yet flagged as
    // attached.
    child->flags2 |= INSTANCE2_ATTACHED;
}

void Instance_DetachFromParent(Instance* child)
{
    DetachFromParent(child);
}

// Detaches the child at the place where its parent's segment holds it. The matrix has to be read
// first, because detaching clears the parent. Without a matrix the child keeps its own position.
void Instance_FollowParent(Instance* child)
{
    Instance* parent = child->parent;
    if (!parent)
        return;
    // Placed where the parent's segment holds it, and let go there: a child put down, thrown or
    // taken by another is no longer carried.
    if (const MathMatrix* matrix = SegmentMatrix(parent, child->parentSegment))
        child->position = {int16_t(matrix->t[0]), int16_t(matrix->t[1]), int16_t(matrix->t[2])};
    DetachFromParent(child);
}

// Takes the model number from the intro's data, not a spline. Without such an entry, modelIndex
// stays as it was.
void Instance_GetIntroSpline(Instance* instance)
{
    if (const uint8_t* data = Instance_FindIntroData(instance, INTRO_TAG_MODEL, sizeof(instance->modelIndex)))
        std::memcpy(&instance->modelIndex, data, sizeof(instance->modelIndex));
}

int32_t Instance_GetSplineFrame(Instance* instance)
{
    return Spline_GetInstanceFrame(instance);
}

// Hands the instance's current unit down to its children and, by recursion, to all that hang on
// them.
void Instance_UpdateChildren(Instance* instance)
{
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) {
        child->currentUnit = instance->currentUnit;
        Instance_UpdateChildren(child);
    }
}

// The callback that Instance_InitFromObject gives to each animation section. It acts on keylist
// events with data only: sub-kind 1 runs an effect command and 0 plays a sound. The result is the
// sub-kind in each case, whether or not anything was done.
int32_t Instance_AnimEventDefault(AnimRecord*, int32_t, int32_t kind, int32_t subKind, int32_t dataWord,
                                  uint32_t callbackData)
{
    const void* data = HostPointerOf<const void>(uint32_t(dataWord));
    if (kind != ANIM_EVENT_KEYLIST || !data)
        return subKind;
    auto* instance = HostPointerOf<Instance>(callbackData);
    if (subKind == 1) {
        Fx_RunEffectCommand(instance, static_cast<const uint8_t*>(data), 0);
        return subKind;
    }
    if (subKind != 0)
        return subKind;
    // {sound id, volume, pitch, distance}: an id of 1000 or more belongs to one monster class.
    int16_t sound[4];
    std::memcpy(sound, data, sizeof(sound));
    int32_t id = sound[0];
    if (id >= 1000) {
        // An id of 3012 plays sound 12, and only on an instance of class 3; on others the event
        // passes in silence.
        if (id / 1000 != Monster_ClassifyInstance(instance))
            return subKind;
        id %= 1000;
    }
    Sound_PlayAt(instance, id, sound[1], sound[2], sound[3]);
    return subKind;
}
