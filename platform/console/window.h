// The game window, its viewport and the present.
#pragma once

#include <cstdint>

// Presented frames so far; the sub-pixel cache ages its entries by it.
uint32_t GR_GetFrameCounter();
