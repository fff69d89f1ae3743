// The console's CD as the engine calls it: disc positions, the file search's result, the CD
// controller's numbered commands with their result record and callbacks, and the movie stream
// ring. Main thread only; the engine's callbacks run inside the critical section.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CD_RAW_SECTOR_SIZE = 2352;
constexpr int CD_USER_DATA_OFFSET = 24; // raw byte of the first user-data byte of a Mode 2 sector
constexpr int CD_USER_DATA_SIZE = 2048; // user data of a Form 1 sector
constexpr int CD_PREGAP_SECTORS = 150;  // positions count from 00:02:00
// A disc position as the console's CD controller gives it: BCD minute, second and frame
// (sector within the second); the fourth byte is never read.
struct CdLocation {
    uint8_t minute;
    uint8_t second;
    uint8_t sector;
    uint8_t track;
};
static_assert(sizeof(CdLocation) == 4);

// The file search's result, in the console SDK's layout.
struct CdFileEntry {
    CdLocation location; // the header of the file's first sector
    uint32_t size;       // bytes, the directory record's data length
    char name[16];       // the record's identifier ("BIGFILE.DAT;1"), cut at 15 characters
};
static_assert(sizeof(CdFileEntry) == 24);
static_assert(offsetof(CdFileEntry, size) == 4 && offsetof(CdFileEntry, name) == 8);

// Opens the named image (when one is set) and resets the CD unit. Returns 1.
int Cd_Init();
// Stores a value and returns the previous one; nothing calls through it.
int Cd_SetCallback(int value);

// Finds a file by its disc path ("\VOICE\VOICE01.XA;1"; the leading backslash is optional).
// Only the first sector of each directory is searched. Fills the entry and returns it, or
// returns null with the entry zeroed when the path is not found or the image is unreadable.
CdFileEntry* CdSearchFile(CdFileEntry* entry, const char* path);

// The BCD position of sector + 150.
CdLocation* Cd_IntToPos(int32_t sector, CdLocation* location);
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
// A reader's wait for a streamed frame: that long; on a stream clock set in place of the layer's,
// so many of its blanks (200 ms at 60 a second), or that long without one.
constexpr uint32_t CD_STREAM_WAIT_MS = 200;
constexpr int CD_STREAM_WAIT_VBLANKS = 12;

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
// Safe on any thread: the SPU's CD-audio reader calls it from the mixer.
int32_t CdImage_CurrentSector();
int32_t CdImage_MsfToSector(const CdLocation* location);

// The movie stream ring.
int CdImage_StreamStart();
int CdImage_StreamResume();
int CdImage_StreamSetStop(int stop);
int CdImage_StreamEnd();
// Frees every slot, the frames read and not yet handed out with them; streaming goes on.
int CdImage_StreamClear();
// Frees the slot whose data area is given: 0, or 1 when no slot has it.
int CdImage_StreamFreeFrame(const void* data);
int CdImage_StreamLocation(CdLocation* location);
// The complete frame with the lowest number: 0 with its data (64 x 2016 bytes) and the
// 32-byte header of its first sector, 1 when none completes within 200 ms or while stopped.
int CdImage_StreamNextFrame(uint32_t** data, uint32_t** header);
int CdImage_IsStreaming();

// The CD pump, then one step of the engine's archive reader.
void Port_CdPoll();
// The image's sector count, and the 2048 user-data bytes of image sector n (1, or 0 outside the
// image or on a short read), without the mods store's sectors or patch.
int32_t CdImage_SectorCount();
int CdImage_ReadUserData(int32_t n, uint8_t* destination);
// The CD line of the state trace, on standard output.
void CdImage_TraceState();
