#include "platform/console/shaders.h"

// The shader programs are built with the renderer; until then there is nothing to reload or blit.
void GR_ReloadPrograms()
{
}

GLuint GR_GetBlitProgram()
{
    return 0;
}
