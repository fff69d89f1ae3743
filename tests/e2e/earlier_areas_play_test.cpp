// Prototypes' areas played as a player gets there: the prototypes' archives lie in the proto
// folder next to the game, the launcher's Extract Earlier Areas unpacks them (converting the older
// one's maps) and writes the areas indexes, Load Earlier Areas picks a prototype and its map into
// the settings, and the real program on the synthetic disc starts in that map, whose area the
// released disc does not have.
#include "common/files.h"
#include "launcher/earlier_dialog.h"
#include "launcher/launcher.h"
#include "tests/e2e/game_run.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/level_writer.h"
#include "tests/support/packed_archive.h"
#include "tests/support/proto_level_writer.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Two prototypes as the proto folder may hold them: a .zip of one in the game's level layout
// whose area the released disc lacks, and a .7z of an older one whose maps the launcher converts.
struct PlayedPrototype {
    const char* archive; // in the proto folder
    PackedFormat format;
    const char* date;
    const char* reportLine;
    const char* unit; // the map chosen, where Talvor starts
    const char* level;
    int32_t unitId; // the level's own
    int32_t maps;
};

const PlayedPrototype CONVERTED = {"pillar 1999-02-04.7z",
                                   PACKED_7Z,
                                   "1999-02-04",
                                   "1999-02-04: 1 maps, converted to the game's level format.\n",
                                   "pillar1",
                                   "\\vael2\\area\\pillar\\bin\\pillar1.drm",
                                   0,
                                   1};
const PlayedPrototype GAME_LAYOUT = {"stone (Jun 18, 1999 prototype).zip",
                                     PACKED_ZIP,
                                     "1999-06-18",
                                     "1999-06-18: 2 maps.\n",
                                     "stone1",
                                     "\\vael2\\area\\stone\\bin\\stone1.drm",
                                     7,
                                     2};

// The launcher's state over the game's program folder, in place of the fixture's own.
class EarlierAreasPlay : public LauncherModel {
protected:
    void SetUp() override
    {
        LauncherModel::SetUp();
        Port_OverrideProgramFolder(game.folder.path().c_str());
    }

