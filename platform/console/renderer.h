// The OpenGL renderer: draws the draw splits against its texture copy of VRAM.
#pragma once

#include "platform/console/draw_splits.h"
#include "platform/console/gpu.h"

#include <epoxy/gl.h>

#include <cstdint>

// Applies the split's render state and draws its triangles.
void GR_DrawSplit(const DrawSplit* split);
// Uploads count vertices into the vertex buffer.
void GR_UpdateVertexBuffer(const GrVertex* vertices, uint32_t count);
// Copies the window picture of the draw area back into the VRAM copy (the feedback path).
void GR_FlushToVram(int32_t x, int32_t y, int32_t w, int32_t h);
// Uploads the VRAM copy into the VRAM texture when it is dirty.
void GR_UploadVram();
// Writes a pending framebuffer read-back into the VRAM copy.
void GR_ApplyVramReadback();
// Marks a framebuffer read-back as pending (VRAM moves read what was drawn).
void GR_MarkReadbackPending();
// Clears the bound render target with the colour; the rectangle is not used.
void GR_ClearWithColour(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b);
// The GL texture of a registered RGBA slot (0-31) with its size; 0 for an empty slot.
uint32_t GR_GetCustomTexture(int32_t slot, int32_t* width, int32_t* height);
// Polygons as outlines (1) or filled (0).
void GR_SetWireframe(int32_t on);
// GL names of the current VRAM texture and of the white texture for untextured primitives.
uint32_t GR_GetVramTexture();
uint32_t GR_GetWhiteTexture();
// The renderer's bilinear texture filtering switch (the Filtering setting, toggled with F3).
int32_t GR_IsBilinearFilterEnabled();

// Creates the renderer's GL resources once the context exists; 1 on success.
int GR_InitialiseResources();
void GR_DestroyResources();

// Frame start and end, from the layer's frame calls.
void GR_BeginScene();
void GR_EndScene();

// The end-of-frame copy of the presented display rectangle back into the VRAM copy.
void GR_CopyFramebufferToVramRect(int x, int y, int w, int h);

// Scales the source framebuffer into the VRAM copy's rectangle (x, y, w, h).
void GR_ReadFramebufferToVram(GLuint framebuffer, int sourceWidth, int sourceHeight, int x, int y, int w, int h);

// The no-textures debug switch: when on, the white texture replaces every texture drawn.
void GR_SetNoTextures(bool on);
