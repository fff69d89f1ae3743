// The game window and its OpenGL context: display modes, viewport, present and capture.
#pragma once

#include <cstdint>
#include <vector>

// The window's current picture as BGRA bytes, rows bottom first as OpenGL reads them; false
// when there is no window.
bool GR_ReadWindowPixels(std::vector<uint8_t>* bgra, int32_t* width, int32_t* height);
