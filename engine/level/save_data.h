// The saved info: one 24576-byte buffer of packed records (what was killed, where instances
// were left, event variables, moved terrain sections, the global state), written and read
// while units stream in and out, and written to and read from a memory card as one file.
// Main thread only.
#pragma once

#include "engine/core/fixed_math.h"
#include "engine/core/memory_pool.h"
#include "engine/level/save_records.h"

#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;
struct Intro;
struct Level;

constexpr int32_t SAVE_PENDING_SIZE = 64;
constexpr uint16_t SAVE_GLOBAL_VIBRATION = 0x2; // global record flags

// Records of the saved info, as stored (type byte, size in words, then the fields).
struct SaveInstanceState {
    uint8_t type; // SAVE_INSTANCE_STATE
    uint8_t size; // words, custom data included
    uint8_t plane;
    uint8_t oldPlane;
    char name[8];
    int16_t id;
    int16_t currentUnit;
    int16_t birthUnit;
    uint16_t link; // the id of the instance it watches (keeps awake), 0 none
    MathVector rotation;
    MathVector position; // relative to the origin of its unit's first terrain section
    uint32_t flags;
    uint32_t flags2;
};
static_assert(sizeof(SaveInstanceState) == SAVE_HEADER_SIZES[SAVE_INSTANCE_STATE]);
static_assert(offsetof(SaveInstanceState, rotation) == 20 && offsetof(SaveInstanceState, flags) == 32);

struct SaveIntroInstance {
    uint8_t type; // SAVE_INTRO_INSTANCE
    uint8_t size;
    uint16_t link;      // as in SaveInstanceState
    int16_t introIndex; // row of its intro in the level
    int16_t birthUnit;
    int16_t id;
    uint8_t plane;
    uint8_t oldPlane;
    uint32_t flags;
    uint32_t flags2;
    MathVector rotation;
    MathVector position;
};
static_assert(sizeof(SaveIntroInstance) == SAVE_HEADER_SIZES[SAVE_INTRO_INSTANCE]);
static_assert(offsetof(SaveIntroInstance, flags) == 12 && offsetof(SaveIntroInstance, position) == 26);

struct SavePathState {
    uint8_t type; // SAVE_PATH_STATE
    uint8_t size;
    int16_t id;
    uint16_t control; // spline control flags, 0x80 backwards, 0x100 playing, 0x10/0x20/0x40 loop modes
    int16_t frame;
    int16_t clipStart;
    int16_t clipEnd;
};
static_assert(sizeof(SavePathState) == SAVE_HEADER_SIZES[SAVE_PATH_STATE]);

constexpr int32_t SAVE_REVIVAL_ENTRIES = 9; // 8-byte entries after the flag word in the 80 revival bytes

struct SaveGlobal {
    uint8_t type; // SAVE_GLOBAL
    uint8_t size; // 30
    uint16_t unused2;
    uint16_t flags; // bit 0 the level-end fade's, SAVE_GLOBAL_VIBRATION
    uint16_t mark;  // SAVE_GLOBAL_MARK when a save wrote it
    uint32_t clock; // engine ms
    int16_t monsterCounter;
    uint8_t revivalCount;
    uint8_t unused15;
    uint8_t revival[80];
    int32_t sound[4]; // the tracker's sound word and the effects, music and voice volumes
    uint32_t soundEnables;
    uint16_t usedBytes;
    uint16_t nextDynamicId;
};
static_assert(sizeof(SaveGlobal) == SAVE_HEADER_SIZES[SAVE_GLOBAL]);
static_assert(offsetof(SaveGlobal, mark) == SAVE_GLOBAL_MARK_AT && offsetof(SaveGlobal, sound) == 96 &&
              offsetof(SaveGlobal, usedBytes) == SAVE_GLOBAL_USED && offsetof(SaveGlobal, nextDynamicId) == 118);

// The global record, or null before the buffer exists.
SaveGlobal* Save_GlobalRecord();

// Allocates the buffer once, has the memory-card module write the card-file header (its size
// is where the records start), then resets.
void Save_Init(GameTracker* tracker);
// Empties the record area (the card header stays), the pending list, and makes the global
// record and the killed set.
void Save_Reset();
// Forgets the buffer and the pending records, for a pool that is started anew (tests do).
void Save_Forget();
// The buffer (null before Save_Init), the offset of its record area and of its end mark.
uint8_t* Save_Buffer();
uint32_t Save_AreaStart();
uint32_t Save_EndMark();
uint32_t Save_FreeBytes();

// A new record (type and size set, the rest zero), evicting the oldest evictable instance
// records when the buffer is full; null (reported) when it cannot be made.
uint8_t* Save_NewRecord(int32_t type, int32_t payloadBytes);
// Removes the record, moving the following ones down and the pending entries with them.
void Save_DeleteRecord(uint8_t* record);
// The event-variables record (types 2 and 9) of the unit's event; the next one of the unit
// after previous (null: from the start).
uint8_t* Save_FindRecord(int32_t unitId, int32_t eventId);
uint8_t* Save_NextKeyedRecord(int32_t unitId, uint8_t* previous);
// The instance's custom-data record (type 5) and its path record (type 8).
const uint8_t* Save_FindInstanceState(Instance* instance);
const uint8_t* Save_FindInstanceRecord(Instance* instance);

// Stores the instance as its kind asks (nothing, custom data, an instance, an intro's
// instance or a path record), replacing its previous record.
void Save_StoreInstance(Instance* instance);
// Deletes the first of its records of types 1, 5, 7 and 8.
void Save_DeleteInstance(Instance* instance);
// 1 when a record carries the intro's id, so that the level does not give birth to it.
int32_t Save_IsIntroSaved(const Intro* intro);
// Gives birth to the instances the unit's records hold, once the unit has loaded.
void Save_RestoreUnit(Level* level);
// Records whose instance waits for its object; Save_BirthPending tries them once a frame.
void Save_AddPending(const uint8_t* record);
void Save_BirthPending();
int32_t Save_PendingCount();
const uint8_t* Save_PendingAt(int32_t index); // null past the count
MathVector Save_InstanceRotation(Instance* instance);
// The next id of a dynamically born instance (8192 after a reset); kept in the global record.
int32_t Save_TakeDynamicId();

// The killed set: ids 0-6655.
void Save_MarkInstanceKilled(Instance* instance);
void Save_SetKilled(Instance* instance);
// Takes the instance's id out of the killed set (its intro is born again).
void Save_ClearKilled(Instance* instance);
void Save_SetKilledBit(int32_t id, int32_t value);
int32_t Save_IsKilled(int32_t id);
int32_t Save_IsIntroKilled(const Intro* intro);

// Terrain sections a unit's scripts moved.
void Save_StoreMovedSections(int32_t unitId, Level* level);
void Save_RestoreMovedSections(Level* level);

// The whole game: every loaded unit's instances, events and sections; the global record.
void Save_StoreAll();
void Save_WriteGlobal();
// Logs how the card save of what Save_WriteGlobal wrote ended: written only once the card
// holds it, else a line saying it was not.
void Save_LogCardSave(int32_t stored);
// After the card module filled the buffer: checks every record, puts the global state back
// and sets the end mark. Returns 1 for a save it took, 0 for an old or broken one (reported;
// a broken one leaves an empty record area).
int32_t Save_ReadGlobal();
