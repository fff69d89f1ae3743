// The checks of the other editions' files that the launcher's options need: the Dreamcast disc
// in the dreamcast folder, the disc images of the movies folder and the PlayStation 2 disc of
// the gm2 folder. The finders are not built yet: they say so once and find nothing, so the
// options that need them stay off.
#pragma once

// 1 with the .gdi path when the dreamcast folder holds a complete disc; else 0 with a message
// (message may be null).
int Gdi_FindDisc(char* path, int pathSize, char* message, int messageSize);

// "<program folder>/movies", or "movies" when the folder cannot be had.
void Movie_MoviesFolder(char* buffer, int size);

using MovieImageTest = int (*)(const char* imagePath, void* user);
// 1 when a disc image in the movies folder passes the test.
int Movie_FindImage(MovieImageTest test, void* user);

// 1 when the PlayStation 2 disc with the GM2 intro movie is in the gm2 folder; else 0 with a
// placement message (message may be null).
int Mods_Gm2IntroCheck(char* message, int size);
