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

// The physics scene: unit 1 in row 0 with a floor at height 0 over x, y in -2000..2000, a gentle
// ramp (rising 1 in 2) over x 2000..3000 and a steep one (2 in 1) over x 3000..4000, both
// rising along +y from height 0 at y -500, a ledge (a wall facing +x at x -2000 up to height
// 320, and its top over x -3000..-2000), and a pool (water surface at 0 over the floor at -800)
// over x -1000..1000, y 2000..4000. Beyond the floor's -y edge two walls face +y at y -2000 with
// their tops running to y -3000: a high ledge (x -1800..-200, up to 640) and a wall of grab faces
// (attribute 0x200) up to 1200 over x 200..1800.
namespace Scene {
constexpr int16_t WALLS_Y = -2000;
constexpr int16_t HIGH_LEDGE_X0 = -1800;
constexpr int16_t HIGH_LEDGE_X1 = -200;
constexpr int16_t HIGH_LEDGE_HEIGHT = 640;
constexpr int16_t CLIMB_WALL_X0 = 200;
constexpr int16_t CLIMB_WALL_X1 = 1800;
constexpr int16_t CLIMB_WALL_HEIGHT = 1200;
constexpr uint16_t CLIMB_ATTRIBUTE = 0x200;
constexpr int16_t LEDGE_X = -2000;
constexpr int16_t LEDGE_HEIGHT = 320;
constexpr int16_t GENTLE_RAMP_X = 2500;
constexpr int16_t STEEP_RAMP_X = 3500;
constexpr int16_t POOL_Y = 3000;
constexpr int16_t POOL_DEPTH = 800;
} // namespace Scene
struct Level* InstanceWorld_PlaceScene();

// An instance of the object in unit 1 at the position, in one line: identity segment matrices
// (current and previous) at the position.
struct Instance* InstanceWorld_Place(Object* object, int16_t x, int16_t y, int16_t z);
// After a step: the previous matrices take the current ones and the current ones the position.
void InstanceWorld_FollowMatrices(struct Instance* instance);
