/*
 * Copies the maps, companion files and objects of prototype disc images into a folder per date and
 * lists them in its index.txt. Extract_Run first unpacks the dated archives, then gives each date
 * folder without a current index to Extract_Prototype. Files on a disc are looked up by the hash
 * of their path, so unit names are tried from the seed bases and from neighbours named inside the
 * levels found. ExtractLists carries those bases, units and object names from step to step. The
 * index is written under a temporary name and renamed last, so index.txt appears only after the
 * copying.
 */
#include "launcher/extraction.h"

#include "common/iso_image.h"
#include "launcher/archive_unpack.h"
#include "launcher/level_converter.h"
#include "common/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the search for units starts: each base is tried with numbers appended, and the levels
// found add the bases of their neighbours. Bases are in lower case and hold no digits, as
// LevelPath cuts a unit's name at its first digit.
constexpr const char* SEED_BASES[] = {
    "add",    "adda",    "aluka",   "bonus",   "boss",    "cathy",   "chapel",  "chrono",  "city",    "cityout",
    "clfpil", "clfsubb", "cliff",   "conect",  "conecta", "conectb", "conectc", "conectd", "conecte", "conectg",
    "demo",   "fill",    "filtuna", "filtunb", "fire",    "forge",   "htorm",   "htotun",  "huba",    "hubb",
    "hunt",   "intvaly", "lair",    "litein",  "litetun", "mrlock",  "nighta",  "nightb",  "oracle",  "out",
    "pillar", "pillars", "pisaira", "pistair", "piston",  "pistunl", "push",    "skinnr",  "soundg",  "stone",
    "sunrm",  "suntnl",  "suntnlb", "test",    "tomb",    "tompil",  "tower",   "train",   "under",   "undrct",
};
static_assert(std::size(SEED_BASES) == 60);

constexpr const char* MONTHS[12] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
// Extensions of the files copied along with each level; one that the image lacks is passed over.
constexpr const char* COMPANIONS[] = {"crm", "snf", "smf"};
// The model file must stay first, because Extract_ObjectExists tests entry 0 to decide whether an
// object exists.
constexpr const char* OBJECT_PATHS[] = {"\\vael2\\object\\%s\\%s.drm", "\\vael2\\object\\%s\\%s.crm",
                                        "\\vael2\\sfx\\object\\%s\\%s.snf", "\\vael2\\sfx\\object\\%s\\%s.smf"};
constexpr const char* UNPACK_EXCLUDES[] = {"*.sub", "*.img.bin", "*.lic"};
constexpr const char* ARCHIVE_PATTERNS[] = {"*.7z", "*.zip"};

constexpr uint32_t HEADER_ALIGNMENT = 2048;
constexpr uint32_t HEADER_STEP = 512;
constexpr uint32_t LEVEL_INTRO_COUNT = 120;
constexpr uint32_t LEVEL_INTRO_LIST = 124;
constexpr uint32_t LEVEL_OBJECT_NAMES = 140;
constexpr uint32_t INTRO_SIZE = 76;
constexpr uint32_t OBJECT_NAME_SIZE = 16;
constexpr uint32_t START_MIN_LEVEL = 128;
constexpr uint32_t OBJECTS_MIN_LEVEL = 144;
constexpr uint32_t OLD_TERRAIN_POINTER = 44;
constexpr int INDEX_LINE_SIZE = 128;
constexpr int ARCHIVE_PATH_SIZE = 300;

uint32_t U32(const uint8_t* bytes)
{
    // Reads a little-endian word byte by byte, so the address needs no alignment. The top byte is
    // cast first, since shifting it into the sign bit of an int must be avoided.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint64_t HeaderSize(uint32_t relocations)
{
    // The table is a count word and one word per relocation, rounded up to whole 2048-byte blocks
    // of 512 words. 511 relocations fill one block (1023 / 512 = 1, so 2048 bytes), 512 need a
    // second (4096). 64 bits keep a huge count from wrapping.
    return (uint64_t(relocations) + HEADER_STEP) / HEADER_STEP * HEADER_ALIGNMENT;
}

bool SameName(const ExtractName& slot, const char* name)
{
    return strcasecmp(slot.data(), name) == 0;
}

void Append(std::vector<ExtractName>* list, const char* name, size_t length, size_t max)
{
    // A full list drops the name silently, and a long name is cut to leave the slot's last byte
    // zero.
    if (list->size() >= max)
        return;
    ExtractName slot{};
    std::memcpy(slot.data(), name, std::min(length, slot.size() - 1));
    list->push_back(slot);
}

// The host path of an archive path inside the areas folder.
std::string HostPath(const char* areasFolder, const char* archivePath)
{
    std::string path = std::string(areasFolder) + archivePath;
    // Replacement starts after the areas folder, so a backslash in the user's own folder names is
    // kept. The archive path's leading backslash becomes the separator: "\vael2\area" turns into
    // "/vael2/area".
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(std::strlen(areasFolder)), path.end(), '\\', '/');
    return path;
}

