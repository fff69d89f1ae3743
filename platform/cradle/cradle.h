// Cradle, the layer that offers the console's services on the desktop (its start and shutdown
// are cradle_start's, its hot keys settings_keys'): the interrupt thread "cradle_intr" that
// counts vertical blanks, the frame calls around the drawing, the event pump, the video mode and
// the timer.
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
// The hot keys the event pump hands every key event to (the right Alt key it keeps itself):
// the layer's start sets the settings' keys, which reach pacing and the window above the pump.
// Null: none.
using CradleKeyHandler = void (*)(const SDL_KeyboardEvent& key);
void Cradle_SetHotKeyHandler(CradleKeyHandler handler);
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
