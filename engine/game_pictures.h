// Full-screen pictures of the front end: a start picture shown once on the displayed buffer,
// and a picture loaded as a menu background. A picture missing from the archive is skipped.
// Main thread only.
#pragma once

// Loads the picture and shows it on the buffer being displayed.
void Game_ShowImageFile(const char* path);
// Loads a full-screen picture (a type-11 block); null when it is missing.
void* Game_LoadImageFile(const char* path);