// Writes bytes to a new file at path (an existing link there is removed, never followed).
bool WriteNewFile(const std::string& path, const uint8_t* bytes, size_t size, size_t trustedLength)
{
    if (!Extract_MakeFolders(path.c_str(), trustedLength))
        return false;
    // A path with nothing there is fine. A folder of that name makes the unlink fail, and so the
    // write.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again until all are written or
    // a call fails.
    while (done < size) {
        const ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    // The file is closed in either case, as close stands first. A file cut short counts as failed,
    // and the callers then give it no line in the index.
    return close(fd) == 0 && done == size;
}

// Names of objects: letters, digits and underscores only.
bool ObjectName(const uint8_t* slot, char* name)
{
    size_t length = 0;
    // At most 15 characters are read from the 16-byte slot, which leaves room for the ending zero.
    // Names go into paths, so a dot, a slash or a backslash refuses the whole name.
    while (length < OBJECT_NAME_SIZE - 1 && slot[length] != 0) {
        if (!std::isalnum(slot[length]) && slot[length] != '_')
            return false;
        ++length;
    }
    std::memcpy(name, slot, length);
    name[length] = '\0';
    return length > 0;
}

void AddObject(ExtractLists* lists, const char* name)
{
    // Many levels name the same objects; each is kept once, ignoring case, so that its files are
    // copied once.
    for (const ExtractName& object : lists->objects)
        if (SameName(object, name))
            return;
    Append(&lists->objects, name, std::strlen(name), EXTRACT_MAX_OBJECTS);
}

// The bases of the neighbour units a level names ("cathy12,3" ended by a zero byte).
void FindNeighbourBases(ExtractLists* lists, const std::vector<uint8_t>& level)
{
    const size_t size = level.size();
    for (size_t p = 0; p + 3 < size; ++p) {
        // p stands on the last digit before the comma. In "cathy12,3" that is the 2; the scan goes
        // forward over the 3 to the zero byte, then back over 12 and the letters, which yields
        // "cathy".
        if (level[p + 1] != ',' || !std::isdigit(level[p]) || !std::isdigit(level[p + 2]))
            continue;
        size_t end = p + 2;
        while (end < size && std::isdigit(level[end]))
            ++end;
        if (end >= size || level[end] != 0)
            continue;
        size_t letters = p;
        while (letters > 0 && std::isdigit(level[letters - 1]))
            --letters;
        const size_t digitsStart = letters;
        while (letters > 0 && std::islower(level[letters - 1]))
            --letters;
        // A single letter is not taken as a base, as such a pattern turns up easily in binary
        // data.
        if (digitsStart - letters >= 2)
            Extract_AddBaseName(lists, reinterpret_cast<const char*>(level.data() + letters),
                                static_cast<int>(digitsStart - letters));
    }
}

void LevelPath(char* out, int size, const char* unit, const char* extension)
{
    int base = 0;
    // The folder is the unit's name up to its first digit: "city3" with "drm" gives
    // \vael2\area\city\bin\city3.drm.
    while (unit[base] && !std::isdigit(static_cast<unsigned char>(unit[base])))
        ++base;
    std::snprintf(out, size, "\\vael2\\area\\%.*s\\bin\\%s.%s", base, unit, unit, extension);
}

// Whether the game's loader takes the level as it is: a whole relocation table, and not the
// older terrain whose pointer lies at 44.
bool LoadableLevel(const std::vector<uint8_t>& level)
{
    if (level.size() < 4)
        return false;
    const uint32_t count = U32(level.data());
    // The sums are made in 64 bits, so a senseless count cannot wrap past the test. The 4 bytes
    // after the header are required because the next step reads them.
    if (count == 0 || 4ull + 4ull * count > level.size() || HeaderSize(count) + 4 > level.size())
        return false;
    // The relocation table lists the offsets of pointers in the data. If one of them is the
    // terrain's offset, which is the data's first word, plus 44, the level has the older terrain.
    const uint32_t terrainPointer = U32(level.data() + HeaderSize(count)) + OLD_TERRAIN_POINTER;
    for (uint32_t r = 0; r < count; ++r)
        if (U32(level.data() + 4 + 4 * r) == terrainPointer)
            return false;
    return true;
}

// START: an intro of the player character's object lies in the level.
int StartsPlayer(const std::vector<uint8_t>& level)
{
    if (level.size() < 4)
        return 0;
    const uint64_t header = HeaderSize(U32(level.data()));
    // The header is compared first, so that the subtraction cannot wrap below zero. 128 bytes just
    // cover the words read at 120 and 124.
    if (header > level.size() || level.size() - header < START_MIN_LEVEL)
        return 0;
    const uint8_t* data = level.data() + header;
    const uint64_t dataSize = level.size() - header;
    const uint32_t count = U32(data + LEVEL_INTRO_COUNT);
    const int32_t list = static_cast<int32_t>(U32(data + LEVEL_INTRO_LIST));
    if (list <= 0)
        return 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t intro = uint64_t(list) + i * INTRO_SIZE;
        // The count comes from the file and is not trusted: the loop ends at the first record that
        // would reach past the data.
        if (intro + INTRO_SIZE > dataSize)
            break;
        // Seven characters take in the zero byte after the six letters, so a longer name that
        // begins the same does not match.
        if (strncasecmp(reinterpret_cast<const char*>(data + intro), "talvor", 7) == 0)
            return 1;
    }
    return 0;
}

