#include "platform/console/gpu.h"

VramCopy g_VramCopy;

namespace {
DisplayEnv presented;
}

// Will apply the flip rule between the current and the presented environment.
void Gpu_PutDisplayEnv(const DisplayEnv* env)
{
    presented = *env;
}

const DisplayEnv* Gpu_GetPresentedDisplayEnv()
{
    return &presented;
}
