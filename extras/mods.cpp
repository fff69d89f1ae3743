/*
 * Lays added files over the disc's archive by giving them virtual sectors past the end of the disc
 * image. Mods_OnBigfileOpen locates the archive, collects the files, sets their archive offsets,
 * builds directories for new units and then opens the archive. After that, Mods_LookupFile turns a
 * path hash into a directory entry, and Mods_ReadVirtualSector serves the sectors the entry points
 * at. Everything is kept in s_mods, where the first usable entry with a hash wins, so the order of
 * adding is the precedence.
 */
#include "extras/mods.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "common/earlier_image.h"
#include "common/byte_order.h"
#include "platform/api/cd.h"
#include "common/settings_record.h"
#include "platform/api/start_options.h"
#include "common/files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// These two bound counts read from the disc before a buffer is sized by them.
constexpr uint32_t MODS_MAX_GROUPS = 4096;
constexpr uint32_t MODS_MAX_DIRECTORY_ROWS = 65536;
constexpr int32_t GLYPH_SHEET_DEPTH = 16;  // u16 at byte 28
constexpr int32_t GLYPH_SHEET_WIDTH = 256; // u16 at byte 32

// One added file (or new unit directory) of the store.
struct ModFileEntry {
    char archivePath[MODS_ARCHIVE_PATH_SIZE]; // "\vael2\...", or "(directory of NAME)"
    std::vector<uint8_t> data;                // whole sectors, zeros past the end; empty until read
    int32_t paddedSize;                       // bytes rounded up to 4
    // Counted from the start of the disc image, not of the archive; ArchiveOffset converts it.
    int32_t firstSector;                      // first virtual sector
    int32_t sectorCount;                      // 0 for an empty file
    bool logged;                              // its "loading" line was printed
    bool isDirectory;                         // a unit directory from units.txt: reached only by sectors
    char sourcePath[PORT_PATH_SIZE];          // earlier-area file holding the bytes; empty when in memory
    int32_t byteSize;                         // bytes to read from the source path
    bool discLacks;                           // used only when the disc has no file with its hash
    bool checked;                             // the source file was read and matched its index line
    bool broken;                              // the source file cannot be served: left out of lookups
    BigfileEntry directory;                   // {hash, padded size, archive offset, checksum}
};

struct ModsStore {
    // Adding an entry can move all the others, so the pointers that Mods_LookupFile hands out hold
    // only once filling is over, and until Mods_Reset.
    std::vector<ModFileEntry> files; // at most MODS_MAX_FILES, in precedence order
    bool archiveFound;
    int32_t archiveStart; // disc sector of the archive's byte 0
    int32_t nextFreeSector;
    std::vector<uint8_t> patchedRoot; // whole sectors of the root area; empty when none
    std::array<ModsUnitPair, MODS_MAX_UNIT_PAIRS> pairs;
    int32_t pairCount;
    // The rows of all readable directories of the disc, whichever unit they belong to.
    std::vector<BigfileEntry> discTable;
    bool discTableLoaded;
    std::array<ModInfo, MODS_MAX_MODS> mods;
};

ModsStore s_mods;

// Rounds up: 0 bytes take no sector, 1 byte takes one, and one byte more than a sector takes two.
int32_t SectorsFor(int64_t bytes)
{
    return static_cast<int32_t>((bytes + MODS_SECTOR_SIZE - 1) / MODS_SECTOR_SIZE);
}

// Adds the little-endian words and lets the sum wrap. The buffer must reach to paddedSize, as each
// read is used without a test; a file of 5 bytes is summed over 8, the last three being zeros.
uint32_t WordSum(std::span<const uint8_t> bytes, int32_t paddedSize)
{
    uint32_t sum = 0;
    for (int32_t at = 0; at + 4 <= paddedSize; at += 4)
        sum += *ByteOrder_ReadLe32(bytes, at);
    return sum;
}

// Directory rows count bytes from the archive's start: with the archive at sector 100, sector 1000
// lies 900 sectors into it.
uint32_t ArchiveOffset(int32_t sector)
{
    return static_cast<uint32_t>(sector - s_mods.archiveStart) * MODS_SECTOR_SIZE;
}

