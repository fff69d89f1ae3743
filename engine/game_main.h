// The game's main state machine: its state word, what ends a level, how the next one is asked
// for, the front-end steps around a new game, and the requests of its menus. Main thread only.
#pragma once

#include <cstdint>

struct GameTracker;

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
