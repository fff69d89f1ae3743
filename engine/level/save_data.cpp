/*
 * Keeps the saved game as a chain of records packed end to end in one buffer, where byte 0 of a
 * record is its type and byte 1 its length in 4-byte words. Storing appends at the end mark and
 * deleting closes the gap, so a record pointer holds only until the next record is made or
 * deleted. Instances, path positions, moved terrain sections and killed ids are written from the
 * live game and read back when a unit is restored. The pending list points into the same buffer
 * and is corrected on each deletion. Save_Init must come first; writing a game gathers the live
 * state before filling the global record, and loading checks the chain before using it.
 */
#include "engine/level/save_data.h"
#include "engine/core/engine_log.h"

#include "engine/core/fatal_error.h"
#include "engine/level/event_calls.h"
#include "engine/core/flags4.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/front_end_calls.h"
#include "engine/core/memory_pool.h"
#include "engine/core/game_requests.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/sound/sound.h"
#include "engine/level/stream_units.h"
#include "common/byte_order.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

// With this bit in flags2 an instance gets a custom data record alone, or none when it has no such
// data, whatever kind StoreKind chose.
constexpr uint32_t INSTANCE2_CUSTOM_ONLY = 0x4;
constexpr int32_t CARD_BLOCKS = 3;

// Offsets of the id fields, by record type (0: the type has none).
constexpr std::array<uint8_t, SAVE_LAST_TYPE + 1> ID_AT = {0, 12, 0, 0, 0, 2, 0, 8, 2, 0};

// Everything from areaStart up to end is a gapless run of records. The walks below depend on that:
// one wrong size byte would send them into the middle of a record.
struct SaveState {
    uint8_t* buffer = nullptr; // SAVE_BUFFER_SIZE bytes of console memory
    uint32_t areaStart = 0;    // where the records start: after the card header, or 0
    uint32_t end = 0;          // the end mark: just after the last record
    // Records waiting for their instance's birth, in the order added. An entry goes null when its
    // record is deleted and stays in the list until Save_BirthPending drops it.
    std::array<uint8_t*, SAVE_PENDING_SIZE> pending{};
    int32_t pendingCount = 0;
    // The next id for an instance born during play. It starts at INSTANCE_FIRST_DYNAMIC_ID, which
    // is how StoreKind tells such instances from those with lower, fixed ids.
    int32_t nextDynamicId = INSTANCE_FIRST_DYNAMIC_ID;
};
SaveState s_save;

// The span ends where the record's own size byte says, so the byte-order writers work against this
// record's bounds and not the whole buffer's.
std::span<uint8_t> Bytes(uint8_t* record)
{
    return {record, size_t(record[1]) * 4};
}

// Low byte first and sign-extended: bytes 34 12 give 0x1234, and FF FF give -1. Values compared
// with the result are cut to int16_t for the same reason.
int16_t Le16(const uint8_t* record, uint32_t at)
{
    return int16_t(record[at] | record[at + 1] << 8);
}

// The span reaches just past the four bytes read, so the result is present and can be dereferenced
// without a test.
uint32_t Le32(const uint8_t* record, uint32_t at)
{
    return *ByteOrder_ReadLe32(std::span<const uint8_t>(record, at + 4), at);
}

uint8_t* First()
{
    return s_save.buffer ? s_save.buffer + s_save.areaStart : nullptr;
}

// Unlike First, this does not test for a missing buffer; callers check that before they walk.
uint8_t* End()
{
    return s_save.buffer + s_save.end;
}

// Records in the area are ours (made here, or checked when a card filled the buffer), so the
// walk trusts their sizes.
uint8_t* Next(uint8_t* record)
{
    return record + size_t(record[1]) * 4;
}

// False for null, for a pointer outside the record area, and while there is no buffer. It does not
// check that the pointer is at the start of a record.
bool Inside(const uint8_t* record)
{
    return s_save.buffer && record >= First() && record < End();
}

// The id's place depends on the type, through ID_AT. A type whose entry there is 0 must not be
// passed, since its type and size bytes would be read as the id. The first match in buffer order
// wins.
uint8_t* FindById(std::initializer_list<uint8_t> types, int32_t id)
{
    if (!s_save.buffer)
        return nullptr;
    for (uint8_t* r = First(); r < End(); r = Next(r))
        if (std::find(types.begin(), types.end(), r[0]) != types.end() && Le16(r, ID_AT[r[0]]) == int16_t(id))
            return r;
    return nullptr;
}

uint8_t* FindType(uint8_t type)
{
    if (!s_save.buffer)
        return nullptr;
    for (uint8_t* r = First(); r < End(); r = Next(r))
        if (r[0] == type)
            return r;
    return nullptr;
}

