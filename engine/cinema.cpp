/*
 * Answers every play request with 0, meaning not played.
 */
#include "engine/cinema.h"

#include "engine/not_built.h"

int32_t Cinema_Play(const char*, int16_t, int32_t)
{
    NOT_BUILT_YET("Cinema_Play");
    return 0;
}
