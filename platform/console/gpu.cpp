#include "platform/console/gpu.h"

// The draw and display environments come with the GPU interface; until then no frame asks for
// a clear and no display rectangle is presented.
int Gpu_GetBackgroundClear(uint8_t*, uint8_t*, uint8_t*)
{
    return 0;
}

void Gpu_GetPresentedDisplayRect(int* x, int* y, int* w, int* h)
{
    *x = *y = *w = *h = 0;
}