// The record of the type whose 16-bit unit id (after the size byte) is the unit's.
uint8_t* FindType(uint8_t type, int32_t unitId)
{
    if (!s_save.buffer)
        return nullptr;
    for (uint8_t* r = First(); r < End(); r = Next(r))
        if (r[0] == type && Le16(r, 2) == int16_t(unitId))
            return r;
    return nullptr;
}

// Looked up afresh on each call, because deleting a record that lies before it moves it.
SaveGlobal* Global()
{
    return reinterpret_cast<SaveGlobal*>(FindType(SAVE_GLOBAL));
}

// Decides by the flags saved in the record, not those of a live instance. Just the two full
// instance types can be given up for room; killed ids, event variables, paths, moved sections and
// the global record stay.
bool Evictable(const uint8_t* r)
{
    if (r[0] == SAVE_INSTANCE_STATE)
        return Le32(r, offsetof(SaveInstanceState, flags2)) & SAVE_EVICTABLE;
    if (r[0] == SAVE_INTRO_INSTANCE)
        return Le32(r, offsetof(SaveIntroInstance, flags2)) & SAVE_EVICTABLE;
    return false;
}

// The bytes an instance names in its answer to query 24: a {size, address} record.
std::span<const uint8_t> CustomData(Instance* instance)
{
    const uint32_t answer = Instance_Query(instance, QUERY_SAVE_DATA);
    if (!answer)
        return {};
    const auto* reference = HostPointerOf<const uint32_t>(answer);
    const uint32_t size = reference[0];
    const auto* data = HostPointerOf<const uint8_t>(reference[1]);
    if (!data || size == 0)
        return {};
    return {data, size};
}

// A new record of the type holding the custom data after its header; null when it cannot be made.
uint8_t* NewWithData(uint8_t type, std::span<const uint8_t> data)
{
    // What the type's own header leaves of the largest record. Longer data is cut to its first
    // bytes and logged, so the record is still made.
    const uint32_t room = SAVE_RECORD_MAX_BYTES - SAVE_HEADER_SIZES[type];
    if (data.size() > room) {
        EngineLog_Print(LOG_SAVE, "%zu bytes of custom data do not fit a record; %u kept", data.size(), room);
        data = data.first(room);
    }
    uint8_t* record = Save_NewRecord(type, int32_t(data.size()));
    if (record && !data.empty())
        std::memcpy(record + SAVE_HEADER_SIZES[type], data.data(), data.size());
    return record;
}

// Positions are stored as offsets from a unit's origin, so they stay right if the unit has another
// origin when loaded. With x 5200 and an origin of 4096, 1104 is stored.
MathVector Relative(const MathVector& position, int32_t unitId)
{
    const MathVector origin = Stream_UnitOrigin(unitId);
    return {int16_t(position.x - origin.x), int16_t(position.y - origin.y), int16_t(position.z - origin.z)};
}

// 0 nothing, 1 an instance record, 2 an intro's instance record, 3 a path record.
int32_t StoreKind(const Instance* instance)
{
    const Object* object = instance->object;
    if ((instance->flags2 & INSTANCE2_SAVED) || !object || (object->flags & OBJECT_NOT_SAVED))
        return 0;
    int32_t kind;
    // Monsters and the player are kept in full. A physical object is kept unless bit 0 of its
    // object flags is set and it is not attached. Anything else can have just its path position
    // kept, and INSTANCE_NO_SPLINE rules that out too.
    if ((object->flags2 & OBJECT2_MONSTER) || instance == Game_GetTracker()->player)
        kind = 1;
    else if (object->flags2 & OBJECT2_PHYSICAL)
        kind = (!(object->flags & 1) || (instance->flags2 & INSTANCE2_ATTACHED)) ? 1 : 0;
    else
        kind = (instance->flags & INSTANCE_NO_SPLINE) ? 0 : 3;
    // An instance with an intro, still in its birth unit and with a fixed id, can name its intro
    // instead of its object. Once it has moved to another unit it needs the plain record, which
    // holds both units and its name.
    if (kind == 1 && instance->currentUnit == instance->birthUnit && instance->id < INSTANCE_FIRST_DYNAMIC_ID &&
        instance->intro)
        kind = 2;
    return kind;
}

void StoreState(Instance* instance)
{
    uint8_t* r = NewWithData(SAVE_INSTANCE_STATE, CustomData(instance));
    if (!r)
        return;
    SaveInstanceState state;
    // The new record's first bytes are copied out, filled in and copied back, which keeps the type
    // and size that Save_NewRecord wrote. Starting from an empty struct would wipe them and break
    // the chain.
    std::memcpy(&state, r, sizeof(state));
    state.plane = instance->plane;
    state.oldPlane = instance->oldPlane;
    std::memcpy(state.name, instance->name, sizeof(state.name));
    state.id = int16_t(instance->id);
    state.currentUnit = int16_t(instance->currentUnit);
    state.birthUnit = int16_t(instance->birthUnit);
    state.link = uint16_t(instance->watchedId);
    state.rotation = Save_InstanceRotation(instance);
    state.position = Relative(instance->position, instance->currentUnit);
    state.flags = instance->flags;
    state.flags2 = instance->flags2;
    std::memcpy(r, &state, sizeof(state));
}

