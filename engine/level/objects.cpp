/*
 * Binds loaded objects to their behaviour families and provides the generic behaviour of objects
 * that have none. Object_BindFamily stores a family index in the object; the install functions and
 * Object_CallInit read it and give an instance the family's hooks, or the generic ones when the
 * index is negative. Object_ResolveDependencies replaces animation markers with pointers into
 * other tracked objects, and Object_RelocateAfterMove repairs the pointers of a block that has
 * moved. The table of named objects is shared state: binding fills it, the register, unregister
 * and clear functions keep it current, and Object_FindNamed reads it.
 */
#include "engine/level/objects.h"
#include "engine/core/engine_log.h"

#include "engine/level/game_sound.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/object_tracker.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "engine/level/model.h"
#include "engine/level/character_calls.h"
#include "engine/core/extras_calls.h"
#include "engine/level/render_calls.h"
#include "engine/level/world_calls.h"

#include <cstring>

namespace {

// Each name fills eight characters, with underscores after the shorter ones, because
// Object_BindFamily compares OBJECT_NAME_SIZE bytes with memcmp and does not stop at a terminator.
constexpr std::array<const char*, OBJECT_NAMED_COUNT> NAMED = {
    "hud_____", "flame___", "fonts___", "waterfx_", "dbgfont_", "cammode_", "introfx_", "mapicon_", "paths___",
    "soul____", "particle", "knife___", "stick___", "xbow____", "fthrow__", "moregg__", "wcegg___", "eggsac__",
    "mound___", "force___", "glphicon", "healthu_", "grvmrk__", "wrpface_", "healths_", "eaggot__", "eaggots_",
};

struct ObjectsState {
    // The rows start with their names and null objects; a pointer appears once Object_BindFamily
    // sees an object of that name.
    std::array<NamedObject, OBJECT_NAMED_COUNT> named = [] {
        std::array<NamedObject, OBJECT_NAMED_COUNT> rows{};
        for (int32_t i = 0; i < OBJECT_NAMED_COUNT; ++i)
            rows[i] = {NAMED[i], nullptr};
        return rows;
    }();
};
ObjectsState s_objects;

// Shatter options of the generic death, in the first word of the object's data.
constexpr uint32_t DEATH_SHATTER_PROCESS = 0x1;  // the pieces run Fx_ProcessDeathShard
constexpr uint32_t DEATH_SHATTER_NO_FLOOR = 0x2; // shatter flag 16: the pieces fall forever

// A light of -10, 100, 100, 100 where the intro gives none.
constexpr int16_t DEFAULT_LIGHT[4] = {-10, 100, 100, 100};
// The blend record of "olwen___"'s section, which the section writes while it blends.
AnimBlend s_olwenBlend;

const ObjectFamily* FamilyOf(const Instance* instance)
{
    return instance->object ? Object_GetFamily(instance->object->family) : nullptr;
}

// An instance without an object counts as generic too, so the install functions test this before
// they read anything through the family pointer.
bool IsGeneric(const Instance* instance)
{
    return !instance->object || instance->object->family < 0;
}

// Turns a host function into the word stored in an instance's hook field; a family that leaves a
// hook null gives 0.
template <typename F> uint32_t Word(F* hook)
{
    return hook ? FunctionWordOf(hook) : 0;
}

// Eight characters of a name in the object's block, or null when they do not lie in it.
const char* BoundedName(const Object* object, const char* name)
{
    return name && Object_Contains(object, name, OBJECT_NAME_SIZE) ? name : nullptr;
}

// Needs at least one animation and a clear OBJECT2_NO_SELF_ANIMATION bit. Object_GenericInit and
// Object_GenericProcess share this test, so animation is stepped only where sections were also
// created.
bool AnimatesItself(const Object* object)
{
    return object->animationCount > 0 && !(object->flags2 & OBJECT2_NO_SELF_ANIMATION);
}

// Adds the distance to a pointer word that is not null.
template <typename T> void Move(ConsolePtr<T>& pointer, int32_t distance)
{
    // A null pointer means absent and must stay null. The unsigned addition wraps, so a negative
    // distance works: 0x1080 moved by -0x400 becomes 0xC80.
    if (pointer)
        pointer.address += uint32_t(distance);
}

// The end is exclusive: with start 0x1000 and size 0x200, 0x11FF is inside and 0x1200 is not.
bool InRange(uint32_t address, uint32_t start, uint32_t size)
{
    return address >= start && address < start + size;
}

// For pointers that may lead into another block, such as a borrowed animation: those must keep
// their value when this block moves.
template <typename T> void MoveIfIn(ConsolePtr<T>& pointer, uint32_t start, uint32_t size, int32_t distance)
{
    if (InRange(pointer.address, start, size))
        pointer.address += uint32_t(distance);
}

// Models already sit at their new place, with their pointers still holding old addresses;
// the old block began at oldPayload and held size bytes.
void RelocateModel(Object* object, Model* model, int32_t distance, uint32_t oldPayload, uint32_t size)
{
    if (!Object_Contains(object, model, sizeof(*model)))
        return;
    // These pointers are moved without a range check, so each one that is not null is taken to
    // lead into the old block. They go first because the loops below follow them and test them
    // against the block's new place.
    Move(model->vertices, distance);
    Move(model->normals, distance);
    Move(model->faces, distance);
    Move(model->segments, distance);
    Move(model->uvAnims, distance);
    Move(model->textureFirst, distance);
    Move(model->textureEnd, distance);
    Move(model->extra, distance);
    Move(model->colourTable, distance);
    ModelUvAnimList* uv = model->uvAnims;
    // The target of a UV animation row may lie outside the block, so it moves only when its old
    // address was inside.
    if (uv && Object_Contains(object, uv, sizeof(*uv)) && uv->count > 0 &&
        Object_Contains(object, Model_UvAnimRows(uv), uint64_t(uv->count) * sizeof(ModelEntry)))
        for (int32_t e = 0; e < uv->count; ++e)
            MoveIfIn(Model_UvAnimRows(uv)[e].target, oldPayload, size, distance);
    // Only a face with flag 0x2 holds a pointer in its texture word; the word of any other face
    // must not be changed.
    if (model->faceCount > 0 && Object_Contains(object, model->faces, uint64_t(model->faceCount) * sizeof(ModelFace)))
        for (int32_t f = 0; f < model->faceCount; ++f)
            if (model->faces.get()[f].flags & 0x2)
                Move(model->faces.get()[f].texture, distance);
    if (model->segmentCount > 0 &&
        Object_Contains(object, model->segments, uint64_t(model->segmentCount) * sizeof(ModelSegment)))
        for (int32_t s = 0; s < model->segmentCount; ++s) {
            ModelSegment& segment = model->segments.get()[s];
            // The hit list pointer has to be moved before it is followed, since the old address no
            // longer holds the list.
            Move(segment.hitList, distance);
            if (segment.hitList && Object_Contains(object, segment.hitList, sizeof(SegmentHitList))) {
                Move(segment.hitList->faces, distance);
                Move(segment.hitList->spheres, distance);
                Move(segment.hitList->boxes, distance);
            }
        }
}

// A keylist's pointers: its event list and one stream per section (as many as its first byte).
void RelocateKeylist(Object* object, uint8_t* keylist, int32_t distance)
{
    constexpr uint32_t EVENTS = 16;
    constexpr uint32_t STREAMS = 20;
    // The fixed part is checked first so that the section count can be read, then the whole length
    // that this count implies.
    if (!Object_Contains(object, keylist, STREAMS))
        return;
    const uint32_t sections = keylist[0];
    if (!Object_Contains(object, keylist, STREAMS + 4 * sections))
        return;
    auto* words = reinterpret_cast<ConsolePtr<uint8_t>*>(keylist + EVENTS);
    // The bound is inclusive because the event list comes before the streams: with 3 sections,
    // words 0 to 3 are moved, which are bytes 16 to 31 of the keylist.
    for (uint32_t i = 0; i <= sections; ++i)
        Move(words[i], distance);
}

} // namespace

