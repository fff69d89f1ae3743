// The game window, its OpenGL context, the viewport, display modes and the present.
#pragma once

#include <cstdint>

// The alternate keys, Return as Cross in menus and the bound mouse buttons as a console pad
// word, active low (0xFFFF: nothing pressed).
uint16_t Pad_ReadKeyboardMouse();

// Presented frames so far; the sub-pixel cache ages its entries by it.
uint32_t GR_GetFrameCounter();
