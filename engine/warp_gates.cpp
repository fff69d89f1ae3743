/*
 * Looks up a warp room's index by name, ignoring case; the first match wins.
 */
#include "engine/warp_gates.h"

#include "engine/stream_units.h"

#include <strings.h>

int32_t Warp_FindRoom(const char* name)
{
    for (int32_t i = 0; i < WARP_ROOM_COUNT; ++i)
        if (strcasecmp(Stream_WarpRooms()[i].name, name) == 0)
            return i;
    return -1;
}