const std::array<NamedObject, OBJECT_NAMED_COUNT>& Object_NamedRows()
{
    return s_objects.named;
}

// Null means either that the name is not in the table or that its object is not registered at the
// moment.
Object* Object_FindNamed(const char* name)
{
    for (const NamedObject& row : s_objects.named)
        if (std::strcmp(row.name, name) == 0)
            return row.object;
    return nullptr;
}

// Model data may lie in the object's own block or in memory that belongs to the DcModel, so either
// one is accepted.
bool Object_ModelHolds(const Object* object, const Model* model, const void* pointer, uint64_t byteCount)
{
    return Object_Contains(object, pointer, byteCount) || DcModel_Contains(model, pointer, byteCount);
}

// Never returns null, so the result can go straight into a message. A name of full length need not
// have a terminator: print it with %.8s.
const char* Object_BoundedName(const Object* object)
{
    const char* own = object ? BoundedName(object, object->name) : nullptr;
    return own ? own : "????????";
}

bool Object_NameIs(const Object* object, const char* name)
{
    const char* own = object ? BoundedName(object, object->name) : nullptr;
    if (!own)
        return false;
    // Both strings must end together or agree in all the compared characters. "olwen" does not
    // match "olwen___", because the terminator meets an underscore at index 5. After
    // OBJECT_NAME_SIZE equal characters, whatever follows in the argument is ignored.
    for (uint32_t i = 0; i < OBJECT_NAME_SIZE; ++i) {
        if (own[i] != name[i])
            return false;
        if (!name[i])
            return true;
    }
    return true;
}

