// The calls the level layer makes into the event scripts above it: linking instances and units,
// relocating and saving their variables, the signals' fired marks and the check of a unit's
// stored event lists. game/events implements them.
#pragma once

#include <cstdint>
#include <span>

struct EventList;
struct Instance;
struct Level;
struct StreamUnit;

// Section and terrain flags that scripts move.
constexpr uint32_t TERRAIN_FLAG_SLID = 0x1;  // a section was slid or set; the water height may have moved
constexpr uint32_t TERRAIN_FLAG_MOVED = 0x2; // an attached section moved with its instance

// Implemented by game/events/event_scripts.cpp.
void Event_LinkInstance(Instance* instance);
void Event_UnlinkInstance(Instance* instance);
// Takes a fired-signal slot with one frame left for a list that just ran; gives its index, or 0
// without a slot when all are in use.
int32_t Event_MarkSignalFired(uint8_t* list);
// The five variables of every event of the level in the saved info.
void Event_SaveUnitVariables(int32_t unitId, Level* level);
void Event_RestoreUnitVariables(int32_t unitId, Level* level);
// Turns a checked level's event offsets into addresses and checks the result again; 0 when the
// level must be refused (its relocation would have reached a field twice or left the block).
int32_t Event_LoadList(Level* level, uint32_t size);
// After the pool moved a level block: the references into it, the wait slots of its level and
// the timers (slides and fired-signal marks) follow.
void Event_RelocateAfterMove(uint32_t oldAddress, uint32_t newAddress, uint32_t length);
// Binding: after a unit loaded, before it unloads, and as instances are born and removed.
void Event_RelocateReferences(StreamUnit* unit);
void Event_UnlinkUnit(StreamUnit* unit);

// Implemented by game/events/event_format.cpp.
// 1 when the event list at listOffset of the block keeps every count, offset and name inside the
// block, with records, references and scripts 4-byte aligned and no pointer field reached twice.
// Pointer fields hold base plus their offset: base 0 before relocation, the block's address after.
int32_t Event_CheckList(std::span<const uint8_t> block, uint32_t listOffset, uint32_t base = 0);
// Adds base to every non-zero offset of the list: the entries, each record's tables and their
// entries, type-2 name offsets and script code offsets. Loading gives the block's address;
// moving the block gives the distance moved.
void Event_RelocateList(EventList* list, uint32_t base);
