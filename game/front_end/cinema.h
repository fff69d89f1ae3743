// The engine's side of the movie player module "cinemax": loading its object, playing a movie
// through its entry when its version is the engine's own, and unloading it. Main thread only.
#pragma once

#include "engine/core/front_end_calls.h"

#include <cstdint>

constexpr int32_t CINEMA_LOAD_TRIES = 400; // one vertical blank each
constexpr const char* CINEMA_VERSION_TEXT = "Jun 30 1999";

// 1 once the module's object is loaded and its entry words recorded; 0 after the tries, with
// "cinema timeout".
int32_t Cinema_Load();
int32_t Cinema_IsLoaded();
void Cinema_Unload();
// Plays the movie through the loaded module when its version text is the engine's, then gives
// the CD back to the archive reader. Returns the entry's result, 0 when it did not play.
int32_t Cinema_Play(const char* path, int16_t argument, int32_t argument2);
// The raw 16-bit button word of pad port 0 or 1 (active low).
uint16_t Cinema_GetPadWord(int32_t port);