void StoreIntroState(Instance* instance)
{
    const Level* level = Stream_GetLevelOfUnit(instance->birthUnit);
    const Intro* intro = instance->intro;
    const Intro* intros = level ? level->intros.get() : nullptr;
    // The index is found by pointer subtraction, which means something only when the intro lies in
    // this level's array.
    if (!intros || intro < intros || intro >= intros + level->introCount) {
        StoreState(instance); // its intro is not in its birth unit's level: keep it as a plain instance
        return;
    }
    uint8_t* r = NewWithData(SAVE_INTRO_INSTANCE, CustomData(instance));
    if (!r)
        return;
    SaveIntroInstance state;
    std::memcpy(&state, r, sizeof(state));
    state.link = uint16_t(instance->watchedId);
    // An index outlasts the run, where a pointer would not: the fourth intro of the level is
    // stored as 3.
    state.introIndex = int16_t(intro - intros);
    state.birthUnit = int16_t(instance->birthUnit);
    state.id = int16_t(instance->id);
    state.plane = instance->plane;
    state.oldPlane = instance->oldPlane;
    state.flags = instance->flags;
    state.flags2 = instance->flags2;
    state.rotation = Save_InstanceRotation(instance);
    // Relative to the birth unit, which is also the current one for the instances StoreKind sends
    // here.
    state.position = Relative(instance->position, instance->birthUnit);
    std::memcpy(r, &state, sizeof(state));
}

// Stores how far an instance has come along its spline, and nothing for one whose intro has no
// multiSpline.
void StorePath(Instance* instance)
{
    if (!instance->intro || !instance->intro->multiSpline)
        return;
    uint8_t* r = Save_NewRecord(SAVE_PATH_STATE, 0);
    if (!r)
        return;
    SavePathState path;
    std::memcpy(&path, r, sizeof(path));
    path.id = int16_t(instance->id);
    // Bits 0x80 and 0x100 are cleared and set again from the live flags, as the control word's own
    // copies may be out of date. A control of 0x181 on an instance that runs backwards but is not
    // playing becomes 0x081.
    path.control =
        uint16_t((instance->splineControl & ~0x180) | ((instance->flags & INSTANCE_SPLINE_BACKWARDS) ? 0x80 : 0) |
                 ((instance->flags & INSTANCE_SPLINE_PLAYING) ? 0x100 : 0));
    path.frame = int16_t(Instance_GetSplineFrame(instance));
    path.clipStart = instance->splineClipStart;
    path.clipEnd = instance->splineClipEnd;
    std::memcpy(r, &path, sizeof(path));
}

// The unit a pending record's instance is born in.
int32_t PendingUnit(const uint8_t* r)
{
    return r[0] == SAVE_INSTANCE_STATE ? Le16(r, offsetof(SaveInstanceState, currentUnit))
                                       : Le16(r, offsetof(SaveIntroInstance, birthUnit));
}

// Anything but an instance state record is read as an intro record, so records of other types must
// not get here. usedUp tells the caller that the record itself was consumed.
Instance* BirthFrom(const uint8_t* r, int32_t unitId, int32_t* usedUp)
{
    return r[0] == SAVE_INSTANCE_STATE ? Instance_BirthFromSave(r, unitId, usedUp)
                                       : Instance_BirthFromIntroSave(r, unitId, usedUp);
}

// Closes the gap so the remaining entries keep their order. Given null, it removes the first empty
// entry; a record that is not in the list changes nothing.
void DropPending(const uint8_t* r)
{
    auto* at = std::find(s_save.pending.begin(), s_save.pending.begin() + s_save.pendingCount, r);
    if (at == s_save.pending.begin() + s_save.pendingCount)
        return;
    std::copy(at + 1, s_save.pending.begin() + s_save.pendingCount, at);
    s_save.pending[--s_save.pendingCount] = nullptr;
}

// The game restarts in area "under" (unit 1) through the level change of the game loop.
void RestartInUnder()
{
    Game_ChangeLevel("under", 1, Game_GetTracker());
}

// What a save wrote and a load took, in the log: a run can be checked against the one before it.
void LogGlobal(const char* what, const SaveGlobal* global)
{
    EngineLog_Print(LOG_GENERAL, "%s: %u bytes of records, game clock %u ms", what, unsigned(global->usedBytes),
                    unsigned(global->clock));
}

