#include "platform/cradle/gpu_state.h"

namespace {

struct GpuState {
    DrawEnv drawEnv;         // current; replaced by Gpu_PutDrawEnv, changed by environment packets
    DisplayEnv displayEnv;   // put last
    DisplayEnv presentedEnv; // the buffer the frame in hand is drawn into
};
GpuState g_gpuState;

} // namespace

DrawEnv* Gpu_GetDrawEnv()
{
    return &g_gpuState.drawEnv;
}

DisplayEnv* Gpu_GetDisplayEnv()
{
    return &g_gpuState.displayEnv;
}

const DisplayEnv* Gpu_GetPresentedDisplayEnv()
{
    return &g_gpuState.presentedEnv;
}

void Gpu_SetPresentedDisplayEnv(const DisplayEnv* env)
{
    g_gpuState.presentedEnv = *env;
}
