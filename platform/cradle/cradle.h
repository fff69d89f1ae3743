// Cradle, the layer that offers the console's services on the desktop (its start and shutdown
// are cradle_start's): the interrupt thread "cradle_intr" that counts vertical blanks, the frame calls around the
// drawing, the event pump with the hot keys, the video mode and the timer.
#pragma once

#include "platform/api/display.h"

#include <SDL.h>

#include <cstdint>

constexpr int CRADLE_VERSION_MAJOR = 2;
constexpr int CRADLE_VERSION_MINOR = 8;

// The interrupt thread and what it shares (the mutex first: the thread takes it at once); 0
// when it cannot start. The stop ends the thread and forgets an open frame.
int Cradle_StartCore();
void Cradle_StopCore();
// Ends the program with exit code 0 through the exit handlers.
[[noreturn]] void Cradle_Quit();
// Handles every pending SDL event: quit, resize, hot keys, controllers. Returns 0.
int Cradle_PumpEvents();
// The per-frame read of the pads: the events first, then both ports.
void Cradle_ReadPads();

// Opens a frame unless one is open (returns 0 then); closes and presents it.
int Cradle_BeginFrame();
void Cradle_EndFrame();

// Frame pacing's choice of display refreshes per picture, and the layer's copy of VSync.
void Cradle_SetRefreshesPerPicture(int n);
void Cradle_SetVSync(int on);
// The swap interval for these values; refreshRate 0 means unknown.
int Cradle_SwapInterval(int vsync, int refreshesPerPicture, int refreshRate, int videoMode);

// The display-mode hot key (Alt+Enter): Windowed, Borderless, Fullscreen, Windowed...
void Settings_CycleDisplayMode();
// F4-F9: the settings that can be switched while the game runs; other keys do nothing.
void Settings_ToggleByKey(SDL_Keycode key);
