// The movie players of the other editions, which the port offers a movie before the engine's
// own STR player: each returns non-zero when it played the movie.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

int32_t Pss_PlayGm2Intro(const char* movieName, int32_t argument);
int32_t Sfd_PlayMovie(const char* movieName, int32_t argument);
int32_t Rpl_PlayMovie(const char* movieName, int32_t argument);