void Object_BindFamily(Object* object)
{
    int32_t family = -1;
    // The flags take precedence over the key: a physical object gets the physical family even when
    // the monster bit is also set, and the key is read only when neither bit is set. Without a
    // match the family stays -1, which makes the object generic.
    if (object->flags2 & OBJECT2_PHYSICAL) {
        family = OBJECT_FAMILY_PHYSICAL;
    } else if (object->flags2 & OBJECT2_MONSTER) {
        family = OBJECT_FAMILY_MONSTER;
    } else if (const char* key = BoundedName(object, object->familyKey)) {
        for (int32_t row = 0; row < OBJECT_FAMILY_COUNT; ++row)
            if (std::memcmp(Object_GetFamily(row)->name, key, OBJECT_NAME_SIZE) == 0) {
                family = row;
                break;
            }
    }
    object->family = int16_t(family);
    if (const char* name = BoundedName(object, object->name))
        for (NamedObject& row : s_objects.named)
            if (std::memcmp(row.name, name, OBJECT_NAME_SIZE) == 0) {
                // A newer object of the same name replaces the pointer held before.
                row.object = object;
                break;
            }
}

void Object_InstallCollideHook(Instance* instance)
{
    const ObjectFamily* family = FamilyOf(instance);
    instance->collideHook = IsGeneric(instance) ? FunctionWordOf(Game_Nothing) : Word(family->collide);
}

void Object_InstallProcessHook(Instance* instance)
{
    const ObjectFamily* family = FamilyOf(instance);
    instance->processHook = IsGeneric(instance) ? FunctionWordOf(Object_GenericProcess) : Word(family->process);
}

void Object_InstallQueryHook(Instance* instance)
{
    const ObjectFamily* family = FamilyOf(instance);
    instance->queryHook = IsGeneric(instance) ? FunctionWordOf(Object_GenericQuery) : Word(family->query);
}

