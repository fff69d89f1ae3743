#include "platform/display_hooks.h"

// Will present the display and return the layer's vertical-blank count.
int Display_WaitVBlank(int)
{
    return 0;
}

// Will test the frame-copy mode and the page-load bits.
int32_t Display_PageUntouched(int32_t)
{
    return 1;
}
