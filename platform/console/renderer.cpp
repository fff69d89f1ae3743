#include "platform/console/renderer.h"

// Will give the VRAM texture last filled.
uint32_t GR_GetVramTexture()
{
    return 0;
}
