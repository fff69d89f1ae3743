// The frame of the translated routines: register files, entry wrapper and the shared sine table.
#pragma once

#include <cstdint>

// 4.12 sine and cosine of a 12-bit angle from the shared table.
int32_t Hasm_Sin(int32_t angle);
int32_t Hasm_Cos(int32_t angle);
