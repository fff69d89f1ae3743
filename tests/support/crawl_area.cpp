#include "tests/support/crawl_area.h"

#include "tests/support/game_disc.h"
#include "world/physics.h"

namespace {

constexpr int16_t FLOOR_CELLS = 8;
constexpr int16_t FLOOR_CELL = 500;

// The wall's two faces, facing -y, each with the grab attribute (the unit's first).
void AddGrabWall(LevelDescription& unit, int16_t top)
{
    const int32_t first = int32_t(unit.faces.size());
    const int16_t y = CRAWL_AREA_WALL_Y, l = int16_t(-CRAWL_AREA_WALL_HALF), h = CRAWL_AREA_WALL_HALF;
    unit.attributes.push_back(FACE_ATTRIBUTE_GRAB);
    for (int32_t face : {LevelWriter_AddFace(unit, {{{l, y, 0}, {h, y, 0}, {h, y, top}}}),
                         LevelWriter_AddFace(unit, {{{l, y, 0}, {h, y, top}, {l, y, top}}})})
        unit.faces[size_t(face)].attribute = int32_t(unit.attributes.size()) - 1;
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

// The wall's top, a floor behind its edge.
void AddWallTop(LevelDescription& unit, int16_t z, int16_t depth)
{
    const int32_t first = int32_t(unit.faces.size());
    const int16_t l = int16_t(-CRAWL_AREA_WALL_HALF), h = CRAWL_AREA_WALL_HALF;
    const int16_t y0 = CRAWL_AREA_WALL_Y, y1 = int16_t(CRAWL_AREA_WALL_Y + depth);
    LevelWriter_AddFace(unit, {{{l, y0, z}, {h, y0, z}, {h, y1, z}}});
    LevelWriter_AddFace(unit, {{{l, y0, z}, {h, y1, z}, {l, y1, z}}});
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
