// The game's main state machine: what ends a level, how the next one is asked for, and the
// requests of its menus. Game_StartNewGame and Game_LoadImageFile are not built yet: each says so
// once and does nothing more.
#pragma once

#include <cstdint>

struct GameTracker;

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

// Starts the fade to a new game; called again by the menu state once it has faded out.
void Game_StartNewGame();
// Loads the picture and shows it on the buffer being displayed.
void Game_ShowImageFile(const char* path);
// Loads a full-screen picture as the background; returns its block (null: none).
void* Game_LoadImageFile(const char* path);

// The pause or menu is left at the next frame.
void Game_RequestResume();
// Back to the main menu: all sound stops, the level resets with level-done code 2.
void Game_RequestQuitToMenu();
