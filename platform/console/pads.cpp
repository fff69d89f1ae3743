#include "platform/console/pads.h"

// The pads fill these in; until then no controller is opened and no menu is up.
void Pad_SetDefaultMaps()
{
}

int Cradle_Pad_InitSystem()
{
    return 1;
}

void Pad_OnControllerAdded(int)
{
}

void Pad_OnControllerRemoved(int)
{
}

int Aim_IsMenuOrPaused()
{
    return 0;
}
