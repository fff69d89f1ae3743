/*
 * Checks that the settings writer turns a record into the expected ini text, and that a write
 * which cannot succeed leaves what was there before. The tests start from one record of desktop
 * defaults, change some fields, write to a scratch folder and look at the result. Two of them
 * compare text; others read the file back through Settings_ReadIni into a record filled with wrong
 * values, so that a lost line cannot pass as a correct one. The failure tests expect a return of 0
 * and, where a file existed, its old content.
 */
#include "launcher/ini_writer.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The defaults on a 1920 x 1080 desktop at 60 Hz, line by line as the launcher writes them.
constexpr const char* DEFAULTS_FILE = "; Brenmoriat settings, written by the launcher\n"
                                      "\n"
                                      "[Display]\n"
                                      "Display=Fullscreen\n"
                                      "Resolution=1920x1080@60\n"
                                      "Scaling=Nearest\n"
                                      "Renderer=OpenGL\n"
                                      "VSync=Yes\n"
                                      "Pillarboxing=Yes\n"
                                      "DisableLetterboxing=No\n"
                                      "UnderworldChargers=Yes\n"
                                      "ForgivingAbbeyJumps=No\n"
                                      "FocusGameWindow=Yes\n"
                                      "NoPuzzleRespawn=Yes\n"
                                      "Filtering=Off\n"
                                      "PGXP=No\n"
                                      "Antialiasing=0\n"
                                      "\n"
                                      "[Game]\n"
                                      "Area=\n"
                                      "EarlierAreas=\n"
                                      "SkipIntros=None\n"
                                      "Dithering=Off\n"
                                      "PreloadChunks=No\n"
                                      "DebugMenu=Yes\n"
                                      "Logging=Yes\n"
                                      "FPSLimit=60\n"
                                      "DiscordPresence=Yes\n"
                                      "DreamcastModels=No\n"
                                      "ProtoAssets=No\n"
                                      "GameMovies=PSX\n"
                                      "Parameters=\n"
                                      "\n"
                                      "[Mods]\n"
                                      "GM2Intro=No\n"
                                      "\n"
                                      "[Keys]\n"
                                      "Up=W\n"
                                      "Down=S\n"
                                      "Left=A\n"
                                      "Right=D\n"
                                      "Cross=Space\n"
                                      "Circle=F\n"
                                      "Square=V\n"
                                      "Triangle=R\n"
                                      "L1=C\n"
                                      "L2=Q\n"
                                      "R1=Left Shift\n"
                                      "R2=E\n"
                                      "Select=Tab\n"
                                      "Start=Escape\n"
                                      "\n"
                                      "[Alternate Keys]\n"
                                      "Up=Up\n"
                                      "Down=Down\n"
                                      "Left=Left\n"
                                      "Right=Right\n"
                                      "Cross=\n"
                                      "Circle=\n"
                                      "Square=\n"
                                      "Triangle=\n"
                                      "L1=\n"
                                      "L2=\n"
                                      "R1=\n"
                                      "R2=\n"
                                      "Select=\n"
                                      "Start=\n"
                                      "\n"
                                      "[Mouse]\n"
                                      "Attack=Left\n"
                                      "Telekinesis=Middle\n"
                                      "Aim=Right\n"
                                      "InvertAim=No\n"
                                      "\n"
                                      "[Joystick]\n"
                                      "Enabled=Yes\n"
                                      "Up=dpup\n"
                                      "Down=dpdown\n"
                                      "Left=dpleft\n"
                                      "Right=dpright\n"
                                      "Cross=a\n"
                                      "Circle=b\n"
                                      "Square=x\n"
                                      "Triangle=y\n"
                                      "L1=leftshoulder\n"
                                      "L2=lefttrigger\n"
                                      "R1=rightshoulder\n"
                                      "R2=righttrigger\n"
                                      "Select=back\n"
                                      "Start=start\n";

PortSettings DesktopDefaults()
{
    PortSettings s;
    // The mode is fixed here rather than taken from the machine running the test, so the text is
    // the same everywhere: 1920, 1080 and 60 become Resolution=1920x1080@60.
    const SettingsDesktopMode desktop{1920, 1080, 60};
    Settings_SetDefaults(&s, &desktop);
    return s;
}

