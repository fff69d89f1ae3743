#include "platform/console/gpu.h"

// Zeroed at start, as the renderer starts it; the GPU entry points will write it.
VramCopy g_VramCopy;
