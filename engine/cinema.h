// The engine's side of the movie player module "cinemax": loading it, playing a movie through its
// entry when its version is the engine's own, and unloading it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

// Plays the movie through the loaded module; returns what its entry returned, 0 when not played.
int32_t Cinema_Play(const char* path, int16_t argument, int32_t argument2);
