// The renderer's display switches: copied from the settings at start-up, toggled by the hot keys,
// read by the window, the renderer and the shader programs. Main thread only.
#pragma once

#include <cstdint>

struct GrSwitches {
    int32_t filtering;    // bilinear texture filtering
    int32_t dithering;    // on at start
    int32_t pillarboxing; // a centred 4:3 picture with black bars; on at start
    int32_t pgxp;         // sub-pixel vertex placement
};
inline GrSwitches g_GrSwitches{0, 1, 1, 0};