// A path that does not fit is refused, not cut, because the entry's hash is taken from this copy
// and a shortened path would hash to something else.
bool CopyArchivePath(ModFileEntry& entry, const char* path)
{
    if (std::strlen(path) >= sizeof(entry.archivePath)) {
        EngineLog_Error(LOG_MODS, "archive path longer than %d characters, ignored: %s", MODS_ARCHIVE_PATH_SIZE - 1,
                        path);
        return false;
    }
    std::snprintf(entry.archivePath, sizeof(entry.archivePath), "%s", path);
    return true;
}

// A whole file into memory; empty with a line when it cannot be opened or read whole.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes)
{
    HostFile file = FileSearch_OpenRegular(path, "rb");
    if (!file) {
        EngineLog_Error(LOG_MODS, "cannot open %s", path);
        return false;
    }
    struct stat info;
    if (fstat(fileno(file.get()), &info) != 0) {
        EngineLog_Error(LOG_MODS, "cannot read %s", path);
        return false;
    }
    // A file past the CD address range would be dropped with all the others at the end: it is
    // not read, and the range counts as full, so that the check at the end says so.
    const int64_t sectors = (static_cast<int64_t>(info.st_size) + MODS_SECTOR_SIZE - 1) / MODS_SECTOR_SIZE;
    if (s_mods.nextFreeSector + sectors > MODS_LAST_ADDRESSABLE_SECTOR) {
        s_mods.nextFreeSector = MODS_LAST_ADDRESSABLE_SECTOR + 1;
        return false;
    }
    bytes->resize(static_cast<size_t>(info.st_size));
    // An empty file passes, since zero bytes are asked for and zero are read.
    if (std::fread(bytes->data(), 1, bytes->size(), file.get()) != bytes->size()) {
        EngineLog_Error(LOG_MODS, "cannot read %s", path);
        return false;
    }
    return true;
}

// Reads an earlier-area file on first need. A file that cannot be read whole, or whose bytes do
// not give the size and checksum of its index line, would fail the engine's checksum test on
// every re-read: it is left out for the rest of the run.
bool LoadAreaFile(ModFileEntry& entry)
{
    // Both outcomes are kept, so the file is read once at most, however often it is looked up.
    if (entry.checked)
        return true;
    if (entry.broken)
        return false;
    HostFile file = FileSearch_OpenRegular(entry.sourcePath, "rb");
    struct stat info;
    // The buffer covers whole sectors and starts as zeros. That supplies the padding that the
    // checksum includes and the rest of the last sector.
    std::vector<uint8_t> data(static_cast<size_t>(entry.sectorCount) * MODS_SECTOR_SIZE);
    // The buffer is sized from the index line, so the real file must have exactly that size before
    // it is read.
    const bool read = file && fstat(fileno(file.get()), &info) == 0 && info.st_size == entry.byteSize &&
                      std::fread(data.data(), 1, entry.byteSize, file.get()) == static_cast<size_t>(entry.byteSize);
    if (!read) {
        EngineLog_Error(LOG_EARLIER_AREAS, "cannot read %s", entry.sourcePath);
        entry.broken = true;
        return false;
    }
    if (WordSum(data, entry.paddedSize) != entry.directory.checksum) {
        EngineLog_Error(LOG_EARLIER_AREAS, "%s does not match its checksum in index.txt, not used", entry.sourcePath);
        entry.broken = true;
        return false;
    }
    // The bytes join the entry only after the checksum has matched, so filled data is always
    // checked data.
    entry.data = std::move(data);
    entry.checked = true;
    return true;
}

ModFileEntry* EntryAtSector(int32_t sector)
{
    // The end of the range is excluded, so an empty file, with no sectors, is never found here
    // even though the next entry starts at the same sector.
    for (ModFileEntry& entry : s_mods.files)
        if (entry.firstSector <= sector && sector < entry.firstSector + entry.sectorCount)
            return &entry;
    return nullptr;
}

