#include "platform/cradle/gpu_state.h"

namespace {

struct GpuState {
    DrawEnv drawEnv;         // current; replaced by Gpu_PutDrawEnv, changed by environment packets
    DisplayEnv displayEnv;   // put last
    DisplayEnv presentedEnv; // the buffer the frame in hand is drawn into
};
GpuState s_gpuState;

} // namespace

DrawEnv* Gpu_GetDrawEnv()
{
    return &s_gpuState.drawEnv;
}

DisplayEnv* Gpu_GetDisplayEnv()
{
    return &s_gpuState.displayEnv;
}

const DisplayEnv* Gpu_GetPresentedDisplayEnv()
{
    return &s_gpuState.presentedEnv;
}

void Gpu_SetPresentedDisplayEnv(const DisplayEnv* env)
{
    s_gpuState.presentedEnv = *env;
}
