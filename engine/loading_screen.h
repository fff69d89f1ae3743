// The loading screen drawn while an area loads: the localised "loading" text in a framed box on
// the buffer not being shown, drawn with the display handlers off. Main thread only.
#pragma once

void Game_LoadingScreen();
