// The focus pause's word and its condition, below both the IRQ thread (which idles while the
// pause lasts) and frame pacing (which runs the pause loop, Focus_Update).
#pragma once

#include <cstdint>

// The pause condition for these SDL window flags (0: no window, never paused).
bool Focus_ShouldPause(uint32_t windowFlags);
// 1 while the pause loop runs; the IRQ and vertical-blank threads skip their work meanwhile.
int Focus_IsPaused();
// The pause loop's start and end (main thread). The end wakes the threads waiting in
// Focus_WaitWhilePaused.
void Focus_SetPaused(int paused);
// While the pause lasts, sleeps until it ends or for at most the milliseconds given (so that
// the caller can see a request to stop); returns at once when there is no pause.
void Focus_WaitWhilePaused(uint32_t milliseconds);
// The IRQ and vertical-blank threads' longest sleep through a pause.
constexpr uint32_t FOCUS_WAIT_LIMIT_MS = 100;