// Every number field of the record.
std::vector<int32_t*> IntFields(PortSettings& s)
{
    // The pointers lead into the caller's record and are good only as long as it lives. Poisoned()
    // and ExpectSameSettings() both work from this list, so a number field missing here is neither
    // poisoned nor compared. The order gives the index in failure messages: "number field 3" is
    // refreshRate.
    return {&s.displayMode,
            &s.width,
            &s.height,
            &s.refreshRate,
            &s.scaling,
            &s.vsync,
            &s.pillarboxing,
            &s.disableLetterboxing,
            &s.noPuzzleRespawn,
            &s.underworldChargers,
            &s.forgivingAbbeyJumps,
            &s.focusGameWindow,
            &s.filtering,
            &s.pgxp,
            &s.antialiasing,
            &s.skipIntros,
            &s.dithering,
            &s.preloadChunks,
            &s.debugMenu,
            &s.logging,
            &s.fpsLimit,
            &s.discordPresence,
            &s.dreamcastModels,
            &s.protoAssets,
            &s.gm2Intro,
            &s.modCount,
            &s.gameMovies,
            &s.mouseAttack,
            &s.mouseTelekinesis,
            &s.mouseAim,
            &s.invertAim,
            &s.joystickEnabled};
}

// A record no written file agrees with, so that a field the writer leaves out shows.
PortSettings Poisoned()
{
    PortSettings s;
    std::memset(&s, 0, sizeof(s));
    // A switch is written as 0 or 1, so a field still at 77 after reading cannot match it.
    for (int32_t* field : IntFields(s))
        *field = 77;
    // modCount is in IntFields() too, so the loop has just set it to 77; the reset has to come
    // after it.
    s.modCount = 0; // the reader adds to the list
    // Zeroed text would already equal an empty value, and a lost "Area=" line would go unnoticed.
    // The filler makes empty and missing differ.
    std::strcpy(s.area, "poison");
    std::strcpy(s.earlierAreas, "poison");
    std::strcpy(s.parameters, "poison");
    // The filler matters most for the alternate keys, since ten of their fourteen defaults are
    // empty.
    for (int i = 0; i < SETTINGS_ACTION_COUNT; ++i) {
        std::strcpy(s.keys[i], "poison");
        std::strcpy(s.alternateKeys[i], "poison");
        std::strcpy(s.joystickBindings[i], "poison");
    }
    return s;
}

void ExpectSameSettings(PortSettings a, PortSettings b)
{
    // Both records are taken by value because IntFields() needs records it may change. The two
    // lists have the same order, so equal indexes are the same field.
    const std::vector<int32_t*> left = IntFields(a), right = IntFields(b);
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_EQ(*left[i], *right[i]) << "number field " << i;
    EXPECT_STREQ(a.area, b.area);
    EXPECT_STREQ(a.earlierAreas, b.earlierAreas);
    EXPECT_STREQ(a.parameters, b.parameters);
    // A difference in modCount has already been reported by the number loop. The second bound
    // keeps a wrong count from reading past the array.
    for (int i = 0; i < a.modCount && i < SETTINGS_MAX_MODS; ++i)
        EXPECT_STREQ(a.mods[i], b.mods[i]) << "mod " << i;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; ++i) {
        EXPECT_STREQ(a.keys[i], b.keys[i]) << SETTINGS_ACTION_NAMES[i];
        EXPECT_STREQ(a.alternateKeys[i], b.alternateKeys[i]) << SETTINGS_ACTION_NAMES[i];
        EXPECT_STREQ(a.joystickBindings[i], b.joystickBindings[i]) << SETTINGS_ACTION_NAMES[i];
    }
}

int FileCount(const std::string& folder)
{
    // A folder that cannot be opened counts as 0. Names beginning with a dot are skipped, which
    // drops "." and ".."; subfolders count like files.
    int count = 0;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        count += entry->d_name[0] != '.';
    if (dir)
        closedir(dir);
    return count;
}

TEST(IniWriter, DefaultsGiveTheFixedText)
{
    TempFolder folder;
    const PortSettings s = DesktopDefaults();
    // Stops the test when the write fails, so the comparison below is made only on a file the
    // writer reported as written.
    ASSERT_EQ(Ini_WriteSettings(&s, (folder / "brenmoriat.ini").c_str()), 1);
    // The whole text is compared, so the order of sections and keys, the blank lines and the keys
    // with empty values are all fixed. A changed default needs the same change in DEFAULTS_FILE.
    EXPECT_EQ(ReadTextFile(folder / "brenmoriat.ini"), DEFAULTS_FILE);
}

