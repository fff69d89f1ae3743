// Stream units: the table of 16 loaded areas around the player, the loading, attaching,
// entering and unloading of units, the world shift that keeps the current unit at the origin,
// the units' fog and water, and the pointer fix-ups when the pool moves a level.
//
// Main thread only; the load callbacks run inside Load_Pump.
#pragma once

#include "engine/core/fixed_math.h"
#include "engine/level/level.h"

#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;
struct Intro;
struct MemBlockHeader;

constexpr int32_t STREAM_UNIT_COUNT = 16;
constexpr int32_t WARP_ROOM_COUNT = 14;
constexpr int16_t STREAM_FLAG_WARP_GATE = 0x1;
constexpr int16_t STREAM_FLAG_WARP_ACTIVE = 0x8;
constexpr uint32_t STREAM_SHIFT_MESSAGE = 0x100008;

enum StreamUnitState : int16_t {
    STREAM_FREE = 0,
    STREAM_LOADING = 1,
    STREAM_LOADED = 2,
    STREAM_UNLOAD_PENDING = 3, // the file arrives and is thrown away
};

struct StreamUnit {
    int32_t unitId; // -1, or the portal's far-side id, while loading
    int16_t state;  // StreamUnitState
    int16_t flags;  // STREAM_FLAG_*
    ConsolePtr<Level> level;
    char name[16];
    int32_t stamp;
    int16_t variables[6]; // read and written by event scripts
    uint32_t fogColour;
    int16_t targetFogFar;
    int16_t targetFogNear;
    int16_t fogFar;
    int16_t fogNear;
    int16_t bankId; // 0 none
    int16_t unused58;
};
static_assert(sizeof(StreamUnit) == 60);
static_assert(offsetof(StreamUnit, level) == 8 && offsetof(StreamUnit, name) == 12 &&
              offsetof(StreamUnit, stamp) == 28);

struct WarpRoom {
    char name[16];
    ConsolePtr<StreamUnit> unit;
};
static_assert(sizeof(WarpRoom) == 20);

// The table itself (STREAM_UNIT_COUNT rows) and the warp rooms (WARP_ROOM_COUNT rows).
StreamUnit* Stream_Units();
WarpRoom* Stream_WarpRooms();
// The selected warp room's index, 0 after a reset.
int32_t& Stream_SelectedWarpRoom();
// The unit the screen warp entered last (it writes it once the player stands there), -1 after a
// reset.
int32_t& Stream_RememberedUnit();

void Stream_ClearUnits();
// The row of the unit, loading it when it is not held; null (with a line) when all rows are in use.
StreamUnit* Stream_LoadArea(const char* name, Portal* portal, int32_t ignored);
// Why the unit of that name was refused since its last load began (its file could not be read,
// or it is malformed), or null. The unit's loader does not say it: the one who asked for the unit
// does, in its own line.
const char* Stream_RefusalOf(const char* name);
// Writes the .drm, .crm and .snf paths (buffers of 64 bytes; any may be null); false when the
// name does not fit.
bool Stream_AreaFileNames(const char* name, char* drm, char* crm, char* snf);
void Stream_CurrentAreaCallback(void* level, void* argument, void* row);
void Stream_NeighbourAreaCallback(void* level, void* argument, void* row);
void Stream_CancelCallback(void* block, void* argument, void* row);
void Stream_AreaLoaded(StreamUnit* row);
// Intros whose object the tracker does not hold (the unit's list did not name it) get the
// object-missing flag, so that the display's introduction skips them; the others lose it.
void Stream_FlagIntrosOfUntrackedObjects(Level* level);
void Stream_LoadAreaTextures(GameTracker* tracker, const char* name, StreamUnit* row);
void Stream_EnterUnit(StreamUnit* row, MathVector offset);
void Stream_AttachNeighbours(StreamUnit* row);
void Stream_ShiftUnitGeometry(Level* level, const MathVector* offset);
void Stream_ShiftTerrain(Terrain* terrain, const MathVector* offset);
// Moves a scripted section's origin and its geometry together. The geometry is the terrain tree
// of the section's own index, drawn and collided with at the tree's origin. A section not of the
// terrain, or without a tree of its index, moves only its origin.
void Stream_MoveSection(Terrain* terrain, TerrainSection* section, const MathVector& move);
void Stream_UnloadUnitRow(StreamUnit* row, int32_t save);
void Stream_UnloadAllBut(int32_t unitId, int32_t save);
void Stream_UnloadOthers();
void Stream_FreeAreaBuffer(const char* name);
// A level's signal list (with its header) run once for the instance: marked as run, run, and
// noted as fired for the event scripts.
void Stream_RunListOnce(uint8_t* list, Instance* instance);
void Stream_SetUnitFog(StreamUnit* row);
void Stream_SetNeighbourFog(StreamUnit* row, int16_t nearValue, int16_t farValue);
Level* Stream_GetLevelOfUnit(int32_t unitId);
StreamUnit* Stream_FindUnitRow(int32_t unitId);
StreamUnit* Stream_FindRowOfLevel(const Level* level);
StreamUnit* Stream_FindRowOfAddress(uint32_t address);
// The offset that puts BSP tree 0's root at the origin, for the first unit of a level start.
MathVector Stream_StartOffset(const Level* level);
int32_t Stream_GetWaterLevel(const Level* level, const Instance* instance);
void Stream_RelocateLevels(uint32_t oldAddress, uint32_t newAddress, uint32_t size);
void Stream_UnlinkUnitLists(Level* level);
// Reports the pointers that the stream rows, the tracker and every instance hold into the pool.
void Stream_VisitHeldPointers(const struct HeldPointerVisitor& visit);
// 1 when every count, offset and index of the level lies within its block of size bytes.
int32_t Stream_CheckLevel(const Level* level, uint32_t size);
// The object-name list still ends inside the block: a check to repeat after anything rewrites the
// block in place (the event table's relocation), since a hostile file may overlap the two.
int32_t Stream_CheckObjectNames(const Level* level, uint32_t size);
// Moves the level's pointers that lead into its old block of size bytes at oldAddress by
// distance, its event list and its signal lists' pointer arguments with them.
void Stream_RelocateLevelPointers(Level* level, uint32_t oldAddress, uint32_t size, int32_t distance);

// 1 when a loaded unit lists the object of that name.
int32_t Stream_IsObjectListed(const char* name);
// 1 when the unit is loaded.
int32_t Stream_IsUnitLoaded(int32_t unitId);
// 1 while any unit is loading.
int32_t Stream_AnyUnitLoading();
Intro* Stream_FindIntroInUnit(int32_t unitId, int32_t introId);
// The archive directory id of the unit (the hash of its whole name), 0 when it is not loaded.
int32_t Stream_UnitDirectoryId(int32_t unitId);
// The origin of the first terrain section of the unit's level, which saved positions are relative to.
MathVector Stream_UnitOrigin(int32_t unitId);
// The intro of that row of the unit's level, null when the unit is not loaded or has no such row.
Intro* Stream_IntroAt(int32_t unitId, int32_t index);

void Instance_MoveBy(Instance* instance, const MathVector* offset, int32_t force);
void Instance_ShiftBy(Instance* instance, const MathVector* offset);
void Instance_MoveToPoint(Instance* instance, const MathVector* point);
