// The states of the main state machine, one function each, and the words of the loop that runs
// them: which state ran this pass, the intro row being shown, the quit flag and the menu's frame
// count. Main thread only.
#pragma once

#include "game/main/game_main.h"

#include <cstdint>

struct GameTracker;

struct GameLoop {
    GameState running; // the state of this pass
    int32_t introRow;  // the intro table's row; negative: none
    int32_t quit;      // the loop ends after this pass
    uint16_t menuFrames;
};

GameLoop* Game_GetLoop();
// The loop's words as the program starts: no state, no row, no quit.
void Game_ResetLoop();

// One pass of the state's work; a state without work does nothing.
void Game_RunState(GameState state, GameTracker* tracker);

// The intro movies from the current row until the chain ends or reaches an image row.
void Game_StateIntro(GameTracker* tracker);
// The start pictures from the current row; then the main menu, or at once a new game.
void Game_StateImages(GameTracker* tracker);
// The front end loaded: directory, sound bank, title picture, faces, the title page.
void Game_StateMenuInit(GameTracker* tracker);
// One frame of the front-end menu over the title picture.
void Game_StateMenu(GameTracker* tracker);
// The loading picture, then the level started and loaded whole.
void Game_StateStartLevel(GameTracker* tracker);
// One frame of play; a level-done code ends the level.
void Game_StatePlay(GameTracker* tracker);
// The sound listener of the frame: the camera's position in a cinematic (camera mode 5 with the
// cinematic game flag), else its target's; the camera's yaw; the music code of the level of the
// player's unit (none without a player or a loaded unit).
void Game_SetSoundListener(const GameTracker* tracker);
void Game_StateQuit(GameTracker* tracker);

// The end of a level: the screen faded to black, its units, objects and sounds let go, and the
// state the level-done code asks for.
void Game_EndLevel(GameTracker* tracker);
// The fade levels of the end of a level: 16, 32, ... 240, then 255.
int32_t Game_EndFadeLevel(int32_t step);
constexpr int32_t GAME_END_FADE_STEPS = 16;
