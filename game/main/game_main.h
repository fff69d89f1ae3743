// The game's main state machine: its state word, what ends a level, how the next one is asked
// for, the front-end steps around a new game, and the requests of its menus. Main thread only.
#pragma once

#include "engine/core/game_requests.h"

#include <cstdint>

struct GameTracker;
struct StreamUnit;

// The record Game_Enter hands to Game_Main, which reads nothing from it.
struct GameStartRecord {
    int32_t unused;
};

// The engine's entry, which main calls last: Game_Main on the start-up record.
void Game_Enter();
// Brings every engine service up in its order, then runs the state machine until its quit flag
// is set (no state sets it in play: the program ends through the platform). Returns 0.
int32_t Game_Main(GameStartRecord* record);
// The engine's services brought up in their order; the state machine then starts at the boot
// movies.
void Game_StartUp(GameTracker* tracker);
// The state machine: each pass runs the state's work, then one step of the load queue.
void Game_RunLoop(GameTracker* tracker);

// A fresh level: the pools and per-level services reset, the resident objects tracked, the area
// loaded whole, the player born from its "talvor" intro, fog, background and the fade in set,
// and the level's start signals run for the player. False, with nothing born, when the area's
// unit did not load.
bool Game_StartLevel(const char* areaName, GameTracker* tracker);

// 1 while the event scripts ask for the end of the game; the word they write.
int32_t MainLoop_EndOfGameRequested();

void Game_SetState(GameState state);

// The tracker's level-done code: why the running level ends.
enum GameLevelDone : int16_t {
    GAME_LEVEL_RUNNING = 0,
    GAME_LEVEL_CHANGE = 1,  // another area, named in the tracker
    GAME_LEVEL_TO_MENU = 2, // back to the main menu
    GAME_LEVEL_FINISHED = 3,
    GAME_LEVEL_RELOAD = 4, // start the area again; saved info is kept only when a saved game loads
};