TEST(IniWriter, ValueFormsAsWritten)
{
    // The expected text begins and ends with a line break so that it matches whole lines only:
    // "\nResolution=1280x960\n" is not found in a file that has Resolution=1280x960@60.
    struct Case {
        const char* name;
        std::function<void(PortSettings&)> change;
        const char* line;
    };
    const Case cases[] = {
        {"no refresh", [](PortSettings& s) { s.width = 1280, s.height = 960, s.refreshRate = 0; },
         "\nResolution=1280x960\n"},
        {"windowed", [](PortSettings& s) { s.displayMode = DISPLAY_WINDOWED; }, "\nDisplay=Windowed\n"},
        {"borderless", [](PortSettings& s) { s.displayMode = DISPLAY_BORDERLESS; }, "\nDisplay=Borderless\n"},
        {"bilinear", [](PortSettings& s) { s.scaling = 1, s.filtering = 1; }, "\nScaling=Bilinear\n"},
        {"filtering", [](PortSettings& s) { s.filtering = 1; }, "\nFiltering=Bilinear\n"},
        {"dithering", [](PortSettings& s) { s.dithering = 1; }, "\nDithering=On\n"},
        {"menu", [](PortSettings& s) { s.skipIntros = SKIP_INTROS_MENU; }, "\nSkipIntros=Menu\n"},
        {"game", [](PortSettings& s) { s.skipIntros = SKIP_INTROS_GAME; }, "\nSkipIntros=Game\n"},
        {"dc movies", [](PortSettings& s) { s.gameMovies = GAME_MOVIES_DC; }, "\nGameMovies=DC\n"},
        {"pc movies", [](PortSettings& s) { s.gameMovies = GAME_MOVIES_PC; }, "\nGameMovies=PC\n"},
        {"x buttons", [](PortSettings& s) { s.mouseAttack = MOUSE_X1, s.mouseAim = MOUSE_X2, s.mouseTelekinesis = 0; },
         "\nAttack=X1\nTelekinesis=None\nAim=X2\n"},
        {"mods",
         [](PortSettings& s) {
             // The expected text runs from the [Mods] heading to the [Keys] heading, so it also
             // proves that GM2Intro comes first, that the mods keep their order and that nothing
             // else is in the section.
             s.gm2Intro = 1;
             s.modCount = 2;
             std::strcpy(s.mods[0], "Bigger Text");
             std::strcpy(s.mods[1], "other");
         },
         "\n[Mods]\nGM2Intro=Yes\nBigger Text=Yes\nother=Yes\n\n[Keys]\n"},
        {"texts",
         [](PortSettings& s) {
             std::strcpy(s.area, "cathy8");
             std::strcpy(s.earlierAreas, "1999-04-14");
             std::strcpy(s.parameters, "-uncut -skipcutscene");
         },
         "\nArea=cathy8\nEarlierAreas=1999-04-14\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // A fresh record and folder for each case keep one case's changes out of the next.
        PortSettings s = DesktopDefaults();
        c.change(s);
        ASSERT_EQ(Ini_WriteSettings(&s, (folder / "brenmoriat.ini").c_str()), 1) << c.name;
        EXPECT_NE(ReadTextFile(folder / "brenmoriat.ini").find(c.line), std::string::npos) << c.name;
    }
}

TEST(IniWriter, EveryFieldComesBackThroughTheGameReader)
{
    // The first entry changes nothing and so sends the defaults through. The second and third use
    // the other choices of the fields with several values, and the fourth turns each listed switch
    // the other way.
    const std::function<void(PortSettings&)> changes[] = {
        [](PortSettings&) {},
        [](PortSettings& s) {
            s.displayMode = DISPLAY_WINDOWED;
            // With a rate of 0 the line has no "@" part, and the reader still has to give 0 rather
            // than leave the 77 in place.
            s.width = 1280, s.height = 720, s.refreshRate = 0;
            s.scaling = 1, s.filtering = 1, s.dithering = 1;
            s.skipIntros = SKIP_INTROS_MENU;
            s.gameMovies = GAME_MOVIES_PC;
            s.antialiasing = 8;
            s.fpsLimit = 30;
        },
        [](PortSettings& s) {
            s.displayMode = DISPLAY_BORDERLESS;
            s.refreshRate = 144;
            s.skipIntros = SKIP_INTROS_GAME;
            s.gameMovies = GAME_MOVIES_DC;
            s.mouseAttack = MOUSE_NONE, s.mouseTelekinesis = MOUSE_X1, s.mouseAim = MOUSE_X2;
            s.invertAim = 1;
            s.joystickEnabled = 0;
        },
        [](PortSettings& s) { // every switch flipped
            // The defaults hold both Yes and No, so flipping them tests both directions. invertAim
            // and joystickEnabled are changed in the entry above. A new switch belongs in this
            // list as well as in IntFields().
            int32_t* const flags[] = {&s.vsync,
                                      &s.pillarboxing,
                                      &s.disableLetterboxing,
                                      &s.noPuzzleRespawn,
                                      &s.underworldChargers,
                                      &s.forgivingAbbeyJumps,
                                      &s.focusGameWindow,
                                      &s.pgxp,
                                      &s.preloadChunks,
                                      &s.debugMenu,
                                      &s.logging,
                                      &s.discordPresence,
                                      &s.dreamcastModels,
                                      &s.protoAssets,
                                      &s.gm2Intro};
            for (int32_t* flag : flags)
                *flag = !*flag;
        },
        [](PortSettings& s) { // texts at their limits, names with inner blanks, emptied bindings
            // Fifteen letters, sixteen bytes with the terminator.
            std::strcpy(s.area, "abcdefghijklmno");
            std::strcpy(s.earlierAreas, "1999-04-14");
            // The text comes to INI_PARAMETERS_ROOM - 1 bytes: the first ten of the ROOM - 10
            // letters are overwritten by ten others, and nine bytes are added, seven for "-uncut "
            // and two for the UTF-8 letter. The "=" inside it must not be taken for the one that
            // ends the key.
            std::string parameters(INI_PARAMETERS_ROOM - 10, 'p');
            parameters.replace(0, 10, "-area x =y");
            std::strcpy(s.parameters, (parameters + "-uncut \xC3\xA9").c_str());
            std::strcpy(s.keys[ACTION_R1], "Right Shift");
            std::strcpy(s.keys[ACTION_SELECT], "Keypad Enter");
            // The default here is "Up", so the emptied binding has to come back empty and not as
            // the default.
            std::strcpy(s.alternateKeys[ACTION_UP], "");
            std::strcpy(s.alternateKeys[ACTION_START], "12345678901234567890123");
            std::strcpy(s.joystickBindings[ACTION_CROSS], "");
            std::strcpy(s.joystickBindings[ACTION_L1], "leftstick");
        },
        [](PortSettings& s) { // the most mods the record holds, the longest names
            s.modCount = SETTINGS_MAX_MODS;
            // The number in front makes the names differ, so a changed order shows. For two-digit
            // numbers the full name is 63 characters, and snprintf cuts it if the field is
            // smaller.
            for (int i = 0; i < SETTINGS_MAX_MODS; ++i)
                std::snprintf(s.mods[i], SETTINGS_MOD_NAME_SIZE, "%02d %s", i, std::string(60, 'm').c_str());
            // Two neighbours with one name must come back as two entries, not merged into one.
            std::strcpy(s.mods[1], "Same");
            std::strcpy(s.mods[2], "Same");
        },
    };
    // The trace number is the position in the list above, counted from 0, which is the unchanged
    // defaults.
    int index = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(index++);
        TempFolder folder;
        PortSettings written = DesktopDefaults();
        change(written);
        ASSERT_EQ(Ini_WriteSettings(&written, (folder / "brenmoriat.ini").c_str()), 1);
        PortSettings read = Poisoned();
        ASSERT_EQ(Settings_ReadIni(&read, (folder / "brenmoriat.ini").c_str()), 1);
        ExpectSameSettings(written, read);
    }
}

