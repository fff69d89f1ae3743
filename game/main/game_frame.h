// The frame's processing half: the game-loop blocks, the fixed order of one frame of play and
// its steps (the day clock, the keys, pause and leaving a menu). Main thread only.
#pragma once

#include "engine/core/game_requests.h"

struct GameTracker;
struct EngineStateSample;

// The game-loop blocks, made once at start-up, and the tracker's defaults.
void Game_LoopInit(GameTracker* tracker);
// One frame of play: the pads, then the cutscene-skip wrapper around Game_Process.
void Game_ProcessFrame(GameTracker* tracker);
// Its step after the frame time (Game_FrameTime): the day clock.
void Game_UpdateTimeOfDay(GameTracker* tracker);
// Debug height keys, the debug-menu key, pause and leaving a menu, the combined button.
void Game_PadAndPause(GameTracker* tracker);
void Game_LeaveMenu(GameTracker* tracker);
void Game_ResetEvents();

// The tracker's state as the state trace prints it.
void Game_SampleState(int32_t watchId, EngineStateSample* sample);