// The first usable added file with the hash among those of one kind, logging its first use.
BigfileEntry* FindAdded(uint32_t hash, bool discLacks)
{
    // Entries are tried in the order they were added. A broken area file is passed over, so a
    // later entry with the same hash can still serve.
    for (ModFileEntry& entry : s_mods.files) {
        if (entry.isDirectory || entry.discLacks != discLacks || entry.directory.hash != hash)
            continue;
        if (entry.sourcePath[0] != '\0' && !LoadAreaFile(entry))
            continue;
        if (!entry.logged) {
            entry.logged = true;
            if (entry.sourcePath[0] == '\0')
                EngineLog_Print(LOG_MODS, "loading %s from the mods folder", entry.archivePath);
            else
                EngineLog_Print(LOG_EARLIER_AREAS, "loading %s from the %s prototype%s", entry.archivePath,
                                Earlier_PrototypeName(), discLacks ? " (the disc has none)" : "");
        }
        return &entry.directory;
    }
    return nullptr;
}

// A row of a new unit directory that points at a left-out earlier-area file is no use.
bool PointsAtBrokenFile(const BigfileEntry* row)
{
    // The row's offset counts from the archive's start, so adding archiveStart gives a sector of
    // the disc image.
    const int64_t sector = static_cast<int64_t>(row->offset / MODS_SECTOR_SIZE) + s_mods.archiveStart;
    // Sectors inside the image belong to the disc itself; only those past its end can be those of
    // an added file.
    if (sector < CdImage_SectorCount() || sector > INT32_MAX)
        return false;
    const ModFileEntry* entry = EntryAtSector(static_cast<int32_t>(sector));
    return entry && entry->broken;
}

bool DiscRowFits(uint64_t offset, uint64_t bytes)
{
    // The limit is the end of the disc, not of the archive, whose length is not used. If the
    // archive starts at or past the image's end, nothing fits.
    const int64_t discBytes = (static_cast<int64_t>(CdImage_SectorCount()) - s_mods.archiveStart) * MODS_SECTOR_SIZE;
    return discBytes > 0 && ByteOrder_Fits(static_cast<uint64_t>(discBytes), offset, bytes);
}

bool HasArchivePath(const char* path)
{
    return std::any_of(s_mods.files.begin(), s_mods.files.end(),
                       [path](const ModFileEntry& entry) { return strcasecmp(entry.archivePath, path) == 0; });
}

void RestoreGlyphIcon()
{
    char image[PORT_PATH_SIZE];
    char message[PORT_PATH_SIZE + 128];
    if (!Earlier_FindAprilPrototype(image, sizeof(image), message, sizeof(message))) {
        EngineLog_Print(LOG_PROTOTYPE_ASSETS, "%s", message);
        return;
    }
    // The disc's own sheets are the base, and only the icon and its palette row are replaced in
    // them.
    std::vector<uint8_t> sheets = Mods_FindDiscFile(Earlier_HashPath(EARLIER_GLYPH_ICON_SHEETS, true));
    const std::vector<uint8_t> proto = Earlier_ReadProtoFile(image, EARLIER_GLYPH_ICON_SHEETS);
    // The copies below use fixed offsets, so both files must have the exact size and the header
    // values that these offsets belong to.
    const auto expected = [](std::span<const uint8_t> file) {
        return file.size() == EARLIER_GLYPH_ICON_SHEETS_SIZE && ByteOrder_ReadLe16(file, 28) == GLYPH_SHEET_DEPTH &&
               ByteOrder_ReadLe16(file, 32) == GLYPH_SHEET_WIDTH;
    };
    if (!expected(sheets) || !expected(proto)) {
        EngineLog_Print(LOG_PROTOTYPE_ASSETS, "the glyph icon sheets are not as expected");
        return;
    }
    // The icon's pixels and its palette row.
    std::memcpy(&sheets[6980], &proto[4004], 992);
    // In the disc's sheets the icon ends at 6980 + 992 = 7972, right where this row begins; in the
    // prototype's the row lies apart, at 8068.
    std::memcpy(&sheets[7972], &proto[8068], 32);
    Mods_AddFile(EARLIER_GLYPH_ICON_SHEETS, sheets.data(), static_cast<int32_t>(sheets.size()),
                 "the restored glyph's icon from the April 14, 1999 prototype");
}

