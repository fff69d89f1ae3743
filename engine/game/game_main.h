// The game's main state machine: its state word, what ends a level, how the next one is asked
// for, the front-end steps around a new game, and the requests of its menus. Main thread only.
#pragma once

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
// and the level's start signals run for the player.
void Game_StartLevel(const char* areaName, GameTracker* tracker);
// Loads the area's unit and waits for it and its textures; a loaded unit is only entered again.
// The world is re-centred on the unit. Returns its row (null for an empty name or when no row
// takes it).
StreamUnit* Game_LoadAreaSync(const char* areaName, GameTracker* tracker);

// 1 while the event scripts ask for the end of the game; the word they write.
int32_t MainLoop_EndOfGameRequested();
int16_t* MainLoop_EndOfGameWord();

enum GameState : int32_t {
    GAME_STATE_PLAY = 1,
    GAME_STATE_START_LEVEL = 2,
    GAME_STATE_IMAGES = 4,
    GAME_STATE_INTRO = 6,
    GAME_STATE_QUIT = 7,
    GAME_STATE_MENU_INIT = 8,
    GAME_STATE_MENU = 9,
};

GameState Game_GetState();
void Game_SetState(GameState state);

// The tracker's level-done code: why the running level ends.
enum GameLevelDone : int16_t {
    GAME_LEVEL_RUNNING = 0,
    GAME_LEVEL_CHANGE = 1,  // another area, named in the tracker
    GAME_LEVEL_TO_MENU = 2, // back to the main menu
    GAME_LEVEL_FINISHED = 3,
    GAME_LEVEL_RELOAD = 4, // start the area again; saved info is kept only when a saved game loads
};

// Asks for the area "<name><number>" at the end of this frame; ignored while a change is pending.
// A name that does not fit the tracker's area name is refused with a line.
void Game_ChangeLevel(const char* name, int32_t number, GameTracker* tracker);

// Starts the fade to a new game; called again by the menu state once it has faded out, when it
// frees the front end and moves on to the start of a level.
void Game_StartNewGame();
// The music master volume faded up from silence to the tracker's, the sound unmuted.
void Game_FrontEndSoundReset();

// The pause or menu is left at the next frame.
void Game_RequestResume();
// Back to the main menu: all sound stops, the level resets with level-done code 2.
void Game_RequestQuitToMenu();
