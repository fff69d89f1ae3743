// The fixed step (BRENMORIAT_FIXEDSTEP, the end-to-end tests' start option): the clocks that
// decide what a run shows step with the presented frames, not with the host's time, so that a
// run with the same keys shows the same frames however busy the machine is. Without it the game
// keeps its real clocks. A streamed movie's waits show one picture each (Pace_PresentOnVBlank),
// not one per vertical blank of the host's. Main thread, but FixedStep_On from any thread.
#pragma once

// The variable is read once.
bool FixedStep_On();
// With the fixed step, at start: the CD's sector clock (which paces a streamed movie and CD
// audio) counts one vertical blank per presented frame, and the other editions' movie players
// wait on a clock that their own waits move on, so that each of their pictures is shown.
void FixedStep_InstallMovieClocks();
