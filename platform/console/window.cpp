#include "platform/console/window.h"

// Will compute the pillarboxed viewport and clear its bars.
void GR_UpdateViewport()
{
}

// Will clear the bound target, limited to the viewport on the window.
void GR_ClearTarget()
{
}

// Will map the fractions into the viewport.
void GR_SetScissorNormalised(float, float, float, float)
{
}

// Will set the ratio of the viewport to the presented display height.
void GR_SetDitherScale(int)
{
}

// Will copy the viewport upside down, through a resolve texture when multisampled.
void GR_ResolveFramebuffer(int, int, int, int)
{
}

// Will give the viewport that GR_UpdateViewport computed.
void GR_GetViewport(int* x, int* y, int* w, int* h)
{
    *x = *y = *w = *h = 0;
}
