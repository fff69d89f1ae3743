/*
 * Keeps a fixed table of objects by name and carries each row from free, through loading, to
 * loaded and back to free. Tracker_AddObject claims a row and queues the file read;
 * Tracker_LoadedCallback then checks the data, binds its parts and may queue a texture upload.
 * Rows name each other by index in their dependent lists, so freeing a row also takes its index
 * out of the others. Unneeded objects leave through one mark-and-sweep pass, which clean-up calls,
 * a full table and the memory pool's evict hook share. Tracker_Init must run first, as it
 * allocates the table.
 */
#include "engine/level/object_tracker.h"
#include "engine/core/held_pointers.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/overlay.h"
#include "engine/level/save_data.h"
#include "engine/sound/seq_engine.h"
#include "engine/level/stream_units.h"
#include "engine/core/fatal_error.h"
#include "engine/core/extras_calls.h"
#include "engine/level/render_calls.h"
#include "engine/level/world_calls.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Left out while GAME_FLAG_SKIP_MONSTERS is set. Tracker_DropSkipListed uses the same list to
// remove those already in the table.
constexpr std::array<const char*, 5> SKIP_MONSTERS = {"wallcr", "aluka", "ronin", "sluagh", "vwraith"};
// Has its own flag in the second flag word and repeats the five names above, so either flag alone
// keeps those five out.
constexpr std::array<const char*, 18> SKIP_MORE = {
    "skinner", "morlock", "wallcr", "ronin",    "aluka",   "sluagh",  "vwraith",  "vlgra",   "vlgrb",
    "vlgrc",   "hunter",  "wrshp",  "roninbss", "skinbos", "priests", "alukabss", "morboss", "soul",
};

// Objects that did not load are not asked for again until the level ends: the births of their
// intros would queue them every few frames, each time with the same lines.
constexpr int32_t MAX_REFUSED_OBJECTS = 64;

// Shared by the functions below and kept between levels. Banks are indexed like the rows but lie
// outside them, so clearing a row does not clear its bank.
struct TrackerState {
    TrackedObject* rows = nullptr;            // MAX_OBJECTS rows in a game-loop block
    bool evicting = false;                    // an eviction is running: the pool's nested calls find nothing
    int32_t completing = -1;                  // the row whose loaded callback runs: its load is not cancelled
    std::array<int32_t, MAX_OBJECTS> banks{}; // the sound bank of each row's object, 0 for none
    // The objects that did not load in this level, refusedCount of them.
    std::array<std::array<char, OBJECT_NAME_SIZE + 1>, MAX_REFUSED_OBJECTS> refused{};
    // Names at or past this count are stale; resetting it to 0 is enough to forget the list.
    int32_t refusedCount = 0;
};
TrackerState s_tracker;

bool OnList(const char* name, const char* const* list, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (strcasecmp(name, list[i]) == 0)
            return true;
    return false;
}

// Asked only when an object is requested: a row already in the table is not affected by setting a
// flag.
bool Skipped(const char* name, const GameTracker* tracker)
{
    return ((tracker->gameFlags & GAME_FLAG_SKIP_MONSTERS) &&
            OnList(name, SKIP_MONSTERS.data(), SKIP_MONSTERS.size())) ||
           ((tracker->gameFlags2 & GAME_FLAG2_SKIP_MORE) && OnList(name, SKIP_MORE.data(), SKIP_MORE.size()));
}

bool Refused(const char* name)
{
    for (int32_t i = 0; i < s_tracker.refusedCount; ++i)
        if (strcasecmp(s_tracker.refused[i].data(), name) == 0)
            return true;
    return false;
}

// The one line of an object that did not load, and its name kept so that it is not asked for again.
void Refuse(const char* name, const char* why)
{
    EngineLog_Print(LOG_GENERAL, "object %s did not load (%s): not asked for again in this level", name, why);
    // Once 64 names are kept, a further failure is logged but not remembered.
    if (s_tracker.refusedCount < MAX_REFUSED_OBJECTS)
        std::snprintf(s_tracker.refused[s_tracker.refusedCount++].data(), OBJECT_NAME_SIZE + 1, "%.8s", name);
}