int LastIndexVersion(const char* name)
{
    char areas[PORT_PATH_SIZE];
    char path[PORT_PATH_SIZE];
    if (!Earlier_AreasFolder(name, areas, sizeof(areas)) || !Port_JoinPath(path, sizeof(path), areas, "index.txt"))
        return 0;
    HostFile file = FileSearch_OpenRegular(path, "r");
    // 0 stands for an index that cannot be opened or has no version line; with several such lines
    // the last one counts. Extract_Run extracts again for a version of 3 or less.
    int version = 0;
    char line[INDEX_LINE_SIZE];
    FileSearchLine read;
    while (file && (read = FileSearch_ReadLine(file.get(), line, sizeof(line))) != FILE_LINE_END) {
        int number = 0;
        if (read == FILE_LINE_READ && std::sscanf(line, "version %d", &number) == 1)
            version = number;
    }
    return version;
}

void VReport(char* report, int size, const char* format, va_list arguments)
{
    if (!report || size <= 0)
        return;
    // The text is appended after what the buffer already holds. When not even one character and
    // the ending zero fit, nothing is added; otherwise a long line is cut at the end.
    const size_t used = strnlen(report, size);
    if (used + 2 > static_cast<size_t>(size))
        return;
    std::vsnprintf(report + used, size - used, format, arguments);
}

} // namespace

void Extract_Progress(ExtractProgressCallback progress, void* user, const char* format, ...)
{
    if (!progress)
        return;
    char text[EXTRACT_PROGRESS_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    progress(user, text);
}

void Extract_AppendReport(char* report, int size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    VReport(report, size, format, arguments);
    va_end(arguments);
}

int Extract_DateFromName(const char* name, char* out, int size)
{
    const size_t length = std::strlen(name);
    auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(name[i])) != 0; };
    // A numeric date anywhere in the name wins over a month's name. Its digits are copied without
    // testing the month or the day.
    for (size_t i = 0; i + 10 <= length; ++i) {
        if (digit(i) && digit(i + 1) && digit(i + 2) && digit(i + 3) && name[i + 4] == '-' && digit(i + 5) &&
            digit(i + 6) && name[i + 7] == '-' && digit(i + 8) && digit(i + 9)) {
            std::snprintf(out, size, "%.10s", name + i);
            return 1;
        }
    }
    for (size_t i = 0; i + 3 <= length; ++i) {
        // A month must begin a word. Otherwise the "mar" in "Summary 3, 1999" would be read as
        // March.
        if (i > 0 && std::isalpha(static_cast<unsigned char>(name[i - 1])))
            continue;
        for (int month = 0; month < 12; ++month) {
            if (strncasecmp(name + i, MONTHS[month], 3) != 0)
                continue;
            const char* rest = name + i + 3;
            // Skips the rest of a full month name or the dot of a short one, so "June 18, 1999"
            // and "Jun. 18, 1999" both give 1999-06-18.
            while (std::isalpha(static_cast<unsigned char>(*rest)) || *rest == '.')
                ++rest;
            int day = 0, year = 0;
            if (std::sscanf(rest, " %d , %d", &day, &year) == 2 && day >= 1 && day <= 31 && year >= 1990 &&
                year <= 2099) {
                std::snprintf(out, size, "%04d-%02d-%02d", year, month + 1, day);
                return 1;
            }
        }
    }
    return 0;
}

