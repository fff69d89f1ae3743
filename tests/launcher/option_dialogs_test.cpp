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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using OptionDialogs = LauncherDialogOwner;

// The steps given to RunScript play while the dialog is open, because Dlg_QolDialog returns only
// when its window closes: 1 after OK, 0 after Cancel. Each option is a pair of buttons, with the
// plain id for on and the id plus one for off. The first run turns the chargers on and the respawn
// option from 1 to 0. The second turns the chargers off but cancels, so the record must still hold
// 1.
TEST_F(OptionDialogs, QolsWriteTheirTwoOptionsOnlyOnOk)
{
    // This option belongs to another dialog. It is set to 1 so that a write to a field that is not
    // this dialog's would show after OK.
    settings.forgivingAbbeyJumps = 1;
    RunScript({[] { Gui_UserClick(Dlg_QolWindow(), QOL_ID_CHARGERS); },
               [] { Gui_UserClick(Dlg_QolWindow(), QOL_ID_NO_RESPAWN + 1); },
               [] {
                   EXPECT_TRUE(Gui_IsChecked(Dlg_QolWindow(), QOL_ID_CHARGERS));
                   EXPECT_FALSE(Gui_IsChecked(Dlg_QolWindow(), QOL_ID_CHARGERS + 1));
                   Gui_UserClick(Dlg_QolWindow(), QOL_ID_OK);
               }});
    // The steps are queued but none has run yet, so the dialog still opens with a 1 that the
    // second step can turn to 0.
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

// Row 0 is the built-in intro and the mod folders follow, sorted without regard to case: Alpha,
// Beta Textures, Gamma. A check whose files are missing raises a message and turns itself off, so
// of rows 0 to 3 only beta and gamma are still checked at OK.
TEST_F(OptionDialogs, ModsAreListedInTheGamesOrderAndOkWritesTheEnabledOnes)
{
    ModsFolder_WriteMod(folder.path(), "beta", "name=Beta Textures\nauthor=Someone\n", {});
    ModsFolder_WriteMod(folder.path(), "Alpha", "name=Alpha\nrequires=extra\\alpha.bin\nmissing=Put alpha.bin there.\n",
                        {});
    ModsFolder_WriteMod(folder.path(), "gamma", "name=Gamma\n", {});
    // The record's spelling differs from the folder's in case, yet row 3 has to open checked. The
    // second name has no folder and so gets no row.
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
                   Gui_UserCheckItem(w, MODS_ID_LIST, 0); // no GM2 disc: its folder is made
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
    // The text is the mod's own missing line, then the required path exactly as its mod.ini spells
    // it, backslash included, then the program folder.
    EXPECT_EQ(messages[0],
              "Put alpha.bin there.\n\n(It needs extra\\alpha.bin next to the game: " + folder.path() + ")");
    EXPECT_NE(messages[1].find("(The gm2 folder has neither"), std::string::npos) << messages[1];
    EXPECT_TRUE(std::filesystem::is_directory(folder / "gm2"));
    EXPECT_EQ(settings.gm2Intro, 0);
    ASSERT_EQ(settings.modCount, 2); // "gone" is dropped
    // The record takes folder names, not shown names, and in list order: beta comes first although
    // gamma was enabled before it, and GAMMA has become the folder's own spelling.
    EXPECT_STREQ(settings.mods[0], "beta");
    EXPECT_STREQ(settings.mods[1], "gamma");

    // With the file in place the requirement is met. The pattern uses a forward slash, a wildcard
    // and capitals, and still has to match extra/alpha.bin. Passing null and 0 asks for the result
    // alone, without a text.
    std::filesystem::create_directories(folder / "extra");
    WriteTextFile(folder / "extra/alpha.bin", "x");
    ModInfo alpha{};
    std::snprintf(alpha.requiredFile, sizeof(alpha.requiredFile), "extra/*.BIN");
    EXPECT_EQ(Launcher_ModRequirement(alpha, nullptr, 0), 1);
}

// The zombie children of this process whose program is name.
int Zombies(const std::string& name)
{
    int count = 0;
    // Entries of /proc that are not processes, and processes that end during the walk, give no
    // usable stat text and are passed over.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = ReadTextFile(entry.path() / "stat");
        // The program name stands in parentheses and may itself contain one, so the fields are
        // read from after the last. In "4242 (ls) Z 4100" the scan starts behind "(ls)" and yields
        // state Z and parent 4100. The kernel cuts this name to 15 characters, so a longer one
        // would not be found.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state == 'Z' &&
            parent == getpid() && stat.find("(" + name + ")") != std::string::npos)
            ++count;
    }
    return count;
}