// Clears from areaStart on, so a card header in front of the records survives. The pending list
// goes too, since its pointers would name cleared bytes. Needs a buffer.
void ResetArea()
{
    std::memset(First(), 0, SAVE_BUFFER_SIZE - s_save.areaStart);
    s_save.end = s_save.areaStart;
    s_save.pending.fill(nullptr);
    s_save.pendingCount = 0;
}

} // namespace

void Save_Init(GameTracker* tracker)
{
    // Once a run, at the game loop's start (tests start engines anew on a fresh pool).
    s_save.buffer = static_cast<uint8_t*>(Mem_Alloc(SAVE_BUFFER_SIZE, MEM_TYPE_SAVE));
    std::memset(s_save.buffer, 0, SAVE_BUFFER_SIZE);
    const int32_t header = McMenu_RunModule(McMenu_Handle(), tracker, CARD_BLOCKS, s_save.buffer, SAVE_BUFFER_SIZE);
    // Records start behind the card header when the module reports exactly that size; any other
    // answer puts them at the very start of the buffer.
    s_save.areaStart = header == int32_t(SAVE_CARD_HEADER_SIZE) ? SAVE_CARD_HEADER_SIZE : 0;
    Save_Reset();
}

// Back to the state before Save_Init: lookups find nothing and new records are refused. The
// buffer's memory is not returned to the pool here.
void Save_Forget()
{
    s_save = {};
}

// Leaves an area that holds two records, the global one and the empty killed set. Both are needed
// from the start: without the killed set, Save_SetKilledBit would drop its marks.
void Save_Reset()
{
    if (!s_save.buffer)
        return;
    ResetArea();
    s_save.nextDynamicId = INSTANCE_FIRST_DYNAMIC_ID;
    if (uint8_t* r = Save_NewRecord(SAVE_GLOBAL, 0)) {
        SaveGlobal global;
        std::memcpy(&global, r, sizeof(global));
        global.nextDynamicId = uint16_t(INSTANCE_FIRST_DYNAMIC_ID);
        std::memcpy(r, &global, sizeof(global));
    }
    Save_NewRecord(SAVE_KILLED_SET, 0);
}

uint8_t* Save_Buffer()
{
    return s_save.buffer;
}

uint32_t Save_AreaStart()
{
    return s_save.areaStart;
}

uint32_t Save_EndMark()
{
    return s_save.end;
}

// Room behind the end mark. Save_NewRecord may still fit a larger record by giving up evictable
// ones.
uint32_t Save_FreeBytes()
{
    return s_save.buffer ? SAVE_BUFFER_SIZE - s_save.end : 0;
}

// Appends a zeroed record and returns it, or null on a bad type, a size over the limit, no buffer
// or no room. Making room can delete other records, so pointers held across this call may no
// longer be right.
uint8_t* Save_NewRecord(int32_t type, int32_t payloadBytes)
{
    if (type < SAVE_INSTANCE_STATE || type > SAVE_LAST_TYPE) {
        Debug_FatalError("illegal save type %d\n", type);
        return nullptr;
    }
    const uint32_t bytes = SaveRecord_Bytes(uint8_t(type), uint32_t(std::max(payloadBytes, 0)));
    if (bytes > SAVE_RECORD_MAX_BYTES) {
        Debug_FatalError("save %d is too big! (type %d)\n", int32_t(bytes), type);
        return nullptr;
    }
    if (!s_save.buffer)
        return nullptr;
    // Evictable records go one at a time from the front, where the longest-stored lie, until the
    // new one fits. The search starts over after each deletion because the records behind it have
    // moved. When none is left to give up, the error is fatal.
    while (s_save.end + bytes > SAVE_BUFFER_SIZE) {
        uint8_t* victim = First();
        while (victim < End() && !Evictable(victim))
            victim = Next(victim);
        if (victim >= End()) {
            Debug_FatalError("ran out of saved memory. needed %d, used %d.\nincrease from %d\n", int32_t(bytes),
                             int32_t(s_save.end - s_save.areaStart), int32_t(SAVE_BUFFER_SIZE));
            return nullptr;
        }
        Save_DeleteRecord(victim);
    }
    uint8_t* r = End();
    std::memset(r, 0, bytes);
    r[0] = uint8_t(type);
    // The size is kept in words to fit one byte: a record of 36 bytes stores 9.
    r[1] = uint8_t(bytes / 4);
    s_save.end += bytes;
    return r;
}

