#include "platform/console/draw_splits.h"

// Will store the position in the sub-pixel cache (draw splits and vertex building).
void GR_StoreSubpixel(uint32_t, float, float)
{
}

// Will give the renderer's copy of the PGXP setting.
bool GR_IsSubpixelEnabled()
{
    return false;
}
