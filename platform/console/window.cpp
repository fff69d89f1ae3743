#include "platform/console/window.h"

// Will read the alternate key map, Return in menus and the bound mouse buttons.
uint16_t Pad_ReadKeyboardMouse()
{
    return 0xFFFF;
}
