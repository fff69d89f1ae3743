#include "platform/console/cradle.h"

// Will drain SDL's events and hand controllers coming and going to the pads.
int Cradle_PumpEvents()
{
    return 0;
}

// Will report the right-Alt flag that the event pump keeps.
int Cradle_RightAltHeld()
{
    return 0;
}

// Will open the renderer's scene and mark the frame open.
int32_t Cradle_BeginFrame()
{
    return 0;
}

// Will end the scene, copy the picture back into VRAM and present it.
void Cradle_EndFrame()
{
}

// Will return the mode set at start-up.
int32_t Cradle_GetVideoMode()
{
    return -1;
}
