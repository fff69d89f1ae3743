// The engine's display hooks.
#pragma once

// Mode 0 or more presents and waits as the port does; mode -1 returns the vertical-blank
// count without waiting.
int Display_WaitVBlank(int mode);
