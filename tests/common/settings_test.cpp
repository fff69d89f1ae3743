/*
 * Checks the reader of the settings file from the defaults through to its messages. The usual path
 * is to fill a record with defaults, write a small file, read it over the record and compare
 * fields, so whatever the text does not set still shows its default. Defaults must be set before
 * the read, because a refused file leaves the record as it was. Later tests capture standard error
 * to check that input not taken is named, and use a child process for paths that could block.
 */
#include "common/settings.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <string>

namespace {

// Reads text as a settings file over the defaults for an unknown desktop. It also expects the read
// to return 1, so it serves for text that is odd or empty but not for a file that should be
// refused.
PortSettings ReadFrom(const std::string& text)
{
    TempFolder folder;
    WriteTextFile(folder / "brenmoriat.ini", text);
    PortSettings s;
    Settings_SetDefaults(&s, nullptr);
    EXPECT_EQ(Settings_ReadIni(&s, (folder / "brenmoriat.ini").c_str()), 1);
    return s;
}

// The reader's lines in a text (SDL may add its own).
int Lines(const std::string& err)
{
    // Counts message prefixes instead of newlines, so output from other sources does not change
    // the result.
    int count = 0;
    for (size_t at = 0; (at = err.find("[brenmoriat] ", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

TEST(Settings, DefaultsMatchTheSettingsTable)
{
    PortSettings s;
    Settings_SetDefaults(&s, nullptr);
    EXPECT_EQ(s.displayMode, DISPLAY_FULLSCREEN);
    // Just the lower bounds are checked here; the exact size for a missing desktop mode is checked
    // in the next test.
    EXPECT_GE(s.width, 640);
    EXPECT_GE(s.height, 480);
    EXPECT_EQ(s.vsync, 1);
    EXPECT_EQ(s.pillarboxing, 1);
    EXPECT_EQ(s.noPuzzleRespawn, 1);
    EXPECT_EQ(s.underworldChargers, 1);
    EXPECT_EQ(s.forgivingAbbeyJumps, 0);
    EXPECT_EQ(s.focusGameWindow, 1);
    EXPECT_EQ(s.debugMenu, 1);
    EXPECT_EQ(s.logging, 1);
    EXPECT_EQ(s.fpsLimit, 60);
    EXPECT_EQ(s.discordPresence, 1);
    EXPECT_EQ(s.joystickEnabled, 1);
    EXPECT_EQ(s.mouseAttack, MOUSE_LEFT);
    EXPECT_EQ(s.mouseTelekinesis, MOUSE_MIDDLE);
    EXPECT_EQ(s.mouseAim, MOUSE_RIGHT);
    EXPECT_STREQ(s.keys[ACTION_R1], "Left Shift");
    EXPECT_STREQ(s.keys[ACTION_START], "Escape");
    EXPECT_STREQ(s.alternateKeys[ACTION_RIGHT], "Right");
    EXPECT_STREQ(s.alternateKeys[ACTION_CROSS], "");
    EXPECT_STREQ(s.joystickBindings[ACTION_L2], "lefttrigger");
    EXPECT_EQ(s.modCount, 0);
}

// The display defaults take a desktop mode of at least 640 x 480; a refresh of 0 or 1 is "any".
TEST(Settings, DisplayDefaultsFromTheDesktopMode)
{
    struct Case {
        SettingsDesktopMode desktop;
        int32_t width, height, refresh;
    };
    // A mode is taken or refused as a whole. 639x480 at 60 is one pixel too narrow, so the result
    // is 1280x960 and the refresh of 60 is dropped too. 640x480 is just large enough, and its
    // refresh of 1 becomes 0.
    const Case cases[] = {
        {{1920, 1080, 60}, 1920, 1080, 60}, {{640, 480, 1}, 640, 480, 0},     {{639, 480, 60}, 1280, 960, 0},
        {{800, 479, 75}, 1280, 960, 0},     {{2560, 1440, 0}, 2560, 1440, 0},
    };
    for (const Case& c : cases) {
        PortSettings s;
        Settings_SetDefaults(&s, &c.desktop);
        EXPECT_EQ(s.width, c.width) << c.desktop.width << "x" << c.desktop.height;
        EXPECT_EQ(s.height, c.height) << c.desktop.width << "x" << c.desktop.height;
        EXPECT_EQ(s.refreshRate, c.refresh) << c.desktop.width << "x" << c.desktop.height;
    }
    PortSettings s;
    Settings_SetDefaults(&s, nullptr);
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 960);
    EXPECT_EQ(s.refreshRate, 0);
}

TEST(Settings, MissingFileLeavesTheRecordUntouched)
{
    PortSettings s;
    Settings_SetDefaults(&s, nullptr);
    // A value that differs from the default of 60, so a reader that reset the record before
    // failing would be noticed.
    s.fpsLimit = 12345;
    EXPECT_EQ(Settings_ReadIni(&s, "/nonexistent/brenmoriat.ini"), 0);
    EXPECT_EQ(s.fpsLimit, 12345);
}

TEST(Settings, ParseBool)
{
    // Words match in either case, and a number counts as true if it is not 0. Digits are read up
    // to the first other character, so 7x is true, while 0x1 stops after the 0 and is false. A
    // number too large for an integer is still true.
    for (const char* t : {"yes", "ON", "True", "1", "2", "-1", "7x", "99999999999999999999999"})
        EXPECT_EQ(Settings_ParseBool(t), 1) << t;
    for (const char* f : {"0", "no", "off", "false", "", "x", "0x1"})
        EXPECT_EQ(Settings_ParseBool(f), 0) << f;
}

TEST(Settings, TrimCutsBothEnds)
{
    // The text is in a writable array because the function takes it as mutable characters; a
    // string literal could not be passed in its place. The spaces around the equals sign are
    // inside the text and stay.
    char text[] = " \t key = value \t\r\n";
    EXPECT_STREQ(Settings_Trim(text), "key = value");
    char empty[] = " \t\r\n";
    EXPECT_STREQ(Settings_Trim(empty), "");
}

// One value for the Resolution key and the three fields expected after it has been read.
struct ResolutionCase {
    const char* value;
    int width, height, refresh;
};

TEST(Settings, ResolutionBounds)
{
    // A size outside 320-7680 by 240-4320, or one that cannot be read, changes nothing, so the
    // preset 1000, 700 and 5 remain. With a good size, a refresh that is absent, 0 or above 1000
    // becomes 0 and the size is still used: 1920x1080@2000 gives 1920, 1080, 0.
    const ResolutionCase cases[] = {
        {"1920x1080", 1920, 1080, 0},      {"1920x1080@144", 1920, 1080, 144},
        {"1920x1080@2000", 1920, 1080, 0}, {"300x200", 1000, 700, 5},
        {"320x240", 320, 240, 0},          {"7680x4320@1000", 7680, 4320, 1000},
        {"7681x4320", 1000, 700, 5},       {"1920", 1000, 700, 5},
        {"x1080", 1000, 700, 5},           {"1920x1080@", 1920, 1080, 0},
        {"1920x1080@0", 1920, 1080, 0},    {"99999999999x1080", 1000, 700, 5},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteTextFile(folder / "a.ini", std::string("Resolution=") + c.value + "\n");
        PortSettings s;
        Settings_SetDefaults(&s, nullptr);
        // These presets match no size in the table, so a kept field can be told from one that was
        // set.
        s.width = 1000, s.height = 700, s.refreshRate = 5;
        Settings_ReadIni(&s, (folder / "a.ini").c_str());
        EXPECT_EQ(s.width, c.width) << c.value;
        EXPECT_EQ(s.height, c.height) << c.value;
        EXPECT_EQ(s.refreshRate, c.refresh) << c.value;
    }
}

TEST(Settings, GeneralKeysAndTheirWordValues)
{
    const PortSettings s = ReadFrom("VSync=0\n" // before any section: a general key
                                    "[Display Options]\n"
                                    "display = borderless\n"
                                    "Scaling=Smooth\n"
                                    "Filtering=off\n"
                                    "Antialiasing=3\n"
                                    "FPSLimit=-5\n"
                                    "SkipIntros=game\n"
                                    "GameMovies=dc\n"
                                    "Area=abcdefghijklmnopqrstuvwxyz\n"
                                    "PGXP=yes\n"
                                    "Logging=false\n"
                                    "UnknownKey=1\n");
    EXPECT_EQ(s.vsync, 0);
    EXPECT_EQ(s.displayMode, DISPLAY_BORDERLESS);
    EXPECT_EQ(s.scaling, 1);
    EXPECT_EQ(s.filtering, 0);
    EXPECT_EQ(s.antialiasing, 0);
    // A negative limit gives 30, not the default of 60.
    EXPECT_EQ(s.fpsLimit, 30);
    EXPECT_EQ(s.skipIntros, SKIP_INTROS_GAME);
    EXPECT_EQ(s.gameMovies, GAME_MOVIES_DC);
    // The 26 letters are cut to 15.
    EXPECT_STREQ(s.area, "abcdefghijklmno");
    EXPECT_EQ(s.pgxp, 1);
    EXPECT_EQ(s.logging, 0);
}

TEST(Settings, ValuesThatKeepOrMapTheField)
{
    const PortSettings s = ReadFrom("Display=Sideways\n"
                                    "Antialiasing=8\n"
                                    "FPSLimit=0\n"
                                    "SkipIntros=yes\n"
                                    "PCMovies=1\n"
                                    "Area=first\n"
                                    "Area=\n");
    // Values that are not recognised follow no single rule. An unknown display word keeps the
    // field, while an antialiasing level that is not listed sets it to 0, as the test above shows.
    EXPECT_EQ(s.displayMode, DISPLAY_FULLSCREEN);
    EXPECT_EQ(s.antialiasing, 8);
    // 0 is a valid limit and is kept; the replacement by 30 starts below it.
    EXPECT_EQ(s.fpsLimit, 0);
    EXPECT_EQ(s.skipIntros, SKIP_INTROS_NONE);
    // The key PCMovies writes the same field as GameMovies.
    EXPECT_EQ(s.gameMovies, GAME_MOVIES_PC);
    // An empty value is a real one: it clears the area set by the line before.
    EXPECT_STREQ(s.area, "");
}

TEST(Settings, CommentsAndSectionHeaders)
{
    // A semicolon or hash starts a comment just at the beginning of a line, after blanks. In the
    // DebugMenu line it belongs to the value, and "on ; not a comment" is not a true word, so the
    // field goes from its default of 1 to 0.
    const PortSettings s = ReadFrom("  ;VSync=0\n"
                                    "# Pillarboxing=0\n"
                                    "DebugMenu=on ; not a comment\n"
                                    "[keys]\n"
                                    "up=Up\n"
                                    "[Joystick\n" // no closing bracket: still in [keys]
                                    "Down=Keypad 2\n"
                                    "[Joystick] trailing words\n"
                                    "Enabled=no\n"
                                    "Cross=back\n"
                                    "line without equals\n");
    EXPECT_EQ(s.vsync, 1);
    EXPECT_EQ(s.pillarboxing, 1);
    EXPECT_EQ(s.debugMenu, 0);
    EXPECT_STREQ(s.keys[ACTION_UP], "Up");
    // Down landed among the keys, because the header without a closing bracket did not change the
    // section.
    EXPECT_STREQ(s.keys[ACTION_DOWN], "Keypad 2");
    // Words after the closing bracket do not spoil a header, so Enabled and Cross were read as
    // joystick settings.
    EXPECT_EQ(s.joystickEnabled, 0);
    EXPECT_STREQ(s.joystickBindings[ACTION_CROSS], "back");
}

TEST(Settings, MouseAndAlternateKeys)
{
    const PortSettings s = ReadFrom("[Mouse]\nAttack=X2\nAim=none\nTelekinesis=Wheel\nInvertAim=1\n"
                                    "[Alternate Keys]\nCross=Return\nSelect=abcdefghijklmnopqrstuvwxyz\n");
    EXPECT_EQ(s.mouseAttack, MOUSE_X2);
    EXPECT_EQ(s.mouseAim, MOUSE_NONE);
    // Wheel is not a known button, so the default stays.
    EXPECT_EQ(s.mouseTelekinesis, MOUSE_MIDDLE);
    EXPECT_EQ(s.invertAim, 1);
    EXPECT_STREQ(s.alternateKeys[ACTION_CROSS], "Return");
    // A key name is cut to 23 characters, here the letters a to w.
    EXPECT_STREQ(s.alternateKeys[ACTION_SELECT], "abcdefghijklmnopqrstuvw");
}

TEST(Settings, ModsListCollectsTrueKeysUpToItsLimits)
{
    // GM2Intro sits among the mods but sets a field of its own and takes no place in the list. A
    // mod given twice is listed twice, and one set to no is left out.
    std::string text = "[Mods]\nMyMod=1\nOther=no\nGM2Intro=yes\nMyMod=on\n";
    // 63 characters is the longest name taken. The one of 64 is left out, not cut, which is why
    // mod0 follows directly at index 3.
    text += std::string(63, 'k') + "=1\n" + std::string(64, 'l') + "=1\n";
    // Three names come first, so mod i lands at index 3 + i and mod28 at 31. The 40 names are more
    // than the list can hold, and those past its end are dropped.
    for (int i = 0; i < 40; ++i)
        text += "mod" + std::to_string(i) + "=1\n";
    const PortSettings s = ReadFrom(text);
    EXPECT_EQ(s.gm2Intro, 1);
    ASSERT_EQ(s.modCount, SETTINGS_MAX_MODS);
    EXPECT_STREQ(s.mods[0], "MyMod");
    EXPECT_STREQ(s.mods[1], "MyMod");
    EXPECT_EQ(std::string(s.mods[2]), std::string(63, 'k'));
    EXPECT_STREQ(s.mods[3], "mod0");
    EXPECT_STREQ(s.mods[31], "mod28");
}

TEST(Settings, LongLinesAreReadInPiecesAndOddFilesAreHarmless)
{
    // A 300-character value: the first 255 characters are one line, the rest another.
    const std::string longValue(300, 'p');
    PortSettings s = ReadFrom("Parameters=" + longValue + "\nVSync=0"); // no final newline
    // "Parameters=" takes 11 of the 255 characters, which leaves 244. The other 56 form a piece
    // without an equals sign, which must not disturb the VSync line after it.
    EXPECT_EQ(std::strlen(s.parameters), 255u - std::strlen("Parameters="));
    EXPECT_EQ(s.vsync, 0);

    std::string binary;
    // 151 is odd, so each run of 256 bytes holds every byte value once, including zero bytes and
    // newlines.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 151) & 0xFF);
    s = ReadFrom(binary);
    // An empty file still counts as read, since ReadFrom expects a result of 1, and the defaults
    // stay.
    s = ReadFrom("");
    EXPECT_EQ(s.fpsLimit, 60);
}

// What the reader does not take is named on standard error with what is used instead; the
// values stay as the reading rules give them.
TEST(Settings, InputNotTakenIsNamedWithWhatIsUsed)
{
    // 600 characters are read as 255, 255 and 90. Counting pieces as lines would report three bad
    // lines instead of one.
    const std::string longLine = "VSync=0\n" + std::string(600, 'x') + "\n";
    // The expected text must follow the path directly, so a row also fixes whether the message
    // carries a line number. In the Resolution row the value named as used is the one set by the
    // line before, not the default.
    const struct {
        const char* text;
        const char* line; // after "[brenmoriat] <path>"
    } cases[] = {
        {"Display=Sideways\n",
         " line 1: Display = Sideways is not Windowed, Fullscreen or Borderless; Fullscreen is used\n"},
        {"FPSLimit=-5\n", ": FPSLimit = -5 is below 0; 30 is used\n"},
        {"Antialiasing=3\n", ": Antialiasing = 3 is not 0, 2, 4 or 8; 0 is used\n"},
        {"Resolution=1920x1080\nResolution=300x200\n",
         " line 2: Resolution = 300x200 is not WIDTHxHEIGHT or WIDTHxHEIGHT@HZ with a width of 320-7680 and a height "
         "of 240-4320; 1920x1080 is used\n"},
        {"[Mouse]\nAttack=Wheel\n",
         " line 2: Attack = Wheel is not None, Left, Middle, Right, X1 or X2; Left is used\n"},
        {"VSnyc=0\n", " line 1: unknown key VSnyc, ignored\n"},
        {"[Keys]\nJump=Space\n",
         " line 2: Jump in [Keys] is not Up, Down, Left, Right, Cross, Circle, Square, Triangle, L1, L2, R1, R2, "
         "Select or Start; ignored\n"},
        {"VSync=0\nno equals here\n[Broken\n",
         ": 2 lines are neither a [section] nor key = value (from line 2), ignored\n"},
        // A line of 600 characters is read in three pieces but counted once.
        {longLine.c_str(), ": 1 line is neither a [section] nor key = value (from line 2), ignored\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        ReadFrom(c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("brenmoriat.ini") + c.line), std::string::npos) << c.text << err;
        // Exactly one message: a row fails if its input is also reported a second time in other
        // words.
        EXPECT_EQ(Lines(err), 1) << err;
    }

    // A file of other bytes gives a few lines, not one a line of it, and no control codes.
    std::string binary;
    // Adding i / 7 shifts the pattern as it goes, so the 65536 bytes are not one block of 256
    // repeated.
    for (int i = 0; i < 65536; ++i)
        binary += static_cast<char>((i * 151 + i / 7) & 0xFF);
    testing::internal::CaptureStderr();
    ReadFrom(binary);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(Lines(err), 11) << err;
    // Where plain char is signed, bytes from 0x80 up are negative and would count as below 0x20,
    // hence the cast. Newlines are left out of the count because they end the messages.
    EXPECT_EQ(
        std::count_if(err.begin(), err.end(), [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }),
        0);

    // Good input says nothing.
    testing::internal::CaptureStderr();
    // Names under [Mods] are free, so AnyName must not be reported as an unknown key.
    ReadFrom("Display=Windowed\nResolution=1024x768@75\nRenderer=OpenGL\n[Mouse]\nAim=X1\n[Mods]\nAnyName=1\n");
    EXPECT_EQ(Lines(testing::internal::GetCapturedStderr()), 0);
}

TEST(Settings, ByteOrderMarkDoesNotHideTheFirstKey)
{
    // EF BB BF is the UTF-8 byte order mark. Left in place it would become part of the key, and
    // vsync would stay at 1. The V after the last escape is not a hex digit; a key starting with A
    // to F there would be taken into the escape.
    const PortSettings s = ReadFrom("\xEF\xBB\xBFVSync=0\r\nFPSLimit=30\r\n");
    EXPECT_EQ(s.vsync, 0);
    EXPECT_EQ(s.fpsLimit, 30);
}

// A folder, a FIFO or a device named as the settings file is refused at once, as a missing
// file is; in a child, so that a read that never ends cannot hold the tests up.
TEST(Settings, OnlyRegularFilesAreRead)
{
    TempFolder folder;
    const std::string fifo = folder / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Each path would go wrong in its own way if it were read: a FIFO can block, /dev/zero has no
    // end, and /dev/null would pass for an empty settings file.
    const std::string paths[] = {folder.path(), fifo, "/dev/zero", "/dev/null"};
    const ProcessResult r = RunInChildProcess(
        [&] {
            int read = 0;
            for (int i = 0; i < 4; ++i) {
                PortSettings s;
                Settings_SetDefaults(&s, nullptr);
                s.fpsLimit = 12345;
                // Path i sets bit i if the read is accepted or the record is changed, and the bits
                // become the exit code. A FIFO alone would give 2, and a FIFO and /dev/null
                // together 2 + 8 = 10.
                if (Settings_ReadIni(&s, paths[i].c_str()) != 0 || s.fpsLimit != 12345)
                    read |= 1 << i;
            }
            return read;
        },
        "", 10);
    EXPECT_EQ(r.exitCode, 0) << "bits: the paths read (folder, FIFO, /dev/zero, /dev/null)";
}

} // namespace
