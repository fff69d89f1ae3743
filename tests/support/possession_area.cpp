/*
 * Describes one unit with a floor, a player start and a monster, and turns it into archive files.
 * PossessionArea_Options hands the disc builder a callback that appends those files, and
 * PossessionArea_AddFiles builds the level from PossessionArea_Unit and paints its texture.
 */
#include "tests/support/possession_area.h"

#include "tests/support/level_writer.h"
#include "tests/support/texture_image_writer.h"

namespace {

// 2 * 4000 / 500 gives 16 cells each way; the half size must stay a multiple of 250 or the
// division drops part of the floor.
constexpr int16_t FLOOR_CELL = 500, FLOOR_CELLS = 2 * POSSESSION_HALF / FLOOR_CELL;

} // namespace

LevelDescription PossessionArea_Unit(bool closedFloors)
{
    LevelDescription unit = GameDisc_LitUnit(POSSESSION_UNIT, POSSESSION_UNIT_ID);
    // The floor's middle lies at the start: 4000 every way.
    LevelWriter_AddGridFloor(unit, FLOOR_CELLS, FLOOR_CELLS, FLOOR_CELL);
    // Neighbouring faces in the list alternate between textures 0 and 1.
    for (size_t f = 0; f < unit.faces.size(); ++f)
        unit.faces[f].texture = int32_t(f % 2);
    // The intro lists run in parallel: index 0 is the player's start and index 1 the monster in
    // each of them.
    unit.intros = {"talvor", GAME_DISC_MONSTER};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, POSSESSION_MONSTER_INTRO};
    unit.introPositions = {{0, 0, 0}, POSSESSION_MONSTER_AT};
    unit.introData = {{}, {{14, {uint32_t(POSSESSION_UNIT_ID)}}}}; // it hunts in its own unit
    unit.objectNames = {GAME_DISC_MONSTER};
    if (closedFloors)
        GameDisc_CloseFloor(unit, POSSESSION_HALF);
    return unit;
}

void PossessionArea_AddFiles(std::vector<GameDiscFile>& files, bool closedFloors)
{
    const LevelDescription unit = PossessionArea_Unit(closedFloors);
    const std::string stem = std::string("\\vael2\\area\\possess\\bin\\") + POSSESSION_UNIT;
    files.push_back({unit.name, stem + ".drm", LevelWriter_Build(unit)});
    // Texels are stored row by row, so (u, v) lies at v * size + u.
    std::vector<uint16_t> texels(size_t(GAME_DISC_TEXTURE_SIZE) * GAME_DISC_TEXTURE_SIZE);
    for (int32_t v = 0; v < GAME_DISC_TEXTURE_SIZE; ++v)
        for (int32_t u = 0; u < GAME_DISC_TEXTURE_SIZE; ++u)
            texels[size_t(v * GAME_DISC_TEXTURE_SIZE + u)] = GameDisc_FloorTexel(u, v);
    files.push_back(
        {unit.name, stem + ".crm", TextureImage_Write(GAME_DISC_TEXTURE_SIZE, GAME_DISC_TEXTURE_SIZE, texels)});
}

GameDiscOptions PossessionArea_Options()
{
    GameDiscOptions options;
    options.monster = true;
    options.changeFiles = [](std::vector<GameDiscFile>& files) { PossessionArea_AddFiles(files); };
    return options;
}
