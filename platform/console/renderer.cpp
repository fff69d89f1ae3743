#include "platform/console/renderer.h"

// Will set blend mode, stencil rule, program, scissor and projection, then draw the triangles.
void GR_DrawSplit(const DrawSplit*)
{
}

// Will fill the next of the two vertex buffers.
void GR_UpdateVertexBuffer(const GrVertex*, uint32_t)
{
}

// Will read the window's viewport back into the VRAM copy at the rectangle.
void GR_FlushToVram(int32_t, int32_t, int32_t, int32_t)
{
}

// Will upload the whole VRAM copy into the other VRAM texture.
void GR_UploadVram()
{
}

// Will write the read-back ring's staging copy into the VRAM copy.
void GR_ApplyVramReadback()
{
}

// Will set the read-back pending flag.
void GR_MarkReadbackPending()
{
}

// Will clear colour and depth of the bound target.
void GR_ClearWithColour(const GpuRect*, uint8_t, uint8_t, uint8_t)
{
}

// Will create the slot's texture on first use.
uint32_t GR_GetCustomTexture(int32_t, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    return 0;
}

// Will switch the polygon mode.
void GR_SetWireframe(int32_t)
{
}

// Will return the texture names made by the renderer's resources.
uint32_t GR_GetVramTexture()
{
    return 0;
}

uint32_t GR_GetWhiteTexture()
{
    return 0;
}

// Will return the renderer's copy of the Filtering setting.
int32_t GR_IsBilinearFilterEnabled()
{
    return 0;
}

// The renderer fills these in; until then a frame draws nothing and reads nothing back.
int GR_InitialiseResources()
{
    return 1;
}

void GR_DestroyResources()
{
}

void GR_BeginScene()
{
}

void GR_EndScene()
{
}

void GR_CopyFramebufferToVramRect(int, int, int, int)
{
}

void GR_ReadFramebufferToVram(GLuint, int, int, int, int, int, int)
{
}

// Will set the switch that program selection reads.
void GR_SetNoTextures(bool)
{
}
