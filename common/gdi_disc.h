// The Dreamcast disc in its .gdi form (a track list and one file per track) in the dreamcast
// folder next to the program: the track list, the user bytes of a disc sector through its
// track, and the ISO 9660 root of the high-density area. The movie player opens its own disc;
// the launcher builds the disc check. Nothing is logged here.
#pragma once

#include "common/files.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int32_t GDI_MAX_TRACKS = 16;
constexpr int32_t GDI_DATA_TRACK_TYPE = 4;
constexpr int32_t GDI_DESCRIPTOR_SECTOR = 45016; // the high-density area's volume descriptor
constexpr int32_t GDI_MESSAGE_SIZE = 512;
constexpr uint32_t GDI_MAX_ARCHIVE_ENTRIES = 65536;

struct GdiTrack {
    int32_t startSector = 0;
    int32_t sectorCount = 0; // the file's size / sector size, set on opening
    int32_t sectorSize = 0;  // 2048, or 2352 with the user bytes at 16
    char path[PORT_PATH_SIZE] = {};
    HostFile file; // opened on the first read
};

// An archive row as the disc holds it.
struct GdiArchiveEntry {
    uint32_t pathHash;
    uint32_t size;
    uint32_t offset;
    uint32_t checksum;
};
static_assert(sizeof(GdiArchiveEntry) == 16);

struct GdiDisc {
    std::array<GdiTrack, GDI_MAX_TRACKS> tracks;
    int32_t trackCount = 0;
    uint32_t bigfileStart = 0, bigfileSize = 0;
    uint32_t texturesStart = 0, texturesSize = 0;
    std::vector<GdiArchiveEntry> entries;
};

// The first .gdi of the dreamcast folder when it lists tracks whose files all exist: 1 with its
// path; else 0 with the reason for the user.
int Gdi_FindDisc(char* path, int pathSize, char* message, int messageSize);
// The tracks of a .gdi (the data tracks only, or all), names made relative to its folder; at most
// maxTracks. -1 when the file cannot be opened.
int Gdi_Parse(const char* path, GdiTrack* tracks, int maxTracks, bool dataTracksOnly);
// The disc with its archive directory, or null when a track, BIGFILE.DAT, TEXTURES.VQ or the
// archive's count does not read.
GdiDisc* Gdi_Open(const char* path);
void Gdi_Close(GdiDisc* disc);
int Gdi_FindIsoFile(GdiDisc* disc, const char* name, uint32_t* start, uint32_t* size);
// length user bytes from byte offset of the data that begins at sector, across sectors and tracks.
int Gdi_ReadBytes(GdiDisc* disc, int64_t sector, int64_t offset, int32_t length, uint8_t* destination);
int Gdi_ReadSector(GdiDisc* disc, int32_t sector, uint8_t* destination);
// The bytes of the first archive entry with the path hash, when its size is 1 to 2^31 - 1 and it
// lies inside BIGFILE.DAT and inside the track files; empty otherwise, with the reason in refusal
// for a row past the track files (null otherwise).
std::vector<uint8_t> Gdi_ReadArchiveFile(GdiDisc* disc, uint32_t pathHash, const char** refusal = nullptr);
// length bytes from byte offset of TEXTURES.VQ; 0 when the range is not inside the file.
int Gdi_ReadTextures(GdiDisc* disc, uint32_t offset, uint32_t length, uint8_t* destination);
// The movie player's names for the same calls.
inline int Gdi_FindFile(GdiDisc* disc, const char* name, uint32_t* start, uint32_t* size)
{
    return Gdi_FindIsoFile(disc, name, start, size);
}
inline int Gdi_ReadAt(GdiDisc* disc, int64_t sector, int64_t offset, int32_t length, uint8_t* destination)
{
    return Gdi_ReadBytes(disc, sector, offset, length, destination);
}
