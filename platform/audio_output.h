// The audio output of the mixed sound.
#pragma once

// Pauses (1) or resumes (0) the output while the game is paused.
void Spu_PauseOutput(int paused);
// Asks for the exclusive device (1) or gives it back (0).
void AudioOut_SetExclusive(int want);