void Object_InstallMessageHook(Instance* instance)
{
    const ObjectFamily* family = FamilyOf(instance);
    instance->messageHook = IsGeneric(instance) ? FunctionWordOf(Object_GenericMessage) : Word(family->message);
}

// Unlike the other four hooks, this one has no generic version: a generic instance gets 0.
void Object_InstallPostCollide(Instance* instance)
{
    const ObjectFamily* family = FamilyOf(instance);
    instance->postCollideHook = IsGeneric(instance) ? 0 : Word(family->additionalCollide);
}

void Object_InstallHooks(Instance* instance)
{
    Object_InstallCollideHook(instance);
    Object_InstallProcessHook(instance);
    Object_InstallQueryHook(instance);
    Object_InstallMessageHook(instance);
    Object_InstallPostCollide(instance);
}

// The init runs before INSTANCE2_INIT_DONE is set and before the spline is set up. The family is
// read from the object, so Object_BindFamily must have run by then.
void Object_CallInit(Instance* instance)
{
    GameTracker* tracker = Game_GetTracker();
    if (IsGeneric(instance))
        Object_GenericInit(instance, tracker);
    else if (const ObjectFamily* family = FamilyOf(instance); family && family->init)
        family->init(instance, tracker);
    instance->flags2 |= INSTANCE2_INIT_DONE;
    if (!(instance->flags & INSTANCE_NO_SPLINE))
        Spline_InitInstance(instance);
    // 0x20004 is bits 0x20000 and 0x4. Object_GenericQuery tests 0x4 for QUERY_SAVE_DATA, so a
    // generic instance with such an intro answers 0 there while the bit stays clear. This comes
    // last so that it also undoes bits set during init.
    if (instance->intro && (instance->intro->flags & INTRO_KEEP_FLAGS))
        instance->flags2 &= ~0x20004u;
}

// Returns the entry itself when it is a marker and null when it is real animation data or lies
// outside this object's block. A borrowed animation therefore no longer counts as a marker.
const uint8_t* Object_DependencyMarker(const Object* object, const uint8_t* entry)
{
    // A marker is its word, its index and a name that ends inside the block.
    if (!Object_Contains(object, entry, DEPENDENCY_NAME_OFFSET + 1))
        return nullptr;
    uint32_t word;
    std::memcpy(&word, entry, sizeof(word));
    return word == DEPENDENCY_MARKER ? entry : nullptr;
}

namespace {
bool ResolveMarkers(TrackedObject* row, Object* object);
} // namespace

void Object_ResolveDependencies(TrackedObject* row)
{
    Object* object = row->object;
    if (!object)
        return;
    // An object with markers left stops here, so a monster's kind is installed only after its
    // animations are in place. Calling again later is fine: entries already resolved are passed
    // over and only the remaining markers are tried.
    if (object->flags2 & OBJECT2_UNRESOLVED && !ResolveMarkers(row, object))
        return;
    if (object->flags2 & OBJECT2_MONSTER)
        Monster_InstallKind(object);
}