void OpenEarlierAreas()
{
    const char* option = Port_OptionValue("-earlierareas");
    // The option goes before the setting even when its value is empty, which switches the earlier
    // areas off for the run.
    const char* name = option ? option : g_PortSettings.earlierAreas;
    if (name[0] == '\0')
        return;
    if (!Earlier_SetPrototype(name)) {
        EngineLog_Error(LOG_EARLIER_AREAS, "prototype name too long, ignored: %s", name);
        return;
    }
    // The first reading passes no callbacks and only judges the index, so nothing has been added
    // if the prototype turns out to be unusable.
    const int format = Earlier_ReadIndex(name, nullptr, nullptr, nullptr);
    if (format < 0) {
        EngineLog_Print(LOG_EARLIER_AREAS, "no maps of the %s prototype in %s (Extract Earlier Areas in the launcher)",
                        Earlier_PrototypeName(), Earlier_AreasPath());
        Earlier_ClearPrototype();
        return;
    }
    if (format == 0) {
        EngineLog_Print(LOG_EARLIER_AREAS, "the %s prototype's maps have an older level format the game can't load",
                        Earlier_PrototypeName());
        Earlier_ClearPrototype();
        return;
    }
    // A mods folder beside the areas folder acts as a mod of the prototype.
    char modsFolder[PORT_PATH_SIZE];
    std::snprintf(modsFolder, sizeof(modsFolder), "%s", Earlier_AreasPath());
    const size_t length = std::strlen(modsFolder);
    // The ending is six characters long and its replacement five, so the new path always fits:
    // x/proto/areas becomes x/proto/mods.
    if (length > 6 && strcasecmp(modsFolder + length - 6, "/areas") == 0) {
        std::strcpy(modsFolder + length - 6, "/mods");
        Mods_WalkFolder(modsFolder, Mods_OnModFile, nullptr);
    }
    // The index is read after the prototype's mods folder, so a file in that folder goes before
    // the prototype's own copy.
    Earlier_ReadIndex(Earlier_PrototypeName(), Earlier_OnAreaUnit, Earlier_OnAreaFile, nullptr);
    Mods_LoadDiscDirectory();
    EngineLog_Print(LOG_EARLIER_AREAS, "%d maps of the %s prototype", Earlier_UnitCount(), Earlier_PrototypeName());
}

void AddEnabledMods()
{
    const int count = Mods_ListMods(s_mods.mods.data(), MODS_MAX_MODS);
    // The outer loop follows the list of installed mods, so precedence comes from that list and
    // not from the order in the settings.
    for (int i = 0; i < count; ++i) {
        const ModInfo& mod = s_mods.mods[i];
        for (int j = 0; j < g_PortSettings.modCount && j < SETTINGS_MAX_MODS; ++j) {
            if (strcasecmp(mod.folder, g_PortSettings.mods[j]) != 0)
                continue;
            EngineLog_Print(LOG_MODS, "%s (mods\\%s)", mod.name, mod.folder);
            Mods_WalkMod(mod.folder, Mods_OnModFile, nullptr);
            // A mod named twice in the settings is added once.
            break;
        }
    }
}

// Returns an entry with only its path set; the caller fills in the sizes, the sectors and the
// hash. The pointer holds until the next entry is added. Null means that the store is full or the
// path too long, and a line has been logged.
ModFileEntry* NewEntry(const char* archivePath, const char* source)
{
    if (s_mods.files.size() >= MODS_MAX_FILES) {
        EngineLog_Error(LOG_MODS, "more than %d files, ignoring %s", MODS_MAX_FILES, source);
        return nullptr;
    }
    ModFileEntry entry{};
    if (!CopyArchivePath(entry, archivePath))
        return nullptr;
    s_mods.files.push_back(std::move(entry));
    return &s_mods.files.back();
}

} // namespace

void Mods_Reset()
{
    s_mods.files.clear();
    s_mods.archiveFound = false;
    s_mods.archiveStart = 0;
    s_mods.nextFreeSector = 0;
    s_mods.patchedRoot.clear();
    // The pairs themselves need no clearing, because only the first pairCount are read.
    s_mods.pairCount = 0;
    s_mods.discTable.clear();
    s_mods.discTableLoaded = false;
    Earlier_Reset();
}

int32_t Mods_FileCount()
{
    return static_cast<int32_t>(s_mods.files.size());
}