// What a code module's bytes lie over, or null: the header, or the start of a record the header
// points at.
const char* ModuleOverlap(const Object* object)
{
    // A module that reaches outside the file also gives null here: the loaded callback leaves such
    // a module unbound but keeps the object, whereas an overlap refuses the whole file.
    if (!(object->flags & OBJECT_HAS_MODULE) || !object->moduleSize || !object->moduleHead ||
        !Object_Contains(object, object->moduleHead, object->moduleSize))
        return nullptr;
    // Added up in 64 bits, so a large size cannot wrap the end round to a low address.
    const uint64_t start = object->moduleHead.address;
    const uint64_t end = start + object->moduleSize;
    if (start < uint64_t(ConsoleAddressOf(object)) + sizeof(Object))
        return "its module head lies over its header";
    // Only the start of each record is tested. A head at 0x80100200 of 0x40 bytes collides with a
    // record at 0x80100230, but not with one at 0x80100240. An absent record has address 0, below
    // the start, and passes.
    const uint32_t records[] = {object->data.address,   object->models.address,    object->animations.address,
                                object->name.address,   object->familyKey.address, object->soundBlock.address,
                                object->effects.address};
    for (const uint32_t record : records)
        if (record >= start && record < end)
            return "its module head lies over its records";
    return nullptr;
}

// A row whose object has not arrived yet counts as not resident, so its load can still be
// cancelled.
bool Resident(const TrackedObject& row)
{
    return row.object && (row.object->flags & OBJECT_RESIDENT);
}

bool Listed(const TrackedObject& row)
{
    return Stream_IsObjectListed(row.name) != 0;
}

InstanceList* Instances()
{
    return Game_GetTracker()->instanceList;
}

// Matches by object address. The test of row.object keeps a row without an object from matching an
// instance without one.
bool InUse(const TrackedObject& row)
{
    if (InstanceList* list = Instances())
        for (Instance* instance = list->first; instance; instance = instance->next)
            if (row.object && instance->object == row.object)
                return true;
    return false;
}

// An object with an attached instance stays, unless it is a monster.
bool HeldByAttachment(const TrackedObject& row)
{
    if (!row.object || (row.object->flags2 & OBJECT2_MONSTER))
        return false;
    if (InstanceList* list = Instances())
        for (Instance* instance = list->first; instance; instance = instance->next)
            if (instance->object == row.object && instance->parent)
                return true;
    return false;
}

// Does not ask InUse: plain instances do not protect an object from eviction, since FreeForRoom
// deletes them. A row whose textures are still on their way is not in TRACKED_LOADED and is passed
// over.
bool Evictable(const TrackedObject& row)
{
    return row.state == TRACKED_LOADED && !Resident(row) && !Listed(row) && !HeldByAttachment(row);
}

// Deletes every instance of the row's object from the saved records and removes it with its children.
void RemoveInstances(const TrackedObject& row)
{
    InstanceList* list = Instances();
    if (!list)
        return;
    // After a removal the walk starts again at the head of the list, so Instance_Remove has to
    // unlink the instance or the loop would not end.
    for (Instance* instance = list->first; instance;) {
        Instance* next = instance->next;
        if (instance->object == row.object) {
            // The saved record goes first, while the instance it is found by still exists.
            Save_DeleteInstance(instance);
            if (instance->firstChild)
                Instance_RemoveTree(instance);
            Instance_Remove(list, instance, 0);
            next = list->first; // removing children may have freed the next one
        }
        instance = next;
    }
}

// Frees the row's object for room when nothing needs it; true when the row is free afterwards.
bool FreeForRoom(TrackedObject& row)
{
    // With the instances gone InUse no longer holds the row, but a borrower that stays still does.
    // The sweep decides, and the row's state tells the outcome. The variant that also runs during
    // a unit load is used, because room may be needed just then.
    RemoveInstances(row);
    Tracker_FreeUnusedDeps();
    return row.state == TRACKED_FREE;
}

// The format must take exactly two strings, folder and file, both filled from the name: "soul"
// gives \vael2\object\soul\soul.drm.
void FormatPath(char* path, size_t size, const char* format, const char* name)
{
    std::snprintf(path, size, format, name, name);
}

// Zero bytes are what make a row read as TRACKED_FREE. Nothing the row points at is released, so
// the caller must have done that before.
void ClearRow(TrackedObject& row)
{
    std::memset(static_cast<void*>(&row), 0, sizeof(row));
}

