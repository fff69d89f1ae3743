// Frame pacing.
#pragma once

// Presents the picture once per new vertical blank while a movie streams.
void Pace_PresentOnVBlank();