int32_t Mods_NextFreeSector()
{
    return s_mods.nextFreeSector;
}

// Copies the bytes, so the caller may let its buffer go afterwards. The file takes the next free
// virtual sectors at once.
void Mods_AddFile(const char* archivePath, const uint8_t* bytes, int32_t size, const char* source)
{
    if (size < 0)
        return;
    ModFileEntry* entry = NewEntry(archivePath, source);
    if (!entry)
        return;
    // Rounds up to a multiple of 4: 5 bytes become 8, and 8 stay 8.
    entry->paddedSize = (size + 3) & ~3;
    entry->sectorCount = SectorsFor(entry->paddedSize);
    entry->byteSize = size;
    // Even an empty file gets one sector of memory, since empty data means "not read yet" to
    // Mods_ReadVirtualSector.
    entry->data.assign(static_cast<size_t>(std::max(entry->sectorCount, 1)) * MODS_SECTOR_SIZE, 0);
    std::memcpy(entry->data.data(), bytes, size);
    entry->firstSector = s_mods.nextFreeSector;
    s_mods.nextFreeSector += entry->sectorCount;
    // The offset stays 0 until Mods_OnBigfileOpen sets it for all entries together.
    entry->directory = {Earlier_HashPath(entry->archivePath, true), static_cast<uint32_t>(entry->paddedSize), 0,
                        WordSum(entry->data, entry->paddedSize)};
    EngineLog_Print(LOG_MODS, "%s replaces %s (%ld bytes)", source, entry->archivePath, static_cast<long>(size));
}

void Mods_AddAreaFile(const char* archivePath, const char* sourcePath, int32_t size, uint32_t checksum,
                      int32_t isObject)
{
    // Testing for a full store here as well keeps NewEntry from logging a line for each further
    // file of a large index.
    if (s_mods.files.size() >= MODS_MAX_FILES || size < 1 || size > EARLIER_MAX_FILE_SIZE)
        return;
    ModFileEntry* entry = NewEntry(archivePath, sourcePath);
    if (!entry)
        return;
    std::snprintf(entry->sourcePath, sizeof(entry->sourcePath), "%s", sourcePath);
    entry->discLacks = isObject != 0;
    entry->paddedSize = (size + 3) & ~3;
    entry->sectorCount = SectorsFor(entry->paddedSize);
    entry->byteSize = size;
    entry->firstSector = s_mods.nextFreeSector;
    s_mods.nextFreeSector += entry->sectorCount;
    // The checksum is the one from the index; no byte has been read yet. LoadAreaFile compares the
    // two on the first need.
    entry->directory = {Earlier_HashPath(entry->archivePath, true), static_cast<uint32_t>(entry->paddedSize), 0,
                        checksum};
}

void Mods_OnModFile(const char* relative, const char* full, void*)
{
    // The units file is taken in as pairs for Mods_AddUnitDirectories and does not become an added
    // file.
    if (strcasecmp(relative, MODS_UNITS_FILE) == 0) {
        s_mods.pairCount = Mods_ReadUnitPairs(full, s_mods.pairs.data(), s_mods.pairCount, MODS_MAX_UNIT_PAIRS);
        return;
    }
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(full, &bytes))
        Mods_AddFile(relative, bytes.data(), static_cast<int32_t>(bytes.size()), full);
}

// Reads length bytes at an offset from the archive's start, whole sector by whole sector. On a
// failure it returns 0, and the destination may already be partly filled; a length of 0 succeeds
// without reading.
int Mods_ReadDiscArchive(int64_t offset, uint8_t* destination, int64_t length)
{
    uint8_t sector[MODS_SECTOR_SIZE];
    for (int64_t done = 0; done < length;) {
        const int64_t at = offset + done;
        const int64_t number = s_mods.archiveStart + at / MODS_SECTOR_SIZE;
        if (at < 0 || number > INT32_MAX || !CdImage_ReadUserData(static_cast<int32_t>(number), sector))
            return 0;
        const int64_t from = at % MODS_SECTOR_SIZE;
        // The first piece may start inside a sector and the last may end inside one. In sectors of
        // 2048 bytes, 20 bytes at offset 2040 come as 8 and then 12.
        const int64_t piece = std::min(length - done, MODS_SECTOR_SIZE - from);
        std::memcpy(destination + done, sector + from, piece);
        done += piece;
    }
    return 1;
}