void Save_DeleteRecord(uint8_t* record)
{
    if (!Inside(record))
        return;
    const uint32_t bytes = uint32_t(record[1]) * 4;
    uint8_t* after = record + bytes;
    // The tail moves down while End still names the old end; lowering the end mark first would
    // leave the last bytes behind.
    std::memmove(record, after, size_t(End() - after));
    s_save.end -= bytes;
    // The freed bytes lie just past the new end mark and are cleared, so no remains of old records
    // stay behind the chain.
    std::memset(End(), 0, bytes);
    // Pending pointers follow the move: if a 24-byte record at offset 100 goes, an entry at 148
    // becomes 124. The deleted record's own entry is emptied rather than removed, so the index
    // Save_BirthPending is working with still fits.
    for (int32_t i = 0; i < s_save.pendingCount; ++i) {
        uint8_t*& entry = s_save.pending[i];
        if (entry == record)
            entry = nullptr;
        else if (entry > record)
            entry -= bytes;
    }
}

uint8_t* Save_FindRecord(int32_t unitId, int32_t eventId)
{
    for (uint8_t* r = Save_NextKeyedRecord(unitId, nullptr); r; r = Save_NextKeyedRecord(unitId, r)) {
        // The large kind of record holds the event id in 16 bits and the small kind in one byte,
        // so the wanted id is cut to the same width before comparing.
        const int32_t event = r[0] == SAVE_EVENT_VARIABLES ? Le16(r, 4) : r[4];
        if (event == (r[0] == SAVE_EVENT_VARIABLES ? int16_t(eventId) : uint8_t(eventId)))
            return r;
    }
    return nullptr;
}

// Steps through a unit's event variable records of both kinds; null starts from the front. The
// previous record must still be in place, as its size byte leads to the next.
uint8_t* Save_NextKeyedRecord(int32_t unitId, uint8_t* previous)
{
    if (!s_save.buffer)
        return nullptr;
    for (uint8_t* r = previous ? Next(previous) : First(); r < End(); r = Next(r))
        if ((r[0] == SAVE_EVENT_VARIABLES || r[0] == SAVE_SMALL_EVENT_VARIABLES) && Le16(r, 2) == int16_t(unitId))
            return r;
    return nullptr;
}

// Finds just the custom data record; the full state records of an instance are not looked at.
const uint8_t* Save_FindInstanceState(Instance* instance)
{
    return FindById({SAVE_CUSTOM_DATA}, instance->id);
}

const uint8_t* Save_FindInstanceRecord(Instance* instance)
{
    return FindById({SAVE_PATH_STATE}, instance->id);
}

void Save_StoreInstance(Instance* instance)
{
    const int32_t kind = StoreKind(instance);
    if (kind == 0 || !s_save.buffer)
        return;
    // The old record goes first, since the instance may now need another type or size. An instance
    // of kind 0 has returned by then and keeps whatever record it had.
    Save_DeleteInstance(instance);
    if (instance->flags2 & INSTANCE2_CUSTOM_ONLY) {
        const std::span<const uint8_t> data = CustomData(instance);
        if (uint8_t* r = data.empty() ? nullptr : NewWithData(SAVE_CUSTOM_DATA, data))
            ByteOrder_WriteLe16(Bytes(r), 2, uint16_t(instance->id));
    } else if (kind == 1) {
        StoreState(instance);
    } else if (kind == 2) {
        StoreIntroState(instance);
    } else {
        StorePath(instance);
    }
}

void Save_DeleteInstance(Instance* instance)
{
    if (uint8_t* r =
            FindById({SAVE_INSTANCE_STATE, SAVE_CUSTOM_DATA, SAVE_INTRO_INSTANCE, SAVE_PATH_STATE}, instance->id))
        Save_DeleteRecord(r);
}

// Records of custom data or a path do not count, since no instance can be born from them.
int32_t Save_IsIntroSaved(const Intro* intro)
{
    return FindById({SAVE_INSTANCE_STATE, SAVE_INTRO_INSTANCE}, intro->id) != nullptr;
}

// Births the instances whose records name this unit, then puts its moved terrain sections back.
void Save_RestoreUnit(Level* level)
{
    if (!s_save.buffer)
        return;
    const int32_t unitId = level->unitId;
    // An offset is used in place of a pointer because a birth can consume its record. If the
    // 48-byte record at 200 is used up, the walk stays at 200, where the next one now lies;
    // otherwise it goes on to 248.
    uint32_t at = s_save.areaStart;
    while (at < s_save.end) {
        const uint8_t* r = s_save.buffer + at;
        const bool mine =
            (r[0] == SAVE_INSTANCE_STATE && Le16(r, offsetof(SaveInstanceState, currentUnit)) == unitId) ||
            (r[0] == SAVE_INTRO_INSTANCE && Le16(r, offsetof(SaveIntroInstance, birthUnit)) == unitId);
        int32_t usedUp = 0;
        if (mine)
            BirthFrom(r, unitId, &usedUp);
        // A record used up is gone and the next one lies where it was.
        if (!usedUp)
            at += uint32_t(s_save.buffer[at + 1]) * 4;
    }
    Save_RestoreMovedSections(level);
}

