/*
 * Holds the table of tracked objects and repairs what points into an object's block once that
 * block has moved. Tracker_Init comes first: it allocates the rows, shares them with the game
 * tracker and registers the pool's move and evict hooks. Until then the lookups find nothing,
 * giving null or -1.
 */
#include "engine/object_tracker.h"

#include "engine/debug.h"
#include "engine/game_tracker.h"
#include "engine/instances.h"
#include "engine/memory_pool.h"
#include "render/effects.h"

#include <cstring>
#include <strings.h>

namespace {

struct TrackerState {
    TrackedObject* rows = nullptr; // MAX_OBJECTS rows in a game-loop block
};
TrackerState g_tracker;

} // namespace

void Tracker_Init(GameTracker* tracker)
{
    g_tracker.rows = static_cast<TrackedObject*>(Mem_Alloc(MAX_OBJECTS * sizeof(TrackedObject), MEM_TYPE_GAME_LOOP));
    std::memset(g_tracker.rows, 0, MAX_OBJECTS * sizeof(TrackedObject));
    tracker->objectTracker = g_tracker.rows;
    Mem_SetMoveHooks(MEM_TYPE_OBJECT, {nullptr, Object_RelocateAfterMove});
    Mem_SetEvictHook(Tracker_EvictForMemory);
}

// The inverse of Tracker_Row; a row that isn't null must lie in the table, as the index is a
// pointer difference.
int32_t Tracker_RowIndex(const TrackedObject* row)
{
    return g_tracker.rows && row ? int32_t(row - g_tracker.rows) : -1;
}

TrackedObject* Tracker_Row(int32_t index)
{
    return g_tracker.rows && index >= 0 && index < MAX_OBJECTS ? &g_tracker.rows[index] : nullptr;
}

Object* Tracker_FindObjectByName(const char* name)
{
    for (int32_t i = 0; g_tracker.rows && i < MAX_OBJECTS; ++i) {
        const TrackedObject& row = g_tracker.rows[i];
        // The block is validated before its name is read. The compare covers all OBJECT_NAME_SIZE
        // bytes, so the caller's name must be that long and padded the same way.
        if (row.state != TRACKED_FREE && Mem_IsValidBlock(row.object) &&
            std::memcmp(row.object->name.get(), name, OBJECT_NAME_SIZE) == 0)
            return row.object;
    }
    return nullptr;
}

void Stream_RelocateObject(uint32_t oldAddress, uint32_t newAddress, uint32_t size)
{
    // Unsigned wraparound makes one addition serve both directions: a move from 0x80200000 to
    // 0x801F0000 gives -0x10000, and adding that as uint32_t lands on the new address.
    const int32_t distance = int32_t(newAddress - oldAddress);
    auto* object = HostPointerOf<Object>(newAddress);
    // The end is inclusive, so an address just past the block's last byte moves with it.
    auto inOld = [&](uint32_t address) { return address >= oldAddress && address <= oldAddress + size; };
    for (int32_t i = 0; g_tracker.rows && i < MAX_OBJECTS; ++i) {
        TrackedObject& row = g_tracker.rows[i];
        if (row.state == TRACKED_FREE || row.object.address != oldAddress)
            continue;
        row.object = object;
        for (uint8_t d = 0; d < row.dependentCount; ++d) {
            TrackedObject* dependent = Tracker_Row(row.dependents[d]);
            Object* borrower = dependent ? dependent->object.get() : nullptr;
            // Dependents can hold animation pointers into the moved block. The borrower's block
            // and the extent of its table, 4 bytes an entry, are checked before any entry is
            // touched.
            if (!borrower || !Mem_IsValidBlock(borrower) || borrower->animationCount <= 0 ||
                !Object_Contains(borrower, borrower->animations, uint64_t(borrower->animationCount) * 4))
                continue;
            for (int32_t a = 0; a < borrower->animationCount; ++a) {
                ConsolePtr<uint8_t>& animation = borrower->animations.get()[a];
                // Entries that point outside the old block stay as they are.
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
            Object_RelocateTables(instance, distance);
            // The data pointer may lie outside the object, so it shifts only when it was in the
            // old block.
            if (inOld(instance->objectData.address))
                instance->objectData.address += uint32_t(distance);
        }
    Object_RelocateModule(object, distance);
    if (object->flags2 & OBJECT2_HAS_EFFECTS)
        Fx_RelocatePointers(oldAddress, newAddress, size);
}
