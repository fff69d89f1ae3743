#include "platform/console/window.h"

// Will read the window's back buffer with glReadPixels once the window exists.
bool GR_ReadWindowPixels(std::vector<uint8_t>*, int32_t*, int32_t*)
{
    return false;
}