namespace {

// Points each dependency marker at its lender's animation; true when none is left waiting.
bool ResolveMarkers(TrackedObject* row, Object* object)
{
    // The lender records its borrower by this row number, not by a pointer.
    const int32_t rowIndex = Tracker_RowIndex(row);
    bool stayed = false;
    const int32_t count = object->animationCount;
    if (count > 0 && !Object_Contains(object, object->animations, uint64_t(count) * 4)) {
        EngineLog_Print(LOG_GENERAL, "object %.8s: its animation list lies outside its file",
                        Object_BoundedName(object));
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        ConsolePtr<uint8_t>& entry = object->animations.get()[i];
        const uint8_t* marker = Object_DependencyMarker(object, entry);
        if (!marker)
            continue;
        char name[DEPENDENCY_NAME_SIZE] = {};
        const uint8_t* text = marker + DEPENDENCY_NAME_OFFSET;
        // Stops one short of the array, so the zeroed last byte always terminates the name, and
        // checks each character because the text may run up to the end of the block.
        for (uint32_t c = 0; c + 1 < sizeof(name) && Object_Contains(object, text + c, 1) && text[c]; ++c)
            name[c] = char(text[c]);
        int16_t index;
        std::memcpy(&index, marker + 4, sizeof(index));
        TrackedObject* other = Tracker_GetObject(name);
        // A lender without a row leaves the marker in place; the other entries are still tried, so
        // one missing lender does not hold up the rest.
        if (!other) {
            stayed = true;
            continue;
        }
        bool listed = false;
        for (uint8_t d = 0; d < other->dependentCount; ++d)
            listed = listed || other->dependents[d] == rowIndex;
        // A borrower the lender does not list would keep a pointer into it that neither its
        // eviction nor its relocation knows of: without room, the marker stays.
        if (!listed && other->dependentCount >= TRACKER_MAX_DEPENDENTS) {
            EngineLog_Once(ONCE_DEPENDANTS_FULL, 0, LOG_GENERAL,
                           "object %s has %d dependants already: %.8s cannot borrow its animations", other->name,
                           TRACKER_MAX_DEPENDENTS, row->name);
            stayed = true;
            continue;
        }
        // The borrower is listed even when the lender is still loading and nothing can be borrowed
        // yet. On a later pass it is found in the list and takes no second slot.
        if (!listed)
            other->dependents[other->dependentCount++] = uint8_t(rowIndex);
        const Object* lender = other->object;
        // The pointer is copied only from a loaded lender, textures streaming or not, and only
        // when the index fits its animation list. Otherwise the marker stays for a later pass.
        if ((other->state == TRACKED_LOADED || other->state == TRACKED_TEXTURES) && lender && index >= 0 &&
            index < lender->animationCount &&
            Object_Contains(lender, lender->animations.get() + index, sizeof(ConsolePtr<uint8_t>)))
            entry = lender->animations.get()[index];
        else
            stayed = true;
    }
    // OBJECT2_UNRESOLVED is cleared only when every marker was replaced; a partial pass keeps it
    // set.
    if (stayed)
        return false;
    object->flags2 &= ~OBJECT2_UNRESOLVED;
    return true;
}

} // namespace

// Adjusts the pointers that only the object's behaviour code knows about; a family without a
// relocateObject hook has none adjusted here.
void Object_RelocateModule(Object* object, int32_t distance)
{
    if (object->family < 0) {
        Object_GenericRelocate(object, distance);
        return;
    }
    if (const ObjectFamily* family = Object_GetFamily(object->family); family && family->relocateObject)
        family->relocateObject(object, distance);
}

void Object_RelocateTables(Instance* instance, int32_t distance)
{
    if (const ObjectFamily* family = FamilyOf(instance); family && family->relocateInstance)
        family->relocateInstance(instance, distance);
}

