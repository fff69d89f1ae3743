#include "platform/display_hooks.h"

// Will present the display and return the layer's vertical-blank count.
int Display_WaitVBlank(int)
{
    return 0;
}
