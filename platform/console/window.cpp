#include "platform/console/window.h"

// Will return the counter that every present advances.
uint32_t GR_GetFrameCounter()
{
    return 0;
}
