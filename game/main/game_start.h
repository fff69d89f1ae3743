// What decides how the game starts: the start flags, the intro table of boot, new-game and end
// movies and pictures, and the engine's argument file on the disc. Main thread only.
#pragma once

#include "engine/core/game_requests.h"

#include <cstdint>

struct GameTracker;

constexpr int32_t INTRO_ROWS = 6;
constexpr int32_t INTRO_NAME_SIZE = 48;
constexpr int32_t INTRO_BOOT_ROW = 0;
constexpr int32_t INTRO_NEW_GAME_ROW = 2;
constexpr int32_t INTRO_END_ROW = 3;
constexpr int32_t INTRO_LEGAL_ROW = 5;
constexpr const char* GAME_DEFAULT_AREA = "under1";
constexpr const char* GAME_ARGUMENT_FILE = "\\vael2\\game\\psx\\vael2.arg";

enum IntroKind : int16_t { INTRO_MOVIE = 0, INTRO_IMAGE = 1 };

struct IntroRow {
    char name[INTRO_NAME_SIZE];
    uint16_t frames;    // frames to show
    uint16_t skipAfter; // frames before a button may skip
    int16_t kind;       // IntroKind
    int16_t next;       // row, or -1 at the end of the chain
};
static_assert(sizeof(IntroRow) == 56);

IntroRow* Game_IntroTable();
// The table and the flags as the program starts.
void Game_ResetStart();

// Reads the argument file: the start area into areaName (16 bytes) and the options of its first
// line into the flags and the tracker. A missing file starts in under1 without options.
void Game_ReadArgumentFile(char* areaName, GameTracker* tracker);
// Just past the first match of option in text, letters compared ignoring case; null when none.
const char* Game_FindOption(const char* option, const char* text);