// Ignored when the record is outside the area, already waiting, or the list is full.
void Save_AddPending(const uint8_t* record)
{
    if (!Inside(record) || s_save.pendingCount >= SAVE_PENDING_SIZE)
        return;
    auto* pending = s_save.pending.begin();
    if (std::find(pending, pending + s_save.pendingCount, record) != pending + s_save.pendingCount)
        return;
    s_save.pending[s_save.pendingCount++] = const_cast<uint8_t*>(record);
}

// Tries each waiting record once. It leaves the list when its record is gone, its unit is no
// longer loaded or its instance was born; a failed birth in a loaded unit stays for the next call.
void Save_BirthPending()
{
    int32_t i = 0;
    while (i < s_save.pendingCount) {
        uint8_t* r = s_save.pending[i];
        bool drop = !r;
        if (r) {
            const int32_t unitId = PendingUnit(r);
            drop = !Stream_IsUnitLoaded(unitId);
            if (!drop) {
                int32_t usedUp = 0;
                drop = BirthFrom(r, unitId, &usedUp) != nullptr;
                r = s_save.pending[i]; // the birth may have moved or emptied the entry
            }
        }
        if (drop)
            DropPending(s_save.pending[i]);
        else
            ++i;
    }
}

int32_t Save_PendingCount()
{
    return s_save.pendingCount;
}

const uint8_t* Save_PendingAt(int32_t index)
{
    return index >= 0 && index < s_save.pendingCount ? s_save.pending[index] : nullptr;
}

// The object's answer to the rotation query goes before the instance's own rotation, which is used
// when the answer is 0.
MathVector Save_InstanceRotation(Instance* instance)
{
    if (const uint32_t answer = Instance_Query(instance, QUERY_ROTATION))
        return *HostPointerOf<const MathVector>(answer);
    return instance->rotation;
}

int32_t Save_TakeDynamicId()
{
    return s_save.nextDynamicId++;
}

// Sets the flag on the live instance and no more; its record and its killed bit are left as they
// are.
void Save_MarkInstanceKilled(Instance* instance)
{
    instance->flags |= INSTANCE_SAVE_KILL;
}

// The record has to go along with setting the bit, or a restore of the unit could bring the
// instance back from it.
void Save_SetKilled(Instance* instance)
{
    Save_DeleteInstance(instance);
    Save_SetKilledBit(instance->id, 1);
}

void Save_ClearKilled(Instance* instance)
{
    Save_SetKilledBit(instance->id, 0);
}

// One bit per id, lowest bit first: id 19 is bit 3 of byte 2. Ids outside 0 to SAVE_KILLED_IDS - 1
// are ignored here and read as not killed by Save_IsKilled.
void Save_SetKilledBit(int32_t id, int32_t value)
{
    uint8_t* killed = FindType(SAVE_KILLED_SET);
    if (!killed || id < 0 || id >= SAVE_KILLED_IDS)
        return;
    uint8_t& byte = killed[SAVE_KILLED_BITS + id / 8];
    const uint8_t bit = uint8_t(1u << (id % 8));
    byte = value ? byte | bit : byte & ~bit;
}

int32_t Save_IsKilled(int32_t id)
{
    const uint8_t* killed = FindType(SAVE_KILLED_SET);
    if (!killed || id < 0 || id >= SAVE_KILLED_IDS)
        return 0;
    return (killed[SAVE_KILLED_BITS + id / 8] >> (id % 8)) & 1;
}

int32_t Save_IsIntroKilled(const Intro* intro)
{
    return Save_IsKilled(intro->id);
}

