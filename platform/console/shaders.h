// The renderer's shader programs.
#pragma once

#include <epoxy/gl.h>

// Deletes the four drawing programs and compiles them again (after the dithering switch changes).
void GR_ReloadPrograms();

// The blit program for captured pictures, compiled on first use; 0 when it cannot be had.
GLuint GR_GetBlitProgram();
