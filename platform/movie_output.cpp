/*
 * Routes the movie player's clock, sleep and audio calls through one replaceable table of function
 * pointers. The MovieOut_ functions forward to the table s_movieOut points at: the SDL one at
 * start, a caller's own, or one whose clock moves only when something sleeps. The audio forwarders
 * drop zero devices, empty queues and rates below 1 themselves, so a table's functions don't
 * receive them from here.
 */
#include "platform/api/movie_output.h"

#include <SDL.h>

namespace {

uint32_t OpenAudio(int32_t rate)
{
    // SDL counts subsystem starts: each successful one is given back either below, when the device
    // does not open, or in CloseAudio.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = MOVIE_AUDIO_CHANNELS;
    want.samples = MOVIE_AUDIO_BUFFER_FRAMES;
    SDL_AudioSpec have{};
    // With no changes allowed (the last 0), SDL converts to the device's own format, so queued
    // frames keep the layout asked for here.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

void CloseAudio(uint32_t device)
{
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

constexpr MovieServices PORT_SERVICES = {
    [] { return static_cast<uint64_t>(SDL_GetPerformanceCounter()); },
    [] { return static_cast<uint64_t>(SDL_GetPerformanceFrequency()); },
    [](uint32_t milliseconds) { SDL_Delay(milliseconds); },
    OpenAudio,
    [](uint32_t device, const int16_t* frames, uint32_t frameCount) {
        SDL_QueueAudio(device, frames, frameCount * MOVIE_AUDIO_FRAME_BYTES);
    },
    [](uint32_t device) { return static_cast<uint32_t>(SDL_GetQueuedAudioSize(device)); },
    [](uint32_t device) { SDL_PauseAudioDevice(device, 0); },
    CloseAudio,
};

struct MovieOutState {
    const MovieServices* services = &PORT_SERVICES;
    uint64_t stepClock = 0; // milliseconds of the step clock
};
MovieOutState s_movieOut;

// Counts in milliseconds, hence the frequency of 1000. A sleep of 16 moves the counter on by 16 at
// once; a sleep of 0 still adds 1, so a loop that waits with zero sleeps gets forward. Audio still
// goes to SDL.
constexpr MovieServices STEP_CLOCK_SERVICES = {
    [] { return s_movieOut.stepClock; },
    [] { return uint64_t{1000}; },
    [](uint32_t milliseconds) { s_movieOut.stepClock += milliseconds > 0 ? milliseconds : 1; },
    PORT_SERVICES.openAudio,
    PORT_SERVICES.queueAudio,
    PORT_SERVICES.queuedBytes,
    PORT_SERVICES.startAudio,
    PORT_SERVICES.closeAudio,
};

} // namespace

void MovieOut_SetServices(const MovieServices* services)
{
    // Only the pointer is kept, so a caller's table must outlive its use.
    s_movieOut.services = services ? services : &PORT_SERVICES;
}

void MovieOut_UseStepClock()
{
    s_movieOut.services = &STEP_CLOCK_SERVICES;
}

uint64_t MovieOut_Counter()
{
    return s_movieOut.services->counter();
}

uint64_t MovieOut_Frequency()
{
    return s_movieOut.services->frequency();
}

void MovieOut_Sleep(uint32_t milliseconds)
{
    s_movieOut.services->sleep(milliseconds);
}

uint32_t MovieOut_OpenAudio(int32_t rate)
{
    return rate > 0 ? s_movieOut.services->openAudio(rate) : 0;
}

void MovieOut_QueueAudio(uint32_t device, const int16_t* frames, uint32_t frameCount)
{
    if (device && frameCount)
        s_movieOut.services->queueAudio(device, frames, frameCount);
}

uint32_t MovieOut_QueuedBytes(uint32_t device)
{
    return device ? s_movieOut.services->queuedBytes(device) : 0;
}

void MovieOut_StartAudio(uint32_t device)
{
    if (device)
        s_movieOut.services->startAudio(device);
}

void MovieOut_CloseAudio(uint32_t device)
{
    if (device)
        s_movieOut.services->closeAudio(device);
}
