#include "platform/console/renderer.h"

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

void GR_ClearWithColour(int, int, int)
{
}

void GR_CopyFramebufferToVramRect(int, int, int, int)
{
}

void GR_ReadFramebufferToVram(GLuint, int, int, int, int, int, int)
{
}
