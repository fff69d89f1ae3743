#include "tests/support/crawl_area.h"

#include "tests/support/game_disc.h"
#include "world/physics.h"

#include <algorithm>

namespace {

constexpr int16_t FLOOR_CELLS = 8;
constexpr int16_t FLOOR_CELL = 500;
static_assert(FLOOR_CELL == GAME_DISC_FLOOR_CELL, "the disc textures a quad by the part of its floor cell it covers");

// A rectangle width by length as quads a floor cell across at most, each the two faces a b c and
// a c d (u along the width, v along the length), so that the disc lays the texture on the wall as
// on the floor, not one texture stretched over the whole.
template <typename Point> void AddCells(LevelDescription& unit, int32_t width, int32_t length, Point point)
{
    for (int32_t v0 = 0; v0 < length; v0 += FLOOR_CELL)
        for (int32_t u0 = 0; u0 < width; u0 += FLOOR_CELL) {
            const int32_t u1 = std::min<int32_t>(u0 + FLOOR_CELL, width);
            const int32_t v1 = std::min<int32_t>(v0 + FLOOR_CELL, length);
            LevelWriter_AddFace(unit, {{point(u0, v0), point(u1, v0), point(u1, v1)}});
            LevelWriter_AddFace(unit, {{point(u0, v0), point(u1, v1), point(u0, v1)}});
        }
}

// The wall, facing -y, each of its faces with the grab attribute (the unit's first).
void AddGrabWall(LevelDescription& unit, int16_t top)
{
    const int32_t first = int32_t(unit.faces.size());
    unit.attributes.push_back(FACE_ATTRIBUTE_GRAB);
    AddCells(unit, 2 * CRAWL_AREA_WALL_HALF, top, [](int32_t u, int32_t v) {
        return std::array<int16_t, 3>{int16_t(u - CRAWL_AREA_WALL_HALF), CRAWL_AREA_WALL_Y, int16_t(v)};
    });
    for (size_t f = size_t(first); f < unit.faces.size(); ++f)
        unit.faces[f].attribute = int32_t(unit.attributes.size()) - 1;
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

// The wall's top, a floor behind its edge.
void AddWallTop(LevelDescription& unit, int16_t z, int16_t depth)
{
    const int32_t first = int32_t(unit.faces.size());
    AddCells(unit, 2 * CRAWL_AREA_WALL_HALF, depth, [z](int32_t u, int32_t v) {
        return std::array<int16_t, 3>{int16_t(u - CRAWL_AREA_WALL_HALF), int16_t(CRAWL_AREA_WALL_Y + v), z};
    });
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

} // namespace

std::vector<LevelDescription> CrawlArea_Units(const CrawlAreaOptions& options)
{
    LevelDescription unit;
    unit.name = CRAWL_AREA_UNIT;
    unit.unitId = CRAWL_AREA_UNIT_ID;
    LevelWriter_AddGridFloor(unit, FLOOR_CELLS, FLOOR_CELLS, FLOOR_CELL);
    AddGrabWall(unit, options.wallHeight);
    AddWallTop(unit, options.wallHeight, options.topDepth);
    unit.intros = {"talvor"};
    unit.introIds = {GAME_DISC_PLAYER_INTRO};
    unit.introPositions = {CRAWL_AREA_START_AT};
    return {unit};
}