// Runs once the bytes are at their new place while the pointers in them still hold old addresses.
// oldPayload is the old address of the object itself, just after its header, and distance is new
// minus old. The order goes from the outside in: the object's own pointers, then the lists they
// lead to, then what the entries point at, because each step follows pointers fixed by the one
// before.
void Object_RelocateAfterMove(MemBlockHeader* newHeader, int32_t distance, uint32_t oldPayload)
{
    auto* object = reinterpret_cast<Object*>(newHeader + 1);
    const uint32_t size = newHeader->size - MEM_HEADER_SIZE;
    Move(object->models, distance);
    Move(object->soundBlock, distance);
    Move(object->data, distance);
    Move(object->familyKey, distance);
    Move(object->name, distance);
    Move(object->effects, distance);
    // Without OBJECT_HAS_MODULE the moduleHead word is left untouched.
    if (object->flags & OBJECT_HAS_MODULE)
        Move(object->moduleHead, distance);
    // Animation entries may point into other objects (borrowed) or at markers.
    const bool animationsInside = InRange(object->animations.address, oldPayload, size);
    if (animationsInside)
        Move(object->animations, distance);
    if (object->modelCount > 0 &&
        Object_Contains(object, object->models, uint64_t(object->modelCount) * sizeof(ConsolePtr<Model>)))
        for (int32_t m = 0; m < object->modelCount; ++m) {
            ConsolePtr<Model>& model = object->models.get()[m];
            // An entry that points outside the old block did not move with it and keeps its
            // address.
            if (!InRange(model.address, oldPayload, size))
                continue;
            Move(model, distance);
            // A DcModel's entry is moved like the others, but its contents are not treated as a
            // Model.
            if (!DcModel_IsDcModel(model))
                RelocateModel(object, model, distance, oldPayload, size);
        }
    if (animationsInside && object->animationCount > 0 &&
        Object_Contains(object, object->animations, uint64_t(object->animationCount) * 4))
        for (int32_t a = 0; a < object->animationCount; ++a) {
            ConsolePtr<uint8_t>& animation = object->animations.get()[a];
            if (!InRange(animation.address, oldPayload, size))
                continue;
            Move(animation, distance);
            // A marker holds a word, an index and a name but no pointers, so only real keylists
            // are relocated inside.
            if (!Object_DependencyMarker(object, animation))
                RelocateKeylist(object, animation, distance);
        }
    if (object->animationCount > 0)
        if (InstanceList* list = Game_GetTracker()->instanceList)
            for (Instance* instance = list->first; instance; instance = instance->next) {
                // Instances are matched by the old address, so their object pointers must not be
                // updated before this loop has run.
                if (instance->object.address != oldPayload)
                    continue;
                if (!DcModel_IsDcModel(instance->anim.model))
                    MoveIfIn(instance->anim.model, oldPayload, size, distance);
                // A section may be playing a keylist borrowed from another object; only those from
                // the moved block change.
                for (AnimSection& section : instance->anim.sections)
                    MoveIfIn(section.keylist, oldPayload, size, distance);
            }
    Stream_RelocateObject(oldPayload, ConsoleAddressOf(object), size);
    RootMotion_Clear();
}

void Object_RegisterNamed(Object* oldObject, Object* newObject)
{
    // Swaps the pointer in the first row that holds oldObject and does nothing when no row does.
    // oldObject must not be null, since null equals the first empty row.
    for (NamedObject& row : s_objects.named)
        if (row.object == oldObject) {
            row.object = newObject;
            return;
        }
}

void Object_UnregisterNamed(Object* object)
{
    for (NamedObject& row : s_objects.named)
        if (row.object == object)
            row.object = nullptr;
}

void Object_ClearNamed()
{
    for (NamedObject& row : s_objects.named)
        row.object = nullptr;
}

void Object_IntroduceUnit(Intro* intros, int32_t count, int32_t unitId)
{
    // Intros flagged as born or as missing their object are passed over, so the same list can be
    // given again without repeating those.
    for (int32_t i = 0; i < count; ++i)
        if (!(intros[i].flags & (INTRO_BORN | INTRO_OBJECT_MISSING)))
            Instance_BirthFromIntro(&intros[i], unitId);
}

// Ignores its third and fourth parameters and births exactly what Object_IntroduceUnit does.
void Object_IntroduceUnitFiltered(Intro* intros, int32_t count, const void*, int32_t, int32_t unitId)
{
    Object_IntroduceUnit(intros, count, unitId);
}

void Object_GenericInit(Instance* instance, GameTracker*)
{
    const Intro* intro = instance->intro;
    // The default is used only when the first two light values are both 0; an intro with {0, 5, 0,
    // 0} keeps the light the instance already has.
    if (!intro || (intro->light[0] == 0 && intro->light[1] == 0))
        std::memcpy(instance->light, DEFAULT_LIGHT, sizeof(DEFAULT_LIGHT));
    const Object* object = instance->object;
    if (!AnimatesItself(object))
        return;
    // The section must exist before an animation can be played in it. Animation 0 then starts at
    // frame 0 with no blending.
    State_AnimCreateSections(instance, 1);
    State_AnimPlay(instance, 0, 0, 0, 0);
    State_AnimSetMode(instance, 0, 0);
    if (Object_NameIs(object, "olwen___"))
        Anim_SetSectionBlendRecord(&instance->anim.sections[0], &s_olwenBlend);
}

