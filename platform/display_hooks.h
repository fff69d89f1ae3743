// The engine's display calls and the state they keep about VRAM writes this frame.
#pragma once

#include <cstdint>

// Mode 0 or more presents and waits as the port does; mode -1 returns the vertical-blank
// count without waiting.
int Display_WaitVBlank(int mode);

// 1 when frame-copy mode is off and the display page holding row y (y < 256 or not) got no
// loaded image this frame.
int32_t Display_PageUntouched(int32_t y);
