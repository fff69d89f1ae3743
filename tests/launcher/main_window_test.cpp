/*
 * Drives the launcher's window through simulated clicks, selections, typing and key presses, then
 * checks what follows in the settings text, the control states and the list of recorded messages.
 * Most tests begin with Start, given the settings text to read where it matters, and then change
 * one control, because it is a change that makes the launcher write. The message list grows
 * through a test, so expected counts are running totals. Tests that reach Play put a small shell
 * script where the game program belongs, and the script's exit code and running time decide what
 * Play returns.
 */
#include "launcher/keys_dialog.h"
#include "tests/launcher/launcher_fixture.h"

#include <gdk/gdkkeysyms.h>

#include <array>
#include <filesystem>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// False for a path that does not exist as well as for a plain file. The order of the two tests
// matters: info holds nothing usable unless stat has returned 0.
bool IsFolder(const std::string& path)
{
    // The struct keyword is needed because the function stat has the same name and would hide the
    // type.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Goes from the control's selected index to that item's text, so tests compare the wording on show
// rather than a position that shifts when items are added. It needs an open launcher window.
const char* SelectedText(int32_t id)
{
    return Gui_ItemText(Launcher_Window(), id, Gui_Selected(Launcher_Window(), id));
}

TEST(LauncherResolutions, EachFixedSizeOncePerRateFastestFirstOrOnceWithoutARate)
{
    // Each entry tries one rule. The second 60 Hz entry is a duplicate, a rate of 1 gives no item,
    // and 1234 x 567 is not among the fixed sizes. 320 x 240 comes with rate 0, so it is listed
    // without a rate.
    const DisplayModeInfo modes[] = {{1920, 1080, 60}, {1920, 1080, 144}, {1920, 1080, 60}, {1920, 1080, 1},
                                     {1280, 720, 75},  {1234, 567, 60},   {320, 240, 0}};
    std::array<ResolutionItem, LAUNCHER_MAX_RESOLUTIONS> items{};
    // There are 22 fixed sizes. 1920 x 1080 takes two items, 144 and 60 Hz, and the other 21 take
    // one each: 2 + 21 = 23.
    ASSERT_EQ(Launcher_BuildResolutionItems(modes, items), 23);
    EXPECT_EQ(items[0].refreshRate, 144);
    EXPECT_EQ(items[1].refreshRate, 60);
    // The second and last 1920 x 1080 item is at index 1, so the next size starts here. No mode
    // offers 1680, yet it is still listed, with rate 0.
    EXPECT_EQ(items[2].width, 1680);
    EXPECT_EQ(items[2].refreshRate, 0);
    EXPECT_EQ(items[13].width, 1280);
    EXPECT_EQ(items[13].height, 720);
    EXPECT_EQ(items[13].refreshRate, 75);
    EXPECT_EQ(items[22].width, 320);
    EXPECT_EQ(items[22].refreshRate, 0);

    // No modes at all: the 22 sizes without rates; and never more items than room.
    EXPECT_EQ(Launcher_BuildResolutionItems({}, items), 22);
    EXPECT_EQ(items[21].refreshRate, 0);
    // The same modes would fill 23 items, so a result of 5 shows that the span's length bounds the
    // writing.
    std::array<ResolutionItem, 5> few{};
    EXPECT_EQ(Launcher_BuildResolutionItems(modes, few), 5);
}

TEST_F(LauncherModel, TheFilesResolutionIsShownAndWrittenBack)
{
    // value is what the file holds at start, shown is the text of the selected item, and written
    // is the line expected after the next save. They differ where a rate is filled in: 1920x1080
    // is shown at 60 Hz and saved as 1920x1080@60.
    struct Case {
        const char* value;
        const char* shown;
        const char* written;
    };
    const Case cases[] = {
        {"1920x1080@144", "1920 x 1080 @ 144 Hz", "Resolution=1920x1080@144"},
        {"1920x1080", "1920 x 1080 @ 60 Hz", "Resolution=1920x1080@60"}, // the desktop's rate
        {"1600x900", "1600 x 900", "Resolution=1600x900"},
        {"1280x720", "1280 x 720 @ 75 Hz", "Resolution=1280x720@75"}, // the size's only item
        {"1920x1080@75", "1920 x 1080 @ 75 Hz", "Resolution=1920x1080@75"},
        {"1234x777@50", "1234 x 777 @ 50 Hz", "Resolution=1234x777@50"},
        {"1234x777", "1234 x 777", "Resolution=1234x777"},
    };
    for (const Case& c : cases) {
        Start(std::string("[Display]\nResolution=") + c.value + "\n");
        EXPECT_STREQ(SelectedText(LAUNCHER_ID_RESOLUTION), c.shown) << c.value;
        // The resolution itself is not touched. Changing VSync forces a save, which shows that the
        // selected item goes back to the file in the right form.
        Gui_UserClick(W(), LAUNCHER_ID_VSYNC + 1);
        EXPECT_TRUE(FileHas(c.written)) << c.value;
        EXPECT_TRUE(FileHas("VSync=No")) << c.value;
    }
    // A size the list lacks is one item more, at the end.
    Start("Resolution=1234x777@50\n");
    EXPECT_EQ(Gui_ItemCount(W(), LAUNCHER_ID_RESOLUTION), 24);
    // Indexes start at 0, so the last of 24 items is 23.
    EXPECT_EQ(Gui_Selected(W(), LAUNCHER_ID_RESOLUTION), 23);
}

TEST_F(LauncherModel, NothingIsWrittenAtStartAndEveryChangeWritesTheWholeFile)
{
    Start("PreloadChunks=Yes\nFPSLimit=45\n");
    // The whole text is compared, so even a tidied copy of the same settings would fail here.
    EXPECT_EQ(File(), "PreloadChunks=Yes\nFPSLimit=45\n");
    Gui_UserSelect(W(), LAUNCHER_ID_RENDERER, 0);
    // One selection in another control is enough to rewrite these lines too: PreloadChunks goes
    // from Yes to No, and 45 becomes 60, since the limit is kept as 30 or 60. The [Joystick]
    // heading was not in the text read, so the file is built anew and not patched.
    EXPECT_TRUE(FileHas("PreloadChunks=No"));
    EXPECT_TRUE(FileHas("FPSLimit=60"));
    EXPECT_TRUE(FileHas("[Joystick]"));
}

TEST_F(LauncherModel, FpsLimitShowsThirtyOrSixty)
{
    // Values up to 30 become 30 and larger ones 60, so 30 and 31 mark the border. Zero is the
    // exception and gives 60, while a negative value such as -5 falls in with the low ones.
    const std::pair<const char*, const char*> cases[] = {{"1", "FPSLimit=30"},
                                                         {"30", "FPSLimit=30"},
                                                         {"31", "FPSLimit=60"},
                                                         {"0", "FPSLimit=60"},
                                                         {"-5", "FPSLimit=30"}};
    for (const auto& [value, written] : cases) {
        Start(std::string("FPSLimit=") + value + "\n");
        // Pillarboxing has no bearing on the limit; the click only causes the save.
        Gui_UserClick(W(), LAUNCHER_ID_PILLARBOXING);
        EXPECT_TRUE(FileHas(written)) << value;
    }
}

TEST_F(LauncherModel, EveryControlWritesItsValue)
{
    // For a pair of boxes, id is the Yes box and id + 1 the No box, so a row clicks the one that
    // is not yet checked and expects its partner to clear. The focus option is a single box, which
    // is why its row has only clearedAfter.
    struct Case {
        int32_t id;
        int32_t item; // -1: a click
        const char* line;
        int32_t checkedAfter; // the box checked afterwards, or 0
        int32_t clearedAfter;
    };
    const Case cases[] = {
        {LAUNCHER_ID_VSYNC + 1, -1, "VSync=No", LAUNCHER_ID_VSYNC + 1, LAUNCHER_ID_VSYNC},
        {LAUNCHER_ID_PILLARBOXING + 1, -1, "Pillarboxing=No", LAUNCHER_ID_PILLARBOXING + 1, LAUNCHER_ID_PILLARBOXING},
        {LAUNCHER_ID_PGXP, -1, "PGXP=Yes", LAUNCHER_ID_PGXP, LAUNCHER_ID_PGXP + 1},
        {LAUNCHER_ID_NO_BARS, -1, "DisableLetterboxing=Yes", LAUNCHER_ID_NO_BARS, LAUNCHER_ID_NO_BARS + 1},
        {LAUNCHER_ID_DEBUG_MENU + 1, -1, "DebugMenu=No", LAUNCHER_ID_DEBUG_MENU + 1, LAUNCHER_ID_DEBUG_MENU},
        {LAUNCHER_ID_LOGGING + 1, -1, "Logging=No", LAUNCHER_ID_LOGGING + 1, LAUNCHER_ID_LOGGING},
        {LAUNCHER_ID_DISCORD + 1, -1, "DiscordPresence=No", LAUNCHER_ID_DISCORD + 1, LAUNCHER_ID_DISCORD},
        {LAUNCHER_ID_FOCUS, -1, "FocusGameWindow=No", 0, LAUNCHER_ID_FOCUS},
        {LAUNCHER_ID_MOVIES_PSX, -1, "GameMovies=PSX", LAUNCHER_ID_MOVIES_PSX, LAUNCHER_ID_MOVIES_DC},
        {LAUNCHER_ID_DISPLAY, 1, "Display=Windowed", 0, 0},
        {LAUNCHER_ID_DISPLAY, 2, "Display=Borderless", 0, 0},
        {LAUNCHER_ID_RESOLUTION, 0, "Resolution=1920x1080@144", 0, 0},
        {LAUNCHER_ID_SCALING, 1, "Scaling=Bilinear", 0, 0},
        {LAUNCHER_ID_FILTERING, 1, "Filtering=Bilinear", 0, 0},
        {LAUNCHER_ID_ANTIALIASING, 3, "Antialiasing=8", 0, 0},
        {LAUNCHER_ID_SKIP_INTROS, 2, "SkipIntros=Game", 0, 0},
        {LAUNCHER_ID_DITHERING, 1, "Dithering=On", 0, 0},
        {LAUNCHER_ID_FPS_LIMIT, 0, "FPSLimit=30", 0, 0},
        {LAUNCHER_ID_AREA, 79, "Area=chrono1", 0, 0},
    };
    for (const Case& c : cases) {
        // Starting again for each row lets its control change from the starting state, not from
        // what the row before left.
        Start();
        if (c.item < 0)
            Gui_UserClick(W(), c.id);
        else
            Gui_UserSelect(W(), c.id, c.item);
        EXPECT_TRUE(FileHas(c.line)) << c.line;
        // 0 stands for no box to look at, as in the rows that select from a list.
        if (c.checkedAfter) {
            EXPECT_TRUE(Gui_IsChecked(W(), c.checkedAfter)) << c.line;
        }
        if (c.clearedAfter) {
            EXPECT_FALSE(Gui_IsChecked(W(), c.clearedAfter)) << c.line;
        }
    }
}

TEST_F(LauncherModel, AreasOfTheListAndAnEarlierArea)
{
    // The name is matched without regard to case, and the save below writes it in the list's own
    // lower-case spelling.
    Start("Area=CATHY8\n");
    EXPECT_STREQ(SelectedText(LAUNCHER_ID_AREA), "Cathedral: cathy8");
    Gui_UserClick(W(), LAUNCHER_ID_PGXP);
    EXPECT_TRUE(FileHas("Area=cathy8"));

    Start("Area=nowhere\n");
    // A name the list does not know selects the first item instead of adding one, unlike an
    // unknown resolution.
    EXPECT_EQ(Gui_Selected(W(), LAUNCHER_ID_AREA), 0);
    Gui_UserClick(W(), LAUNCHER_ID_PGXP);
    EXPECT_TRUE(FileHas("Area="));

    Start("Area=cathy8\nEarlierAreas=1999-04-14\n");
    // The earlier area is one item on top of the usual 80. The same name, cathy8, now shows the
    // dated item, so EarlierAreas decides which of the two is meant.
    ASSERT_EQ(Gui_ItemCount(W(), LAUNCHER_ID_AREA), 81);
    EXPECT_STREQ(SelectedText(LAUNCHER_ID_AREA), "Apr 14, 1999: cathy8");
    Gui_UserClick(W(), LAUNCHER_ID_PGXP);
    EXPECT_TRUE(FileHas("Area=cathy8"));
    EXPECT_TRUE(FileHas("EarlierAreas=1999-04-14"));
    // Any area of the list ends the earlier one.
    Gui_UserSelect(W(), LAUNCHER_ID_AREA, 1);
    // The extra item goes as soon as another is selected, taking the count from 81 back to 80.
    EXPECT_EQ(Gui_ItemCount(W(), LAUNCHER_ID_AREA), 80);
    EXPECT_TRUE(FileHas("Area=aluka1"));
    EXPECT_TRUE(FileHas("EarlierAreas="));
}

TEST_F(LauncherModel, TypingInParametersWritesEachKeystrokeOnOneLine)
{
    Start();
    const char* typed[] = {"-", "-u", "-un", "-unc", "-uncu"};
    // Each string is the box's whole text after one more keystroke, and the file is checked every
    // time, so saving cannot wait until the box loses focus.
    for (const char* text : typed) {
        Gui_UserType(W(), LAUNCHER_ID_PARAMETERS, text);
        EXPECT_TRUE(FileHas(std::string("Parameters=") + text)) << text;
    }
    // A pasted line break would end the line early: it becomes a blank.
    Gui_UserType(W(), LAUNCHER_ID_PARAMETERS, "-uncut\nVSync=No");
    EXPECT_TRUE(FileHas("Parameters=-uncut VSync=No"));
    // Had the line break been kept, the rest of the text would have become a VSync line of its
    // own. The real setting must still read Yes.
    EXPECT_TRUE(FileHas("VSync=Yes"));
    // The box holds no more than the file's line takes back whole.
    Gui_UserType(W(), LAUNCHER_ID_PARAMETERS, std::string(300, 'p').c_str());
    // "Parameters=" takes 11 characters, so 244 more make a line of 255.
    EXPECT_TRUE(FileHas("Parameters=" + std::string(244, 'p')));
}

TEST_F(LauncherModel, OptionsWhoseFilesAreMissingStayOffAndSayWhereTheFilesGo)
{
    Start("DreamcastModels=Yes\nProtoAssets=Yes\nGameMovies=DC\n");
    // The file asks for all three options, but none of their files are there, so the No boxes and
    // the PSX movies are selected instead.
    EXPECT_TRUE(Gui_IsChecked(W(), LAUNCHER_ID_DC_MODELS + 1));
    EXPECT_TRUE(Gui_IsChecked(W(), LAUNCHER_ID_PROTO_ASSETS + 1));
    EXPECT_TRUE(Gui_IsChecked(W(), LAUNCHER_ID_MOVIES_PSX));
    Gui_UserClick(W(), LAUNCHER_ID_DC_MODELS);
    // The refused click still saves, and it saves the state on show, so the Yes and DC values read
    // at start are replaced.
    EXPECT_TRUE(FileHas("DreamcastModels=No"));
    EXPECT_TRUE(FileHas("ProtoAssets=No"));
    EXPECT_TRUE(FileHas("GameMovies=PSX"));
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    EXPECT_NE(Gui_HeadlessMessages()[0].find(folder / "dreamcast"), std::string::npos);
    // The click also creates the folder named in the message, so the user has somewhere to put the
    // files.
    EXPECT_TRUE(IsFolder(folder / "dreamcast"));

    Gui_UserClick(W(), LAUNCHER_ID_PROTO_ASSETS);
    EXPECT_TRUE(Gui_IsChecked(W(), LAUNCHER_ID_PROTO_ASSETS + 1));
    EXPECT_TRUE(IsFolder(folder / "proto"));

    // The PC movies: told where they go, then found once intro.rpl is there, in any case.
    Gui_UserClick(W(), LAUNCHER_ID_MOVIES_PC);
    EXPECT_TRUE(Gui_IsChecked(W(), LAUNCHER_ID_MOVIES_PSX));
    EXPECT_TRUE(IsFolder(folder / "movies"));
    // One message for each refused click: models, prototype assets and PC movies.
    EXPECT_EQ(Gui_HeadlessMessages().size(), 3u);
    // No restart comes between this and the next click, so the files are looked for again at each
    // click.
    WriteTextFile(folder / "movies/INTRO.RPL", "movie");
    Gui_UserClick(W(), LAUNCHER_ID_MOVIES_PC);
    EXPECT_TRUE(Gui_IsChecked(W(), LAUNCHER_ID_MOVIES_PC));
    EXPECT_FALSE(Gui_IsChecked(W(), LAUNCHER_ID_MOVIES_PSX));
    EXPECT_TRUE(FileHas("GameMovies=PC"));
}

TEST_F(LauncherModel, AFailedWriteIsToldOncePerRun)
{
    // A folder where the file should be: the new file cannot be renamed over it.
    ASSERT_EQ(mkdir((folder / "brenmoriat.ini").c_str(), 0755), 0);
    Start();
    Gui_UserClick(W(), LAUNCHER_ID_PGXP);
    Gui_UserClick(W(), LAUNCHER_ID_PGXP + 1);
    // Both clicks try to save and both fail, but only the first is reported.
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    EXPECT_EQ(Gui_HeadlessMessages()[0], "Could not write brenmoriat.ini next to the launcher.");
    // At Play it is told every time, and the game is not started.
    EXPECT_EQ(Launcher_Play(), 0);
    EXPECT_EQ(Launcher_Play(), 0);
    // The one message from the clicks plus one for each of the two Play calls.
    EXPECT_EQ(Gui_HeadlessMessages().size(), 3u);
}

TEST_F(LauncherModel, AModTheFileCannotKeepIsLeftOutOnceSaidAndTheRestWritten)
{
    Start();
    // The mods are put straight into the live settings, with no control involved, so the next
    // click saves them. The names must fit the fixed arrays strcpy fills.
    PortSettings* s = Launcher_Settings();
    s->modCount = 2;
    // In brackets the name has the form of a section heading such as [Joystick], so it cannot
    // serve as a key in the file.
    std::strcpy(s->mods[0], "[bad]");
    std::strcpy(s->mods[1], "good");
    Gui_UserClick(W(), LAUNCHER_ID_PGXP);
    EXPECT_TRUE(FileHas("PGXP=Yes"));
    EXPECT_TRUE(FileHas("good=Yes"));
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    EXPECT_NE(Gui_HeadlessMessages()[0].find("\"[bad]\""), std::string::npos) << Gui_HeadlessMessages()[0];
    Gui_UserClick(W(), LAUNCHER_ID_PGXP + 1);
    EXPECT_TRUE(FileHas("PGXP=No"));
    EXPECT_EQ(Gui_HeadlessMessages().size(), 1u) << "said once a run";
}

TEST_F(LauncherModel, PlayWithoutADiscImageSaysWhereItGoesAndStartsNothing)
{
    WriteTextFile(folder / "brenmoriat", "#!/bin/sh\ntouch started.txt\n");
    // Without the execute permission the system would refuse to run the script.
    ASSERT_EQ(chmod((folder / "brenmoriat").c_str(), 0755), 0);
    Start();
    EXPECT_EQ(Launcher_Play(), 0);
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this checks how the message
    // opens and leaves the rest free.
    EXPECT_EQ(Gui_HeadlessMessages()[0].rfind("No Gravenmark disc image was found, so the game cannot start.", 0), 0u);
    EXPECT_NE(Gui_HeadlessMessages()[0].find(folder / "disc"), std::string::npos) << Gui_HeadlessMessages()[0];
    EXPECT_TRUE(IsFolder(folder / "disc"));
    EXPECT_TRUE(W()->open);
    // A -cd option among the Parameters names the image itself.
    Gui_UserType(W(), LAUNCHER_ID_PARAMETERS, "-skipcutscene -cd /images/game.cue");
    // The disc folder is still empty, so it is the option alone that lets Play go ahead, and no
    // further message appears.
    EXPECT_EQ(Launcher_Play(), 1);
    EXPECT_EQ(Gui_HeadlessMessages().size(), 1u);
}

TEST_F(LauncherModel, PlayWithoutADiscImageOffersToChooseOne)
{
    WriteTextFile(folder / "brenmoriat", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod((folder / "brenmoriat").c_str(), 0755), 0);
    Start();
    Gui_UserType(W(), LAUNCHER_ID_PARAMETERS, "-skipcutscene");
    // Answers Yes to the offer. No choice has been set yet, so the first Play is like a file
    // chooser that was cancelled.
    Gui_SetHeadlessAnswer(1);
    // Nothing chosen, or a path the option cannot quote: the game is not started.
    EXPECT_EQ(Launcher_Play(), 0);
    Gui_SetHeadlessChoice("/images/a\"b.cue");
    EXPECT_EQ(Launcher_Play(), 0);
    EXPECT_NE(Gui_HeadlessMessages().back().find("holds a quote"), std::string::npos) << Gui_HeadlessMessages().back();
    // A refused path must leave the parameters as they were, with no half-added -cd option.
    EXPECT_TRUE(FileHas("Parameters=-skipcutscene"));
    // A chosen image goes to Parameters, quoted, and into the file; the game starts.
    Gui_SetHeadlessChoice("/images/my game.cue");
    EXPECT_EQ(Launcher_Play(), 1);
    // The option is added after the existing parameters. The quotes keep the path in one piece
    // despite its space.
    EXPECT_STREQ(Launcher_Settings()->parameters, "-skipcutscene -cd \"/images/my game.cue\"");
    EXPECT_TRUE(FileHas("Parameters=-skipcutscene -cd \"/images/my game.cue\""));
}

TEST_F(LauncherModel, PlayAsksBeforeExperimentalFeaturesAndSaysWhenTheGameIsMissing)
{
    std::filesystem::create_directories(folder / "disc");
    // With an image in place Play gets past the disc check, so the first message is the question
    // about the experimental feature.
    WriteTextFile(folder / "disc/game.cue", "FILE \"game.bin\" BINARY\n");
    Start("PGXP=Yes\n");
    Gui_SetHeadlessAnswer(0);
    Gui_UserClick(W(), LAUNCHER_ID_PLAY);
    ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
    EXPECT_EQ(Gui_HeadlessMessages()[0].rfind("\"Use PGXP\" is on.\n\nThis feature is still EXPERIMENTAL: it may", 0),
              0u);
    // Answering No only calls off the start: the window stays open and PGXP stays on.
    EXPECT_TRUE(W()->open);
    EXPECT_TRUE(FileHas("PGXP=Yes"));

    // Yes, but no game program next to the launcher: the launcher stays.
    Gui_SetHeadlessAnswer(1);
    Gui_UserClick(W(), LAUNCHER_ID_PLAY);
    // The second Play asks the question again, which is message 2, and then reports the failed
    // start, which is message 3.
    ASSERT_EQ(Gui_HeadlessMessages().size(), 3u);
    EXPECT_EQ(Gui_HeadlessMessages()[2], "Could not start brenmoriat. It must be in the same folder as the launcher.");
    EXPECT_TRUE(W()->open);
    EXPECT_FALSE(Gui_QuitRequested());
}

TEST_F(LauncherModel, TheKeysDialogsChoiceIsWrittenWhenItCloses)
{
    Start();
    // The steps are set up before the click that opens the dialog, because that click returns only
    // after the dialog has closed. They run in order: pick the slot for Up, press S, confirm.
    RunScript({
        [] { Gui_UserClick(Dlg_KeysWindow(), KEYS_ID_FIRST_SLOT + ACTION_UP); },
        [] { Gui_UserKey(Dlg_KeysWindow(), GDK_KEY_s); },
        [] { Gui_UserClick(Dlg_KeysWindow(), KEYS_ID_OK); },
    });
    Gui_UserClick(W(), LAUNCHER_ID_KEYBOARD);
    // S was given to Up, and Down ends with W, so the two actions trade keys and do not share one.
    // The leading line break ties the match to the start of the [Keys] line.
    EXPECT_NE(File().find("\n[Keys]\nUp=S\nDown=W\n"), std::string::npos);
    EXPECT_TRUE(W()->enabled);
    EXPECT_EQ(Dlg_KeysWindow(), nullptr);
}

} // namespace

