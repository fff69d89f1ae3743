// The synthetic game disc: every file the program reads from start-up to play, built by the
// shared writers, so that the real program and the end-to-end tests can boot a disc that is ours
// and not the game's.
//
// The archive "\BIGFILE.DAT;1" holds in its global directory the argument file, the font, the
// legal screen, the loading screen, the menu sound bank "mainmenu" (.snf and .smf), the objects
// "cinemax" and "mcardx" with module heads for the overlay binding, and the ten objects a level
// start keeps resident ("talvor" the player object of tests/support/player_object.h, the others empty). The "Menustuff" directory
// holds the title, the background of the menus and the faces; the "under" directory the three
// units under1 - under2 - under3 joined by portals, under1 holding the "talvor" intro on a floor. The disc's
// file system holds "\LOCALS.TBL;1" (English, texts 0-127: the menus' words in lower case,
// "text <n>" for the rest) and, unless left out, the new-game movie "\VAELINT.STR;1" (flat
// 320 x 240 frames at 15 a second); an in-game movie or the boot's logo movie when asked is the
// same movie.
//
// Example:
//   GameDiscOptions options;
//   options.startArea = "under2";
//   options.mainMenu = false;             // a game starts at once
//   DiscWriter disc = GameDisc_Build(options);
//   disc.WriteImage(folder / "game.bin");
//
// tools/make_game_disc writes the default disc.
#pragma once

#include "tests/support/disc_writer.h"
#include "tests/support/locale_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct GameDiscOptions {
    std::string startArea = "under1"; // what the argument file names
    bool mainMenu = true;             // its first line says -MAINMENU
    bool introMovie = true;           // "\VAELINT.STR;1" is on the disc
    bool logoMovie = false;           // the boot's first movie "\PUBLOGO.STR;1" is on the disc too
    int32_t inGameMovie = -1;         // >= 0: the in-game movie "\CHRONO<n>.STR;1" is on the disc too
};

constexpr const char* GAME_DISC_AREA = "under";
constexpr int32_t GAME_DISC_UNITS = 3;
constexpr const char* GAME_DISC_MOVIE = "\\VAELINT.STR;1";
constexpr const char* GAME_DISC_LOGO_MOVIE = "\\PUBLOGO.STR;1";
constexpr int32_t GAME_DISC_MOVIE_FRAMES = 8;
// The boot's logo movie lasts two seconds, so that a slow or busy machine presents some of it.
constexpr int32_t GAME_DISC_LOGO_MOVIE_FRAMES = 30;
constexpr const char* GAME_DISC_LOCALE = "\\LOCALS.TBL;1";
// The objects a level start adds, in the order it adds them.
constexpr std::array<const char*, 10> GAME_DISC_RESIDENT_OBJECTS = {
    "talvor", "paths", "glphicon", "grvmrk", "soul", "force", "particle", "healths", "eaggot", "eaggots"};
constexpr std::array<const char*, 2> GAME_DISC_MODULE_OBJECTS = {"cinemax", "mcardx"};
constexpr uint32_t GAME_DISC_MODULE_BYTES = 64; // room for every module's words
// The two colours of each screen picture's squares (ScreenPicture_Write).
constexpr uint16_t GAME_DISC_TITLE_COLOURS[2] = {0x7C00, 0x03FF};   // blue, yellow
constexpr uint16_t GAME_DISC_LEGAL_COLOURS[2] = {0x0000, 0x7FFF};   // black, white
constexpr uint16_t GAME_DISC_LOADING_COLOURS[2] = {0x001F, 0x0000}; // red, black
constexpr uint16_t GAME_DISC_MENU_COLOURS[2] = {0x03E0, 0x0000};    // green, black

// A file of the archive: area "" is the global directory.
struct GameDiscFile {
    std::string area;
    std::string path;
    std::vector<uint8_t> bytes;
};

// The archive's files in the order they are added.
std::vector<GameDiscFile> GameDisc_ArchiveFiles(const GameDiscOptions& options);
// The argument file's text: the area, " -MAINMENU" when asked, a line end, zeros to a whole word.
std::vector<uint8_t> GameDisc_ArgumentFile(const GameDiscOptions& options);
LocaleTable GameDisc_Locale();
// The path of an object's file in the archive.
std::string GameDisc_ObjectPath(const std::string& name);
// The path of a unit's file in the archive ("under1" -> "\vael2\area\under\bin\under1.drm").
std::string GameDisc_UnitPath(const std::string& unit);

DiscWriter GameDisc_Build(const GameDiscOptions& options = {});
// A program folder for runs of the real program: the disc as "game.bin", its cue sheet
// "game.cue" and settings that keep the log on the standard output, in a 640 x 480 window.
void GameDisc_WriteProgramFolder(const std::string& folder, const GameDiscOptions& options = {});
