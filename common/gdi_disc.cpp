/*
 * Reads files from a disc image split into track files, as a .gdi text lists them. Parsing fills
 * the track table; Gdi_Open then sizes the tracks, finds two files in the root directory and loads
 * the archive's rows. Disc reads go through Gdi_ReadBytes, which maps a disc sector to a track
 * file and a position in it. Track sizes must be set before the first read, since a track without
 * a size covers no sector. The caller owns the opened disc and ends it with Gdi_Close.
 */
#include "common/gdi_disc.h"

#include "common/iso_image.h"
#include "common/movie_files.h"
#include "common/byte_order.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int GDI_LINE_SIZE = 1024;
// In a raw sector 12 sync bytes and a 4-byte header come before the user data.
constexpr int32_t MODE1_USER_OFFSET = 16;
// The root directory's record starts at byte 156 of the volume descriptor; its first sector lies 2
// bytes in and its length 10 bytes in, each with the little-endian copy first.
constexpr int ISO_ROOT_EXTENT = 158;
constexpr int ISO_ROOT_SIZE = 166;

int64_t FileSize(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : -1;
}

// The track's file name after the four numbers: quoted (spaces allowed) or up to a blank; false
// for a quote left open or a name that does not fit.
bool ReadTrackName(const char* text, char* name, size_t size)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    const char* end;
    if (*text == '"') {
        ++text;
        end = std::strchr(text, '"');
        if (!end)
            return false;
    } else {
        end = text + std::strcspn(text, " \t\r\n");
    }
    const size_t length = static_cast<size_t>(end - text);
    if (length == 0 || length >= size)
        return false;
    std::memcpy(name, text, length);
    name[length] = '\0';
    return true;
}

GdiTrack* TrackOf(GdiDisc* disc, int64_t sector)
{
    // The end sector is excluded and summed in 64 bits, so a start near INT32_MAX does not
    // overflow. A track with sectorCount 0 matches nothing.
    for (int32_t i = 0; i < disc->trackCount; ++i) {
        GdiTrack& track = disc->tracks[i];
        if (sector >= track.startSector && sector < static_cast<int64_t>(track.startSector) + track.sectorCount)
            return &track;
    }
    return nullptr;
}

// The user bytes the track files hold from sector on, through the tracks that follow it without
// a gap: what a read from there can give, whatever the disc's directory declares.
uint64_t ReadableBytes(GdiDisc* disc, int64_t sector)
{
    // With tracks covering sectors 0 to 99 and 100 to 149, a start at 10 gives 90 + 50 = 140
    // sectors, or 286720 bytes. The sector moves forward with each track, so the walk ends.
    uint64_t bytes = 0;
    for (const GdiTrack* track = TrackOf(disc, sector); track; track = TrackOf(disc, sector)) {
        const int64_t end = static_cast<int64_t>(track->startSector) + track->sectorCount;
        bytes += static_cast<uint64_t>(end - sector) * ISO_USER_DATA_SIZE;
        sector = end;
    }
    return bytes;
}

} // namespace

int Gdi_Parse(const char* path, GdiTrack* tracks, int maxTracks, bool dataTracksOnly)
{
    HostFile file = FileSearch_OpenRegular(path, "r");
    if (!file)
        return -1;
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    char line[GDI_LINE_SIZE];
    int count = 0;
    bool first = true;
    for (FileSearchLine read; (read = FileSearch_ReadLine(file.get(), line, sizeof(line))) != FILE_LINE_END;) {
        if (first || read == FILE_LINE_TOO_LONG) {
            first = false; // the first line is the track count
            continue;
        }
        long number = 0, start = 0;
        int type = 0, sectorSize = 0, used = 0;
        if (std::sscanf(line, "%ld %ld %d %d%n", &number, &start, &type, &sectorSize, &used) != 4)
            continue;
        char name[PORT_PATH_SIZE];
        if (!ReadTrackName(line + used, name, sizeof(name)) || (dataTracksOnly && type != GDI_DATA_TRACK_TYPE))
            continue;
        if (count >= maxTracks || start < 0 || start > INT32_MAX)
            continue;
        GdiTrack& track = tracks[count];
        if (!Port_JoinPath(track.path, sizeof(track.path), folder.c_str(), name))
            continue;
        track.startSector = static_cast<int32_t>(start);
        track.sectorSize = sectorSize;
        // Stays 0 until Gdi_Open measures the track file; the file itself is opened by the first
        // read that needs it.
        track.sectorCount = 0;
        track.file.reset();
        ++count;
    }
    return count;
}