int Extract_CompareNames(const ExtractName& a, const ExtractName& b)
{
    return std::strcmp(a.data(), b.data());
}

int Extract_ListPrototypes(ExtractName* names, int capacity)
{
    char proto[PORT_PATH_SIZE];
    Earlier_ProtoFolder(proto, sizeof(proto));
    int count = 0;
    for (const FileSearchEntry& entry : FileSearch_ListEntries(proto)) {
        // A name too long for a slot is passed over, since a cut one would point to another
        // folder. Hidden folders are passed over too.
        if (!entry.isFolder || entry.name[0] == '.' || entry.name.size() >= EARLIER_NAME_SIZE)
            continue;
        char areas[PORT_PATH_SIZE];
        char index[PORT_PATH_SIZE];
        struct stat info;
        // A prototype counts as extracted once its index.txt is a regular file; lstat keeps a link
        // from counting as one.
        if (!Earlier_AreasFolder(entry.name.c_str(), areas, sizeof(areas)) ||
            !Port_JoinPath(index, sizeof(index), areas, "index.txt") || lstat(index, &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        // Counting goes on when the array is full or null, so the result can exceed capacity.
        // Callers must limit it before they use it as a length.
        if (names && count < capacity) {
            names[count] = ExtractName{};
            std::snprintf(names[count].data(), EARLIER_NAME_SIZE, "%s", entry.name.c_str());
        }
        ++count;
    }
    if (names)
        std::sort(names, names + std::min(count, capacity),
                  [](const ExtractName& a, const ExtractName& b) { return Extract_CompareNames(a, b) < 0; });
    return count;
}

int Extract_TestImage(const char* path, void*)
{
    return Earlier_OpenImage(path) ? 1 : 0;
}

int Extract_FindImage(const char* folder, char* path, int size)
{
    int found = 0;
    return Earlier_FindDiscImage(folder, Extract_TestImage, nullptr, path, size, &found);
}

int Extract_IsFlatLayout(const BigfileImage* image)
{
    return image->flatLayout ? 1 : 0;
}

namespace {

// The first entry of the path's hash, or null.
const DiscArchiveEntry* FindEntry(BigfileImage* image, const char* archivePath)
{
    // The binary search needs the entries in ascending order of signed hash, hence the cast. The
    // hash depends on the image's layout, so the flag must match the image. Only hashes are
    // compared, not paths.
    const int32_t hash = static_cast<int32_t>(Earlier_HashPath(archivePath, !image->flatLayout));
    const auto found = std::lower_bound(image->entries.begin(), image->entries.end(), hash, Earlier_CompareHash);
    return found != image->entries.end() && found->hash == hash ? &*found : nullptr;
}

} // namespace

int Extract_FileExists(BigfileImage* image, const char* archivePath)
{
    const DiscArchiveEntry* entry = FindEntry(image, archivePath);
    // An entry of size 0 counts as missing, in line with Extract_ReadFile, which returns nothing
    // for it.
    return entry && entry->size > 0 ? 1 : 0;
}

std::vector<uint8_t> Extract_ReadFile(BigfileImage* image, const char* archivePath)
{
    const DiscArchiveEntry* entry = FindEntry(image, archivePath);
    // The offset and size come from the image, so both are tested in 64 bits against the archive's
    // size before memory is taken. Callers see a bad entry just like a missing one, as an empty
    // vector.
    if (!entry || entry->size <= 0 || entry->offset < 0 ||
        uint64_t(entry->offset) + uint64_t(entry->size) > image->archiveSize)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(entry->size));
    if (!Iso_ReadImageBytes(image, static_cast<int32_t>(image->startSector), entry->offset, entry->size, bytes.data()))
        return {};
    return bytes;
}

// Has the signature of the callback that Convert_Level takes; the untyped pointer must be a
// BigfileImage.
int Extract_ObjectExists(void* image, const char* objectName)
{
    char path[ARCHIVE_PATH_SIZE];
    std::snprintf(path, sizeof(path), OBJECT_PATHS[0], objectName, objectName);
    return Extract_FileExists(static_cast<BigfileImage*>(image), path);
}

uint32_t Extract_Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    // Adds up little-endian words, wrapping at 32 bits. A last word that is short is filled with
    // zeros: the bytes 1 0 0 0 2 give 1 + 2 = 3.
    for (size_t i = 0; i < size; i += 4) {
        uint8_t word[4] = {0, 0, 0, 0};
        std::memcpy(word, data + i, std::min<size_t>(4, size - i));
        sum += U32(word);
    }
    return sum;
}

