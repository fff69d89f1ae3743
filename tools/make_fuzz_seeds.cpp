// Writes starting inputs for the fuzz targets that a random start seldom reaches: a unit file
// the level check accepts, with intros, object names, a load list calling a second list, a water
// list with a stream entry, and warp-gate event variables, so that the level target's runs go on
// into what the engine does with a level on arrival.
//
//   make_fuzz_seeds <corpus folder>     (writes <folder>/fuzz_level/level.drm)
#include "tests/support/level_writer.h"
#include "tests/support/test_files.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    try {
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
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_level";
        std::filesystem::create_directories(folder);
        const std::vector<uint8_t> bytes = LevelWriter_Build(level);
        WriteTextFile((folder / "level.drm").string(), std::string(bytes.begin(), bytes.end()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