void Mods_LoadDiscDirectory()
{
    if (s_mods.discTableLoaded || !s_mods.archiveFound)
        return;
    // Set before the reading, so a disc that fails here is not tried again and the table keeps
    // what it has.
    s_mods.discTableLoaded = true;
    uint8_t countBytes[4];
    if (!Mods_ReadDiscArchive(0, countBytes, 4))
        return;
    const uint32_t groupCount = Iso_ReadU32Le(countBytes);
    if (groupCount < 1 || groupCount > MODS_MAX_GROUPS)
        return;
    // Each group takes 8 bytes, with the offset of its directory in the last four.
    std::vector<uint8_t> groups(groupCount * 8);
    if (!Mods_ReadDiscArchive(4, groups.data(), groups.size()))
        return;
    std::vector<uint8_t> rows;
    for (size_t at = 0; at < groups.size(); at += 8) {
        const uint32_t offset = *ByteOrder_ReadLe32(groups, at + 4);
        // A directory that cannot be read is passed over, and the other groups still count.
        if (!Mods_ReadDiscArchive(offset, countBytes, 4))
            continue;
        const uint32_t count = Iso_ReadU32Le(countBytes);
        const uint64_t bytes = static_cast<uint64_t>(count) * 16;
        // A directory lies inside the disc's archive, so all of them fit in the disc.
        if (count < 1 || count > MODS_MAX_DIRECTORY_ROWS || !DiscRowFits(offset + 4ull, bytes) ||
            !DiscRowFits(0, (s_mods.discTable.size() + count) * 16))
            continue;
        rows.resize(bytes);
        if (!Mods_ReadDiscArchive(offset + 4ll, rows.data(), bytes))
            continue;
        // A directory is a count word followed by rows of 16 bytes: hash, size, offset and
        // checksum.
        for (size_t row = 0; row < bytes; row += 16)
            s_mods.discTable.push_back({*ByteOrder_ReadLe32(rows, row), *ByteOrder_ReadLe32(rows, row + 4),
                                        *ByteOrder_ReadLe32(rows, row + 8), *ByteOrder_ReadLe32(rows, row + 12)});
    }
}

// Gives the disc's own copy of a file, whatever the mods have added. Only the first row with the
// hash is considered: if it runs past the disc or cannot be read, the result is empty.
std::vector<uint8_t> Mods_FindDiscFile(uint32_t hash)
{
    Mods_LoadDiscDirectory();
    for (const BigfileEntry& row : s_mods.discTable) {
        if (row.hash != hash)
            continue;
        std::vector<uint8_t> bytes;
        if (!DiscRowFits(row.offset, row.size))
            return bytes;
        bytes.resize(row.size);
        if (!Mods_ReadDiscArchive(row.offset, bytes.data(), row.size))
            bytes.clear();
        return bytes;
    }
    return {};
}

