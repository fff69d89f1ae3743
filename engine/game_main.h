// The game's main state machine and the requests of its menus. Game_StartNewGame and
// Game_LoadImageFile are not built yet: each says so once and does nothing more.
#pragma once

// Starts the fade to a new game; called again by the menu state once it has faded out.
void Game_StartNewGame();
// Loads a full-screen picture as the background; returns its block (null: none).
void* Game_LoadImageFile(const char* path);

// The pause or menu is left at the next frame.
void Game_RequestResume();
// Back to the main menu: all sound stops, the level resets with level-done code 2.
void Game_RequestQuitToMenu();