int Gdi_FindDisc(char* path, int pathSize, char* message, int messageSize)
{
    char folder[PORT_PATH_SIZE];
    Movie_FolderNextToProgram("dreamcast", folder, sizeof(folder));
    const std::vector<std::string> found = FileSearch_List(folder, "*.gdi");
    if (found.empty()) {
        std::snprintf(message, messageSize, "No .gdi file in %s.", folder);
        return 0;
    }
    char gdi[PORT_PATH_SIZE];
    if (!Port_JoinPath(gdi, sizeof(gdi), folder, found.front().c_str())) {
        std::snprintf(message, messageSize, "No .gdi file in %s.", folder);
        return 0;
    }
    std::array<GdiTrack, GDI_MAX_TRACKS> tracks;
    // Tracks other than data are listed here as well, so a missing file of theirs is reported too,
    // although Gdi_Open takes only data tracks.
    const int count = Gdi_Parse(gdi, tracks.data(), GDI_MAX_TRACKS, false);
    if (count <= 0) {
        std::snprintf(message, messageSize, "%s lists no tracks.", gdi);
        return 0;
    }
    for (int i = 0; i < count; ++i)
        if (FileSize(tracks[i].path) < 0) {
            std::snprintf(message, messageSize, "The track file %s is missing.", tracks[i].path);
            return 0;
        }
    std::snprintf(path, pathSize, "%s", gdi);
    return 1;
}

GdiDisc* Gdi_Open(const char* path)
{
    auto* disc = new GdiDisc;
    // A list that cannot be opened gives -1, which becomes 0 here and so fails the test below.
    disc->trackCount = std::max(0, Gdi_Parse(path, disc->tracks.data(), GDI_MAX_TRACKS, true));
    bool usable = disc->trackCount > 0;
    for (int32_t i = 0; usable && i < disc->trackCount; ++i) {
        GdiTrack& track = disc->tracks[i];
        const int64_t size = FileSize(track.path);
        // A sector size of 0 must be refused before the division below. That division drops a
        // partial last sector: 23530 bytes in sectors of 2352 make 10.
        usable = track.sectorSize > 0 && size >= 0;
        if (usable)
            track.sectorCount = static_cast<int32_t>(std::min<int64_t>(size / track.sectorSize, INT32_MAX));
    }
    uint8_t countBytes[4];
    // The chain stops at the first failure, so countBytes is looked at below only once it has been
    // filled.
    usable = usable && Gdi_FindIsoFile(disc, "BIGFILE.DAT", &disc->bigfileStart, &disc->bigfileSize) &&
             Gdi_FindIsoFile(disc, "TEXTURES.VQ", &disc->texturesStart, &disc->texturesSize) &&
             Gdi_ReadBytes(disc, disc->bigfileStart, 0, 4, countBytes);
    const uint32_t count = usable ? *ByteOrder_ReadLe32(countBytes, 0) : 0;
    // The 4-byte count and its rows must lie within the archive before memory for the rows is
    // taken.
    usable = count >= 1 && count <= GDI_MAX_ARCHIVE_ENTRIES &&
             uint64_t(count) * sizeof(GdiArchiveEntry) + 4 <= disc->bigfileSize;
    if (usable) {
        std::vector<uint8_t> rows(count * sizeof(GdiArchiveEntry));
        usable = Gdi_ReadBytes(disc, disc->bigfileStart, 4, static_cast<int32_t>(rows.size()), rows.data());
        for (uint32_t i = 0; usable && i < count; ++i) {
            const size_t at = i * sizeof(GdiArchiveEntry);
            disc->entries.push_back({*ByteOrder_ReadLe32(rows, at), *ByteOrder_ReadLe32(rows, at + 4),
                                     *ByteOrder_ReadLe32(rows, at + 8), *ByteOrder_ReadLe32(rows, at + 12)});
        }
    }
    // Failures from the steps above all end here, so the half-built disc is released in one place.
    if (!usable) {
        Gdi_Close(disc);
        return nullptr;
    }
    return disc;
}

void Gdi_Close(GdiDisc* disc)
{
    delete disc;
}