// Gives every new unit a directory of its own: the rows of its source unit, then one for each
// added file. The directory lies in virtual sectors and is entered in a patched copy of the
// archive's group table. The rows copy the added files' offsets, so those must be set before this
// runs.
void Mods_AddUnitDirectories()
{
    if (s_mods.pairCount == 0 || !s_mods.archiveFound)
        return;
    uint8_t head[12];
    if (!Mods_ReadDiscArchive(0, head, sizeof(head)))
        return;
    const uint32_t groupCount = *ByteOrder_ReadLe32(head, 0);
    // The offset of the first group's directory, which is also the length of the root area before
    // it. With 10 groups it must lie between 84 and 2132.
    const uint32_t rootLength = *ByteOrder_ReadLe32(head, 8);
    // The root area is the group table and the padding up to the first directory.
    if (groupCount < 1 || groupCount > MODS_MAX_GROUPS || rootLength < 8ull * groupCount + 4 ||
        rootLength > 8ull * groupCount + 2052)
        return;
    // Whole sectors, so that the patch never covers the start of the first directory with zeros.
    std::vector<uint8_t> root(static_cast<size_t>(SectorsFor(rootLength)) * MODS_SECTOR_SIZE);
    if (!Mods_ReadDiscArchive(0, root.data(), root.size()))
        return;
    s_mods.patchedRoot = std::move(root);
    std::span<uint8_t> copy(s_mods.patchedRoot);

    for (int32_t p = 0; p < s_mods.pairCount; ++p) {
        const ModsUnitPair& pair = s_mods.pairs[p];
        const uint16_t newHash = static_cast<uint16_t>(Bigfile_HashName(pair.newUnit));
        const uint16_t sourceHash = static_cast<uint16_t>(Bigfile_HashName(pair.sourceUnit));
        // Read afresh for each pair, because the pair before may have added a group. A new unit
        // named twice is then found to exist already.
        const uint32_t count = *ByteOrder_ReadLe32(copy, 0);
        bool exists = false;
        bool foundSource = false;
        int32_t sourceCount = 0;
        uint32_t sourceOffset = 0;
        for (uint32_t g = 0; g < count && 4 + 8ull * g + 8 <= rootLength; ++g) {
            const uint16_t hash = *ByteOrder_ReadLe16(copy, 4 + 8 * g);
            if (hash == newHash)
                exists = true;
            if (hash == sourceHash) {
                foundSource = true;
                sourceCount = static_cast<int16_t>(*ByteOrder_ReadLe16(copy, 6 + 8 * g));
                sourceOffset = *ByteOrder_ReadLe32(copy, 8 + 8 * g);
            }
        }
        if (exists) {
            EngineLog_Print(LOG_MODS, "unit %s already has a bigfile directory", pair.newUnit);
            continue;
        }
        if (!foundSource) {
            EngineLog_Error(LOG_MODS, "units.txt: no bigfile directory for unit %s", pair.sourceUnit);
            continue;
        }
        // The table needs room for one more group before the first directory: with 10 groups, 4 +
        // 88 = 92 bytes.
        if (8ull * count + 12 > rootLength || s_mods.files.size() >= MODS_MAX_FILES) {
            EngineLog_Error(LOG_MODS, "no room for another directory (%s)", pair.newUnit);
            break;
        }
        // Files meant only for gaps on the disc are left out, since a row here would put them
        // before the disc's own. The list is built anew for each pair because NewEntry can move
        // the entries that it points to.
        std::vector<const ModFileEntry*> added;
        for (const ModFileEntry& entry : s_mods.files)
            if (!entry.isDirectory && !entry.discLacks)
                added.push_back(&entry);
        if (sourceCount < 0)
            continue;
        const int32_t total = sourceCount + static_cast<int32_t>(added.size());
        const int32_t bytes = 4 + 16 * total;
        std::vector<uint8_t> directory(static_cast<size_t>(SectorsFor(bytes)) * MODS_SECTOR_SIZE);
        // The source's count word is read along with its rows and replaced by the new total right
        // after.
        if (!Mods_ReadDiscArchive(sourceOffset, directory.data(), 4 + 16ll * sourceCount))
            continue;
        ByteOrder_WriteLe32(directory, 0, static_cast<uint32_t>(total));
        size_t at = 4 + 16 * static_cast<size_t>(sourceCount);
        for (const ModFileEntry* entry : added) {
            const BigfileEntry& row = entry->directory;
            for (uint32_t word : {row.hash, row.size, row.offset, row.checksum}) {
                ByteOrder_WriteLe32(directory, at, word);
                at += 4;
            }
        }
        char name[MODS_ARCHIVE_PATH_SIZE];
        std::snprintf(name, sizeof(name), "(directory of %s)", pair.newUnit);
        ModFileEntry* entry = NewEntry(name, name);
        if (!entry)
            break;
        entry->data = std::move(directory);
        entry->paddedSize = bytes;
        entry->sectorCount = SectorsFor(bytes);
        entry->byteSize = bytes;
        entry->isDirectory = true;
        entry->firstSector = s_mods.nextFreeSector;
        s_mods.nextFreeSector += entry->sectorCount;

        // The first free place after the existing groups, which is byte 84 with 10 of them.
        const size_t group = 4 + 8 * static_cast<size_t>(count);
        ByteOrder_WriteLe16(copy, group, newHash);
        ByteOrder_WriteLe16(copy, group + 2, static_cast<uint16_t>(total));
        ByteOrder_WriteLe32(copy, group + 4, ArchiveOffset(entry->firstSector));
        ByteOrder_WriteLe32(copy, 0, count + 1);
        EngineLog_Print(LOG_MODS, "new unit %s (directory of %s, %ld files)", pair.newUnit, pair.sourceUnit,
                        static_cast<long>(total));
    }
}

