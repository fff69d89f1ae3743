#include "platform/console/window.h"

GrSwitches g_GrSwitches{0, 1, 1, 0};

// Will read the alternate key map, Return in menus and the bound mouse buttons.
uint16_t Pad_ReadKeyboardMouse()
{
    return 0xFFFF;
}

// Will read the refresh rate of the window's display mode.
int GR_GetRefreshRate()
{
    return 0;
}

// Will read the window's SDL flags.
uint32_t GR_GetWindowFlags()
{
    return 0;
}

// Will give the window's drawable size.
void GR_GetWindowSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
}

// Will compute the viewport with its bars.
GrViewport GR_ComputeViewport(int width, int height, int)
{
    return {0, 0, width, height};
}

// Will capture, swap the window's buffers and log the pacing.
void GR_Present()
{
}

// Will ask the next present for a capture.
void GR_RequestCapture()
{
}

// Will draw the captured picture into the viewport.
int GR_RedrawCapturedFrame()
{
    return 0;
}

// Will scale the captured picture into the VRAM copy.
void GR_CopyFramebufferToVram(int, int, int, int)
{
}
