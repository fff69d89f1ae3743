// The QoLs, Mods, Load Earlier Areas and Extract Earlier Areas dialogs through the window model
// (no display): what they write into the record, the mods in the game's order, the checks that
// turn themselves off again, the maps that cannot be started in, and the extraction's worker.
#include "launcher/earlier_dialog.h"
#include "launcher/extract_dialog.h"
#include "launcher/mods_dialog.h"
#include "launcher/qol_dialog.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/mods_folder.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using OptionDialogs = LauncherDialogOwner;

TEST_F(OptionDialogs, QolsWriteTheirTwoOptionsOnlyOnOk)
{
    settings.forgivingAbbeyJumps = 1;
    RunScript({[] { Gui_UserClick(Dlg_QolWindow(), QOL_ID_CHARGERS); },
               [] { Gui_UserClick(Dlg_QolWindow(), QOL_ID_NO_RESPAWN + 1); },
               [] {
                   EXPECT_TRUE(Gui_IsChecked(Dlg_QolWindow(), QOL_ID_CHARGERS));
                   EXPECT_FALSE(Gui_IsChecked(Dlg_QolWindow(), QOL_ID_CHARGERS + 1));
                   Gui_UserClick(Dlg_QolWindow(), QOL_ID_OK);
               }});
    settings.noPuzzleRespawn = 1;
    EXPECT_EQ(Dlg_QolDialog(&owner, &settings, 96), 1);
    EXPECT_EQ(settings.underworldChargers, 1);
    EXPECT_EQ(settings.noPuzzleRespawn, 0);
    EXPECT_EQ(settings.forgivingAbbeyJumps, 1);
    Gui_ResetHeadless();
    RunScript({[] { Gui_UserClick(Dlg_QolWindow(), QOL_ID_CHARGERS + 1); },
               [] { Gui_UserClick(Dlg_QolWindow(), QOL_ID_CANCEL); }});
    EXPECT_EQ(Dlg_QolDialog(&owner, &settings, 96), 0);
    EXPECT_EQ(settings.underworldChargers, 1);
}

TEST_F(OptionDialogs, ModsAreListedInTheGamesOrderAndOkWritesTheEnabledOnes)
{
    ModsFolder_WriteMod(folder.path(), "beta", "name=Beta Textures\nauthor=Someone\n", {});
    ModsFolder_WriteMod(folder.path(), "Alpha", "name=Alpha\nrequires=extra\\alpha.bin\nmissing=Put alpha.bin there.\n",
                        {});
    ModsFolder_WriteMod(folder.path(), "gamma", "name=Gamma\n", {});
    std::snprintf(settings.mods[0], SETTINGS_MOD_NAME_SIZE, "GAMMA");
    std::snprintf(settings.mods[1], SETTINGS_MOD_NAME_SIZE, "gone");
    settings.modCount = 2;
    RunScript({[] {
                   GuiWindow* w = Dlg_ModsWindow();
                   ASSERT_EQ(Gui_ItemCount(w, MODS_ID_LIST), 4);
                   EXPECT_STREQ(Gui_ItemText(w, MODS_ID_LIST, 0), "Use GM2 Movie for the Intro");
                   EXPECT_STREQ(Gui_ItemText(w, MODS_ID_LIST, 1), "Alpha");
                   EXPECT_STREQ(Gui_ItemText(w, MODS_ID_LIST, 2), "Beta Textures");
                   EXPECT_TRUE(Gui_IsItemChecked(w, MODS_ID_LIST, 3));
                   EXPECT_STREQ(Gui_Text(w, MODS_ID_LOCATION), "Built into the game.");
                   Gui_UserCheckItem(w, MODS_ID_LIST, 1); // its file is missing
               },
               [] {
                   GuiWindow* w = Dlg_ModsWindow();
                   EXPECT_FALSE(Gui_IsItemChecked(w, MODS_ID_LIST, 1));
                   Gui_UserCheckItem(w, MODS_ID_LIST, 0); // no GM2 disc
                   Gui_UserCheckItem(w, MODS_ID_LIST, 2);
                   Gui_UserSelect(w, MODS_ID_LIST, 2);
                   EXPECT_STREQ(Gui_Text(w, MODS_ID_AUTHOR), "By Someone");
                   EXPECT_STREQ(Gui_Text(w, MODS_ID_DESCRIPTION), "(No description in its mod.ini.)");
                   EXPECT_STREQ(Gui_Text(w, MODS_ID_LOCATION), "In the mods folder: beta");
                   Gui_UserClick(w, MODS_ID_OK);
               }});
    EXPECT_EQ(Dlg_ModsDialog(&owner, &settings, 96), 1);
    const std::vector<std::string>& messages = Gui_HeadlessMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0],
              "Put alpha.bin there.\n\n(It needs extra\\alpha.bin next to the game: " + folder.path() + ")");
    EXPECT_EQ(settings.gm2Intro, 0);
    ASSERT_EQ(settings.modCount, 2); // "gone" is dropped
    EXPECT_STREQ(settings.mods[0], "beta");
    EXPECT_STREQ(settings.mods[1], "gamma");

    std::filesystem::create_directories(folder / "extra");
    WriteTextFile(folder / "extra/alpha.bin", "x");
    ModInfo alpha{};
    std::snprintf(alpha.requiredFile, sizeof(alpha.requiredFile), "extra/*.BIN");
    EXPECT_EQ(Launcher_ModRequirement(alpha, nullptr, 0), 1);
}

