// What the movie players of the other editions use of the port: the 24-bit movie picture, the
// frame hook of every presented picture, the release of the exclusive sound output, the clock
// they pace pictures by and an audio device of their own for queued 16-bit stereo sound. The
// clock and the device go through one table so that a test can drive time and read the queued
// sound; the port's own table is the performance counter and SDL's queued audio. Main thread.
#pragma once

#include <cstdint>

// A decoded picture (3 bytes a pixel, R, G, B, rows packed) drawn over the window and presented;
// null pixels only present, which ends a movie's picture.
void Display_PresentRgb24Frame(const uint8_t* pixels, int32_t width, int32_t height);
// Once per presented picture: counts it for the capture and scripted-key hooks.
void Trace_FrameHook();
// 0 stops the exclusive output (when it runs) and gives the sound back to the shared device.
void AudioOut_SetExclusive(int want);

constexpr int32_t MOVIE_AUDIO_CHANNELS = 2;
constexpr int32_t MOVIE_AUDIO_FRAME_BYTES = 4; // a signed 16-bit little-endian stereo frame
constexpr int32_t MOVIE_AUDIO_BUFFER_FRAMES = 1024;

struct MovieServices {
    uint64_t (*counter)();   // the high-resolution counter
    uint64_t (*frequency)(); // its ticks a second, above 0
    void (*sleep)(uint32_t milliseconds);
    // Starts the audio subsystem and opens the default device for queued stereo at the rate,
    // paused; 0 when none opens.
    uint32_t (*openAudio)(int32_t rate);
    void (*queueAudio)(uint32_t device, const int16_t* frames, uint32_t frameCount);
    uint32_t (*queuedBytes)(uint32_t device);
    void (*startAudio)(uint32_t device);
    void (*closeAudio)(uint32_t device);
};

// The table in use from now on; null puts the port's own back.
void MovieOut_SetServices(const MovieServices* services);
// The port's table with a clock of milliseconds that only its sleeps move on (each by at least
// one): a movie shows every picture at its time whatever the machine's speed. For the fixed step.
void MovieOut_UseStepClock();

uint64_t MovieOut_Counter();
uint64_t MovieOut_Frequency();
void MovieOut_Sleep(uint32_t milliseconds);
uint32_t MovieOut_OpenAudio(int32_t rate);
void MovieOut_QueueAudio(uint32_t device, const int16_t* frames, uint32_t frameCount);
uint32_t MovieOut_QueuedBytes(uint32_t device);
void MovieOut_StartAudio(uint32_t device);
void MovieOut_CloseAudio(uint32_t device);
