// The OpenGL renderer: draws the draw splits against its texture copy of VRAM.
#pragma once

#include <cstdint>

// GL name of the current VRAM texture (RG8, 1024 x 512).
uint32_t GR_GetVramTexture();
