// Frame pacing.
#pragma once

// Presents the picture once per new vertical blank while a movie streams.
void Pace_PresentOnVBlank();

// Picks the pacing method for the VSync setting and the display's refresh rate.
void Pace_ChooseVSync(int vsyncOn);
// 1 while the window is hidden or minimised and the game waits for it to come back.
int Focus_IsPaused();