void Save_StoreMovedSections(int32_t unitId, Level* level)
{
    Terrain* terrain = level ? level->terrain.get() : nullptr;
    if (!terrain || !s_save.buffer)
        return;
    uint8_t* r = FindType(SAVE_MOVED_SECTIONS, unitId);
    // Terrain that has not moved needs no record, and one left from earlier would shift it on the
    // next restore.
    if (!(terrain->flags & (TERRAIN_FLAG_SLID | TERRAIN_FLAG_MOVED))) {
        if (r)
            Save_DeleteRecord(r);
        return;
    }
    if (terrain->sectionCount < 3)
        return;
    // Two sections fewer than the terrain has; those with id 0 or -1 are skipped below and take up
    // no entry.
    const int32_t room = terrain->sectionCount - 2;
    const uint32_t payload = uint32_t(room) * SAVE_MOVED_ENTRY;
    // A record of the right size is filled again in place, which moves no other record. One of
    // another size is made anew.
    if (r && uint32_t(r[1]) * 4 != SaveRecord_Bytes(SAVE_MOVED_SECTIONS, payload)) {
        Save_DeleteRecord(r);
        r = nullptr;
    }
    if (!r && !(r = Save_NewRecord(SAVE_MOVED_SECTIONS, int32_t(payload))))
        return;
    const std::span<uint8_t> bytes = Bytes(r);
    const TerrainSection* sections = terrain->sections.get();
    const int32_t water = level->waterLevel;
    // These two values are markers, not heights, and are stored as they are. Any other level is
    // kept relative to section 0: water at 500 over a section at 300 stores 200, and gives 1500 if
    // that section is later at 1300.
    const bool extreme = water == WATER_NONE || water == WATER_ALL;
    ByteOrder_WriteLe16(bytes, 2, uint16_t(unitId));
    ByteOrder_WriteLe16(bytes, 4, uint16_t(extreme ? water : water - sections[0].position.z));
    ByteOrder_WriteLe16(bytes, SAVE_MOVED_COUNT, uint16_t(room));
    // A reused record still holds its old entries; cleared, the ones not filled below are passed
    // over on restore.
    std::memset(r + SAVE_HEADER_SIZES[SAVE_MOVED_SECTIONS], 0, payload);
    int32_t entry = 0;
    for (int32_t i = 0; i < terrain->sectionCount && entry < room; ++i) {
        const TerrainSection& section = sections[i];
        if (section.id == 0 || section.id == -1)
            continue;
        const size_t at = SAVE_HEADER_SIZES[SAVE_MOVED_SECTIONS] + size_t(entry++) * SAVE_MOVED_ENTRY;
        ByteOrder_WriteLe16(bytes, at, uint16_t(section.offset.x));
        ByteOrder_WriteLe16(bytes, at + 2, uint16_t(section.offset.y));
        ByteOrder_WriteLe16(bytes, at + 4, uint16_t(section.offset.z));
        bytes[at + 6] = uint8_t(section.flags);
        // The section's own index is stored because skipped sections leave the entry number behind
        // it.
        bytes[at + 7] = uint8_t(i);
    }
}

// Applies the record that Save_StoreMovedSections made for this unit, and leaves the terrain as
// loaded when there is none.
void Save_RestoreMovedSections(Level* level)
{
    Terrain* terrain = level ? level->terrain.get() : nullptr;
    const uint8_t* r = terrain ? FindType(SAVE_MOVED_SECTIONS, level->unitId) : nullptr;
    if (!r || terrain->sectionCount <= 0)
        return;
    TerrainSection* sections = terrain->sections.get();
    const int32_t entries = Le16(r, SAVE_MOVED_COUNT);
    for (int32_t e = 0; e < entries; ++e) {
        const uint8_t* entry = r + SAVE_HEADER_SIZES[SAVE_MOVED_SECTIONS] + e * SAVE_MOVED_ENTRY;
        const int32_t index = entry[7];
        // Room that no section filled is all zero; applied, it would reset section 0.
        if (std::all_of(entry, entry + SAVE_MOVED_ENTRY, [](uint8_t byte) { return byte == 0; }) ||
            index >= terrain->sectionCount)
            continue;
        TerrainSection& section = sections[index];
        const MathVector offset = {Le16(entry, 0), Le16(entry, 2), Le16(entry, 4)};
        section.offset = offset;
        // Just the low byte of the flags was saved, so the high byte stays as the level has it:
        // 0x1203 with a saved 0x41 becomes 0x1241.
        section.flags = uint16_t((section.flags & 0xFF00) | entry[6]);
        Stream_MoveSection(terrain, &section, offset);
    }
    const int32_t water = Le16(r, 4);
    // Done after the loop, so the height is taken from where section 0 lies once the sections have
    // been moved.
    level->waterLevel = (water == WATER_NONE || water == WATER_ALL) ? water : water + sections[0].position.z;
    // Without these flags the next Save_StoreMovedSections would take the terrain for unmoved and
    // delete the record.
    terrain->flags |= TERRAIN_FLAG_SLID | TERRAIN_FLAG_MOVED;
}

// Covers instances whose current unit is loaded, then the event variables and moved sections of
// the loaded units. Units not loaded now keep the records they already have.
void Save_StoreAll()
{
    if (InstanceList* list = Game_GetTracker()->instanceList)
        for (Instance* instance = list->first; instance; instance = instance->next)
            if (Stream_IsUnitLoaded(instance->currentUnit))
                Save_StoreInstance(instance);
    StreamUnit* rows = Stream_Units();
    for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i)
        if (rows[i].state == STREAM_LOADED && rows[i].level) {
            Event_SaveUnitVariables(rows[i].unitId, rows[i].level);
            Save_StoreMovedSections(rows[i].unitId, rows[i].level);
        }
}

SaveGlobal* Save_GlobalRecord()
{
    return s_save.buffer ? Global() : nullptr;
}