// A row that is freed borrows from nobody: its index leaves every other row's dependent list
// (the later indices move down), or a lender that stays would keep it until its list is full.
void FreeRow(TrackedObject& row)
{
    // The index will be given to another object, which would otherwise be taken for a borrower it
    // never was. Freeing row 5 turns a list {2, 5, 9} into {2, 9} with count 2; packing in place
    // works because kept never passes d.
    const int32_t index = Tracker_RowIndex(&row);
    ClearRow(row);
    for (TrackedObject& other : std::span(s_tracker.rows, MAX_OBJECTS)) {
        uint8_t kept = 0;
        for (uint8_t d = 0; d < other.dependentCount; ++d)
            if (other.dependents[d] != index)
                other.dependents[kept++] = other.dependents[d];
        other.dependentCount = kept;
    }
}

// Marks the loaded rows that nothing needs, takes the mark back from those that lend to a row that
// stays, then unloads the rest. With whileUnitsLoad false it does nothing while any unit is
// loading.
void MarkAndFree(bool whileUnitsLoad)
{
    if (!s_tracker.rows || (!whileUnitsLoad && Stream_AnyUnitLoading()))
        return;
    TrackedObject* rows = s_tracker.rows;
    for (int32_t i = 0; i < MAX_OBJECTS; ++i)
        if (rows[i].state == TRACKED_LOADED && !Resident(rows[i]) && !Listed(rows[i]) && !InUse(rows[i]))
            rows[i].state = TRACKED_UNUSED;
    // Repeats until a pass changes nothing, because a rescued row may itself borrow. Say row 0
    // lends to 1, 1 lends to 2, and 2 is in use: the first pass rescues 1, the second rescues 0,
    // the third finds nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t i = 0; i < MAX_OBJECTS; ++i) {
            if (rows[i].state != TRACKED_UNUSED)
                continue;
            for (uint8_t d = 0; d < rows[i].dependentCount; ++d) {
                const TrackedObject* dependent = Tracker_Row(rows[i].dependents[d]);
                if (dependent && dependent->state != TRACKED_UNUSED) {
                    rows[i].state = TRACKED_LOADED;
                    changed = true;
                    break;
                }
            }
        }
    }
    // Unloading waits until the marks have settled. By then a marked row has only marked
    // borrowers, so no object that stays loses its lender.
    for (int32_t i = 0; i < MAX_OBJECTS; ++i)
        if (rows[i].state == TRACKED_UNUSED)
            Tracker_UnloadObject(&rows[i]);
    // Loads that are no longer listed and have no borrowers are cancelled too. The completing row
    // is spared: its callback is still on the stack and goes on filling it.
    for (int32_t i = 0; i < MAX_OBJECTS; ++i)
        if (rows[i].state == TRACKED_LOADING && i != s_tracker.completing && !Listed(rows[i]) &&
            rows[i].dependentCount == 0)
            Tracker_UnloadObject(&rows[i]);
}

// Reserves video memory for the object, moves its texture coordinates there and queues the image
// file. If no area is found it returns without queuing anything, and the object goes on without
// its upload.
void StartTextureStream(TrackedObject* row, Object* object)
{
    const GpuRect request{0, 0, object->textureWidth, object->textureHeight};
    if (!VramLog_Get(&request, row))
        return;
    const auto* block = static_cast<const VramNode*>(row->vramBlock.get());
    const int16_t x = block->x;
    const int16_t y = block->y;
    // The file's coordinates assume one fixed place in video memory; they are shifted to the block
    // this object was given.
    Vram_FixObjectTextureCoords(VRAM_OBJECT_FILE_X, VRAM_OBJECT_FILE_Y, x, y, object);
    // Two bytes for each unit of width: a width of 64 needs a 128-byte stripe. Record and stripe
    // share one allocation, so they are freed together.
    const uint32_t stripeBytes = uint32_t(object->textureWidth) * 2;
    auto* record =
        static_cast<VramUploadState*>(Mem_Alloc(stripeBytes + sizeof(VramUploadState), MEM_TYPE_WORK_BUFFER));
    *record = {0, x, y, object->textureWidth, object->textureHeight, 0, 0, nullptr};
    // The stripe starts right behind the record, in the extra bytes asked for above.
    record->rowBuffer = reinterpret_cast<uint8_t*>(record) + sizeof(VramUploadState);
    char path[LOAD_NAME_SIZE];
    FormatPath(path, sizeof(path), "\\vael2\\object\\%.8s\\%.8s.crm", row->name);
    Load_QueueReadCallback(path, Vram_UploadLoadedImage, record, row);
}

} // namespace