TEST_F(LauncherModel, AGameThatEndsWithAnErrorAtOnceShowsItsErrorLines)
{
    std::filesystem::create_directories(folder / "disc");
    WriteTextFile(folder / "disc/game.cue", "FILE \"game.bin\" BINARY\n");
    struct Case {
        const char* script;
        const char* shown;  // a line the message holds
        const char* hidden; // a line it must not hold
    };
    // Each script ends with a non-zero code at once, and together they cover the places the
    // message text can come from: error output, the log file, or just the exit code.
    const Case cases[] = {
        // Standard error: only the prefixed lines, without the prefix.
        {"echo 'noise' >&2\necho '[brenmoriat] Cannot open the disc image.' >&2\nexit 1\n",
         "Cannot open the disc image.", "noise"},
        // With Logging the lines are in the log file next to the game.
        {"printf 'a line\\n[brenmoriat] The game window could not be opened.\\n' > brenmoriat.log\nexit 3\n",
         "The game window could not be opened.", "a line"},
        // Nothing said: the exit code and where to look.
        {"exit 2\n", "exit code 2", "[brenmoriat]"},
    };
    Start();
    for (const Case& c : cases) {
        // Clears the log the second case leaves, which would otherwise give the third case lines
        // to show. Removing a file that is not there is no error.
        std::filesystem::remove(folder / "brenmoriat.log");
        // Messages pile up over the cases, so each is checked for exactly one more than before it.
        const size_t before = Gui_HeadlessMessages().size();
        WriteTextFile(folder / "brenmoriat", std::string("#!/bin/sh\n") + c.script);
        ASSERT_EQ(chmod((folder / "brenmoriat").c_str(), 0755), 0);
        EXPECT_EQ(Launcher_Play(), 0) << c.script;
        ASSERT_EQ(Gui_HeadlessMessages().size(), before + 1) << c.script;
        const std::string& shown = Gui_HeadlessMessages().back();
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_EQ(shown.find(c.hidden), std::string::npos) << shown;
        EXPECT_TRUE(W()->open);
    }
    // A game that ends well, or runs on past the watch, closes the launcher as before.
    const size_t before = Gui_HeadlessMessages().size();
    WriteTextFile(folder / "brenmoriat", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(Launcher_Play(), 1);
    // The sleep has to outlast the time the launcher watches a new game; a shorter one would only
    // repeat the quick, clean exit above.
    WriteTextFile(folder / "brenmoriat", "#!/bin/sh\nsleep 4\n");
    EXPECT_EQ(Launcher_Play(), 1);
    EXPECT_EQ(Gui_HeadlessMessages().size(), before);
    // The launcher leaves the running game alone; the test collects it.
    int status = 0;
    pid_t ended = 0;
    // waitpid returns 0 while the child still runs, so this polls every 50 ms, up to 200 times or
    // about 10 seconds, well beyond the 4-second sleep. WNOHANG keeps a stuck child from hanging
    // the test.
    for (int i = 0; i < 200 && ended <= 0; ++i) {
        ended = waitpid(-1, &status, WNOHANG);
        usleep(50000);
    }
    // A positive value is the id of a collected child, so the process was still there to collect
    // and is not left behind as a zombie.
    EXPECT_GT(ended, 0);
}