void Mods_OnBigfileOpen(const char* archivePath, const char* argument)
{
    (void)argument;
    CdFileEntry found{};
    // If the disc has no such archive, nothing is added and the archive is still opened as usual.
    if (CdSearchFile(&found, archivePath)) {
        s_mods.archiveFound = true;
        s_mods.archiveStart = CdImage_MsfToSector(&found.location);
        // Virtual sectors begin past the end of the disc, so they cannot coincide with real ones.
        s_mods.nextFreeSector = CdImage_SectorCount() + MODS_FREE_SECTORS_AFTER_DISC;
        Mods_LoadDiscDirectory();
        // The sources are added in falling precedence: the prototype first, then the enabled mods,
        // then loose files.
        OpenEarlierAreas();
        AddEnabledMods();
        Mods_WalkLooseFiles(Mods_OnModFile, nullptr);
        // The restored icon comes last and gives way to a sheet that a mod has already supplied.
        if (g_PortSettings.protoAssets && !HasArchivePath(EARLIER_GLYPH_ICON_SHEETS))
            RestoreGlyphIcon();
        // This has to come before Mods_AddUnitDirectories, which copies these offsets into its
        // rows.
        for (ModFileEntry& entry : s_mods.files)
            entry.directory.offset = ArchiveOffset(entry.firstSector);
        Mods_AddUnitDirectories();
        if (s_mods.nextFreeSector > MODS_LAST_ADDRESSABLE_SECTOR) {
            EngineLog_Error(LOG_MODS, "too much data for the CD address range");
            // Everything is dropped together with the patched root, whose new groups would
            // otherwise point at sectors that no longer exist.
            s_mods.files.clear();
            s_mods.patchedRoot.clear();
        }
    }
    Bigfile_Open(archivePath);
}

BigfileEntry* Mods_LookupFile(uint32_t hash)
{
    // The search goes from added files to the engine's own directories, then to the rows of every
    // directory on the disc, and ends with files meant only for what the disc lacks.
    if (BigfileEntry* added = FindAdded(hash, false))
        return added;
    BigfileEntry* own = Bigfile_FindEntry(hash);
    // A row that leads to a broken area file is ignored, so the disc's copy can be found below.
    if (own && !PointsAtBrokenFile(own))
        return own;
    // A disc row that runs past the disc is no file (the archive leaves its own copy out too).
    for (BigfileEntry& row : s_mods.discTable)
        if (row.hash == hash && DiscRowFits(row.offset, row.size))
            return &row;
    return FindAdded(hash, true);
}

const uint8_t* Mods_ReadVirtualSector(int32_t sector)
{
    // Null means that no added file covers the sector, or that its bytes cannot be had.
    ModFileEntry* entry = EntryAtSector(sector);
    if (!entry)
        return nullptr;
    // Data is empty only for an area file that has not been read, so its first sector read loads
    // and checks the whole file.
    if (entry->data.empty() && (entry->sourcePath[0] == '\0' || !LoadAreaFile(*entry)))
        return nullptr;
    return entry->data.data() + static_cast<size_t>(sector - entry->firstSector) * MODS_SECTOR_SIZE;
}

void Mods_ReadDirectorySector(int32_t sector, uint8_t* userData)
{
    // Counted from the archive's start, because the patched root replaces the archive's first
    // sectors. A sector outside it leaves userData as it was.
    const int64_t index = static_cast<int64_t>(sector) - s_mods.archiveStart;
    if (s_mods.patchedRoot.empty() || index < 0 ||
        index >= static_cast<int64_t>(s_mods.patchedRoot.size() / MODS_SECTOR_SIZE))
        return;
    std::memcpy(userData, s_mods.patchedRoot.data() + index * MODS_SECTOR_SIZE, MODS_SECTOR_SIZE);
}
