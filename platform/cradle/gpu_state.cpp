#include "platform/cradle/gpu_state.h"

#include <atomic>
#include <mutex>

namespace {

struct GpuState {
    DrawEnv drawEnv; // current; replaced by Gpu_PutDrawEnv, changed by environment packets
    // The display environments are put from the main thread and from the vertical-blank
    // handler: they change under the lock, and a generation count lets the main thread's
    // readers refresh their copies only when a put came in between.
    std::mutex displayLock;
    DisplayEnv displayEnv;   // put last
    DisplayEnv presentedEnv; // the buffer the frame in hand is drawn into
    std::atomic<uint32_t> displayGeneration{0};
    // The main thread's copies.
    uint32_t readGeneration = 0;
    DisplayEnv readDisplayEnv;
    DisplayEnv readPresentedEnv;
};
GpuState s_gpuState;

void RefreshDisplayEnvs()
{
    GpuState& s = s_gpuState;
    if (s.displayGeneration.load(std::memory_order_acquire) == s.readGeneration)
        return;
    std::lock_guard<std::mutex> lock(s.displayLock);
    s.readDisplayEnv = s.displayEnv;
    s.readPresentedEnv = s.presentedEnv;
    s.readGeneration = s.displayGeneration.load(std::memory_order_relaxed);
}

} // namespace

DrawEnv* Gpu_GetDrawEnv()
{
    return &s_gpuState.drawEnv;
}

const DisplayEnv* Gpu_GetDisplayEnv()
{
    RefreshDisplayEnvs();
    return &s_gpuState.readDisplayEnv;
}

const DisplayEnv* Gpu_GetPresentedDisplayEnv()
{
    RefreshDisplayEnvs();
    return &s_gpuState.readPresentedEnv;
}

// Safe on any thread: the vertical-blank handler puts the display environments too.
void Gpu_PutDisplayEnv(const DisplayEnv* env)
{
    GpuState& s = s_gpuState;
    std::lock_guard<std::mutex> lock(s.displayLock);
    const bool flip =
        DisplayEnv_Interlace(env) == DisplayEnv_Interlace(&s.displayEnv) && env->display.y != s.displayEnv.display.y;
    s.presentedEnv = flip ? s.displayEnv : *env;
    s.displayEnv = *env;
    s.displayGeneration.fetch_add(1, std::memory_order_release);
}
