/*
 * Answers 0 for each movie, after a not-built notice, so that the caller's next player takes it.
 */
#include "extras/edition_movies.h"

#include "engine/core/not_built.h"

int32_t Pss_PlayGm2Intro(const char*, int32_t)
{
    NOT_BUILT_YET("Pss_PlayGm2Intro");
    return 0;
}

int32_t Sfd_PlayMovie(const char*, int32_t)
{
    NOT_BUILT_YET("Sfd_PlayMovie");
    return 0;
}

int32_t Rpl_PlayMovie(const char*, int32_t)
{
    NOT_BUILT_YET("Rpl_PlayMovie");
    return 0;
}
