// A unit drawn as the display pass draws it: the instance world with a frame's primitive pool,
// the unit placed in stream row 0 from a level description, the camera looking from a point with
// its matrices and view vectors built as the frame builds them, the GTE as the game sets it
// (screen offset 256, 120, projection 320), the shadow ring built, and Game_DrawUnit into a cleared ordering table of
// 3072 entries. The packets drawn are read back nearest entry last, as the GPU draws them.
//
// Example:
//   LevelDescription level = SceneWorld_TexturedGrid(4, 4, 200);
//   SceneWorld world = SceneWorld_Start(level);
//   SceneWorld_Look({0, -1500, 600}, {-300, 0, 0});
//   SceneWorld_Draw(world);
//   std::vector<DrawnPacket> packets = SceneWorld_Packets(world);
#pragma once

#include "engine/core/math_types.h"
#include "tests/support/level_writer.h"
#include "tests/support/model_scene.h"

#include <cstdint>
#include <vector>

struct Level;
struct PrimPool;
struct StreamUnit;

struct SceneWorld {
    StreamUnit* row = nullptr;
    Level* level = nullptr;
    uint32_t* table = nullptr;
    PrimPool* pool = nullptr;
    uint8_t* poolStart = nullptr; // where each drawing starts
};

// One texture over a 16-bit page: uv (0, 0), (63, 0), (0, 63), page at x 640.
constexpr uint32_t SCENE_TEXTURE_PAGE_X = 640;

// A flat floor at height 0 of columns x rows cells of the size (LevelWriter_AddGridFloor), every
// face textured with texture 0 and coloured grey, fog far beyond the view unless set.
LevelDescription SceneWorld_TexturedGrid(int16_t columns, int16_t rows, int16_t cell);
SceneWorld SceneWorld_Start(const LevelDescription& description);
// The camera at the position with the rotation (tilt x, roll y, yaw z), its frame matrices built.
void SceneWorld_Look(MathVector position, MathVector rotation);
// The table cleared, the pool emptied and the unit drawn; the display's fog colour and start
// are given back as they were.
void SceneWorld_Draw(SceneWorld& world);
std::vector<DrawnPacket> SceneWorld_Packets(const SceneWorld& world);
// An object of one model placed as its load leaves it.
struct Object;
Object* SceneWorld_PlaceModel(const ObjectModelEntry& model);
// A square of two triangles of the colour (GPU code 0x20, unlit) facing -y (the camera at rest),
// half the size across, centred on its segment's origin.
ObjectModelEntry SceneWorld_Square(int16_t half, uint32_t colour);
