// The loading screen drawn while an area loads: the localised "loading" text in a framed band,
// drawn straight onto the buffer not being built while the display handlers are off (they are
// put back as they were). Main thread only.
#pragma once

void Game_LoadingScreen();
