// Full-screen pictures of the front end: a start or loading picture shown once on the displayed
// buffer, and the menu's picture that the menu state uploads every frame. A picture missing
// from the archive is skipped; one that is not a 16-bit TIM fitting its file is refused with a
// line. Main thread only.
#pragma once

// Loads the picture, shows it on the buffer being displayed and frees it.
void Game_ShowImageFile(const char* path);
// Loads a full-screen picture as the menu's picture (the start flags' title picture), freeing
// the one before it; returns it, null when it is missing or refused.
void* Game_LoadImageFile(const char* path);