int Extract_MakeFolders(const char* path, size_t trustedLength)
{
    const size_t length = std::strlen(path);
    std::string folder;
    // Each slash ends one parent folder; the part after the last slash is the file itself and is
    // not created. Starting at 1 skips the root's slash.
    for (size_t i = 1; i < length; ++i) {
        if (path[i] != '/')
            continue;
        folder.assign(path, i);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return 0;
        struct stat info;
        // Folders within the first trustedLength characters may be links, as the user may have set
        // them up so. Deeper ones must be real folders, or files could land outside the target.
        const int found = i <= trustedLength ? stat(folder.c_str(), &info) : lstat(folder.c_str(), &info);
        if (found != 0 || !S_ISDIR(info.st_mode))
            return 0;
    }
    return 1;
}

int Extract_WriteFile(BigfileImage* image, const char* areasFolder, const char* archivePath, const char* kind,
                      std::FILE* index, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> bytes = Extract_ReadFile(image, archivePath);
    if (bytes.empty())
        return 0;
    const char* areasName = std::strrchr(areasFolder, '/');
    // Trust ends with the folder that holds the areas folder: for ".../1999-06-18/areas" it
    // reaches through the date. Extract_Prototype computes the same length.
    const size_t trusted = areasName ? static_cast<size_t>(areasName - areasFolder) : 0;
    const bool written = WriteNewFile(HostPath(areasFolder, archivePath), bytes.data(), bytes.size(), trusted);
    if (written)
        std::fprintf(index, "%s %s %ld %lu\r\n", kind, archivePath, static_cast<long>(bytes.size()),
                     static_cast<unsigned long>(Extract_Checksum(bytes.data(), bytes.size())));
    // The caller gets the bytes even when writing them failed; the return value tells of the write
    // alone.
    if (out)
        *out = std::move(bytes);
    return written ? 1 : 0;
}

int Extract_CompareUnits(const char* a, const char* b)
{
    auto prefix = [](const char* name) {
        size_t n = 0;
        while (name[n] && !std::isdigit(static_cast<unsigned char>(name[n])))
            ++n;
        return n;
    };
    const size_t lengthA = prefix(a), lengthB = prefix(b);
    // Letters are compared first, then numbers by value, so city2 comes before city10. When one
    // prefix begins the other, the shorter is first: city before cityout.
    const int order = std::memcmp(a, b, std::min(lengthA, lengthB));
    if (order != 0)
        return order;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    const long numberA = std::strtol(a + lengthA, nullptr, 10), numberB = std::strtol(b + lengthB, nullptr, 10);
    return numberA < numberB ? -1 : numberA > numberB ? 1 : 0;
}

