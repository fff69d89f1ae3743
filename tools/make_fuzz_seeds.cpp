// Writes starting inputs for the fuzz targets that a random start seldom reaches, all from the
// test writers:
// - fuzz_level: a unit file the level check accepts, with intros, object names, a load list
//   calling a second list, a water list with a stream entry, and warp-gate event variables, so
//   that the level target's runs go on into what the engine does with a level on arrival, and
//   the units of the README's disc;
// - fuzz_terrain: units of floors, walls, ramps, a box room, a grid of split nodes and water,
//   each followed by a segment that crosses its faces, so that the runs reach the tree walk and
//   the leaf tests;
// - fuzz_monster_object: the monsters' and the bosses' object files, so that the runs reach the
//   install of a kind and its attribute records.
//
//   make_fuzz_seeds <corpus folder>     (writes <folder>/<target>/<seed>)
#include "tests/support/boss_objects.h"
#include "tests/support/game_disc.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/level_writer.h"
#include "tests/support/module_monsters.h"
#include "tests/support/monster_area.h"
#include "tests/support/monster_object.h"
#include "tests/support/monster_writer.h"
#include "tests/support/object_writer.h"
#include "tests/support/ronin_skinner_area.h"
#include "tests/support/swim_crawl_area.h"
#include "tests/support/test_files.h"

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using Point = std::array<int16_t, 3>;

void WriteSeed(const std::filesystem::path& corpus, const std::string& target, const std::string& name,
               const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path folder = corpus / target;
    std::filesystem::create_directories(folder);
    WriteTextFile((folder / name).string(), std::string(bytes.begin(), bytes.end()));
}

void WriteLevelSeed(const std::filesystem::path& corpus)
{
    LevelDescription level;
    level.name = "under1";
    level.unitId = 1;
    level.portals = {{"under2,1", 1, 2, {100, 0, 0}}};
    level.faces = {{{0, 0, 0}, true, {0, 100, 0}, {0, 0, 100}}};
    level.objectNames = {"talvor", "chest"};
    level.intros = {"talvor", "chest"};
    level.callList = true;
    level.signalLists = {{3, {{11, {500}}, {18, {}, -1, "under2,1"}}}};
    level.waterEntryList = 0;
    level.warpEventValue = 1;
    WriteSeed(corpus, "fuzz_level", "level.drm", LevelWriter_Build(level));
    // The units of the README's disc: light tables, animation groups, intro paths and sound
    // sources, whose pointers the level's move walks.
    for (const GameDiscFile& file : GameDisc_ArchiveFiles(GameDisc_PlayerDisc()))
        if (file.path.rfind("\\vael2\\area\\", 0) == 0 && file.path.ends_with(".drm"))
            WriteSeed(corpus, "fuzz_level", file.path.substr(file.path.rfind('\\') + 1), file.bytes);
}

// The terrain target reads its segment from the input's last 12 bytes: two points of three s16.
std::vector<uint8_t> WithSegment(std::vector<uint8_t> bytes, const Point& from, const Point& to)
{
    for (const Point& point : {from, to})
        for (const int16_t coordinate : point) {
            bytes.push_back(uint8_t(coordinate & 0xFF));
            bytes.push_back(uint8_t((uint16_t(coordinate) >> 8) & 0xFF));
        }
    return bytes;
}

void WriteTerrainSeeds(const std::filesystem::path& corpus)
{
    LevelDescription floor;
    LevelWriter_AddFloor(floor, 0, 1000);
    LevelWriter_AddWall(floor, 500, 1000);
    LevelDescription ramp;
    LevelWriter_AddRamp(ramp, 1000, 400);
    LevelDescription room;
    LevelWriter_AddBoxRoom(room, 800);
    LevelDescription grid;
    LevelWriter_AddGridFloor(grid, 4, 3, 256);
    LevelDescription pit;
    LevelWriter_AddWaterPit(pit, 1000, 800);
    const std::vector<std::pair<std::string, LevelDescription>> units = {
        {"floor_wall", floor},
        {"ramp", ramp},
        {"box_room", room},
        {"grid", grid},
        {"water_pit", pit},
        {"area_floor", GameDisc_FloorUnit("under1", 1)},
        {"swim_pool", SwimCrawl_PoolUnit()},
        {"monster_room", MonsterArea_Unit({})},
    };
    // Down through the floors, along through the walls, and a slant through a grid cell's edge.
    const std::array<std::pair<Point, Point>, 3> segments = {{
        {{100, 100, 500}, {100, 100, -1500}},
        {{-900, 10, 100}, {900, 10, 100}},
        {{-300, -200, 300}, {260, 250, -50}},
    }};
    for (const auto& [name, unit] : units) {
        const std::vector<uint8_t> bytes = LevelWriter_Build(unit);
        for (size_t s = 0; s < segments.size(); ++s)
            WriteSeed(corpus, "fuzz_terrain", name + "_" + std::to_string(s) + ".drm",
                      WithSegment(bytes, segments[s].first, segments[s].second));
    }
}

void WriteMonsterSeeds(const std::filesystem::path& corpus)
{
    MonsterObjectOptions villager;
    villager.name = "vlgra";
    villager.attributes = MonsterWriter_ArmedVillager();
    MonsterObjectOptions flyer;
    flyer.name = "flyer";
    flyer.attributes = MonsterWriter_Flyer();
    const std::vector<std::pair<std::string, ObjectDescription>> objects = {
        {"brute", MonsterObject_Description()},        {"villager", MonsterObject_Description(villager)},
        {"flyer", MonsterObject_Description(flyer)},   {"hunter_crossbow", HunterObject_Description(0)},
        {"hunter_flame", HunterObject_Description(1)}, {"skinner", SkinnerObject_Description(1)},
        {"aluka", AlukaObject_Description()},          {"wallcr", WallcrObject_Description()},
        {"spin_boss", SpinBossObject_Description()},   {"vael", VaelObject_Description()},
        {"ronin_boss", RoninBossObject_Description()}, {"skinner_boss", SkinnerBossObject_Description()},
    };
    for (const auto& [name, object] : objects)
        WriteSeed(corpus, "fuzz_monster_object", name + ".drm", ObjectWriter_Build(object));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    try {
        const std::filesystem::path corpus = argv[1];
        WriteLevelSeed(corpus);
        WriteTerrainSeeds(corpus);
        WriteMonsterSeeds(corpus);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
