// The settings' hot keys while the game runs: Alt+Enter cycles the display mode, F3 filtering,
// F4-F9 the switchable settings, F12 a screenshot. The layer's start hangs them on the event pump.
#pragma once

#include <SDL.h>

// One key event from the pump: Alt+Enter on its press, the function keys on their release.
void Settings_HandleHotKey(const SDL_KeyboardEvent& key);

// The display-mode hot key (Alt+Enter): Windowed, Borderless, Fullscreen, Windowed...
void Settings_CycleDisplayMode();
// F4-F9: the settings that can be switched while the game runs; other keys do nothing.
void Settings_ToggleByKey(SDL_Keycode key);
