// The OpenGL renderer of Cradle's draw splits.
#pragma once

// The no-textures debug switch: when on, the white texture replaces every texture drawn.
void GR_SetNoTextures(bool on);
