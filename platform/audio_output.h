// Delivers the sound processor's 44100 Hz stereo mix to the sound hardware: through the shared
// SDL audio device (normal path), or, fullscreen with focus, through the exclusive hardware
// device (ALSA's hw: device, which one program owns at a time) fed by a render thread of its
// own. Also the WAV capture (BRENMORIAT_WAV) and the trace line (BRENMORIAT_SPUTRACE).
#pragma once

#include "platform/api/movie_output.h"
#include "platform/audio_exclusive.h"

#include <cstdint>

// Opens the shared device when it is not open (creating the SPU mutex first). Without audio the
// game runs silent after one error line.
void Spu_OpenAudio();
// The console SDK's Spu_Init lives here, above the SPU it resets: the output opens first.
// SDL's audio thread: the mix under the SPU mutex, then its capture and trace line.
void Spu_AudioCallback(void* userData, uint8_t* stream, int bytes);
// The exclusive render thread: frames stereo frames under the SPU mutex, recorded the same way.
void Spu_ExclusiveCallback(int16_t* buffer, uint32_t frames);
// Pauses or resumes the shared device (the window-hidden pause).
void Spu_PauseOutput(int paused);

// AudioOut_SetExclusive (platform/api/movie_output.h), main thread, every frame: 1 when
// fullscreen with focus, else 0. A refusal or loss of the exclusive device falls back to the
// shared device for the rest of the run.

// Ends both outputs and the capture and forgets an earlier fallback: the output is as before the
// first open. Before SDL's audio goes.
void AudioOut_Close();

// Opens (or replaces) the capture file and writes its header with no data yet. Nothing is
// captured when the file cannot be opened.
void AudioOut_OpenCapture(const char* path);
// Called by both callbacks after every mix: appends to the capture, prints the trace line.
void AudioOut_RecordMix(const int16_t* samples, uint32_t bytes);
