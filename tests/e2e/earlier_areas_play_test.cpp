// A prototype's area played as a player gets there: the prototype's archive lies in the proto
// folder next to the game, the launcher's Extract Earlier Areas unpacks it and writes the areas
// index, Load Earlier Areas picks its map into the settings, and the real program on the
// synthetic disc starts in that map, which the released disc does not have.
#include "common/files.h"
#include "launcher/earlier_dialog.h"
#include "launcher/launcher.h"
#include "tests/e2e/game_run.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/level_writer.h"
#include "tests/support/packed_archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

constexpr const char* PROTOTYPE = "1999-06-18";
constexpr int32_t STONE1_UNIT_ID = 7;
constexpr const char* STONE1 = "\\vael2\\area\\stone\\bin\\stone1.drm";
constexpr const char* STONE1_PATH = "/vael2/area/stone/bin/stone1.drm"; // in the areas folder

// The launcher's state over the game's program folder, in place of the fixture's own.
class EarlierAreasPlay : public LauncherModel {
protected:
    void SetUp() override
    {
        LauncherModel::SetUp();
        Port_OverrideProgramFolder(game.folder.path().c_str());
    }

    GameFolder game;
};

LevelDescription StoneUnit(int32_t id, std::vector<LevelPortalEntry> portals)
{
    LevelDescription unit;
    unit.name = "stone" + std::to_string(id);
    unit.unitId = STONE1_UNIT_ID + id - 1;
    unit.portals = std::move(portals);
    unit.faces = {{{0, 0, 0}, false}};
    return unit;
}

// The prototype's disc image: the maps stone1 (Talvor starts there) and stone2 in the game's level
// layout, an area the released disc lacks.
std::vector<uint8_t> StonePrototypeImage()
{
    LevelDescription stone1 = StoneUnit(1, {{"stone2,1", 1, STONE1_UNIT_ID + 1, {100, 0, 0}}});
    stone1.intros = {"talvor"};
    const LevelDescription stone2 = StoneUnit(2, {{"stone1,1", 1, STONE1_UNIT_ID, {0, 0, 0}}});
    ArchiveWriter archive;
    archive.AddAreaFile("stone1", STONE1, LevelWriter_Build(stone1));
    archive.AddAreaFile("stone2", "\\vael2\\area\\stone\\bin\\stone2.drm", LevelWriter_Build(stone2));
    DiscWriter disc;
    archive.WriteTo(disc);
    return disc.Build();
}

TEST_F(EarlierAreasPlay, AnExtractedPrototypesMapChosenInTheLauncherStartsInTheGame)
{
    std::filesystem::create_directories(game.folder / "proto");
    PackedArchive_Write(game.folder / "proto/stone (Jun 18, 1999 prototype).zip", PACKED_ZIP,
                        {{"stone.bin", StonePrototypeImage()}});
    Start();

    // Extract Earlier Areas: its window ends with the worker and tells what it found.
    int turns = 0;
    Gui_SetHeadlessScript([&turns] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ++turns < 6000; // the worker ends well within a minute
    });
    Gui_UserClick(W(), LAUNCHER_ID_EXTRACT);
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    EXPECT_NE(Gui_HeadlessMessages()[0].find(std::string(PROTOTYPE) + ": 2 maps.\n"), std::string::npos)
        << Gui_HeadlessMessages()[0];
    EXPECT_TRUE(FileExists(game.folder / "proto" + "/" + PROTOTYPE + "/areas" + STONE1_PATH));

    // Load Earlier Areas: the latest prototype is chosen; its first map, then Load.
    Gui_ResetHeadless();
    RunScript({[] {
                   GuiWindow* w = Dlg_EarlierWindow();
                   ASSERT_EQ(Gui_ItemCount(w, EARLIER_ID_MAPS), 2);
                   EXPECT_STREQ(Gui_ItemText(w, EARLIER_ID_PROTOTYPE, 0), "Jun 18, 1999");
                   Gui_UserSelect(w, EARLIER_ID_MAPS, 0);
               },
               [] { Gui_UserClick(Dlg_EarlierWindow(), EARLIER_ID_LOAD); }});
    Gui_UserClick(W(), LAUNCHER_ID_EARLIER);
    const std::string ini = ReadTextFile(game.folder / "brenmoriat.ini");
    ASSERT_NE(ini.find("\nArea=stone1\n"), std::string::npos) << ini;
    ASSERT_NE(ini.find(std::string("\nEarlierAreas=") + PROTOTYPE + "\n"), std::string::npos) << ini;

    const ProcessResult r = game.Run({"-skipmenu", "-skiplogos"}, {}, " mode 0 ");
    ExpectClosedCleanly(r, game);
    ExpectInOrder(r.out, {std::string("[brenmoriat] earlier areas: 2 maps of the ") + PROTOTYPE + " prototype\n",
                          "[brenmoriat] start area 'stone1' (no main menu)\n", "[brenmoriat] game state 2\n",
                          std::string("[brenmoriat] earlier areas: loading ") + STONE1 + " from the " + PROTOTYPE +
                              " prototype\n",
                          "[brenmoriat] level stone1: unit 7, player born\n", "[brenmoriat] game state 1\n"});
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\\[state\\] t [0-9]+ frame [0-9]+ mode 0 .* unit 7\n"))) << r.out;
    // The level start found a directory for the area the released disc lacks.
    EXPECT_EQ(r.out.find("Could not read directory"), std::string::npos) << r.out;
}

} // namespace