TEST(IniWriter, ValuesThatWouldReadBackAsSomethingElseAreRefusedAndTheOldFileStays)
{
    struct Case {
        const char* name;
        std::function<void(PortSettings&)> change;
    };
    // A line break would split a value in two: "-uncut\nVSync=No" would put a second VSync line in
    // the file, and "W\n[Mods]" would open a section. The last case is one byte over the room, so
    // the record's field must hold INI_PARAMETERS_ROOM + 2 bytes with the terminator.
    const Case cases[] = {
        {"line break in Parameters", [](PortSettings& s) { std::strcpy(s.parameters, "-uncut\nVSync=No"); }},
        {"carriage return in Area", [](PortSettings& s) { std::strcpy(s.area, "a\rb"); }},
        {"line break in a key", [](PortSettings& s) { std::strcpy(s.keys[ACTION_UP], "W\n[Mods]"); }},
        {"Parameters past its line",
         [](PortSettings& s) { std::strcpy(s.parameters, std::string(INI_PARAMETERS_ROOM + 1, 'p').c_str()); }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder / "brenmoriat.ini";
        WriteTextFile(path, "old\n");
        PortSettings s = DesktopDefaults();
        c.change(s);
        char message[INI_MESSAGE_SIZE] = "";
        EXPECT_EQ(Ini_FindUnsafeValue(&s, message, sizeof(message)), 1) << c.name;
        EXPECT_NE(message[0], '\0') << c.name;
        // The writer is called although the check has just reported the value, because it has to
        // refuse by itself. The count of 1 below shows that no second file is left beside the old
        // one.
        EXPECT_EQ(Ini_WriteSettings(&s, path.c_str()), 0) << c.name;
        EXPECT_EQ(ReadTextFile(path), "old\n") << c.name;
        EXPECT_EQ(FileCount(folder.path()), 1) << c.name;
    }
    const PortSettings s = DesktopDefaults();
    EXPECT_EQ(Ini_FindUnsafeValue(&s, nullptr, 0), 0);
}

// A mod folder whose name the file cannot keep is left out with a message naming it; every other
// value, the other mods among them, is written.
TEST(IniWriter, AnUnsafeModNameLeavesOnlyThatModOut)
{
    // Each name would be misread as a key: it holds the separator or a line break, looks like a
    // section or a comment, has a blank at an end, is empty, or differs from the section's own
    // GM2Intro only in case.
    for (const char* bad : {"a=b", "[Keys]", ";x", "#x", " x", "x\t", "gm2intro", "", "x\ny"}) {
        SCOPED_TRACE(bad);
        TempFolder folder;
        const std::string path = folder / "brenmoriat.ini";
        PortSettings written = DesktopDefaults();
        written.modCount = 3;
        std::strcpy(written.mods[0], "first");
        std::strcpy(written.mods[1], bad);
        std::strcpy(written.mods[2], "last");
        std::strcpy(written.parameters, "-uncut");
        char message[INI_MESSAGE_SIZE] = "";
        // A bad mod name does not count as an unsafe value, as that would stop the whole write;
        // Ini_FindLeftOutMod reports it instead.
        EXPECT_EQ(Ini_FindUnsafeValue(&written, nullptr, 0), 0);
        ASSERT_EQ(Ini_FindLeftOutMod(&written, message, sizeof(message)), 1);
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the text.
        EXPECT_EQ(std::string(message).rfind("The mod folder \"" + std::string(bad) + "\" cannot be kept", 0), 0u)
            << message;
        ASSERT_EQ(Ini_WriteSettings(&written, path.c_str()), 1);
        PortSettings read = Poisoned();
        ASSERT_EQ(Settings_ReadIni(&read, path.c_str()), 1);
        // Three mods were given and the middle one is dropped, so "last" moves from index 2 to 1.
        // The count is asserted before the names are read.
        ASSERT_EQ(read.modCount, 2);
        EXPECT_STREQ(read.mods[0], "first");
        EXPECT_STREQ(read.mods[1], "last");
        EXPECT_STREQ(read.parameters, "-uncut");
    }
    const PortSettings s = DesktopDefaults();
    EXPECT_EQ(Ini_FindLeftOutMod(&s, nullptr, 0), 0);
}

TEST(IniWriter, AFullDiskKeepsTheOldFile)
{
    TempFolder folder;
    const std::string path = folder / "brenmoriat.ini";
    WriteTextFile(path, "old\n");
    // A file size limit makes the writes fail as a full disk does.
    const ProcessResult child = RunInChildProcess(
        [&] {
            // By default this signal ends the process when a write goes past the limit; ignored,
            // the write returns an error that the writer has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            // The defaults take far more than 100 bytes, so the write cannot finish. The limit
            // holds for the whole process, and an ordinary user cannot raise a lowered hard limit
            // again, hence the child.
            const rlimit limit = {100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            const PortSettings s = DesktopDefaults();
            return Ini_WriteSettings(&s, path.c_str());
        },
        "", 30);
    // Here 0 is the writer's result for a failed write, not a sign of success.
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(ReadTextFile(path), "old\n");
    EXPECT_EQ(FileCount(folder.path()), 1);
}

TEST(IniWriter, AFolderThatCannotTakeTheFileGivesZero)
{
    const PortSettings s = DesktopDefaults();
    // /proc takes no new files even from root, so this fails whoever runs the test. The next path
    // fails because its parent folder does not exist.
    EXPECT_EQ(Ini_WriteSettings(&s, "/proc/brenmoriat.ini"), 0);
    EXPECT_EQ(Ini_WriteSettings(&s, "/nonexistent/folder/brenmoriat.ini"), 0);
    // A folder where the file should be: the replacement cannot be renamed over it.
    TempFolder folder;
    ASSERT_EQ(mkdir((folder / "brenmoriat.ini").c_str(), 0755), 0);
    EXPECT_EQ(Ini_WriteSettings(&s, (folder / "brenmoriat.ini").c_str()), 0);
    // The one entry is the folder made above; a replacement file left behind would make it two.
    EXPECT_EQ(FileCount(folder.path()), 1);
}

} // namespace
