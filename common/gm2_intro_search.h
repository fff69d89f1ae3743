// Where the sequel's intro movie is found: GM1INTRO.PSS loose in the gm2 folder next to the
// program, or inside a PlayStation 2 disc image (.iso, 2048-byte sectors) there, under PSS. The
// launcher's requirement check of the built-in mod GM2Intro uses the same search.
#pragma once

#include <cstdint>

constexpr int32_t PSS_MESSAGE_SIZE = 512;
constexpr char PSS_INTRO_NAME[] = "GM1INTRO.PSS";

void Pss_Gm2Folder(char* buffer, int size);
// 1 with the file holding the movie and where in it the movie lies; else 0 with the reason.
int Pss_FindIntro(char* path, int pathSize, int64_t* offset, int64_t* size, char* message, int messageSize);
// The mod's requirement check: 1 when the movie is found, else 0 with a message for the user.
int Mods_Gm2IntroCheck(char* message, int size);
