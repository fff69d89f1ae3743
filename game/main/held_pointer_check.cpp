/*
 * Tests pointers held by the stream, tracker, camera and event code against the memory pool's
 * block headers. One visitor goes to the four walkers in turn; its context is a Check on the
 * stack, in which Visit counts what it is handed. The totals end in one log line, and the bad
 * count goes back to the caller.
 */
#include "game/main/held_pointer_check.h"

#include "engine/core/engine_log.h"
#include "engine/core/game_tracker.h"
#include "engine/core/held_pointers.h"
#include "engine/core/memory_pool.h"
#include "engine/level/object_tracker.h"
#include "engine/level/stream_units.h"
#include "game/events/event_scripts.h"
#include "world/camera.h"

namespace {

struct Check {
    int32_t frame;
    int32_t held;
    int32_t bad;
};

// Starts at -1, so the first call with any other unit id runs a check.
int32_t s_lastUnit = -1;

void Visit(void* context, const char* holder, int32_t index, uint32_t address, int32_t type)
{
    Check& check = *static_cast<Check*>(context);
    const MemBlockHeader* block = Mem_BlockHolding(address);
    if (!block)
        return; // static data or the port's area: not the pool's to free
    ++check.held;
    // A good block has its magic, is not free and is of the expected type; HELD_ANY_BLOCK waives
    // only the type.
    if (block->magic == MEM_BLOCK_MAGIC && block->state != MEM_STATE_FREE &&
        (type == HELD_ANY_BLOCK || block->type == type))
        return;
    ++check.bad;
    if (block->magic != MEM_BLOCK_MAGIC || block->state == MEM_STATE_FREE)
        EngineLog_Error(LOG_GENERAL, "held pointers: frame %d: %s %d holds 0x%08x in a freed block", check.frame,
                        holder, index, address);
    else
        EngineLog_Error(LOG_GENERAL, "held pointers: frame %d: %s %d holds 0x%08x in a block of type %d, not %d",
                        check.frame, holder, index, address, block->type, type);
}

} // namespace

int32_t HeldPointers_Check(int32_t frame)
{
    Check check{frame, 0, 0};
    const HeldPointerVisitor visitor{Visit, &check};
    Stream_VisitHeldPointers(visitor);
    Tracker_VisitHeldPointers(visitor);
    Camera_VisitHeldPointers(visitor);
    Event_VisitHeldPointers(visitor);
    EngineLog_Print(LOG_GENERAL, "held pointers: frame %d unit %d: %d held, %d bad", frame,
                    Game_GetTracker()->currentUnitId, check.held, check.bad);
    return check.bad;
}

int32_t HeldPointers_CheckOnUnitChange(int32_t frame)
{
    const int32_t unit = Game_GetTracker()->currentUnitId;
    if (unit == s_lastUnit)
        return 0;
    // Stored before the check, so later frames in the same unit return 0 at once, even when this
    // check finds bad pointers.
    s_lastUnit = unit;
    return HeldPointers_Check(frame);
}