void Extract_AddBaseName(ExtractLists* lists, const char* name, int length)
{
    // The name need not end with a zero, as it may point into a level's bytes. One that is empty
    // or too long, or that finds the list full, is ignored.
    if (length <= 0 || length >= EXTRACT_MAX_BASE_LENGTH || lists->bases.size() >= EXTRACT_MAX_BASES)
        return;
    // Lengths are compared as well, so that "city" is not taken for a duplicate of "cityout".
    for (const ExtractName& base : lists->bases)
        if (std::strlen(base.data()) == static_cast<size_t>(length) && strncasecmp(base.data(), name, length) == 0)
            return;
    ExtractName slot{};
    for (int i = 0; i < length; ++i)
        slot[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    lists->bases.push_back(slot);
}

void Extract_CollectObjectNames(ExtractLists* lists, const uint8_t* level, size_t size)
{
    if (size < 4)
        return;
    const uint64_t header = HeaderSize(U32(level));
    if (header > size || size - header < OBJECTS_MIN_LEVEL)
        return;
    const uint8_t* data = level + header;
    const uint64_t dataSize = size - header;
    char name[OBJECT_NAME_SIZE];
    const uint32_t count = U32(data + LEVEL_INTRO_COUNT);
    const int32_t list = static_cast<int32_t>(U32(data + LEVEL_INTRO_LIST));
    // A level without an intro list skips this loop but still has its table of object names read
    // below.
    for (uint64_t i = 0; list > 0 && i < count; ++i) {
        const uint64_t intro = uint64_t(list) + i * INTRO_SIZE;
        if (intro + INTRO_SIZE > dataSize)
            break;
        if (ObjectName(data + intro, name))
            AddObject(lists, name);
    }
    const int32_t names = static_cast<int32_t>(U32(data + LEVEL_OBJECT_NAMES));
    if (names <= 0)
        return;
    // The table is a run of 16-byte names ended by a byte 0xFF; the end of the data stops it when
    // that byte is missing. Entries that are not plain names are skipped.
    for (uint64_t at = static_cast<uint64_t>(names); at + OBJECT_NAME_SIZE <= dataSize && data[at] != 0xFF;
         at += OBJECT_NAME_SIZE)
        if (ObjectName(data + at, name))
            AddObject(lists, name);
}

int Extract_Prototype(const char* date, const char* imagePath, ExtractProgressCallback progress, void* user,
                      char* report, int reportSize)
{
    std::unique_ptr<BigfileImage> image = Earlier_OpenImage(imagePath);
    if (!image) {
        Extract_AppendReport(report, reportSize, "%s: its disc image could not be read.\n", date);
        return 0;
    }
    Extract_Progress(progress, user, "Finding the maps of the %s prototype...", date);
    ExtractLists lists;
    for (const char* seed : SEED_BASES)
        Extract_AddBaseName(&lists, seed, static_cast<int>(std::strlen(seed)));
    char path[ARCHIVE_PATH_SIZE];
    // The list grows while it is walked, as levels found here add neighbours' bases at its end,
    // which are tried in turn. Dropped duplicates and the cap on bases make the loop end.
    for (size_t b = 0; b < lists.bases.size(); ++b) {
        // A copy, not a reference: adding a base can move the vector's storage while this one is
        // still in use.
        const ExtractName base = lists.bases[b];
        // Every number below the limit is tried, since a gap in the numbers does not mean that the
        // base has no more units.
        for (int n = 0; n < EXTRACT_MAX_UNIT_NUMBER; ++n) {
            char unit[EARLIER_NAME_SIZE + 8];
            std::snprintf(unit, sizeof(unit), "%s%d", base.data(), n);
            LevelPath(path, sizeof(path), unit, "drm");
            if (!Extract_FileExists(image.get(), path) || lists.units.size() >= EXTRACT_MAX_UNITS)
                continue;
            const std::vector<uint8_t> level = Extract_ReadFile(image.get(), path);
            if (level.empty())
                continue;
            FindNeighbourBases(&lists, level);
            Append(&lists.units, unit, std::strlen(unit), EXTRACT_MAX_UNITS);
        }
    }
    std::sort(lists.units.begin(), lists.units.end(),
              [](const ExtractName& a, const ExtractName& b) { return Extract_CompareUnits(a.data(), b.data()) < 0; });

    char proto[PORT_PATH_SIZE];
    Earlier_ProtoFolder(proto, sizeof(proto));
    const std::string areas = std::string(proto) + "/" + date + "/areas";
    const size_t trusted = areas.size() - std::strlen("/areas"); // the user's own folders up to the date's
    const std::string indexPath = areas + "/index.txt";
    const std::string partPath = indexPath + ".part";
    struct stat info;
    std::FILE* index = nullptr;
    // The areas folder is not a parent of itself to be trusted, so it must prove a real folder. A
    // .part left by an interrupted run is removed, because the open below insists on creating the
    // file anew.
    if (Extract_MakeFolders(partPath.c_str(), trusted) && lstat(areas.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (unlink(partPath.c_str()) == 0 || errno == ENOENT)) {
        const int fd = open(partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        index = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        // When fdopen fails the descriptor still belongs to this function and must be closed here.
        if (fd >= 0 && !index)
            close(fd);
    }
    if (!index) {
        Extract_AppendReport(report, reportSize, "%s: cannot write to %s.\n", date, areas.c_str());
        return 0;
    }

    const bool converting = Convert_HasRecord(date) != 0;
    // Format 1 means levels in the game's own format, 0 an older one. Converted levels count as 1;
    // otherwise a flat layout settles on 0 from the start.
    int format = converting ? 1 : (Extract_IsFlatLayout(image.get()) ? 0 : 1);
    std::unique_ptr<BigfileImage> released;
    // The converter can ask whether an object exists on the disc in the disc folder. Without a
    // readable image there it gets null for both the callback and the image.
    if (converting) {
        char discFolder[PORT_PATH_SIZE];
        char discImage[PORT_PATH_SIZE];
        Port_ProgramFilePath(discFolder, sizeof(discFolder), "disc");
        if (Extract_FindImage(discFolder, discImage, sizeof(discImage)))
            released = Earlier_OpenImage(discImage);
    }
    const int unitCount = static_cast<int>(lists.units.size());
    Extract_Progress(progress, user, "Extracting the %d maps of the %s prototype%s...", unitCount, date,
                     converting ? " (and converting them to the game's level format)" : "");
    int leftOut = 0;
    for (const ExtractName& unit : lists.units) {
        LevelPath(path, sizeof(path), unit.data(), "drm");
        std::vector<uint8_t> level = Extract_ReadFile(image.get(), path);
        if (level.empty())
            continue;
        if (converting) {
            char crmPath[ARCHIVE_PATH_SIZE];
            LevelPath(crmPath, sizeof(crmPath), unit.data(), "crm");
            const std::vector<uint8_t> crm = Extract_ReadFile(image.get(), crmPath);
            level = Convert_Level(date, level.data(), static_cast<uint32_t>(level.size()),
                                  crm.empty() ? nullptr : crm.data(), static_cast<uint32_t>(crm.size()),
                                  released ? Extract_ObjectExists : nullptr, released.get());
            // An empty result means that the file could not be converted. The unit gets no line in
            // the index and is taken off the reported number.
            if (level.empty()) {
                ++leftOut;
                continue;
            }
        }
        int start = 0;
        // One level that the game cannot load marks the whole prototype as format 0. From then on
        // units are listed with start 0 and no object names are gathered, though the files are
        // still copied.
        if (!converting && !LoadableLevel(level))
            format = 0;
        else if (format == 1)
            start = StartsPlayer(level);
        // The unit line comes before the lines of its files, and is written even if the level's
        // own file then fails; a file line follows only a successful write.
        std::fprintf(index, "unit %s %d\r\n", unit.data(), start);
        if (WriteNewFile(HostPath(areas.c_str(), path), level.data(), level.size(), trusted))
            std::fprintf(index, "file %s %ld %lu\r\n", path, static_cast<long>(level.size()),
                         static_cast<unsigned long>(Extract_Checksum(level.data(), level.size())));
        if (format == 1)
            Extract_CollectObjectNames(&lists, level.data(), level.size());
        // Companions are copied as they are on the prototype's disc, also when the level itself
        // was converted.
        for (const char* companion : COMPANIONS) {
            char companionPath[ARCHIVE_PATH_SIZE];
            LevelPath(companionPath, sizeof(companionPath), unit.data(), companion);
            Extract_WriteFile(image.get(), areas.c_str(), companionPath, "file", index, nullptr);
        }
    }
    released.reset();
    // Objects are copied after the loop, once every level has added its names, and only for
    // prototypes that Convert_LoadableAsIs accepts.
    if (Convert_LoadableAsIs(date)) {
        for (const ExtractName& object : lists.objects)
            for (const char* objectPath : OBJECT_PATHS) {
                std::snprintf(path, sizeof(path), objectPath, object.data(), object.data());
                Extract_WriteFile(image.get(), areas.c_str(), path, "object", index, nullptr);
            }
    }
    std::fprintf(index, "version %d\r\nformat %d\r\n", EXTRACT_INDEX_VERSION, format);
    // Closing flushes what is still buffered, so a full disk shows up here, before the rename. On
    // failure a former index.txt stays in place.
    const bool closed = std::fclose(index) == 0;
    if (!closed || std::rename(partPath.c_str(), indexPath.c_str()) != 0) {
        Extract_AppendReport(report, reportSize, "%s: cannot write to %s.\n", date, areas.c_str());
        return 0;
    }
    if (format == 0)
        Extract_AppendReport(report, reportSize, "%s: %d maps (an older level format the game can't load).\n", date,
                             unitCount);
    else if (converting)
        Extract_AppendReport(report, reportSize, "%s: %d maps, converted to the game's level format%s.\n", date,
                             unitCount - leftOut, leftOut ? " (some files that weren't maps left out)" : "");
    else
        Extract_AppendReport(report, reportSize, "%s: %d maps.\n", date, unitCount);
    return 1;
}

void Extract_UnpackArchives(ExtractProgressCallback progress, void* user, char* report, int reportSize)
{
    char proto[PORT_PATH_SIZE];
    Earlier_ProtoFolder(proto, sizeof(proto));
    for (const char* pattern : ARCHIVE_PATTERNS) {
        for (const std::string& name : FileSearch_List(proto, pattern)) {
            char date[EARLIER_NAME_SIZE];
            if (!Extract_DateFromName(name.c_str(), date, sizeof(date))) {
                Extract_AppendReport(report, reportSize, "%s: no date in its name, left alone.\n", name.c_str());
                continue;
            }
            char target[PORT_PATH_SIZE];
            char archive[PORT_PATH_SIZE];
            char image[PORT_PATH_SIZE];
            if (!Port_JoinPath(target, sizeof(target), proto, date) ||
                !Port_JoinPath(archive, sizeof(archive), proto, name.c_str()))
                continue;
            // An image in the date's folder means that the archive was unpacked before. For the
            // same reason a second archive of the same date is passed over once the first has
            // given an image.
            if (Extract_FindImage(target, image, sizeof(image)))
                continue;
            Extract_Progress(progress, user, "Unpacking %s...", name.c_str());
            // Unpack_Archive needs an existing folder as its target. The result is not tested,
            // since the folder may well be there already.
            mkdir(target, 0755);
            char message[UNPACK_MESSAGE_SIZE] = "";
            const UnpackRules rules{UNPACK_EXCLUDES, static_cast<int32_t>(std::size(UNPACK_EXCLUDES)), 0};
            const int unpacked = Unpack_Archive(archive, target, rules, message, sizeof(message));
            if (!unpacked) {
                std::fprintf(stderr, "[brenmoriat] launcher: %s\n", message);
                Extract_AppendReport(report, reportSize, "%s: could not be unpacked: %s.\n", name.c_str(), message);
            } else if (!Extract_FindImage(target, image, sizeof(image))) {
                Extract_AppendReport(report, reportSize, "%s: could not be unpacked.\n", name.c_str());
            }
        }
    }
}

int Extract_Run(ExtractProgressCallback progress, void* user, char* report, int reportSize)
{
    if (report && reportSize > 0)
        report[0] = '\0';
    // Archives come first, because unpacking makes the date folders that the loop below lists.
    Extract_UnpackArchives(progress, user, report, reportSize);
    char proto[PORT_PATH_SIZE];
    Earlier_ProtoFolder(proto, sizeof(proto));
    for (const FileSearchEntry& entry : FileSearch_ListEntries(proto)) {
        if (!entry.isFolder || entry.name[0] == '.')
            continue;
        char date[EARLIER_NAME_SIZE];
        // The folder's name must be the date and nothing more: "1999-06-18" is taken, "1999-06-18
        // copy" is not.
        if (!Extract_DateFromName(entry.name.c_str(), date, sizeof(date)) || entry.name != date)
            continue;
        // A readable index of version 4 or later is kept, so a repeated run does just the work
        // that is left.
        if (Earlier_ReadIndex(date, nullptr, nullptr, nullptr) >= 0 && LastIndexVersion(date) > 3)
            continue;
        char folder[PORT_PATH_SIZE];
        char image[PORT_PATH_SIZE];
        // A prototype that fails has put its reason in the report, and the loop goes on with the
        // next.
        if (Port_JoinPath(folder, sizeof(folder), proto, date) && Extract_FindImage(folder, image, sizeof(image)))
            Extract_Prototype(date, image, progress, user, report, reportSize);
    }
    // Counts all prototypes that have an index by now, those of earlier runs included.
    return Extract_ListPrototypes(nullptr, 0);
}