void Tracker_Init(GameTracker* tracker)
{
    s_tracker.rows = static_cast<TrackedObject*>(Mem_Alloc(MAX_OBJECTS * sizeof(TrackedObject), MEM_TYPE_GAME_LOOP));
    for (int32_t i = 0; i < MAX_OBJECTS; ++i)
        ClearRow(s_tracker.rows[i]);
    s_tracker.refusedCount = 0;
    tracker->objectTracker = s_tracker.rows;
    // From here on the pool may move object blocks, with Object_RelocateAfterMove repairing their
    // pointers, and may call Tracker_EvictForMemory when it needs room.
    Mem_SetMoveHooks(MEM_TYPE_OBJECT, {nullptr, Object_RelocateAfterMove});
    Mem_SetEvictHook(Tracker_EvictForMemory);
}

// A pointer that is not into the table gives a meaningless index, not an error. Passing the result
// to Tracker_Row, which returns null outside the range, is how the callbacks check the rows they
// are handed.
int32_t Tracker_RowIndex(const TrackedObject* row)
{
    return s_tracker.rows && row ? int32_t(row - s_tracker.rows) : -1;
}

TrackedObject* Tracker_Row(int32_t index)
{
    return s_tracker.rows && index >= 0 && index < MAX_OBJECTS ? &s_tracker.rows[index] : nullptr;
}

// Compares the name inside the object, not the row's, over the full OBJECT_NAME_SIZE bytes and
// with case. The caller's buffer must therefore be that long and padded the same way. Rows without
// a valid block yet are skipped.
Object* Tracker_FindObjectByName(const char* name)
{
    for (int32_t i = 0; s_tracker.rows && i < MAX_OBJECTS; ++i) {
        const TrackedObject& row = s_tracker.rows[i];
        if (row.state != TRACKED_FREE && Mem_IsValidBlock(row.object) &&
            std::memcmp(Object_BoundedName(row.object), name, OBJECT_NAME_SIZE) == 0)
            return row.object;
    }
    return nullptr;
}

// A row that is still loading is reported as well, so a visitor must expect address 0.
void Tracker_VisitHeldPointers(const HeldPointerVisitor& visit)
{
    for (int32_t i = 0; s_tracker.rows && i < MAX_OBJECTS; ++i)
        if (s_tracker.rows[i].state != TRACKED_FREE) {
            visit("tracked object", i, s_tracker.rows[i].object.address, MEM_TYPE_OBJECT);
            visit("tracked object vram block", i, s_tracker.rows[i].vramBlock.address);
        }
}

// Expects the bytes to be at newAddress already, since it reads the object there. It then mends
// what still holds old addresses: the row, the animations lent to other objects, the instances,
// the module and the effects.
void Stream_RelocateObject(uint32_t oldAddress, uint32_t newAddress, uint32_t size)
{
    // A move down from 0x80200000 to 0x801F0000 gives -0x10000; added back as an unsigned number
    // it wraps to the right address.
    const int32_t distance = int32_t(newAddress - oldAddress);
    auto* object = HostPointerOf<Object>(newAddress);
    // The end is included, so a pointer just past the last byte moves along with the block.
    auto inOld = [&](uint32_t address) { return address >= oldAddress && address <= oldAddress + size; };
    for (int32_t i = 0; s_tracker.rows && i < MAX_OBJECTS; ++i) {
        TrackedObject& row = s_tracker.rows[i];
        if (row.state == TRACKED_FREE || row.object.address != oldAddress)
            continue;
        row.object = object;
        // Borrowers keep addresses of this object's animations in their own tables. Each table is
        // checked to lie inside its object before it is walked.
        for (uint8_t d = 0; d < row.dependentCount; ++d) {
            TrackedObject* dependent = Tracker_Row(row.dependents[d]);
            Object* borrower = dependent ? dependent->object.get() : nullptr;
            if (!borrower || !Mem_IsValidBlock(borrower) || borrower->animationCount <= 0 ||
                !Object_Contains(borrower, borrower->animations, uint64_t(borrower->animationCount) * 4))
                continue;
            for (int32_t a = 0; a < borrower->animationCount; ++a) {
                ConsolePtr<uint8_t>& animation = borrower->animations.get()[a];
                // Entries outside the old block are the borrower's own or come from another
                // lender, and stay as they are.
                if (inOld(animation.address))
                    animation.address += uint32_t(distance);
            }
        }
    }
    Object_RegisterNamed(HostPointerOf<Object>(oldAddress), object);
    if (InstanceList* list = Game_GetTracker()->instanceList)
        for (Instance* instance = list->first; instance; instance = instance->next) {
            if (instance->object.address != oldAddress)
                continue;
            instance->object = object;
            // The hit primitives point at shapes inside the object.
            if (HitTableModel* table = instance->hitTable)
                for (int32_t m = 0; m < object->modelCount; ++m)
                    for (int32_t p = 0; p < table[m].count; ++p)
                        if (inOld(table[m].prims.get()[p].shape.address))
                            table[m].prims.get()[p].shape.address += uint32_t(distance);
            Object_RelocateTables(instance, distance);
            if (inOld(instance->objectData.address))
                instance->objectData.address += uint32_t(distance);
        }
    Object_RelocateModule(object, distance);
    if (object->flags2 & OBJECT2_HAS_EFFECTS)
        Fx_RelocatePointers(oldAddress, newAddress, size);
}

