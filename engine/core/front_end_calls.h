// The calls lower layers make into the front end above them: the pads' and the event scripts'
// message box, the event scripts' movie, and the overlay and saved-data calls into the memory-card
// menus and the movie player. game/front_end implements them.
#pragma once

#include <cstdint>

struct GameTracker;
struct McMenuWork;
struct McModuleHandle;

// Implemented by game/front_end/menu.cpp.
void Menu_DrawBox(int32_t width, int32_t y);

// Implemented by game/front_end/cinema.cpp.
// "\CHRONO<n>.STR;1": the module loaded, the movie played through the port's movie choice, the
// module unloaded.
void Cinema_PlayChrono(int32_t number);

// Implemented by game/front_end/movie_player.cpp.
// Plays the file until its end, a newly pressed button of the mask on either pad, or the end
// of its stream; the buffer count (made 2 or 3) is how many VRAM frame areas are cycled.
// Returns 0 when the file is not on the disc, else 1.
int32_t Cinema_PlayStr(const char* fileName, int32_t buttonMask, int32_t bufferCount);

// Implemented by game/front_end/memcard_menus.cpp.
McModuleHandle* McMenu_Handle();
int32_t McMenu_RunModule(McModuleHandle* handle, GameTracker* tracker, int32_t blockCount, uint8_t* buffer,
                         int32_t size);
// The module's slots.
int32_t McMenu_WorkSize();
int32_t McMenu_Init(McMenuWork* work, McModuleHandle* handle, int32_t blockCount);
int32_t McMenu_SetReadJob(McMenuWork* work);
int32_t McMenu_Open(McMenuWork* work);
int32_t McMenu_Shut(McMenuWork* work);
int32_t McMenu_MakeHeader(McMenuWork* work, uint8_t* buffer, int32_t size);
int32_t McMenu_LoadPage(McMenuWork* work, int32_t selected);
int32_t McMenu_SavePage(McMenuWork* work, int32_t selected);