// Open Mods Folder: the desktop's opener gets the folder and none of the launcher's open files,
// and is reaped when it ends; without an opener the message names the folder.
TEST_F(OptionDialogs, OpenModsFolderReapsItsOpenerOrSaysThereIsNone)
{
    const std::string bin = folder / "bin";
    std::filesystem::create_directories(bin);
    WriteTextFile(bin + "/xdg-open",
                  "#!/bin/sh\necho \"$1\" > \"$0.folder\"\nexec /bin/ls /proc/self/fd > \"$0.fds\"\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    // Files the launcher holds open without close-on-exec, as a pipe of its own.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Numbers far above those ls opens for itself: a low one such as 3 could be its own handle on
    // the listed folder, while 200 or 201 in the listing can only have been inherited. Descriptors
    // made by dup2 stay open across exec unless somebody closes them.
    ASSERT_EQ(dup2(pipeFds[0], 200), 200);
    ASSERT_EQ(dup2(pipeFds[1], 201), 201);
    {
        ScopedEnv path("PATH", bin.c_str());
        RunScript({[] { Gui_UserClick(Dlg_ModsWindow(), MODS_ID_OPEN_FOLDER); },
                   [&] {
                       const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                       // The listing is whole once ls ended; its file exists before that.
                       while (ReadTextFile(bin + "/xdg-open.fds").find("\n2\n") == std::string::npos ||
                              Zombies("ls") > 0) {
                           // After ten seconds the step gives up and still cancels the dialog, so
                           // a failure shows in the checks below instead of as a hang.
                           if (std::chrono::steady_clock::now() > until)
                               break;
                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                       }
                       Gui_UserClick(Dlg_ModsWindow(), MODS_ID_CANCEL);
                   }});
        EXPECT_EQ(Dlg_ModsDialog(&owner, &settings, 96), 0);
    }
    for (const int fd : {pipeFds[0], pipeFds[1], 200, 201})
        close(fd);
    // The line break in the expected path is the one echo adds.
    EXPECT_EQ(ReadTextFile(bin + "/xdg-open.folder"), folder / "mods\n");
    // The added line break lets each number be searched as a whole line, so 2 does not match
    // inside 200. Finding 2 first proves that the listing was written, without which the absence
    // of 200 and 201 would mean nothing.
    const std::string fds = "\n" + ReadTextFile(bin + "/xdg-open.fds");
    EXPECT_NE(fds.find("\n2\n"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("\n200\n"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("\n201\n"), std::string::npos) << fds;
    EXPECT_EQ(Zombies("ls"), 0);
    EXPECT_TRUE(Gui_HeadlessMessages().empty());

    Gui_ResetHeadless();
    // PATH now leads to a folder this test never makes, so the search for an opener comes up
    // empty.
    ScopedEnv nowhere("PATH", (folder / "empty").c_str());
    RunScript({[] { Gui_UserClick(Dlg_ModsWindow(), MODS_ID_OPEN_FOLDER); },
               [] { Gui_UserClick(Dlg_ModsWindow(), MODS_ID_CANCEL); }});
    EXPECT_EQ(Dlg_ModsDialog(&owner, &settings, 96), 0);
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    EXPECT_EQ(Gui_HeadlessMessages()[0],
              "No program to open folders (xdg-open) was found. Open this folder yourself:\n\n" + folder / "mods");
}

TEST_F(OptionDialogs, EarlierAreasListOnlyMapsThatCanBeStartedIn)
{
    EXPECT_EQ(Dlg_EarlierDialog(&owner, &settings, 96), 0);
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);                 // nothing extracted: a message and no window
    EXPECT_TRUE(std::filesystem::is_directory(folder / "proto")); // the folder it names
    Gui_ResetHeadless();

    // The second argument of Unit decides whether a map can be started in: under1 has 1, under2
    // has 0, and under3 relies on the default, which allows it. Format 0 marks the older
    // prototype.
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
    // The dialog opens on what the record names: the date selects prototype row 1, and UNDER3
    // selects map row 2 in spite of its case.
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
                   // The older prototype leaves Load disabled, so the step goes back to row 1 and
                   // picks under1 before the next step clicks Load.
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

// No step closes this window: the dialog ends by itself when the worker is done, then shows its
// report as one message. The script only slows each turn by 10 ms and checks that the window is
// there meanwhile.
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
    // A search backwards from position 0 can match only at the start, so this tests the beginning
    // of the text. The end is tested next, where the undated archive is listed.
    EXPECT_EQ(text.rfind("No prototype maps were found.\n\nPut the prototypes' archives (.7z or .zip", 0), 0u);
    EXPECT_TRUE(text.ends_with(folder / "proto" + "\n\nundated.zip: no date in its name, left alone.\n"));
}

} // namespace
