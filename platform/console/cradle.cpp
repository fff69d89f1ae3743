#include "platform/console/cradle.h"

#include <cstdlib>

// Will end the program through the exit handlers.
void Cradle_Quit()
{
    std::exit(0);
}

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

// Will pump events, set the swap interval and begin the renderer's scene.
int Cradle_BeginFrame()
{
    return 0;
}

// Will end the scene, copy the picture back into VRAM and present.
void Cradle_EndFrame()
{
}

// Will count the vertical blanks of the layer's interrupt thread.
uint32_t Cradle_VSync(int)
{
    return 0;
}

// Will keep the swap interval's refreshes per picture.
void Cradle_SetRefreshesPerPicture(int)
{
}
