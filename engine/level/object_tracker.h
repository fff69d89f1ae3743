// The object tracker: the 48 objects that the loaded units need, each loaded once from
// "\vael2\object\<name>\<name>.drm" and shared by all its instances, the dependencies between
// objects that borrow each other's animations, and the freeing of objects nobody needs, when
// units change or when the memory pool runs short. Main thread only; the loaded callback runs
// inside the load queue's pump and eviction inside an allocation of the pool.
#pragma once

#include "engine/core/game_flags.h"
#include "engine/level/objects.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct GameTracker;

constexpr int32_t MAX_OBJECTS = 48;
constexpr int32_t TRACKER_MAX_DEPENDENTS = 7;

enum TrackedObjectState : int16_t {
    TRACKED_FREE = 0,
    TRACKED_LOADING = 1,
    TRACKED_LOADED = 2,
    TRACKED_UNUSED = 3,
    TRACKED_TEXTURES = 4, // loaded, its textures still streaming
};

struct TrackedObject {
    char name[16]; // at most 8 characters
    ConsolePtr<Object> object;
    int16_t state; // TrackedObjectState
    int16_t useCount;
    ConsolePtr<void> vramBlock; // null without a texture area
    uint8_t dependentCount;
    uint8_t dependents[TRACKER_MAX_DEPENDENTS]; // rows whose objects borrow this one's animations
};
static_assert(sizeof(TrackedObject) == 36);
static_assert(offsetof(TrackedObject, object) == 16 && offsetof(TrackedObject, state) == 20);

// Makes the rows (a game-loop block) and registers the pool's hooks for objects.
void Tracker_Init(GameTracker* tracker);

// The object's row, queued for loading when new; -1 when skipped, when no row can be had, or when
// the object did not load earlier in this level (said once then; Tracker_UnloadAll forgets it).
int32_t Tracker_AddObject(const char* name, GameTracker* tracker);
TrackedObject* Tracker_GetObject(const char* name);
int32_t Tracker_LoadedCallback(Object* object, TrackedObject* row);
void Tracker_CancelCallback(void* block, void* row, void* unused);
void Tracker_FreeUnused();
void Tracker_FreeUnusedDeps();
int32_t Tracker_EvictForMemory();
void Tracker_UnloadObject(TrackedObject* row);
void Tracker_UnloadAll(GameTracker* tracker);
void Tracker_CancelLoading();
void Tracker_KillUntracked();
void Tracker_DropSkipListed();
void Tracker_ClearSkipFlag();
Object* Tracker_FindObjectByName(const char* name);
int32_t Tracker_RowIndex(const TrackedObject* row);
TrackedObject* Tracker_Row(int32_t index); // null outside the table

void Stream_RelocateObject(uint32_t oldAddress, uint32_t newAddress, uint32_t size);
// Reports the object pointer (and VRAM node) of every row in use.
void Tracker_VisitHeldPointers(const struct HeldPointerVisitor& visit);
