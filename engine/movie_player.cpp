/*
 * Prints its notice once and returns 0, reading neither argument.
 */
#include "engine/movie_player.h"

#include "engine/not_built.h"

int32_t Cinemax_Play(const char*, int32_t)
{
    NOT_BUILT_YET("Cinemax_Play");
    return 0;
}