void Object_GenericProcess(Instance* instance, GameTracker*)
{
    if (AnimatesItself(instance->object))
        State_AnimStepAll(instance);
}

namespace {

// Answers that carry a record: one static record reused by every answer, as the caller reads it
// before the next query.
struct QueryScratch {
    MathVector position;
    int16_t unused;
    struct {
        int32_t size;
        ConsolePtr<uint32_t> words;
        int32_t unused;
    } custom;
};
QueryScratch s_queryScratch;

} // namespace

uint32_t Object_GenericQuery(Instance* instance, uint32_t code)
{
    const Object* object = instance->object;
    switch (code) {
    case QUERY_TYPE:
        // The order decides when several bits are set: 0x4000000 wins over OBJECT_NOT_SAVED, which
        // wins over 0x20.
        if (object->flags2 & 0x4000000)
            return TYPE_GENERIC_SPECIAL;
        if (object->flags & OBJECT_NOT_SAVED)
            return TYPE_GENERIC_UNSAVED;
        if (object->flags2 & 0x20)
            return TYPE_GENERIC_FLAGGED;
        return TYPE_GENERIC;
    case QUERY_POSITION:
        s_queryScratch.position = instance->position;
        return ConsoleAddressOf(&s_queryScratch.position);
    case QUERY_ROTATION:
        // The rotation uses the same slot as the position, so a caller that needs both must copy
        // the first answer before asking for the second.
        s_queryScratch.position = instance->rotation;
        return ConsoleAddressOf(&s_queryScratch.position);
    case QUERY_PLANE:
        return (instance->flags2 & INSTANCE2_SPECTRAL) ? 2 : 1;
    case QUERY_HEAD_MATRIX:
        return instance->matrices.address;
    case QUERY_ANIMATION:
        return uint32_t(instance->anim.sections[0].animationId);
    case QUERY_ANIMATION_FRAME:
        return uint32_t(State_AnimCurrentFrame(instance, 0));
    case QUERY_SAVE_DATA:
        if (!(instance->flags2 & 0x4))
            return 0;
        // The 8 bytes are the flags and flags2 words, which relies on flags2 directly following
        // flags in Instance. The record points at the live fields, not at a copy. MSG_RESTORE_DATA
        // takes the same size and pointer pair back.
        s_queryScratch.custom = {8, &instance->flags, 0};
        return ConsoleAddressOf(&s_queryScratch.custom);
    default: // a query the object does not answer gives 0
        return 0;
    }
}

// Depending on the id, data is a plain number or the console address of a record. Only MSG_DEATH
// can give a result other than 0.
uint32_t Object_GenericMessage(Instance* instance, uint32_t id, uint32_t data)
{
    switch (id) {
    case MSG_DEATH:
        return Object_GenericDeath(instance, int32_t(data));
    case 0x4000a:
        Instance_MoveToPoint(instance, HostPointerOf<const MathVector>(data));
        return 0;
    case 0x4000b: {
        const auto* angles = HostPointerOf<const int16_t>(data);
        instance->rotation = {angles[0], angles[1], angles[2]};
        return 0;
    }
    case MSG_RESTORE_DATA: {
        // {byte count, pointer}: the two flag words as saved.
        const auto* reference = HostPointerOf<const uint32_t>(data);
        // A record shorter than the two words is ignored, and the flags stay as they are.
        if (reference[0] >= 8) {
            const auto* words = HostPointerOf<const uint32_t>(reference[1]);
            instance->flags = words[0];
            instance->flags2 = words[1];
        }
        return 0;
    }
    case 0x8000008: {
        // {animation, start frame, blend frames, mode}
        const auto* play = HostPointerOf<const int32_t>(data);
        // Blending needs a blend record in the section. For {5, 0, 8, 1}, animation 5 starts at
        // frame 0 and blends over 8 frames with a record, or 0 without one, then mode 1 is set.
        const bool blends = instance->anim.sections[0].blend.address != 0;
        State_AnimPlay(instance, 0, play[0], play[1], blends ? play[2] : 0);
        State_AnimSetMode(instance, 0, play[3]);
        return 0;
    }
    case 0x8000010:
        State_AnimSetMode(instance, 0, int32_t(data));
        return 0;
    default: // other ids are ignored
        return 0;
    }
}