TEST_F(OptionDialogs, EarlierAreasListOnlyMapsThatCanBeStartedIn)
{
    EXPECT_EQ(Dlg_EarlierDialog(&owner, &settings, 96), 0);
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u); // nothing extracted: a message and no window
    Gui_ResetHeadless();

    AreaIndexWriter older;
    older.Unit("pillar1", 1);
    older.Format(0);
    older.Write(folder.path(), "1999-01-23");
    AreaIndexWriter current;
    current.Unit("under1", 1);
    current.Unit("under2", 0);
    current.Unit("under3");
    current.Format(1);
    current.Write(folder.path(), "1999-06-18");
    std::snprintf(settings.earlierAreas, SETTINGS_AREA_SIZE, "1999-06-18");
    std::snprintf(settings.area, SETTINGS_AREA_SIZE, "UNDER3");
    RunScript({[] {
                   GuiWindow* w = Dlg_EarlierWindow();
                   EXPECT_STREQ(Gui_ItemText(w, EARLIER_ID_PROTOTYPE, 0), "Jan 23, 1999 (older format)");
                   EXPECT_EQ(Gui_Selected(w, EARLIER_ID_PROTOTYPE), 1);
                   EXPECT_EQ(Gui_Selected(w, EARLIER_ID_MAPS), 2); // the current Area
                   EXPECT_TRUE(Gui_Control(w, EARLIER_ID_LOAD)->enabled);
                   Gui_UserSelect(w, EARLIER_ID_MAPS, 1);
                   EXPECT_STREQ(Gui_Text(w, EARLIER_ID_STATUS),
                                "under2 has no place for Talvor to start in: walk into it from a map next to it.");
                   Gui_UserActivate(w, EARLIER_ID_MAPS, 1); // does nothing
                   Gui_UserSelect(w, EARLIER_ID_PROTOTYPE, 0);
                   EXPECT_FALSE(Gui_Control(w, EARLIER_ID_LOAD)->enabled);
                   Gui_UserSelect(w, EARLIER_ID_PROTOTYPE, 1);
                   Gui_UserSelect(w, EARLIER_ID_MAPS, 0);
                   EXPECT_STREQ(Gui_Text(w, EARLIER_ID_STATUS), "3 maps. Choose one to start in, then Load.");
               },
               [] { Gui_UserClick(Dlg_EarlierWindow(), EARLIER_ID_LOAD); }});
    EXPECT_EQ(Dlg_EarlierDialog(&owner, &settings, 96), 1);
    EXPECT_STREQ(settings.earlierAreas, "1999-06-18");
    EXPECT_STREQ(settings.area, "under1");
}

TEST_F(OptionDialogs, TheExtractionRunsOnItsWorkerAndReportsAtTheEnd)
{
    std::filesystem::create_directories(folder / "proto");
    WriteTextFile(folder / "proto/undated.zip", "x");
    int turns = 0;
    Gui_SetHeadlessScript([&turns] {
        EXPECT_NE(Dlg_ExtractWindow(), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ++turns < 3000; // the worker's end comes well before 30 s
    });
    Dlg_ExtractDialog(&owner, 96);
    EXPECT_EQ(Dlg_ExtractWindow(), nullptr);
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    const std::string& text = Gui_HeadlessMessages()[0];
    EXPECT_EQ(text.rfind("No prototype maps were found.\n\nPut the prototypes' archives (.7z or .zip", 0), 0u);
    EXPECT_TRUE(text.ends_with(folder / "proto" + "\n\nundated.zip: no date in its name, left alone.\n"));
}

} // namespace
