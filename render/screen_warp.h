// The spectral screen warp: the transition the game loop runs when the tracker asks for it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

void ScreenWarp_Run();
