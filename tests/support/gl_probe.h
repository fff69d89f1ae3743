// Reading back what the OpenGL renderer drew, for the GL tests (run under Xvfb with Mesa's
// software OpenGL), and the GL errors the driver reported meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The window's pixel at (x, y), y counted from the top of the window, as 0xRRGGBB.
uint32_t TestGl_WindowPixel(int x, int y);
// The current VRAM texture as VRAM pixels, row after row.
std::vector<uint16_t> TestGl_ReadVramTexture();
// Starts keeping the errors of the current context.
void TestGl_WatchErrors();
// The GL errors reported since the last call.
std::vector<std::string> TestGl_TakeErrors();
