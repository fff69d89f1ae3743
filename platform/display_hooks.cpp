#include "platform/display_hooks.h"

// Will test the frame-copy mode and the page-load bits.
int32_t Display_PageUntouched(int32_t)
{
    return 1;
}