int Gdi_ReadBytes(GdiDisc* disc, int64_t sector, int64_t offset, int32_t length, uint8_t* destination)
{
    if (sector < 0 || offset < 0 || length < 0)
        return 0;
    // Offset 5000 from sector 100 becomes sector 102, offset 904; of 3000 bytes, 1144 come from
    // there and 1856 from sector 103. The track is looked up anew for each sector, so a read may
    // cross into the next track. On failure the destination may be partly filled.
    sector += offset / ISO_USER_DATA_SIZE;
    offset %= ISO_USER_DATA_SIZE;
    while (length > 0) {
        GdiTrack* track = TrackOf(disc, sector);
        if (!track)
            return 0;
        if (!track->file)
            track->file = FileSearch_OpenRegular(track->path, "rb");
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(length, ISO_USER_DATA_SIZE - offset));
        // In a raw track that starts at sector 100, the first piece of that read lies at 2 * 2352
        // + 16 + 904 = 5624.
        const int64_t position = (sector - track->startSector) * track->sectorSize +
                                 (track->sectorSize == ISO_RAW_SECTOR_SIZE ? MODE1_USER_OFFSET : 0) + offset;
        if (!track->file || !Iso_ReadAt(track->file.get(), position, destination, piece))
            return 0;
        destination += piece;
        length -= piece;
        ++sector;
        offset = 0;
    }
    return 1;
}

int Gdi_ReadSector(GdiDisc* disc, int32_t sector, uint8_t* destination)
{
    return Gdi_ReadBytes(disc, sector, 0, ISO_USER_DATA_SIZE, destination);
}

int Gdi_FindIsoFile(GdiDisc* disc, const char* name, uint32_t* start, uint32_t* size)
{
    std::array<uint8_t, ISO_USER_DATA_SIZE> descriptor;
    if (!Gdi_ReadSector(disc, GDI_DESCRIPTOR_SECTOR, descriptor.data()) || std::memcmp(&descriptor[1], "CD001", 5) != 0)
        return 0;
    // The extent is a sector of the whole disc, not of one track, so it goes to Gdi_ReadBytes
    // unchanged.
    const uint32_t rootExtent = *ByteOrder_ReadLe32(descriptor, ISO_ROOT_EXTENT);
    const uint32_t rootSize = *ByteOrder_ReadLe32(descriptor, ISO_ROOT_SIZE);
    if (rootSize < 1 || rootSize > ISO_MAX_DIRECTORY_SIZE)
        return 0;
    std::vector<uint8_t> root(rootSize);
    if (!Gdi_ReadBytes(disc, rootExtent, 0, static_cast<int32_t>(rootSize), root.data()))
        return 0;
    return Iso_FindInDirectory(root, name, start, size);
}

std::vector<uint8_t> Gdi_ReadArchiveFile(GdiDisc* disc, uint32_t pathHash, const char** refusal)
{
    constexpr uint32_t LIMIT = 0x80000000u;
    const char* unused;
    // When null is given the text goes to a local pointer, so the code below can write without a
    // test. The text is a string literal, which the caller must not free.
    refusal = refusal ? refusal : &unused;
    *refusal = nullptr;
    for (const GdiArchiveEntry& entry : disc->entries) {
        if (entry.pathHash != pathHash)
            continue;
        // The first row with the hash decides: if it is out of range, the result is empty and
        // later rows are not tried. LIMIT keeps the size within the int32_t length of the read.
        if (entry.size == 0 || entry.size >= LIMIT || entry.offset >= LIMIT ||
            uint64_t(entry.offset) + entry.size > disc->bigfileSize)
            return {};
        // Bounded by the track files before anything is allocated: a directory may declare an
        // archive far larger than the files hold.
        if (uint64_t(entry.offset) + entry.size > ReadableBytes(disc, disc->bigfileStart)) {
            *refusal = "its archive row runs past the end of its track file";
            return {};
        }
        std::vector<uint8_t> bytes(entry.size);
        if (!Gdi_ReadBytes(disc, disc->bigfileStart, entry.offset, static_cast<int32_t>(entry.size), bytes.data()))
            return {};
        return bytes;
    }
    return {};
}

int Gdi_ReadTextures(GdiDisc* disc, uint32_t offset, uint32_t length, uint8_t* destination)
{
    // Summed in 64 bits, because offset 4294967295 plus length 2 would wrap to 1 in 32 bits and
    // pass the test. A zero length within the range returns 1 and writes nothing.
    if (uint64_t(offset) + length > disc->texturesSize || length > uint32_t(INT32_MAX))
        return 0;
    return Gdi_ReadBytes(disc, disc->texturesStart, offset, static_cast<int32_t>(length), destination);
}
