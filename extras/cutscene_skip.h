// Cutscene skip: the port's wrappers around the frame's processing and drawing. While a scripted
// cutscene runs, holding cross for two seconds, the -skipcutscene option or the tracker's
// skip-every-cutscene flag runs the engine's update many times a frame without drawing until the
// scene is over, so that every script, sound cue and state change of it still happens in order.
// Main thread. The hold time comes from the port's movie clock (MovieOut_Counter), which a test
// drives.
#pragma once

#include <cstdint>

struct GameTracker;

constexpr uint32_t SKIP_HOLD_MS = 2000;
constexpr int32_t SKIP_MAX_UPDATES = 9000;     // then the rest of the scene plays
constexpr int32_t SKIP_UPDATES_A_FRAME = 2000; // keeps the window responsive
constexpr uint16_t SKIP_PAD_CROSS = 0x4000;    // in the active-low pad words

// In the play state in place of one Game_Process.
void Skip_Update(GameTracker* tracker);
// In Game_Process in place of Game_Display: nothing while fast-forwarding, else the display with
// the warp-gate faces held back.
void Skip_FrameStep(GameTracker* tracker);
// A scripted cutscene runs: its game flag, the cinematic camera, no pause and the level not done.
int32_t Skip_CutsceneRunning(const GameTracker* tracker);
// Idle again, and -skipcutscene looked up anew.
void Skip_Reset();
