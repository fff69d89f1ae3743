// The clock of the game: frame pacing at the FPS limit, the choice between VSync pacing and timer
// pacing, the vertical-blank thread "brenmoriat_vblank" that runs the engine's display handlers
// at 59.94 Hz, and the focus pause while the window is hidden or unfocused.
#pragma once

#include "platform/api/display.h"

#include <cstdint>

constexpr int32_t PACE_MAX_LIMIT = 60;        // limits outside 1-60 run at this
constexpr int32_t PACE_MAX_TIMER_STEPS = 4;   // Pace_TimerSteps never returns more
constexpr int32_t PACE_MAX_PERIODS_LATE = 4;  // further behind, the clocks re-base
constexpr double PACE_VBLANK_RATE = 59.94;    // vertical blanks a second
constexpr uint32_t FOCUS_PAUSE_SLEEP_MS = 30; // the pause loop's look at the window

enum PaceVSyncMode : int32_t {
    PACE_VSYNC_NONE = 0,  // the engine's hand-off with the vertical-blank thread paces 30 Hz
    PACE_VSYNC_PACED = 1, // the swap interval paces the pictures
    PACE_VSYNC_TIMER = 2, // timer frames at 1/30 s
};

struct PaceVSyncChoice {
    PaceVSyncMode mode;
    int32_t refreshesPerPicture;
};
// VSync at limit 30 on a display of this refresh rate (0: unknown): the swap interval paces the
// pictures when the rate is a multiple of 30, else timer frames at 1/30 s.
PaceVSyncChoice Pace_VSyncChoiceFor(int32_t refreshRate);
// Without VSync, or at a limit other than 30, nothing is paced by the display and every
// refresh shows a picture; at limit 30 with VSync the choice above for the window's display,
// with its log line. At start-up and after the display-mode, VSync and FPS-limit keys.
void Pace_ChooseVSync(int vsyncOn);

// The base of the next timer deadline: the deadline itself while now is at most 4 periods past
// it (the caller waits when now is before it), else now (first frame: deadline 0, or far late).
uint64_t Pace_TimerBase(uint64_t deadline, uint64_t now, uint64_t period);

// Creates the display mutex and starts the vertical-blank thread (once; it runs until
// Pace_StopVBlank).
void Pace_StartVBlank();
// Ends and joins the vertical-blank thread, before SDL is shut down.
void Pace_StopVBlank();
// The thread's handler: the engine's vertical-blank handler under the display mutex.
void Pace_VBlankHandler();
// One look at the clock by the vertical-blank thread: true when the handler is due now. Blanks
// fall due every period; while paused they pass without the handler, and more than 4 periods
// behind the missed ones are dropped.
bool Pace_VBlankDue(uint64_t* next, uint64_t now, uint64_t period, bool paused);

// Every drawn frame: exclusive audio while wanted, and the pause loop while the window is away.
void Focus_Update();