void Object_GenericRelocate(Object* object, int32_t distance)
{
    // The second word of the data is an address, with 0 for none. object->data must already hold
    // its new value, because it is checked against the block's new place and then followed.
    if (object->data && Object_Contains(object, object->data, 8) && object->data.get()[1] != 0)
        object->data.get()[1] += uint32_t(distance);
}

uint32_t Object_GenericDeath(Instance* instance, int32_t kind)
{
    const Object* object = instance->object;
    // The sound block and the death signal run for every kind, including kind 7, which leaves the
    // instance alive for now.
    if (object->flags2 & OBJECT2_SOUND_BLOCK) {
        instance->flags2 |= INSTANCE2_SOUNDS_STOPPING;
        Sound_RunObjectBlock(instance, 0);
    }
    if (object->flags & OBJECT_DEATH_SIGNAL)
        Signal_RunList(instance, instance->introData);
    switch (kind) {
    case 6: {
        const MathVector vector = {-2, -2, -2};
        Fx_ShatterByModel(instance, 0, &vector, 0, nullptr, nullptr, nullptr);
        Instance_Kill(instance);
        return 0;
    }
    case 7:
        // The fade takes over the process hook, so a generic instance's animation is no longer
        // stepped while it fades. Object_FadeOutProcess does the killing later; this is the only
        // path that returns 5 instead of 0.
        instance->processHook = FunctionWordOf(Object_FadeOutProcess);
        return 5;
    case 1:
        // Kind 1 shatters like kinds 2 and 5 only when the object has OBJECT_SHATTER_KIND1;
        // otherwise it is a plain kill.
        if (!(object->flags & OBJECT_SHATTER_KIND1))
            break;
        [[fallthrough]];
    case 2:
    case 5:
        // Only an instance with no process hook or the generic one shatters here. One that runs a
        // hook of its own is just killed.
        if (instance->processHook == 0 || instance->processHook == FunctionWordOf(Object_GenericProcess)) {
            // Without data in the block the options are 0: the pieces get no process function and
            // no shatter flag.
            const uint32_t options =
                object->data && Object_Contains(object, object->data, 4) ? object->data.get()[0] : 0;
            Fx_ShatterInstance(instance, 0, nullptr, 0, 0, nullptr, nullptr,
                               (options & DEATH_SHATTER_PROCESS) ? Fx_ProcessDeathShard : nullptr,
                               (options & DEATH_SHATTER_NO_FLOOR) ? 16 : 0);
            Instance_Kill(instance);
            return 0;
        }
        break;
    default: // the other kinds are only killed, below
        break;
    }
    Instance_Kill(instance);
    return 0;
}

void Object_FadeOutProcess(Instance* instance, GameTracker* tracker)
{
    // The step follows the frame time: a multiplier of 4096 adds 128 per call, so a fade from 0
    // reaches 4096 after 32 calls. The division drops remainders, so a multiplier below 32 adds
    // nothing.
    instance->fade = int16_t(instance->fade + tracker->frameTimeMultiplier / 32);
    if (instance->fade >= 4096)
        Instance_KillIfAlive(instance);
}
