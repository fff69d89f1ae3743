// The emulated CD: the console CD controller's numbered commands, result record and callbacks
// over the player's disc image of raw 2352-byte sectors; a sector clock at the console's
// double speed (150 sectors a second, 5 sectors per 2 vertical blanks) for streamed reads; the
// ring in which streamed movie frames are gathered; and sectors past the image's end served by
// the mods store.
//
// Main thread only. The engine's callbacks run inside the critical section (nested entry), as
// they ran in interrupt context on the console.
#pragma once

#include "platform/cradle/cd_search.h"

#include <cstdint>

// The console CD controller's command bytes that the emulation acts on.
enum CdCommand : uint8_t {
    CD_COMMAND_SET_LOCATION = 2,
    CD_COMMAND_READ_NORMAL = 6,
    CD_COMMAND_STOP = 8,
    CD_COMMAND_PAUSE = 9,
    CD_COMMAND_MUTE = 11,
    CD_COMMAND_DEMUTE = 12,
    CD_COMMAND_SET_FILTER = 13,
    CD_COMMAND_SET_MODE = 14,
    CD_COMMAND_GET_LOCATION_LOCAL = 16,
    CD_COMMAND_GET_LOCATION_PHYSICAL = 17,
    CD_COMMAND_SEEK_DATA = 21,
    CD_COMMAND_SEEK_AUDIO = 22,
    CD_COMMAND_READ_STREAMING = 27,
};

// Bits of the set-mode byte.
constexpr uint8_t CD_MODE_DOUBLE_SPEED = 0x80; // accepted, no effect
constexpr uint8_t CD_MODE_START_AUDIO = 0x40;  // a streaming read starts CD audio (XA)
constexpr uint8_t CD_MODE_WHOLE_SECTOR = 0x20; // deliver from byte 12 (header) instead of 24
constexpr uint8_t CD_MODE_FILTER = 0x08;       // XA filter on

constexpr uint8_t CD_STATUS_DATA_READY = 1;
constexpr uint8_t CD_STATUS_COMPLETE = 2;
constexpr int CD_RESULT_SIZE = 8;
constexpr int CD_PUMP_MAX_SECTORS = 64;

constexpr int CD_STREAM_SLOTS = 4;
constexpr int CD_STREAM_MAX_FRAME_SECTORS = 64;
constexpr int CD_STREAM_HEADER_SIZE = 32;
constexpr int CD_STREAM_PAYLOAD_SIZE = 2016; // user data after the header of a video sector
constexpr uint32_t CD_STREAM_WAIT_MS = 200;

// The engine's handlers: status byte and the 8-byte result record.
using CdCallback = void (*)(uint8_t status, uint8_t* result);

// Engine-facing calls, with the console's argument and result conventions.
int CdImage_Command(uint8_t command, const uint8_t* parameter, uint8_t* result);
int CdImage_CommandSync(uint8_t command, const uint8_t* parameter, uint8_t* result);
int CdImage_CommandNoResult(uint8_t command, const uint8_t* parameter);
// Delivers a pending completion; returns 2 (complete). The mode is not read.
int CdImage_FinishCommand(int mode, uint8_t* result);
CdCallback CdImage_SetSectorHandler(CdCallback handler);
CdCallback CdImage_SetCommandDoneHandler(CdCallback handler);
// Copies words x 4 bytes of the delivered sector from the read offset, never past its end.
int CdImage_CopySectorWords(void* destination, int32_t words);
int CdImage_StartRead(uint8_t mode);
int32_t CdImage_CurrentSector();
int32_t CdImage_MsfToSector(const CdLocation* location);

// The movie stream ring.
int CdImage_StreamStart();
int CdImage_StreamResume();
int CdImage_StreamSetStop(int stop);
int CdImage_StreamEnd();
int CdImage_StreamClear();
// Frees the slot whose data area is given: 0, or 1 when no slot has it.
int CdImage_StreamFreeFrame(const void* data);
int CdImage_StreamLocation(CdLocation* location);
// The complete frame with the lowest number: 0 with its data (64 x 2016 bytes) and the
// 32-byte header of its first sector, 1 when none completes within 200 ms or while stopped.
int CdImage_StreamNextFrame(uint32_t** data, uint32_t** header);
int CdImage_IsStreaming();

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
void Port_CdPoll();
// The CD line of the state trace, on standard output.
void CdImage_TraceState();

// The vertical-blank count the sector clock follows; the layer's counter unless a test
// drives the clock with its own. Returns the previous source.
using CdVBlankSource = int (*)();
CdVBlankSource CdImage_SetVBlankSource(CdVBlankSource source);
