#include "platform/console/window.h"

// Will read the alternate key map, Return in menus and the bound mouse buttons.
uint16_t Pad_ReadKeyboardMouse()
{
    return 0xFFFF;
}

// Will return the counter that every present advances.
uint32_t GR_GetFrameCounter()
{
    return 0;
}
