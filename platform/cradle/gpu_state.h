// The GPU's current state as the layer keeps it: the draw environment that environment packets
// change, and the display environments (the one put last and the one the frame in hand is drawn
// into). The GPU calls set it; the parser, the splits and the renderer read it. Main thread only,
// except that the display environments may be put from the vertical-blank handler too.
#pragma once

#include "platform/api/gpu.h"

// The layer's current draw environment; environment packets change it, not the engine's records.
DrawEnv* Gpu_GetDrawEnv();
// The display environment put last (main thread).
const DisplayEnv* Gpu_GetDisplayEnv();
// The display rectangle that the frame in hand is drawn into and copied back from (main thread).
const DisplayEnv* Gpu_GetPresentedDisplayEnv();
