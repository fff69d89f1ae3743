// The GTE command interpreter: one command word at a time on g_GteRegisters, with the console's
// fixed-point arithmetic, saturation and FLAG rules. Perspective transforms also hand the
// unrounded screen position of every vertex to the renderer's sub-pixel cache.
#pragma once

#include <cstdint>

// Runs one command word (number in bits 0-5, lm bit 10, MVMVA selectors bits 13-18, sf bit 19).
// Returns 1 when the number is a command, else 0 with every register but FLAG (now 0) unchanged.
int Gte_Interpret(uint32_t command);

struct GteScreenPoint {
    double x, y; // screen pixels, unrounded
};

// Where a vertex lands on screen before the console's rounding: rowX and rowY are the rotated
// and translated sums of MAC1 and MAC2 (before the sf shift), q the perspective quotient.
GteScreenPoint Gte_PreciseScreenPoint(int64_t rowX, int64_t rowY, uint32_t q, int sf, int32_t ofx, int32_t ofy);
