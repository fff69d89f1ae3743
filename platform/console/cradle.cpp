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
