// A window with an OpenGL 3.3 core context and the renderer's resources, for the GL tests
// (run under Xvfb with Mesa's software OpenGL).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int TEST_WINDOW_WIDTH = 320;
constexpr int TEST_WINDOW_HEIGHT = 240;

// Opens the window and makes its debug context current (once a process; hidden, 320 x 240, one
// stencil bit). False when no display or no 3.3 core context is available.
bool TestGl_Open();
// The window's pixel at (x, y), y counted from the top, as 0xRRGGBB.
uint32_t TestGl_WindowPixel(int x, int y);
// The current VRAM texture as VRAM pixels, row after row.
std::vector<uint16_t> TestGl_ReadVramTexture();
// The GL errors the driver reported since the last call.
std::vector<std::string> TestGl_TakeErrors();