    // Load Earlier Areas: the prototype (in date order) and its first map, then Load; the
    // settings file then names both.
    void Choose(int32_t prototype, const PlayedPrototype& p)
    {
        Gui_ResetHeadless();
        RunScript({[prototype, maps = p.maps] {
                       GuiWindow* w = Dlg_EarlierWindow();
                       Gui_UserSelect(w, EARLIER_ID_PROTOTYPE, prototype);
                       ASSERT_EQ(Gui_ItemCount(w, EARLIER_ID_MAPS), maps);
                       Gui_UserSelect(w, EARLIER_ID_MAPS, 0);
                   },
                   [] { Gui_UserClick(Dlg_EarlierWindow(), EARLIER_ID_LOAD); }});
        Gui_UserClick(W(), LAUNCHER_ID_EARLIER);
        const std::string ini = ReadTextFile(game.folder / "brenmoriat.ini");
        EXPECT_NE(ini.find(std::string("\nArea=") + p.unit + "\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find(std::string("\nEarlierAreas=") + p.date + "\n"), std::string::npos) << ini;
    }

    // The game started on the settings enters the map's unit, its level read from the areas.
    void ExpectPlayIn(const PlayedPrototype& p)
    {
        SCOPED_TRACE(p.date);
        const ProcessResult r = game.Run({"-skipmenu", "-skiplogos"}, {}, " mode 0 ");
        ExpectClosedCleanly(r, game);
        const std::string unit = std::to_string(p.unitId);
        ExpectInOrder(
            r.out,
            {"[brenmoriat] earlier areas: " + std::to_string(p.maps) + " maps of the " + p.date + " prototype\n",
             std::string("[brenmoriat] start area '") + p.unit + "' (no main menu)\n", "[brenmoriat] game state 2\n",
             std::string("[brenmoriat] earlier areas: loading ") + p.level + " from the " + p.date + " prototype\n",
             std::string("[brenmoriat] level ") + p.unit + ": unit " + unit + ", player born\n",
             "[brenmoriat] game state 1\n"});
        EXPECT_TRUE(TextPattern("\\[state\\] t [0-9]+ frame [0-9]+ mode 0 .* unit " + unit + "\n").Search(r.out))
            << r.out;
        // The level start found a directory and every file for the area the released disc lacks.
        EXPECT_EQ(r.out.find("fatal error"), std::string::npos) << r.out;
    }

    GameFolder game;
};

LevelDescription StoneUnit(int32_t id, std::vector<LevelPortalEntry> portals)
{
    LevelDescription unit;
    unit.name = "stone" + std::to_string(id);
    unit.unitId = GAME_LAYOUT.unitId + id - 1;
    unit.portals = std::move(portals);
    unit.faces = {{{0, 0, 0}, false}};
    return unit;
}

std::vector<uint8_t> ImageOf(const ArchiveWriter& archive, bool flat)
{
    DiscWriter disc;
    disc.AddFile("\\BIGFILE.DAT;1", flat ? archive.BuildFlat() : archive.Build());
    return disc.Build();
}

// stone1 (Talvor starts there) and stone2, joined by a portal.
std::vector<uint8_t> GameLayoutImage()
{
    LevelDescription stone1 = StoneUnit(1, {{"stone2,1", 1, GAME_LAYOUT.unitId + 1, {100, 0, 0}}});
    stone1.intros = {"talvor"};
    const LevelDescription stone2 = StoneUnit(2, {{"stone1,1", 1, GAME_LAYOUT.unitId, {0, 0, 0}}});
    ArchiveWriter archive;
    archive.AddAreaFile("stone1", GAME_LAYOUT.level, LevelWriter_Build(stone1));
    archive.AddAreaFile("stone2", "\\vael2\\area\\stone\\bin\\stone2.drm", LevelWriter_Build(stone2));
    return ImageOf(archive, false);
}

// pillar1 in the layout of its date, Talvor starting there, with its texture page, in a flat
// archive.
std::vector<uint8_t> ConvertedImage()
{
    ProtoLevelDescription pillar1;
    pillar1.date = CONVERTED.date;
    pillar1.intros = {"talvor"};
    ArchiveWriter archive;
    archive.AddFile(CONVERTED.level, ProtoLevel_Build(pillar1));
    archive.AddFile("\\vael2\\area\\pillar\\bin\\pillar1.crm", std::vector<uint8_t>(8192, 0));
    return ImageOf(archive, true);
}

TEST_F(EarlierAreasPlay, ExtractedPrototypesMapsChosenInTheLauncherStartInTheGame)
{
    std::filesystem::create_directories(game.folder / "proto");
    PackedArchive_Write(game.folder / "proto" + "/" + GAME_LAYOUT.archive, GAME_LAYOUT.format,
                        {{"stone.bin", GameLayoutImage()}});
    PackedArchive_Write(game.folder / "proto" + "/" + CONVERTED.archive, CONVERTED.format,
                        {{"pillar.bin", ConvertedImage()}});
    Start();

    // Extract Earlier Areas: its window ends with the worker and tells what it found.
    int turns = 0;
    Gui_SetHeadlessScript([&turns] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ++turns < 6000; // the worker ends well within a minute
    });
    Gui_UserClick(W(), LAUNCHER_ID_EXTRACT);
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    for (const PlayedPrototype* p : {&CONVERTED, &GAME_LAYOUT})
        EXPECT_NE(Gui_HeadlessMessages()[0].find(p->reportLine), std::string::npos) << Gui_HeadlessMessages()[0];

    Choose(0, CONVERTED);
    ExpectPlayIn(CONVERTED);
    Choose(1, GAME_LAYOUT);
    ExpectPlayIn(GAME_LAYOUT);
}

} // namespace