void Save_WriteGlobal()
{
    Port_WaitLoading();
    Save_StoreAll();
    // Looked up after Save_StoreAll, which can delete records and so move this one. The used size
    // below also has to count what was just stored.
    SaveGlobal* global = Global();
    if (!global)
        return;
    const GameTracker* tracker = Game_GetTracker();
    global->clock = tracker->gameClock;
    global->sound[0] = 0; // the tracker keeps no first sound word; loads ignore it
    global->sound[1] = tracker->effectsVolume;
    global->sound[2] = tracker->musicVolume;
    global->sound[3] = tracker->voiceVolume;
    // One byte per switch, effects lowest: with effects, music and the sound active but voice off,
    // the word is 0x01000101.
    global->soundEnables = uint32_t(tracker->effectsOn) | uint32_t(tracker->musicOn) << 8 |
                           uint32_t(tracker->voiceOn) << 16 | uint32_t(tracker->soundActive) << 24;
    global->mark = SAVE_GLOBAL_MARK;
    global->flags =
        uint16_t((global->flags & ~SAVE_GLOBAL_VIBRATION) | (Gamepad_IsVibrationOn() ? SAVE_GLOBAL_VIBRATION : 0));
    global->usedBytes = uint16_t(s_save.end - s_save.areaStart);
    global->nextDynamicId = uint16_t(s_save.nextDynamicId);
}

void Save_LogCardSave(int32_t stored)
{
    const SaveGlobal* global = Global();
    if (stored && global) {
        LogGlobal("saved info written", global);
        return;
    }
    EngineLog_Print(LOG_GENERAL, "saved info not written: the memory card did not take it");
}

// Takes over a buffer that a card has filled. Returns 1 when the settings were taken and the
// restart was asked for, 0 otherwise; the load flag in flags4 is set in either case.
int32_t Save_ReadGlobal()
{
    GameTracker* tracker = Game_GetTracker();
    tracker->flags4 |= FLAGS4_LOAD_SAVED_GAME;
    if (!s_save.buffer)
        return 0;
    // The pending records named the buffer's previous contents.
    s_save.pending.fill(nullptr);
    s_save.pendingCount = 0;
    uint32_t used = 0;
    const SaveChainFault fault =
        SaveRecords_Check({s_save.buffer + s_save.areaStart, SAVE_BUFFER_SIZE - s_save.areaStart}, &used);
    // One line that says what becomes of the load: the card's records are not used at all.
    if (fault != SAVE_CHAIN_OK) {
        EngineLog_Print(LOG_GENERAL, "saved game refused (%s): a new game starts instead",
                        SaveRecords_FaultText(fault));
        // Save_Reset would start the ids over; keeping the counter means ids already handed out in
        // this run are not given out twice.
        const int32_t nextId = s_save.nextDynamicId;
        Save_Reset();
        s_save.nextDynamicId = nextId;
        return 0;
    }
    // The end mark still belonged to the earlier contents; from here on the lookups see the loaded
    // records.
    s_save.end = s_save.areaStart + used;
    const SaveGlobal* global = Global();
    // Returns 0 as a refused load does, but here the loaded records stay in use.
    if (global->mark != SAVE_GLOBAL_MARK) {
        EngineLog_Print(LOG_GENERAL, "saved game is an old one (no save mark): the game goes on from its records, "
                                     "with the clock, volumes and vibration as they are");
        return 0;
    }
    tracker->gameClock = global->clock;
    // A card's count may claim more revival entries than the record has room for.
    if (global->revivalCount > SAVE_REVIVAL_ENTRIES)
        Global()->revivalCount = SAVE_REVIVAL_ENTRIES;
    tracker->effectsVolume = global->sound[1];
    tracker->musicVolume = global->sound[2];
    tracker->voiceVolume = global->sound[3];
    tracker->effectsOn = uint8_t(global->soundEnables);
    tracker->musicOn = uint8_t(global->soundEnables >> 8);
    tracker->voiceOn = uint8_t(global->soundEnables >> 16);
    tracker->soundActive = uint8_t(global->soundEnables >> 24);
    // Setting the tracker's fields is not enough on its own: the sound layer is told the new
    // volumes as well.
    Sound_SetMusicVolume(tracker->musicVolume);
    Sound_SetEffectsVolume(tracker->effectsVolume);
    Sound_SetVoiceVolume(tracker->voiceVolume);
    if (global->flags & SAVE_GLOBAL_VIBRATION)
        Gamepad_VibrationOn();
    else
        Gamepad_VibrationOff();
    // A record with a lower count, such as 0, must not make new instances take ids from the fixed
    // range.
    s_save.nextDynamicId = std::max<int32_t>(global->nextDynamicId, INSTANCE_FIRST_DYNAMIC_ID);
    LogGlobal("saved game loaded", global);
    RestartInUnder();
    return 1;
}
