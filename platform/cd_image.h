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
int32_t CdImage_SectorCount();
// Sector n into the sector buffer (returned): from the image with the mods store's directory
// patch, a synthesised Mode 2 sector from the mods store past the image's end, else zeros.
const uint8_t* CdImage_ReadSector(int32_t n);
// The 2048 user-data bytes of image sector n; 1, or 0 outside the image or on a short read.
int CdImage_ReadUserData(int32_t n, uint8_t* destination);
// Delivers pending completions and up to 64 read sectors; does nothing when re-entered.
void CdImage_Pump();

// The vertical-blank count the sector clock follows; the layer's counter unless a test
// drives the clock with its own. Returns the previous source.
using CdVBlankSource = int (*)();
CdVBlankSource CdImage_SetVBlankSource(CdVBlankSource source);
