// Warp gates: the fourteen rooms whose gate shows another warp room and moves the player there.
#pragma once

#include <cstdint>

// The index of the warp room of that name, -1 when none.
int32_t Warp_FindRoom(const char* name);