// Returns the row of the named object, or -1 when it is skipped, refused or cannot be queued. A
// row index does not mean that the object is there: the read is only queued, and the state tells
// when it has come.
int32_t Tracker_AddObject(const char* name, GameTracker* tracker)
{
    if (!s_tracker.rows || !name)
        return -1;
    // Reads at most nine characters: "roninbss" has 8 and passes, while a longer name counts as 9
    // and is turned away without being read further.
    const size_t length = strnlen(name, OBJECT_NAME_SIZE + 1);
    if (length == 0 || length > OBJECT_NAME_SIZE) {
        EngineLog_Print(LOG_GENERAL, "object name '%.16s' is not 1 to 8 characters: not loaded", name);
        return -1;
    }
    if (Skipped(name, tracker) || Refused(name))
        return -1;
    // Looked up before a row is claimed, so asking again for an object that is loading or loaded
    // gives the same row and no second read.
    for (int32_t i = 0; i < MAX_OBJECTS; ++i)
        if (s_tracker.rows[i].state != TRACKED_FREE && strcasecmp(s_tracker.rows[i].name, name) == 0)
            return i;
    int32_t index = -1;
    for (int32_t i = 0; i < MAX_OBJECTS && index < 0; ++i)
        if (s_tracker.rows[i].state == TRACKED_FREE)
            index = i;
    // Only with no free row left does an object have to go, and its instances go with it.
    for (int32_t i = 0; i < MAX_OBJECTS && index < 0; ++i)
        if (Evictable(s_tracker.rows[i]) && FreeForRoom(s_tracker.rows[i]))
            index = i;
    if (index < 0) {
        Debug_FatalError("The Object tracker is full MAX_OBJECTS=%d.\n", MAX_OBJECTS);
        return -1;
    }
    TrackedObject& row = s_tracker.rows[index];
    ClearRow(row);
    std::memcpy(row.name, name, length);
    // Set before the read is queued, because Tracker_LoadedCallback ignores a row in any other
    // state.
    row.state = TRACKED_LOADING;
    char path[LOAD_NAME_SIZE];
    FormatPath(path, sizeof(path), "\\vael2\\object\\%.8s\\%.8s.drm", row.name);
    // A full queue has reported itself; the row is not left waiting for a load that never comes.
    if (!Load_QueueReadTyped(path, Overlay_ObjectLoaded, row.name, nullptr, &row.object.address, MEM_TYPE_OBJECT)) {
        ClearRow(row);
        return -1;
    }
    return index;
}

// Null when Tracker_AddObject refuses; otherwise the row may still be loading.
TrackedObject* Tracker_GetObject(const char* name)
{
    return Tracker_Row(Tracker_AddObject(name, Game_GetTracker()));
}

