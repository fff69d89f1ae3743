// The emulated CD: the console CD controller's numbered commands, result record and callbacks
// over the player's disc image of raw 2352-byte sectors; a sector clock at the console's
// double speed (150 sectors a second, 5 sectors per 2 vertical blanks) for streamed reads; the
// ring in which streamed movie frames are gathered; and sectors past the image's end served by
// the mods store.
//
// Main thread only. The engine's callbacks run inside the critical section (nested entry), as
// they ran in interrupt context on the console.
#pragma once

#include "platform/api/cd.h"

#include <cstdint>

// Port calls.
// Opens the image and the CD-audio reader on it; 0 (reported) when it cannot be opened.
int CdImage_Open(const char* path);
// Sector n into the sector buffer (returned): from the image with the mods store's directory
// patch, a synthesised Mode 2 sector from the mods store past the image's end, else zeros.
const uint8_t* CdImage_ReadSector(int32_t n);
// Delivers pending completions and up to 64 read sectors; does nothing when re-entered.
void CdImage_Pump();

// The vertical-blank count the sector clock follows; the layer's counter unless a test
// drives the clock with its own. Returns the previous source.
using CdVBlankSource = int (*)();
CdVBlankSource CdImage_SetVBlankSource(CdVBlankSource source);
// Called about once a millisecond while CdImage_StreamNextFrame waits for a frame: the layer
// presents the movie's picture there. Null (the default): the wait only sleeps.
void CdImage_SetStreamWaitHook(void (*hook)());
