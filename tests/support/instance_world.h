// The engine's instance world for tests: the memory pool, the object tracker's rows and an
// empty instance list in game-loop blocks, the game tracker's fields that the instance passes
// read set to a plain frame, and object files placed in the pool as the load queue leaves them.
#pragma once

#include <cstdint>
#include <vector>

struct InstanceList;
struct Object;

// Maps console memory when needed; keepPool leaves the pool as it is (a test disc's session
// already set it up) instead of emptying it.
InstanceList* InstanceWorld_Start(bool keepPool = false);

// A relocated object block of memory type 1 (shrunk by its header), its keylists checked, bound to
// its family.
Object* InstanceWorld_PlaceObject(const std::vector<uint8_t>& drm);

// A relocated unit file of memory type 2 (shrunk by its header), as its load leaves it.
struct Level* InstanceWorld_PlaceLevel(const std::vector<uint8_t>& drm);

// Places the unit file of the description (InstanceWorld_PlaceLevel) and gives it the loaded
// row of that index in the stream-unit table, with the row flags.
struct LevelDescription;
struct StreamUnit* InstanceWorld_PlaceUnit(const LevelDescription& description, int32_t rowIndex, int16_t flags = 0);

// Pumps the load queue until it is empty (bounded).
void InstanceWorld_PumpLoads();