// Turns the raw file into a usable object and returns the row's new state. A row that is not in
// TRACKED_LOADING is left alone and its state returned, so a second call does not bind twice.
int32_t Tracker_LoadedCallback(Object* object, TrackedObject* row)
{
    const int32_t index = Tracker_RowIndex(row);
    if (!Tracker_Row(index) || row->state != TRACKED_LOADING)
        return row ? row->state : int32_t(TRACKED_FREE);
    // The size is checked before any field of the header is read. On failure the name is refused,
    // the block freed if there is one, and the row given back.
    if (!object || !Mem_IsValidBlock(object) || Mem_BlockSize(object) < sizeof(Object)) {
        const char* why = Load_RefusalReason();
        Refuse(row->name, why ? why : !object ? "no data came" : "the file is shorter than an object's header");
        if (object && Mem_IsValidBlock(object))
            Mem_Free(object);
        ClearRow(*row);
        return TRACKED_FREE;
    }
    // The binding copies the program's table over the module's head: a head laid over the
    // object's own header or records would be overwritten with it, so the file is refused first.
    if (const char* overlap = ModuleOverlap(object)) {
        Refuse(row->name, overlap);
        Mem_Free(object);
        ClearRow(*row);
        return TRACKED_FREE;
    }
    row->object = object;
    // Steps below can allocate, and an allocation can evict and sweep the table, which would
    // cancel this row as an unwanted load. The old value is kept and put back, so that a callback
    // running inside another does not drop the outer one's protection.
    const int32_t before = s_tracker.completing;
    s_tracker.completing = index;
    if ((object->flags & OBJECT_HAS_MODULE) && object->moduleSize && object->moduleHead) {
        // A module outside the file costs the object only its binding; the rest of it is still set
        // up.
        if (Object_Contains(object, object->moduleHead, object->moduleSize)) {
            Overlay_Bind(object->moduleHead, object->moduleSize);
        } else {
            EngineLog_Print(LOG_GENERAL, "object %s: its module lies outside its file: not bound", row->name);
        }
    }
    if (object->textureWidth != OBJECT_NO_TEXTURE_AREA)
        StartTextureStream(row, object);
    DcModel_OnObjectLoad(row->name, object);
    // The models first: the keylists are checked against the segments of a model kept.
    Model_CheckObjectModels(object);
    Anim_CheckObjectKeylists(object);
    Object_ResolveDependencies(row);
    Object_BindFamily(object);
    // The bank's id is not part of the row, so clearing the row did not reset it.
    s_tracker.banks[index] = 0;
    if (object->flags2 & OBJECT2_OWN_BANK) {
        char path[LOAD_NAME_SIZE];
        FormatPath(path, sizeof(path), "\\vael2\\sfx\\object\\%.8s\\%.8s.snf", row->name);
        // Without a bank file the id stays 0, which Tracker_UnloadObject reads as nothing to
        // unload.
        if (Bigfile_Exists(path))
            s_tracker.banks[index] = Seq_QueueBank(row->name, 0, 0);
    }
    s_tracker.completing = before;
    // A reserved video block means that the image is still on its way. In TRACKED_TEXTURES the row
    // can be neither marked unused nor evicted.
    row->state = row->vramBlock ? TRACKED_TEXTURES : TRACKED_LOADED;
    return row->state;
}

// Runs for a load that is given up. The row is freed only if the pointer proves to be a row of the
// table.
void Tracker_CancelCallback(void* block, void* row, void*)
{
    if (block && Mem_IsValidBlock(block))
        Mem_Free(block);
    if (auto* tracked = static_cast<TrackedObject*>(row); Tracker_Row(Tracker_RowIndex(tracked)) == tracked)
        FreeRow(*tracked);
}

// For routine clean-up: does nothing while a unit is loading.
void Tracker_FreeUnused()
{
    MarkAndFree(false);
}

// The same sweep, but also during a unit load, for callers that have just removed instances or
// need room at once.
void Tracker_FreeUnusedDeps()
{
    MarkAndFree(true);
}

// Returns the index of the row it freed, or -1 when there is nothing to give. It stops at the
// first success, though one call may free more than that row, since FreeForRoom sweeps the whole
// table.
int32_t Tracker_EvictForMemory()
{
    // The pool calls this inside an allocation; what it frees may not allocate, and a nested
    // call (from an allocation made while freeing) finds nothing more to give.
    if (!s_tracker.rows || s_tracker.evicting)
        return -1;
    s_tracker.evicting = true;
    int32_t freed = -1;
    for (int32_t i = 0; i < MAX_OBJECTS && freed < 0; ++i)
        if (Evictable(s_tracker.rows[i]) && FreeForRoom(s_tracker.rows[i]))
            freed = i;
    s_tracker.evicting = false;
    return freed;
}

// Releases what the row holds, or cancels its load. Instances are not looked at here: MarkAndFree
// checks for them and Tracker_DropSkipListed removes them before calling.
void Tracker_UnloadObject(TrackedObject* row)
{
    if (row->state == TRACKED_FREE)
        return;
    if (row->state == TRACKED_LOADING) {
        char path[LOAD_NAME_SIZE];
        FormatPath(path, sizeof(path), "\\vael2\\object\\%.8s\\%.8s.drm", row->name);
        Load_CancelFile(path, Tracker_CancelCallback);
        // The cancel callback may have freed the row already, so its state is read again. The
        // completing row stays, because its own callback will finish it.
        if (row->state == TRACKED_LOADING && Tracker_RowIndex(row) != s_tracker.completing)
            FreeRow(*row);
        return;
    }
    // Resident objects stay whichever caller asks, Tracker_UnloadAll included.
    if (Resident(*row))
        return;
    // Video block, bank and object are reached through the row or its index, so they are released
    // before FreeRow wipes it.
    if (row->vramBlock)
        VramLog_Free(static_cast<VramNode*>(row->vramBlock.get()));
    if (int32_t& bank = s_tracker.banks[Tracker_RowIndex(row)]; bank) {
        Seq_UnloadBank(bank);
        bank = 0;
    }
    if (Object* object = row->object) {
        // Unregistered while its memory still exists; after Mem_Free the pointer would be stale.
        Object_UnregisterNamed(object);
        if (Mem_IsValidBlock(object))
            Mem_Free(object);
    }
    FreeRow(*row);
}

// Asks neither for instances nor for borrowers or listings: apart from resident objects and a load
// that is just completing, the table is emptied.
void Tracker_UnloadAll(GameTracker*)
{
    for (int32_t i = 0; s_tracker.rows && i < MAX_OBJECTS; ++i)
        Tracker_UnloadObject(&s_tracker.rows[i]);
    // The next level asks again: a mod or another unit's directory may hold the file.
    s_tracker.refusedCount = 0;
}

void Tracker_CancelLoading()
{
    for (int32_t i = 0; s_tracker.rows && i < MAX_OBJECTS; ++i)
        if (s_tracker.rows[i].state == TRACKED_LOADING)
            Tracker_UnloadObject(&s_tracker.rows[i]);
}

// Removes the instances whose unit is not loaded and whose object is not listed, then sweeps the
// objects that this leaves unused.
void Tracker_KillUntracked()
{
    if (InstanceList* list = Instances()) {
        for (Instance* instance = list->first; instance;) {
            Instance* next = instance->next;
            const Object* object = instance->object;
            // One byte longer than the name and zeroed, so a full 8-character name still ends in
            // zero. Copying stops at the first underscore: "soul____" is looked up as "soul".
            char name[OBJECT_NAME_SIZE + 1] = {};
            if (object && Object_Contains(object, object->name, OBJECT_NAME_SIZE))
                for (uint32_t i = 0; i < OBJECT_NAME_SIZE && object->name.get()[i] != '_'; ++i)
                    name[i] = object->name.get()[i];
            if (!Stream_IsUnitLoaded(instance->currentUnit) && !Stream_IsObjectListed(name)) {
                Instance_Remove(list, instance, 0);
                next = list->first; // the removal may have taken its children too
            }
            instance = next;
        }
    }
    Tracker_FreeUnusedDeps();
}

void Tracker_DropSkipListed()
{
    // Set first, so that a request made while the rows are being emptied is already turned down.
    Game_GetTracker()->gameFlags |= GAME_FLAG_SKIP_MONSTERS;
    for (int32_t i = 0; s_tracker.rows && i < MAX_OBJECTS; ++i) {
        TrackedObject& row = s_tracker.rows[i];
        if (row.state == TRACKED_FREE || !OnList(row.name, SKIP_MONSTERS.data(), SKIP_MONSTERS.size()))
            continue;
        // The instances must go before the object does, or they would point at freed memory.
        RemoveInstances(row);
        Tracker_UnloadObject(&row);
    }
}

// Brings nothing back by itself: the objects load when they are next asked for, and those on the
// longer list still stay out while its own flag is set.
void Tracker_ClearSkipFlag()
{
    Game_GetTracker()->gameFlags &= ~GAME_FLAG_SKIP_MONSTERS;
}
